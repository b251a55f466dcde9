/*
 * Tests evaluateServerTrust with the sandbox fixture's certificate files and with certificates
 * made on the spot, covering wildcard matching, DNS and numeric hosts, anchors from the deployment
 * profile, and malformed input. chainOf turns a PEM file into the DER list a server presents, and
 * makeCertificate builds an EC P-256 certificate signed by a given issuer or by itself. Tests that
 * install a profile rely on the shared trust store being rebuilt whenever the profile's anchors
 * change.
 */
#include "platform/net/trust.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "platform/foundation/profile.hpp"
#include "testing/fixture/sandbox_server.hpp"

using platform::net::Bytes;
using platform::net::TrustResult;

namespace {

// The DER chain of a PEM file, the way a server presents it.
std::vector<Bytes> chainOf(const std::string& name) {
  std::vector<Bytes> chain;
  // A file that cannot be opened gives an empty chain, which the chain test asserts against.
  FILE* f = std::fopen(qvtest::certificatePath(name).c_str(), "r");
  if (!f) return chain;
  // Reads certificates one after another until none is left, keeping the file's order, so the
  // server's own comes first when it is first in the file.
  while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
    // The first call, with no buffer, only measures the DER length; the second writes the bytes
    // and moves p past them.
    int n = i2d_X509(cert, nullptr);
    Bytes der(static_cast<std::size_t>(n));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    chain.push_back(std::move(der));
    X509_free(cert);
  }
  std::fclose(f);
  return chain;
}

// A certificate made here with OpenSSL: subject `name`, its subject-alt-names `dns`,
// signed by `issuer` (itself when absent), a CA when `ca`.
struct Made {
  // Keeps the key with the certificate so that a Made can sign others as their issuer.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  Bytes der() const {
    Bytes out(static_cast<std::size_t>(i2d_X509(cert.get(), nullptr)));
    unsigned char* p = out.data();
    i2d_X509(cert.get(), &p);
    return out;
  }
  std::string pem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), cert.get());
    char* data = nullptr;
    // The text is copied by the length this returns.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
  }
};
Made makeCertificate(const char* name, const char* dns, bool ca, const Made* issuer) {
  Made made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.cert.reset(X509_new());
  X509* cert = made.cert.get();
  // The value 2 is zero-based and makes an X.509 v3 certificate, which is needed to carry the
  // extensions below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), ca ? 1 : 2);
  // Valid from an hour ago to a day ahead, so a small clock difference does not make it not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // A self-signed certificate names itself as issuer and is signed with its own key.
  X509* signer = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Gives the extension builder both issuer and subject, so subjectKeyIdentifier can hash the
  // subject's key.
  X509V3_set_ctx(&ctx, signer, cert, nullptr, nullptr, 0);
  std::vector<std::pair<const char*, std::string>> extensions{{"basicConstraints",
                                                               ca ? "critical,CA:TRUE" : "CA:FALSE"},
                                                              {"keyUsage", ca ? "critical,keyCertSign,cRLSign"
                                                                              : "critical,digitalSignature"},
                                                              {"subjectKeyIdentifier", "hash"}};
  // Only a leaf carries serverAuth, matching the SSL server purpose that evaluation requires.
  if (!ca) extensions.emplace_back("extendedKeyUsage", "serverAuth");
  // Without dns the certificate has no subject-alt-name at all.
  if (dns) extensions.emplace_back("subjectAltName", std::string("DNS:") + dns);
  for (const auto& [extension, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, extension, value.c_str());
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
  return made;
}

}  // namespace

// A wildcard stands only for a whole left-most label: one inside a label (RFC 6125
// advises against them, and no public CA issues them) names no host, whatever it would
// match.
TEST(ServerTrust, AWildcardCoversOnlyAWholeLabel) {
  const Made ca = makeCertificate("Wildcard Test CA", nullptr, true, nullptr);
  // The made CA is the only anchor the profile adds to the system's, so each leaf below chains to
  // it and only the name match decides the result.
  platform::installDeployProfile({{"platform", {{"trustAnchors", {ca.pem()}}}}});
  // Wildcards inside a label fail even where they would match; a whole-label wildcard covers
  // exactly one label, so a.pay.sandbox.qvpay.test, two labels below sandbox, is denied.
  struct Case {
    const char* san;
    const char* host;
    TrustResult expected;
  } cases[] = {
      {"p*.sandbox.qvpay.test", "pay.sandbox.qvpay.test", TrustResult::Deny},
      {"*y.sandbox.qvpay.test", "pay.sandbox.qvpay.test", TrustResult::Deny},
      {"p*y.sandbox.qvpay.test", "pay.sandbox.qvpay.test", TrustResult::Deny},
      {"*.sandbox.qvpay.test", "pay.sandbox.qvpay.test", TrustResult::Proceed},
      {"pay.sandbox.qvpay.test", "pay.sandbox.qvpay.test", TrustResult::Proceed},
      {"*.sandbox.qvpay.test", "a.pay.sandbox.qvpay.test", TrustResult::Deny},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.san) + " for " + c.host);
    const Made leaf = makeCertificate("leaf", c.san, false, &ca);
    EXPECT_EQ(platform::net::evaluateServerTrust({leaf.der()}, c.host), c.expected);
  }
  // Removes the made CA so that it does not stay an anchor for later tests.
  platform::resetDeployProfile();
}

TEST(ServerTrust, EvaluatesChainAndHostAgainstTheProfileAnchors) {
  struct Case {
    const char* certificate;
    const char* host;
    TrustResult expected;
  } cases[] = {
      {"server", "pay.sandbox.qvpay.test", TrustResult::Proceed},
      {"server", "sandbox.qvpay.test", TrustResult::Proceed},
      {"server", "127.0.0.1", TrustResult::Proceed},
      {"server", "localhost", TrustResult::Proceed},
      {"server", "a.b.sandbox.qvpay.test", TrustResult::Deny},  // a wildcard covers one label
      {"server", "127.0.0.2", TrustResult::Deny},
      {"wrong-host", "127.0.0.1", TrustResult::Deny},
      {"untrusted", "127.0.0.1", TrustResult::Deny},
      {"expired", "127.0.0.1", TrustResult::Deny},
      {"no-san", "localhost", TrustResult::Deny},  // named by its common name only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " for " + c.host);
    auto chain = chainOf(c.certificate);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(platform::net::evaluateServerTrust(chain, c.host), c.expected);
  }
  // An empty chain and bytes that are not DER fail before verification, giving OtherFailure rather
  // than Deny.
  EXPECT_EQ(platform::net::evaluateServerTrust({}, "127.0.0.1"), TrustResult::OtherFailure);
  EXPECT_EQ(platform::net::evaluateServerTrust({Bytes{1, 2, 3}}, "127.0.0.1"), TrustResult::OtherFailure);
}

TEST(ServerTrust, TheSandboxCaIsTrustedOnlyThroughTheProfile) {
  auto chain = chainOf("server");
  // An empty anchor list leaves only the system's anchors, and the sandbox chain does not verify
  // against them.
  platform::installDeployProfile({{"platform", {{"trustAnchors", platform::Json::array()}}}});
  EXPECT_EQ(platform::net::evaluateServerTrust(chain, "127.0.0.1"), TrustResult::Deny);
  // New anchors rebuild the shared store, so the same chain now verifies.
  platform::installDeployProfile({{"platform", {{"trustAnchors", {qvtest::certificatePem("ca")}}}}});
  EXPECT_EQ(platform::net::evaluateServerTrust(chain, "127.0.0.1"), TrustResult::Proceed);
}
