#pragma once
// OpenSSL as the independent reference that the tests compare the primitives with.
// OpenSSL's types stay in openssl_check.cpp.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace crypto::check {

using Bytes = std::vector<std::uint8_t>;

Bytes sslRandom(std::size_t n);
std::string hex(const Bytes& bytes);
Bytes fromHex(const std::string& hex);

// Unsigned big-endian numbers of minimal length (zero is the empty vector).
struct QuotientRemainder {
  Bytes quotient, remainder;
};
QuotientRemainder sslDivide(const Bytes& dividend, const Bytes& divisor);
Bytes sslModExp(const Bytes& base, const Bytes& exponent, const Bytes& modulus);
std::string sslToDecimal(const Bytes& number);
Bytes minimal(Bytes number);

// A private key from crypto/testdata/rsa<bits>.pem (exponent 65537).
class RsaTestKey {
 public:
  static const RsaTestKey& get(int bits);
  // A private key from a PEM file named by its path under the source tree.
  static const RsaTestKey& fromFile(const std::string& sourcePath);
  std::size_t size() const;  // k, the modulus length in bytes
  Bytes modulus() const;
  std::string modulusDecimal() const;
  // PKCS #1 v1.5 type-02 decryption; nullopt when OpenSSL rejects the block.
  [[nodiscard]] std::optional<Bytes> decrypt(const Bytes& cipherText) const;
  // The raw private operation on a k-byte block: a "signature" of any block.
  Bytes privateRaw(const Bytes& block) const;
  // Type-01 recovery by OpenSSL; nullopt when it rejects the block.
  [[nodiscard]] std::optional<Bytes> verifyRecover(const Bytes& signature) const;
  ~RsaTestKey();

 private:
  explicit RsaTestKey(const std::string& sourcePath);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The raw public operation of OpenSSL's RSA code under the key (modulus, exponent): the
// block (of the modulus's length) ^ exponent mod modulus, or nullopt when OpenSSL refuses.
std::optional<Bytes> sslRsaPublicRaw(const Bytes& block, const Bytes& modulus, const Bytes& exponent);

Bytes sslDesEcb(const Bytes& key8, const Bytes& data, bool encrypt);
Bytes sslTripleDesEcb(const Bytes& key16, const Bytes& data, bool encrypt);
Bytes sslSha1(const Bytes& data);

// The built-in key text of the sandbox deployment profile.
std::string profileBuiltInKey();

}  // namespace crypto::check
