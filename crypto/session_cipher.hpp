#pragma once
// The object through which the kit enciphers with a two-key triple-DES session key
// (text to uppercase hex and back, ECB with zero padding) and wraps or unwraps hex data
// with an RSA public key (PKCS #1 v1.5, exponent 65537). One thread at a time per object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/des.hpp"
#include "crypto/rsa.hpp"
#include "crypto/secure_buffer.hpp"

namespace crypto {

class SessionCipher {
 public:
  static constexpr std::uint32_t kKeyLength = 32;  // hex characters of a 16-byte key

  SessionCipher() noexcept = default;
  ~SessionCipher();
  SessionCipher(const SessionCipher&) = delete;
  SessionCipher& operator=(const SessionCipher&) = delete;

  // A fresh random key as 32 uppercase hex characters; not installed.
  SecureString generateKey() const;
  // Installs a key text of exactly kKeyLength characters; any other length is ignored
  // and the previous key stays.
  void setKey(std::string_view keyText) noexcept;
  bool hasKey() const noexcept { return keyInstalled_; }
  // The RSA modulus as decimal digits. The same text again keeps the key as it is.
  void setPublicKey(std::string_view decimalText);
  bool hasPublicKey() const noexcept { return publicKeyText_.has_value(); }

  // The text, zero-padded to whole blocks, enciphered as uppercase hex ("" for "");
  // nullopt without a key.
  [[nodiscard]] std::optional<std::string> encrypt(std::string_view text) const;
  // Hex of whole blocks (either case) deciphered, up to the first zero byte; nullopt
  // without a key or for empty hex or hex whose length is not a multiple of 16. A wrong
  // key gives garbled text, not an error.
  [[nodiscard]] std::optional<SecureString> decrypt(std::string_view hex) const;
  // The hex data wrapped in a type-02 block as 2k uppercase hex characters; nullopt
  // without a public key or on any RSA error (such as input over k - 11 bytes).
  [[nodiscard]] std::optional<std::string> rsaEncrypt(std::string_view hex) const;
  // Whether rsaEncrypt wraps that many bytes under the public key, without wrapping them.
  bool canWrap(std::size_t bytes) const noexcept { return publicKey_ && rsaEncryptFits(bytes, *publicKey_); }
  // The message of a type-01 block (for example a signed digest) as uppercase hex;
  // nullopt on any RSA error and for an empty message.
  [[nodiscard]] std::optional<std::string> rsaDecrypt(std::string_view hex) const;

 private:
  std::uint32_t keyLength_ = kKeyLength;
  char keyText_[kKeyLength + 1] = {};
  bool keyInstalled_ = false;
  // The installed key's schedules, derived once when it is installed rather than for
  // every message; replaced with the key and wiped with it.
  std::optional<TripleDes> schedule_;
  std::optional<std::string> publicKeyText_;  // a public value: no need to wipe
  // The modulus converted from its decimal text and prepared once when it is set, since
  // converting costs more than the operation itself; none when the text is no usable key.
  std::optional<RsaPreparedKey> publicKey_;
};

}  // namespace crypto
