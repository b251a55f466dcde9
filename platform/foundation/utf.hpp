#pragma once
// UTF-8 and UTF-16 text. Texts are UTF-8; where the kit counts characters it counts UTF-16 code
// units, as the phone platform does ("é" is 1, "😀" is 2).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view text);
// The length of the whole, valid UTF-8 sequence that starts at byte `at` (1 for ASCII),
// or 0 when the bytes there begin none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);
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
std::string utf16Replaced(std::string_view text, std::size_t location, std::size_t length,
                          std::string_view replacement);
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

}  // namespace platform
