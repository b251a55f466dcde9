#include "crypto/session_cipher.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "crypto/des.hpp"
#include "crypto/hex.hpp"
#include "crypto/rsa.hpp"
#include "platform/foundation/random.hpp"

namespace crypto {
namespace {
constexpr std::string_view kPublicExponent = "65537";

std::string hexText(std::span<const std::uint8_t> bytes) {
  std::string text(2 * bytes.size(), '0');
  writeHexUpper(bytes, text.data());
  return text;
}

// The key a modulus text makes (none for a text that makes no key). A payment gives the
// same keys (the server's, the PIN block's) to more than one cipher, so the last few texts
// and their keys are kept for the next cipher given one of them. Public values: nothing
// to wipe.
std::optional<RsaPreparedKey> preparedKeyOf(std::string_view decimalText) {
  constexpr std::size_t kKept = 4;
  using Made = std::pair<std::string, std::optional<RsaPreparedKey>>;
  static std::mutex mutex;
  static std::vector<Made> made;  // the latest last
  std::lock_guard lock(mutex);
  auto it = std::find_if(made.begin(), made.end(), [&](const Made& m) { return m.first == decimalText; });
  if (it == made.end()) {
    if (made.size() == kKept) made.erase(made.begin());
    const std::optional<RsaPublicKey> key = rsaKeyFromDecimal(decimalText, kPublicExponent);
    it = made.emplace(made.end(), std::string(decimalText), key ? std::optional<RsaPreparedKey>(*key) : std::nullopt);
  }
  return it->second;
}
}  // namespace

SessionCipher::~SessionCipher() {
  schedule_.reset();
  secureWipe(keyText_, sizeof(keyText_));
}

SecureString SessionCipher::generateKey() const {
  SecureBytes key(keyLength_ / 2);
  platform::randomBytes(key.data(), key.size());
  return bytesToHexUpper(key);
}

void SessionCipher::setKey(std::string_view keyText) noexcept {
  if (keyText.size() != keyLength_) return;
  std::memcpy(keyText_, keyText.data(), keyLength_);
  keyText_[keyLength_] = '\0';
  keyInstalled_ = true;
  const SecureBytes key = hexToBytes({keyText_, keyLength_});
  schedule_.emplace(std::span<const std::uint8_t, TripleDes::kKeyBytes>(key.data(), TripleDes::kKeyBytes));
}

void SessionCipher::setPublicKey(std::string_view decimalText) {
  if (publicKeyText_ && *publicKeyText_ == decimalText) return;
  publicKeyText_.emplace(decimalText);
  publicKey_ = preparedKeyOf(decimalText);
}

std::optional<std::string> SessionCipher::encrypt(std::string_view text) const {
  if (!keyInstalled_) return std::nullopt;
  // Zero-padded to whole blocks; the padding is worked out without overflowing the size.
  SecureBytes data(text.size() + (8 - text.size() % 8) % 8, 0);
  std::copy(text.begin(), text.end(), data.begin());
  schedule_->encryptBlocks(data);
  return hexText(data);
}

std::optional<SecureString> SessionCipher::decrypt(std::string_view hex) const {
  if (!keyInstalled_ || hex.empty() || hex.size() % 16 != 0) return std::nullopt;
  SecureBytes data = hexToBytes(hex);
  schedule_->decryptBlocks(data);
  const auto* chars = reinterpret_cast<const char*>(data.data());
  return SecureString(chars, strnlen(chars, data.size()));
}

std::optional<std::string> SessionCipher::rsaEncrypt(std::string_view hex) const {
  if (!publicKey_) return std::nullopt;
  const SecureBytes input = hexToBytes(hex);
  const RsaResult result = rsaPublicEncrypt(input, *publicKey_);
  if (!result.ok()) return std::nullopt;
  return hexText(result.output.bytes());
}

std::optional<std::string> SessionCipher::rsaDecrypt(std::string_view hex) const {
  if (!publicKey_) return std::nullopt;
  const SecureBytes input = hexToBytes(hex);
  const RsaResult result = rsaPublicDecrypt(input, *publicKey_);
  if (!result.ok() || result.output.bytes().empty()) return std::nullopt;
  return hexText(result.output.bytes());
}

}  // namespace crypto
