#pragma once
// The holder of the built-in two-key triple-DES key, which enciphers the deployment's
// stored key pieces and endpoints and the values the kit keeps on the device. The key
// exists in the program only in pieces; it is joined for each call and wiped after.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/secure_buffer.hpp"

namespace crypto {

class QVPProguardUtil {
 public:
  explicit QVPProguardUtil(std::int32_t variant = 0) noexcept : variant_(variant) {}

  // The 32-character key text; only variant 0 has a key.
  [[nodiscard]] std::optional<SecureString> derive() const;
  // As SessionCipher::encrypt and SessionCipher::decrypt under the built-in key.
  [[nodiscard]] std::optional<std::string> encrypt(std::string_view text) const;
  [[nodiscard]] std::optional<SecureString> decrypt(std::string_view hex) const;

 private:
  std::int32_t variant_;
};

}  // namespace crypto
