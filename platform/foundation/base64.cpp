/*
 * Encodes bytes three at a time into four alphabet characters, and decodes in reverse with a
 * running bit buffer.
 */
#include "platform/foundation/base64.hpp"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  auto pos = kBase64Alphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Every started group of three bytes yields four characters: 4 bytes give (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (n > 2) group |= bytes[i + 2];
    for (std::size_t k = 0; k < 4; ++k) {
      // A group holding n bytes has n+1 meaningful sextets, and the rest are '='. For example, 'M'
      // (0x4D) gives sextets 19 and 16, which is "TQ", then "==".
      out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  return base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text, Base64Decoding mode) {
  std::string clean;
  for (char c : text) {
    if (base64Value(c) >= 0 || c == '=') {
      clean += c;
    } else if (mode == Base64Decoding::Strict) {
      return std::nullopt;
    }
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  // Padding counts from the first '=' to the end. A '=' placed before the last two positions makes
  // this more than 2, and any non-'=' after the first '=' fails.
  std::size_t padding = clean.size() - std::min(clean.find('='), clean.size());
  if (padding > 2 || clean.find_first_not_of('=', clean.size() - padding) != std::string::npos) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(clean.size() / 4 * 3);
  std::uint32_t group = 0;
  int bits = 0;
  // Each character adds 6 bits, and a byte is emitted whenever 8 are held, so "TQ" (12 bits) emits
  // one byte and leaves 4 bits unused. Older bits shifted out of the 32-bit buffer don't matter,
  // because the cast keeps only the low 8.
  for (std::size_t i = 0; i < clean.size() - padding; ++i) {
    group = (group << 6) | static_cast<std::uint32_t>(base64Value(clean[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return out;
}

}  // namespace platform
