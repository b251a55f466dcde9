/*
 * Converts text between UTF-8 and UTF-16, and maps UTF-16 offsets and lengths onto UTF-8 byte
 * positions so that ranges given in UTF-16 units can be applied to UTF-8 strings. Every UTF-8 read
 * goes through nextCodePoint, which turns each invalid byte into a one-byte step. The converters
 * and counters read such a step as one U+FFFD, one unit, while isValidUtf8 and utf8SequenceLength
 * reject it. previousCharacterStart uses ICU's character break rules on UTF-16 text.
 */
#include "platform/foundation/utf.hpp"

#include <algorithm>

#include <unicode/ubrk.h>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence of two to four bytes at `i` and advances; an invalid one gives
// nullopt and consumes one byte.
std::optional<char32_t> nextMultiByte(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the count of continuation bytes: 110xxxxx one, 1110xxxx two,
  // 11110xxx three. A stray continuation byte, or 0xF8 and above, gives -1.
  int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
  // This also rejects a sequence cut short by the end of the text, so the loop below never reads
  // past it.
  if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) {
    ++i;
    return std::nullopt;
  }
  // Keeps the lead byte's payload bits: a mask of 0x1F for two bytes, 0x0F for three and 0x07 for
  // four.
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum), values past U+10FFFF, and
  // surrogates.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Decodes the code point at `i` and advances; an invalid sequence gives nullopt and
// consumes one byte. Most text is ASCII, which takes one comparison.
inline std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
  if (const auto b0 = static_cast<unsigned char>(s[i]); b0 < 0x80) {
    ++i;
    return b0;
  }
  return nextMultiByte(s, i);
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) { appendUtf8To(out, cp); }

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  std::size_t next = at;
  return nextCodePoint(text, next) ? next - at : 0;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!nextCodePoint(text, i)) return false;
  }
  return true;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = nextCodePoint(text, i).value_or(kReplacement);
    // A code point above the BMP becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600, which
    // gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // Only a high surrogate followed by a low one joins into a code point; a lone surrogate of
    // either kind becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) units += nextCodePoint(text, i).value_or(kReplacement) >= 0x10000 ? 2 : 1;
  return units;
}

std::size_t utf8Offset(std::string_view text, std::size_t units) {
  std::size_t i = 0;
  // A four-byte character counts two units, so a unit count that falls inside it moves past the
  // whole character.
  for (std::size_t seen = 0; i < text.size() && seen < units;)
    seen += nextCodePoint(text, i).value_or(kReplacement) >= 0x10000 ? 2 : 1;
  return i;
}

std::string utf16Replaced(std::string_view text, std::size_t location, std::size_t length,
                          std::string_view replacement) {
  const std::size_t from = utf8Offset(text, location);
  // The length is counted in the text after `from`, and both ends stop at the text's end.
  const std::size_t to = from + utf8Offset(text.substr(from), length);
  std::string out;
  out.reserve(from + replacement.size() + (text.size() - to));
  out.append(text.substr(0, from)).append(replacement).append(text.substr(to));
  return out;
}

std::optional<std::string> utf16Substring(std::string_view text, std::size_t location, std::size_t length) {
  std::u16string units = toUtf16(text);
  // A range that splits a surrogate pair still succeeds, with U+FFFD for the lone half.
  if (location > units.size() || length > units.size() - location) return std::nullopt;
  return fromUtf16(std::u16string_view(units).substr(location, length));
}

std::size_t previousCharacterStart(std::u16string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* characters = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), &status);
  std::int32_t start = UBRK_DONE;
  if (U_SUCCESS(status)) start = ubrk_preceding(characters, static_cast<int32_t>(offset));
  ubrk_close(characters);
  // When ICU fails or finds no earlier boundary, this steps back one unit, or two for a surrogate
  // pair.
  if (start != UBRK_DONE) return static_cast<std::size_t>(start);
  // Without the break rules a surrogate pair still goes as one.
  const bool pair = offset >= 2 && text[offset - 1] >= 0xdc00 && text[offset - 1] < 0xe000 &&
                    text[offset - 2] >= 0xd800 && text[offset - 2] < 0xdc00;
  return offset - (pair ? 2 : 1);
}

}  // namespace platform
