/*
 * Converts between bytes and hex text: writeHexUpper emits two uppercase digits per byte, high
 * nibble first, and hexToBytes ORs each character's nibble into its byte, the high half at even
 * positions and the low half at odd ones.
 */
#include "crypto/hex.hpp"

namespace crypto {
namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

unsigned nibble(char c, bool low) noexcept {
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  // A non-hex character gives 0 as a high nibble and its own low four bits as a low one: 'G'
  // (0x47) in second place gives 7.
  return low ? unsigned(static_cast<unsigned char>(c)) & 15 : 0;
}
}  // namespace

void writeHexUpper(std::span<const std::uint8_t> bytes, char* out) noexcept {
  for (std::uint8_t b : bytes) {
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 15];
  }
}

SecureString bytesToHexUpper(std::span<const std::uint8_t> bytes) {
  SecureString text(2 * bytes.size(), '0');
  writeHexUpper(bytes, text.data());
  return text;
}

SecureBytes hexToBytes(std::string_view text) {
  SecureBytes bytes((text.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned value = nibble(text[i], i % 2 == 1);
    bytes[i / 2] = std::uint8_t(bytes[i / 2] | (i % 2 == 0 ? value << 4 : value));
  }
  return bytes;
}

}  // namespace crypto
