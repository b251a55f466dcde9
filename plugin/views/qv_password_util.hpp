#pragma once
// The keystroke store behind the secure keypad: each typed digit is enciphered the moment
// it arrives under a random two-key triple-DES key that never leaves the store. Plain
// digits exist only inside one output call, in wiped buffers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secure_buffer.hpp"
#include "crypto/session_cipher.hpp"


class QVPPasswordUtil {
 public:
  static constexpr std::size_t kMaxEntries = 6;

  QVPPasswordUtil();
  QVPPasswordUtil(const QVPPasswordUtil&) = delete;
  QVPPasswordUtil& operator=(const QVPPasswordUtil&) = delete;

  // Stores one keystroke (the digit's text) while fewer than kMaxEntries are stored;
  // further keystrokes are dropped.
  void encryptText(std::string_view text);
  void deleteEncrypted() noexcept;
  void cleanSecurity() noexcept;

  // The enciphered keystrokes (uppercase hex), oldest first.
  const std::vector<std::string>& entries() const noexcept { return entries_; }
  // Index of the newest entry; -1 when the store is empty.
  int lastIndex() const noexcept { return static_cast<int>(entries_.size()) - 1; }

  // SHA-1 of the text's bytes as 40 uppercase hex characters.
  static crypto::SecureString sha1Hex(std::string_view text);
  // RSA (PKCS #1 v1.5, exponent 65537, decimal modulus) of the SHA-1 of the joined
  // uppercase hex SHA-1 texts of the stored digits, as uppercase hex.
  std::optional<std::string> getPayData(std::string_view modulus);
  // RSA of the ISO 9564-1 format 0 PIN block of the stored digits bound to the card
  // number, as uppercase hex.
  std::optional<std::string> getMessage(std::string_view modulus, std::string_view cardNumber);
  // Whether getMessage gives a message under that modulus, without the RSA operation.
  bool canGiveMessage(std::string_view modulus);
  // Whether getPayData gives pay data under that modulus, without the RSA operation.
  bool canGivePayData(std::string_view modulus);
  // The format 0 PIN block as 16 uppercase hex characters; nullopt for more PIN digits
  // than the format holds (12).
  static std::optional<crypto::SecureString> pinBlock(std::string_view cardNumber, std::string_view pin);

 private:
  // Deciphers each entry, oldest first, and hands the plain digit to `use`.
  template <class Use>
  void forEachDigit(Use use) const;
  bool canWrapUnder(std::string_view modulus, std::size_t bytes);

  crypto::SessionCipher cipher_;
  std::vector<std::string> entries_;
};

