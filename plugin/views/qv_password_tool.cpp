/*
 * Maps the tool's key set to a key group and reads that group's two RSA moduli from the deployment
 * profile's "keypad" section. The pay-data modulus is a plain string member. The PIN-block modulus
 * is six enciphered pieces, joined and deciphered, and kept after the first success. Each output
 * or can-give call fetches its key and hands it to the store, giving nullopt or false when the key
 * is missing.
 */
#include "plugin/views/qv_password_tool.hpp"

#include "platform/foundation/profile.hpp"
#include "plugin/protocol/qv_profile_texts.hpp"

namespace {
// Key sets 5 and 6 share their keys; 8 has its own; no other key set has any.
std::optional<char> keyGroup(std::int32_t keySet) {
  switch (keySet) {
    case 5:
    case 6:
      return 'A';
    case 8:
      return 'B';
    default:
      return std::nullopt;
  }
}

// A PIN-block key is kept as exactly this many enciphered pieces.
constexpr std::size_t kKeyPieces = 6;

const platform::Json& keypadSection() { return platform::deploySection("keypad"); }
}  // namespace

std::optional<std::string> QVPasswordTool::payDataKey() const {
  const auto group = keyGroup(keySet_);
  if (!group) return std::nullopt;
  // For key set 8 this reads the member "payDataModulusB".
  return platform::stringMember(keypadSection(), std::string("payDataModulus") + *group);
}

std::optional<std::string> QVPasswordTool::messageKey() const {
  // Only a found key is cached. A missing key leaves messageKey_ empty, so every call tries the
  // profile again.
  if (messageKey_) return messageKey_;
  const auto group = keyGroup(keySet_);
  if (!group) return std::nullopt;
  messageKey_ = decryptKeyPieces(std::string("pinBlockModulus") + *group);
  return messageKey_;
}

std::optional<std::string> QVPasswordTool::decryptKeyPieces(std::string_view profileKey) const {
  const platform::Json* pieces = platform::arrayMember(keypadSection(), profileKey);
  // The pieces must number exactly six; the tests show that 1, 5, 7 and 12 are all refused.
  if (!pieces || pieces->size() != kKeyPieces) return std::nullopt;
  std::string joined;
  for (const platform::Json& piece : *pieces) {
    // A single non-string piece refuses the whole key.
    if (!piece.is_string()) return std::nullopt;
    joined += piece.get_ref<const std::string&>();
  }
  auto modulus = qvprofile::decipheredText(joined);
  // An empty deciphered text counts as no key.
  if (!modulus || modulus->empty()) return std::nullopt;
  return modulus;
}

std::optional<std::string> QVPasswordTool::getPayData() {
  const auto key = payDataKey();
  if (!key) return std::nullopt;
  return store_.getPayData(*key);
}

bool QVPasswordTool::canGivePayData() {
  const auto key = payDataKey();
  // Without a key the store is never asked.
  return key && store_.canGivePayData(*key);
}

bool QVPasswordTool::canGiveMessage() {
  const auto key = messageKey();
  return key && store_.canGiveMessage(*key);
}

std::optional<std::string> QVPasswordTool::getMessage(std::string_view cardNumber) {
  const auto key = messageKey();
  if (!key) return std::nullopt;
  return store_.getMessage(*key, cardNumber);
}
