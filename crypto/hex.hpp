#pragma once
// Hex text, the form in which cipher texts, keys and PIN blocks travel: written in
// uppercase, read in either case and leniently (no character is refused).
#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/secure_buffer.hpp"

namespace crypto {

// Writes 2 * bytes.size() uppercase hex characters to out (no NUL).
void writeHexUpper(std::span<const std::uint8_t> bytes, char* out) noexcept;
SecureString bytesToHexUpper(std::span<const std::uint8_t> bytes);

// (n + 1) / 2 bytes for n characters. Digits of either case count as hex; any other
// character counts 0 as the first of a pair and its low four bits as the second; an
// odd last character gives a byte whose low nibble is 0.
SecureBytes hexToBytes(std::string_view text);

}  // namespace crypto
