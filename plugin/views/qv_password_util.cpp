/*
 * Implements the store. The constructor draws a fresh session key, and each keystroke becomes one
 * uppercase hex entry, up to six. The output calls decipher the entries one at a time into wiped
 * buffers, build either a chained SHA-1 digest or a format 0 PIN block, and RSA-wrap it under the
 * given modulus. Because cipher_ holds one public key at a time, every output or check call sets
 * the modulus just before using it.
 */
#include "plugin/views/qv_password_util.hpp"

#include <array>
#include <cstdint>

#include "crypto/hex.hpp"
#include "crypto/sha1.hpp"

namespace {
constexpr std::size_t kPanDigits = 12;
constexpr std::size_t kMaxPinDigits = 12;
constexpr std::size_t kBlockHex = 16;

// The 12 PAN digits of format 0: the twelve left of the check digit, or for a shorter
// number all but its last, right-aligned in a field of '0'.
crypto::SecureString panDigits(std::string_view cardNumber) {
  // Examples: "6225881234567890" gives "588123456789", "62258812" gives "000006225881", and "7" or
  // "" gives twelve '0'.
  crypto::SecureString digits(kPanDigits, '0');
  if (cardNumber.empty()) return digits;
  // The last character is dropped as the check digit.
  const std::string_view body = cardNumber.substr(0, cardNumber.size() - 1);
  const std::string_view taken = body.size() >= kPanDigits ? body.substr(body.size() - kPanDigits) : body;
  for (std::size_t i = 0; i < taken.size(); ++i) digits.data()[kPanDigits - taken.size() + i] = taken[i];
  return digits;
}
}  // namespace

QVPPasswordUtil::QVPPasswordUtil() {
  // With room for all six entries, push_back never reallocates.
  entries_.reserve(kMaxEntries);
  const crypto::SecureString key = cipher_.generateKey();
  cipher_.setKey(key);
}

void QVPPasswordUtil::encryptText(std::string_view text) {
  if (entries_.size() >= kMaxEntries) return;
  // A failed or empty encipherment drops the keystroke without a sign.
  if (auto hex = cipher_.encrypt(text); hex && !hex->empty()) entries_.push_back(std::move(*hex));
}

void QVPPasswordUtil::deleteEncrypted() noexcept {
  if (!entries_.empty()) entries_.pop_back();
}

void QVPPasswordUtil::cleanSecurity() noexcept { entries_.clear(); }

crypto::SecureString QVPPasswordUtil::sha1Hex(std::string_view text) {
  crypto::Sha1Digest digest;
  digest.update(text);
  digest.finish();
  return *digest.formatDigest(crypto::Sha1Digest::kHex);
}

template <class Use>
void QVPPasswordUtil::forEachDigit(Use use) const {
  for (const std::string& entry : entries_) {
    // An entry that fails to decipher is skipped, so it adds nothing to the output.
    if (const auto digit = cipher_.decrypt(entry)) use(*digit);
  }
}

std::optional<std::string> QVPPasswordUtil::getPayData(std::string_view modulus) {
  crypto::SecureString joined;
  // For digits "12" the joined text is 80 characters; for an empty store it is empty, and the pay
  // data is RSA of SHA-1 of nothing.
  forEachDigit([&](const crypto::SecureString& digit) { joined.append(sha1Hex(digit)); });
  cipher_.setPublicKey(modulus);
  return cipher_.rsaEncrypt(sha1Hex(joined));
}

std::optional<std::string> QVPPasswordUtil::getMessage(std::string_view modulus, std::string_view cardNumber) {
  crypto::SecureString pin;
  forEachDigit([&](const crypto::SecureString& digit) { pin.append(digit); });
  cipher_.setPublicKey(modulus);
  // With at most six stored digits the length check in pinBlock cannot fail here.
  const auto block = pinBlock(cardNumber, pin);
  if (!block) return std::nullopt;
  return cipher_.rsaEncrypt(*block);
}

bool QVPPasswordUtil::canWrapUnder(std::string_view modulus, std::size_t bytes) {
  cipher_.setPublicKey(modulus);
  return cipher_.canWrap(bytes);
}

bool QVPPasswordUtil::canGiveMessage(std::string_view modulus) {
  // The store holds at most six digits, so its PIN block is always made.
  static_assert(kMaxEntries <= kMaxPinDigits);
  // A PIN block is 16 hex characters, which is 8 bytes to wrap.
  return canWrapUnder(modulus, kBlockHex / 2);
}

bool QVPPasswordUtil::canGivePayData(std::string_view modulus) { return canWrapUnder(modulus, crypto::Sha1Digest::kDigestBytes); }

std::optional<crypto::SecureString> QVPPasswordUtil::pinBlock(std::string_view cardNumber, std::string_view pin) {
  // The cap of twelve also keeps pin.size() within the hex digit table below.
  if (pin.size() > kMaxPinDigits) return std::nullopt;
  // The PIN field as text: the count nibble after the format nibble 0, the digits, F fill.
  crypto::SecureString pinField(kBlockHex, 'F');
  pinField.data()[0] = '0';
  pinField.data()[1] = "0123456789ABCDEF"[pin.size()];
  for (std::size_t i = 0; i < pin.size(); ++i) pinField.data()[2 + i] = pin[i];

  // Four '0' and the 12 PAN digits make a 16-character field, the same length as the PIN field, so
  // the two XOR byte for byte.
  crypto::SecureString panField(4, '0');
  panField.append(panDigits(cardNumber));

  crypto::SecureBytes block = crypto::hexToBytes(pinField);
  const crypto::SecureBytes pan = crypto::hexToBytes(panField);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= pan[i];
  return crypto::bytesToHexUpper(block);
}

