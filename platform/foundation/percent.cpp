/*
 * Percent-encodes every byte outside an allowed ASCII set and decodes percent escapes. Decoding
 * rejects a malformed escape and any decoded result that is not UTF-8.
 */
#include "platform/foundation/percent.hpp"

#include "platform/foundation/utf.hpp"

namespace platform {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string_view kUrlUnreservedCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

std::string percentEncode(std::string_view text, std::string_view allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Bytes at or above 0x80 are always escaped, even when `allowed` lists them: UTF-8 "é" becomes
    // "%C3%A9", and a space becomes "%20".
    if (b < 0x80 && allowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must lie inside the text: "%4" at the end fails, while in "ab%41" the escape
    // at index 2 reaches index 4 of 5.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%41" gives 'A'. A "+" is copied as it is and does not become a space.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // The check covers the whole result, so "%C3" alone fails but "%C3%A9" passes.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace platform
