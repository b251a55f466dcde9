/*
 * Wraps OpenSSL as an independent reference for the tests: numbers are big-endian byte vectors
 * turned into BIGNUMs and back, RSA keys come from PEM files under QV_SOURCE_DIR, and DES, triple
 * DES and SHA-1 run through OpenSSL's own code. Setup and library failures throw
 * std::runtime_error through require, while RSA operations that OpenSSL rejects on the data come
 * back as nullopt, so a test can compare a rejection with a rejection. Test keys are read once per
 * path and cached for the whole run behind a mutex.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // the low-level DES call is the one plain single-DES reference
#include "crypto/openssl_check.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace crypto::check {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// BN_bin2bn reads the bytes as an unsigned big-endian number, so leading zero bytes vanish and
// fromBn of the result gives the minimal form; zero comes back as the empty vector.
Bn toBn(const Bytes& bytes) { return Bn(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr)); }

Bytes fromBn(const BIGNUM* bn) {
  Bytes out(std::size_t(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  return out;
}

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}
}  // namespace

Bytes sslRandom(std::size_t n) {
  Bytes out(n);
  require(RAND_bytes(out.data(), int(n)) == 1, "RAND_bytes");
  return out;
}

std::string hex(const Bytes& bytes) {
  std::string s;
  char buf[3];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
  }
  return s;
}

Bytes fromHex(const std::string& text) {
  Bytes out;
  // Reads whole pairs only, so an odd last character is dropped; a pair that std::stoul cannot
  // read as hex throws std::invalid_argument.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(std::uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes minimal(Bytes number) {
  std::size_t lead = 0;
  while (lead < number.size() && number[lead] == 0) ++lead;
  number.erase(number.begin(), number.begin() + long(lead));
  return number;
}

QuotientRemainder sslDivide(const Bytes& dividend, const Bytes& divisor) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn q(BN_new()), r(BN_new());
  // BN_div fails for a zero divisor, and require turns that into an exception; the temporaries
  // from toBn live until the whole call returns.
  require(BN_div(q.get(), r.get(), toBn(dividend).get(), toBn(divisor).get(), ctx.get()) == 1, "BN_div");
  return {fromBn(q.get()), fromBn(r.get())};
}

Bytes sslModExp(const Bytes& base, const Bytes& exponent, const Bytes& modulus) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn r(BN_new());
  require(BN_mod_exp(r.get(), toBn(base).get(), toBn(exponent).get(), toBn(modulus).get(), ctx.get()) == 1,
          "BN_mod_exp");
  return fromBn(r.get());
}

std::string sslToDecimal(const Bytes& number) {
  Bn bn = toBn(number);
  char* text = BN_bn2dec(bn.get());
  std::string out(text);
  OPENSSL_free(text);
  return out;
}

struct RsaTestKey::Impl {
  EVP_PKEY* key = nullptr;
};

RsaTestKey::RsaTestKey(const std::string& sourcePath) : impl_(std::make_unique<Impl>()) {
  // The path is taken from the source tree root given by QV_SOURCE_DIR, not from the working
  // directory.
  const std::string path = std::string(QV_SOURCE_DIR) + "/" + sourcePath;
  FILE* f = std::fopen(path.c_str(), "r");
  require(f != nullptr, "missing test key");
  // Reads the first private key in the file with no passphrase callback; the file is closed before
  // the null check, so it is not left open on failure.
  impl_->key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  require(impl_->key != nullptr, "unreadable test key");
}

RsaTestKey::~RsaTestKey() { EVP_PKEY_free(impl_->key); }

const RsaTestKey& RsaTestKey::get(int bits) {
  return fromFile("crypto/testdata/rsa" + std::to_string(bits) + ".pem");
}

const RsaTestKey& RsaTestKey::fromFile(const std::string& sourcePath) {
  static std::mutex mutex;
  // Cached keys live until program exit, and the unique_ptr targets never move when the map grows,
  // so returned references stay valid; the mutex lets parallel tests share the cache.
  static std::map<std::string, std::unique_ptr<RsaTestKey>> keys;
  std::lock_guard lock(mutex);
  auto& slot = keys[sourcePath];
  // A constructor that throws leaves the slot null, so the next call for that path tries again.
  if (!slot) slot.reset(new RsaTestKey(sourcePath));
  return *slot;
}

std::size_t RsaTestKey::size() const { return std::size_t(EVP_PKEY_get_size(impl_->key)); }

Bytes RsaTestKey::modulus() const {
  BIGNUM* n = nullptr;
  // The parameter call allocates a new BIGNUM; owned frees it after fromBn has copied it out.
  require(EVP_PKEY_get_bn_param(impl_->key, "n", &n) == 1, "modulus");
  Bn owned(n);
  return fromBn(n);
}

std::string RsaTestKey::modulusDecimal() const { return sslToDecimal(modulus()); }

namespace {
using PkeyOp = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

// Shared path of the key operations: a setup failure throws, but a failing operation returns
// nullopt, so callers can tell a rejected block from a broken harness. The output starts at k
// bytes and shrinks to what OpenSSL reports.
std::optional<Bytes> runKeyOp(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*), PkeyOp op, int padding, const Bytes& in) {
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  require(ctx && init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) == 1, "key op setup");
  Bytes out(std::size_t(EVP_PKEY_get_size(key)));
  std::size_t outLen = out.size();
  if (op(ctx.get(), out.data(), &outLen, in.data(), in.size()) != 1) return std::nullopt;
  out.resize(outLen);
  return out;
}
}  // namespace

std::optional<Bytes> RsaTestKey::decrypt(const Bytes& cipherText) const {
  return runKeyOp(impl_->key, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, RSA_PKCS1_PADDING, cipherText);
}

Bytes RsaTestKey::privateRaw(const Bytes& block) const {
  // With RSA_NO_PADDING, decryption is the bare private exponentiation, which lets tests sign
  // hand-made type-01 blocks; any refusal throws instead of returning nullopt.
  auto out = runKeyOp(impl_->key, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, RSA_NO_PADDING, block);
  require(out.has_value(), "raw private operation");
  return *out;
}

std::optional<Bytes> RsaTestKey::verifyRecover(const Bytes& signature) const {
  return runKeyOp(impl_->key, EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover, RSA_PKCS1_PADDING, signature);
}

std::optional<Bytes> sslRsaPublicRaw(const Bytes& block, const Bytes& modulus, const Bytes& exponent) {
  Bn n = toBn(modulus), e = toBn(exponent);
  std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  require(build && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
              OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) == 1,
          "RSA key parameters");
  std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                             EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  require(params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1, "RSA key set-up");
  // A key that OpenSSL will not build from these parameters counts as a refusal, as does a refused
  // encryption below.
  if (EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return std::nullopt;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(made, EVP_PKEY_free);
  return runKeyOp(key.get(), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, RSA_NO_PADDING, block);
}

Bytes sslDesEcb(const Bytes& key8, const Bytes& data, bool encrypt) {
  DES_cblock key;
  // key8 needs at least 8 bytes and only the first 8 are used; DES_set_key_unchecked skips the
  // parity and weak-key checks.
  std::copy(key8.begin(), key8.begin() + 8, key);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  Bytes out(data.size());
  // Each whole 8-byte block is handled on its own (ECB); bytes after the last whole block stay
  // zero in out.
  for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
    DES_cblock in;
    std::copy(data.begin() + long(i), data.begin() + long(i) + 8, in);
    DES_ecb_encrypt(&in, reinterpret_cast<DES_cblock*>(&out[i]), &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  }
  return out;
}

Bytes sslTripleDesEcb(const Bytes& key16, const Bytes& data, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // EVP_des_ede_ecb is two-key triple DES, so key16 supplies 16 bytes.
  require(EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, key16.data(), nullptr, encrypt ? 1 : 0) == 1,
          "3DES init");
  // With padding off, data whose length is not a multiple of 8 makes the final call fail and
  // throw; out has 8 spare bytes, which the final resize drops.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(data.size() + 8);
  int len = 0, tail = 0;
  require(EVP_CipherUpdate(ctx.get(), out.data(), &len, data.data(), int(data.size())) == 1, "3DES");
  require(EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail) == 1, "3DES final");
  out.resize(std::size_t(len + tail));
  return out;
}

Bytes sslSha1(const Bytes& data) {
  Bytes out(20);
  unsigned int len = 0;
  require(EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha1(), nullptr) == 1, "SHA-1");
  return out;
}

std::string profileBuiltInKey() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/deploy/sandbox.json");
  // A missing file, bad JSON or a missing builtInKey string makes nlohmann::json throw.
  return nlohmann::json::parse(in).at("builtInKey").get<std::string>();
}

}  // namespace crypto::check
