#pragma once
// Text helpers. Texts are UTF-8; where the kit counts characters it counts UTF-16 code
// units, as the phone platform does ("é" is 1, "😀" is 2).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/run_loop.hpp"

namespace platform {

bool isValidUtf8(std::string_view text);
// Invalid UTF-8 bytes become U+FFFD; lone surrogates on the way back do too.
std::u16string toUtf16(std::string_view text);
std::string fromUtf16(std::u16string_view text);
// Counts without making the UTF-16 text, so a secret's length leaves no copy of it.
std::size_t utf16Length(std::string_view text);
// The byte offset in `text` of the UTF-16 offset `units` (the end past it; an offset
// inside a surrogate pair snaps to the pair's end).
std::size_t utf8Offset(std::string_view text, std::size_t units);
// `text` with the UTF-16 range at `location` and `length` replaced by `replacement`
// (edges as utf8Offset places them), made in one buffer of its final size: the text of
// a secret then exists only in the result, which its owner wipes.
std::string utf16Replaced(std::string_view text, std::size_t location, std::size_t length, std::string_view replacement);
// Appends the code point's UTF-8 bytes.
void appendUtf8(std::string& out, char32_t codePoint);
// The same into any text that takes push_back (a wiped one for secrets).
template <class Text>
void appendUtf8To(Text& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
// The part of `text` at UTF-16 `location` and `length`; nullopt when the range passes
// the end. A range edge inside a surrogate pair leaves U+FFFD for the cut half.
std::optional<std::string> utf16Substring(std::string_view text, std::size_t location, std::size_t length);
// Where the character as a person sees it that ends at UTF-16 `offset` begins: an emoji
// with its skin tone, a flag, a letter with its combining marks and a joined family are
// one character each (the phone deletes them with one key). 0 at or before the start.
std::size_t previousCharacterStart(std::u16string_view text, std::size_t offset);

// Base64 with the standard alphabet, "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);
enum class Base64Decoding {
  Strict,                 // only alphabet and final padding, length a multiple of 4
  IgnoreUnknownCharacters // other characters are skipped first
};
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text,
                                                      Base64Decoding mode = Base64Decoding::Strict);

// The URL's unreserved characters (A-Z a-z 0-9 - . _ ~).
extern const std::string_view kUrlUnreservedCharacters;
// Every byte of `text` that is not one of the (ASCII) `allowed` characters becomes
// "%" and two uppercase hex digits.
std::string percentEncode(std::string_view text, std::string_view allowed = kUrlUnreservedCharacters);
// nullopt on a "%" without two hex digits or when the result is no valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// "yyyyMMddHHmmss" (Gregorian, 24-hour) of the time in the named time zone; an unknown
// zone reads as UTC.
std::string formatDateTime14(WallClock::time_point time, std::string_view timeZone);
// The same of the run loop's wall-clock time in the device profile's time zone.
std::string currentDateTime14();
// How the platform describes a time zone at a time: its name, the offset from GMT and
// the offset in seconds, e.g. "Asia/Shanghai (GMT+8) offset 28800" (an unknown zone reads
// as UTC: "UTC (GMT) offset 0").
std::string timeZoneDescription(WallClock::time_point time, std::string_view timeZone);

}  // namespace platform
