#include "platform/net/trust.hpp"

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/profile.hpp"

namespace platform::net {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
void freeChain(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using ChainPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeChain>>;

X509Ptr fromDer(const Bytes& der) {
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

StorePtr buildTrustStore(const Json* anchors) {
  StorePtr store(X509_STORE_new());
  if (!store) return store;
  X509_STORE_set_default_paths(store.get());
  if (anchors) {
    for (const Json& pem : *anchors) {
      if (!pem.is_string()) continue;
      const std::string& text = pem.get_ref<const std::string&>();
      std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
      X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
      if (cert) X509_STORE_add_cert(store.get(), cert.get());
    }
  }
  // OpenSSL fills a certificate's cached extensions (key ids, purposes) on its first use
  // and writes them into the shared object: done here, before the store is shared,
  // concurrent evaluations on the transfer threads only read them.
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509* anchor = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) X509_check_purpose(anchor, -1, 0);
  }
  return store;
}

// Building a store reads the system's whole anchor file, tens of milliseconds, which
// every new TLS connection would pay: the store of the profile's anchors is built once
// and shared (a store serves concurrent evaluations), and built anew when the profile
// in force names other anchors.
std::shared_ptr<X509_STORE> platformTrustStore() {
  static std::mutex mutex;
  static std::string builtFor;
  static std::shared_ptr<X509_STORE> store;
  const Json* anchors = arrayMember(deploySection("platform"), "trustAnchors");
  std::string key = anchors ? anchors->dump() : std::string();
  std::lock_guard lock(mutex);
  if (!store || key != builtFor) {
    store = std::shared_ptr<X509_STORE>(buildTrustStore(anchors).release(), X509_STORE_free);
    builtFor = std::move(key);
  }
  return store;
}

}  // namespace

TrustResult evaluateServerTrust(const std::vector<Bytes>& chain, std::string_view host) {
  if (chain.empty() || host.empty()) return TrustResult::OtherFailure;
  X509Ptr leaf = fromDer(chain.front());
  ChainPtr untrusted(sk_X509_new_null());
  if (!leaf || !untrusted) return TrustResult::OtherFailure;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    X509Ptr cert = fromDer(chain[i]);
    if (!cert || !sk_X509_push(untrusted.get(), cert.get())) return TrustResult::OtherFailure;
    cert.release();
  }
  std::shared_ptr<X509_STORE> store = platformTrustStore();
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1)
    return TrustResult::OtherFailure;

  // The SSL server policy: a TLS server certificate named for this host by a
  // subject-alt-name; the common name never names a host, as on the phone. A wildcard
  // stands only for a whole left-most label (RFC 6125): "p*.example" names no host.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  std::string name(host);
  unsigned char address[16];
  bool numeric = inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
  int named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
  if (named != 1) return TrustResult::Deny;
  return X509_verify_cert(ctx.get()) == 1 ? TrustResult::Proceed : TrustResult::Deny;
}

}  // namespace platform::net
