/*
 * Joins the built-in key text for each call, keys a fresh SessionCipher with it and runs one
 * encryption or decryption. Variant 0 alone has a key; any other variant makes every call return
 * nullopt.
 */
#include "crypto/proguard_util.hpp"

#include <utility>

#include "crypto/session_cipher.hpp"
#include "deploy/built_in_key.hpp"

namespace crypto {
namespace {
// A cipher of its own per call, so every call has its own key schedules.
template <class Operation>
auto withBuiltInKey(const QVPProguardUtil& holder, Operation operation) -> decltype(operation(std::declval<const SessionCipher&>())) {
  std::optional<SecureString> key = holder.derive();
  // Returning std::nullopt here requires the operation to return an optional.
  if (!key) return std::nullopt;
  SessionCipher cipher;
  cipher.setKey(*key);
  return operation(cipher);
}
}  // namespace

std::optional<SecureString> QVPProguardUtil::derive() const {
  if (variant_ != 0) return std::nullopt;
  char text[SessionCipher::kKeyLength + 1];
  deploy::builtInKeyText(text);
  SecureString key(text, SessionCipher::kKeyLength);
  // The stack copy is wiped, so the joined key remains only in the returned SecureString.
  secureWipe(text, sizeof(text));
  return key;
}

std::optional<std::string> QVPProguardUtil::encrypt(std::string_view text) const {
  return withBuiltInKey(*this, [text](const SessionCipher& cipher) { return cipher.encrypt(text); });
}

std::optional<SecureString> QVPProguardUtil::decrypt(std::string_view hex) const {
  return withBuiltInKey(*this, [hex](const SessionCipher& cipher) { return cipher.decrypt(hex); });
}

}  // namespace crypto
