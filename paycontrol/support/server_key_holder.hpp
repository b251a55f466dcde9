#pragma once
// The configuration server's RSA key in force for the payment control: one process-wide
// holder whose selected key set follows the payment's server mode. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/session_cipher.hpp"

namespace paycontrol {

class ServerKeyHolder {
 public:
  static ServerKeyHolder& instance();

  // 2 to 9 install that set's key; any other number changes only the number and the
  // key installed before stays.
  void selectKeySet(std::int32_t keySet);
  std::int32_t keySet() const { return keySet_; }
  // Joins the set's six stored pieces, deciphers them with the built-in key and installs
  // the modulus when that gives a text.
  void installServerKey(std::int32_t keySet);

  [[nodiscard]] std::optional<std::string> rsaEncrypt(std::string_view hex) const { return cipher_.rsaEncrypt(hex); }
  [[nodiscard]] std::optional<std::string> rsaDecrypt(std::string_view hex) const { return cipher_.rsaDecrypt(hex); }

 private:
  ServerKeyHolder() = default;
  crypto::SessionCipher cipher_;
  std::int32_t keySet_ = 0;
};

}  // namespace paycontrol
