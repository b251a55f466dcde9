#include "platform/foundation/utf.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <unicode/ubrk.h>

#include "platform/foundation/device.hpp"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence of two to four bytes at `i` and advances; an invalid one gives
// nullopt and consumes one byte.
std::optional<char32_t> nextMultiByte(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) {
    ++i;
    return std::nullopt;
  }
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

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  auto pos = kBase64Alphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) { appendUtf8To(out, cp); }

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
  for (std::size_t seen = 0; i < text.size() && seen < units;) seen += nextCodePoint(text, i).value_or(kReplacement) >= 0x10000 ? 2 : 1;
  return i;
}

std::string utf16Replaced(std::string_view text, std::size_t location, std::size_t length, std::string_view replacement) {
  const std::size_t from = utf8Offset(text, location);
  const std::size_t to = from + utf8Offset(text.substr(from), length);
  std::string out;
  out.reserve(from + replacement.size() + (text.size() - to));
  out.append(text.substr(0, from)).append(replacement).append(text.substr(to));
  return out;
}

std::optional<std::string> utf16Substring(std::string_view text, std::size_t location, std::size_t length) {
  std::u16string units = toUtf16(text);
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
  if (start != UBRK_DONE) return static_cast<std::size_t>(start);
  // Without the break rules a surrogate pair still goes as one.
  const bool pair = offset >= 2 && text[offset - 1] >= 0xdc00 && text[offset - 1] < 0xe000 && text[offset - 2] >= 0xd800 &&
                    text[offset - 2] < 0xdc00;
  return offset - (pair ? 2 : 1);
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (n > 2) group |= bytes[i + 2];
    for (std::size_t k = 0; k < 4; ++k) {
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
  std::size_t padding = clean.size() - std::min(clean.find('='), clean.size());
  if (padding > 2 || clean.find_first_not_of('=', clean.size() - padding) != std::string::npos) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(clean.size() / 4 * 3);
  std::uint32_t group = 0;
  int bits = 0;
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

const std::string_view kUrlUnreservedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

std::string percentEncode(std::string_view text, std::string_view allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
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
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

namespace {
// The broken-down time in the named zone (an unknown zone reads as UTC), and the zone's
// abbreviation and offset from UTC at that time.
struct ZonedTime {
  std::tm parts{};
  std::string zone;
};
// A zone file's offsets from UTC by time (a TZif file of the system's zone database),
// read once per zone: converting through the C library sets TZ, which makes it read the
// file again, twice a conversion, and every request's time stamp converts.
struct ZoneOffsets {
  std::vector<std::int64_t> transitions;  // ascending UTC seconds
  std::vector<std::uint8_t> typeAt;       // the local time type from each transition on
  std::vector<std::int32_t> offsets;      // by type
  std::optional<std::int32_t> fixedAfter;  // the footer's offset when it has no daylight rule

  // The offset in force at `seconds` where the file alone says it, else nothing (before
  // the first transition, or after the last under a daylight-saving rule).
  std::optional<std::int32_t> at(std::int64_t seconds) const {
    if (transitions.empty() || seconds >= transitions.back()) return fixedAfter;
    if (seconds < transitions.front()) return std::nullopt;
    auto next = std::upper_bound(transitions.begin(), transitions.end(), seconds);
    return offsets[typeAt[static_cast<std::size_t>(next - transitions.begin()) - 1]];
  }
};

// The offset of a footer such as "CST-8" or "<+0545>-5:45" (the sign is west of UTC),
// when nothing follows it: a daylight-saving part is left to the C library.
std::optional<std::int32_t> fixedFooterOffset(std::string_view footer) {
  std::size_t i = 0;
  if (footer.starts_with('<')) {
    i = footer.find('>');
    if (i == std::string_view::npos) return std::nullopt;
    ++i;
  } else {
    while (i < footer.size() && std::isalpha(static_cast<unsigned char>(footer[i]))) ++i;
    if (i < 3) return std::nullopt;
  }
  int sign = -1;  // "8" means 8 hours west, a negative offset
  if (i < footer.size() && (footer[i] == '+' || footer[i] == '-')) sign = footer[i++] == '-' ? 1 : -1;
  std::int32_t seconds = 0;
  for (int part = 0, scale = 3600; part < 3; ++part, scale /= 60) {
    if (part > 0) {
      if (i >= footer.size() || footer[i] != ':') break;
      ++i;
    }
    std::size_t digits = 0;
    std::int32_t value = 0;
    while (i < footer.size() && std::isdigit(static_cast<unsigned char>(footer[i])) && digits < 3) value = value * 10 + (footer[i++] - '0'), ++digits;
    if (digits == 0 || (part == 0 && value > 24) || (part > 0 && value > 59)) return std::nullopt;
    seconds += value * scale;
  }
  if (i != footer.size()) return std::nullopt;
  return sign * seconds;
}

// Nothing when the file is no TZif file of version 2 or later, or has leap seconds
// (those zones stay with the C library).
std::optional<ZoneOffsets> readZoneOffsets(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto be = [&](std::size_t at, int bytes) -> std::int64_t {
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<unsigned char>(data[at + k]);
    return bytes == 4 ? static_cast<std::int32_t>(v) : static_cast<std::int64_t>(v);
  };
  struct Counts {
    std::size_t isut, isstd, leap, time, type, chars;
  };
  auto header = [&](std::size_t at) -> std::optional<Counts> {
    if (data.size() < at + 44 || data.compare(at, 4, "TZif") != 0) return std::nullopt;
    auto n = [&](int k) { return static_cast<std::size_t>(be(at + 20 + 4 * k, 4)); };
    return Counts{n(0), n(1), n(2), n(3), n(4), n(5)};
  };
  auto first = header(0);
  if (!first || data[4] < '2') return std::nullopt;
  const std::size_t second = 44 + first->time * 5 + first->type * 6 + first->chars + first->leap * 8 + first->isstd + first->isut;
  auto c = header(second);
  if (!c || c->leap != 0 || c->type == 0 || c->type > 256) return std::nullopt;
  std::size_t at = second + 44;
  const std::size_t footerAt = at + c->time * 9 + c->type * 6 + c->chars + c->isstd + c->isut;
  if (data.size() < footerAt + 2 || data[footerAt] != '\n') return std::nullopt;
  const std::size_t footerEnd = data.find('\n', footerAt + 1);
  if (footerEnd == std::string::npos) return std::nullopt;
  ZoneOffsets out;
  for (std::size_t k = 0; k < c->time; ++k) out.transitions.push_back(be(at + 8 * k, 8));
  at += c->time * 8;
  for (std::size_t k = 0; k < c->time; ++k) out.typeAt.push_back(static_cast<std::uint8_t>(data[at + k]));
  at += c->time;
  for (std::size_t k = 0; k < c->type; ++k) out.offsets.push_back(static_cast<std::int32_t>(be(at + 6 * k, 4)));
  if (!std::is_sorted(out.transitions.begin(), out.transitions.end()) ||
      std::any_of(out.typeAt.begin(), out.typeAt.end(), [&](std::uint8_t t) { return t >= c->type; }))
    return std::nullopt;
  out.fixedAfter = fixedFooterOffset(std::string_view(data).substr(footerAt + 1, footerEnd - footerAt - 1));
  return out;
}

ZonedTime zonedTime(WallClock::time_point time, std::string_view timeZone) {
  ZonedTime out;
  std::string zone(timeZone);
  std::time_t seconds = WallClock::to_time_t(time);
  if (WallClock::from_time_t(seconds) > time) --seconds;  // to_time_t may round up

  // Zones by name: nothing for a name that is no zone file (read as UTC), else the file's
  // offsets, when it could be read. The zone database does not change while the app runs.
  static std::mutex zonesMutex;
  static std::map<std::string, std::optional<std::shared_ptr<const ZoneOffsets>>, std::less<>> zones;
  std::optional<std::shared_ptr<const ZoneOffsets>> known;
  {
    std::lock_guard lock(zonesMutex);
    auto it = zones.find(zone);
    if (it == zones.end()) {
      const auto file = std::filesystem::path("/usr/share/zoneinfo") / zone;
      std::error_code ec;
      std::optional<std::shared_ptr<const ZoneOffsets>> entry;
      if (!zone.empty() && zone.find("..") == std::string::npos && zone.front() != '/' && std::filesystem::is_regular_file(file, ec)) {
        auto offsets = readZoneOffsets(file);
        entry = offsets ? std::make_shared<const ZoneOffsets>(std::move(*offsets)) : nullptr;
      }
      it = zones.emplace(zone, std::move(entry)).first;
    }
    known = it->second;
  }
  out.zone = known ? zone : "UTC";
  if (!known) {
    ::gmtime_r(&seconds, &out.parts);
    return out;
  }
  if (*known) {
    if (auto offset = (*known)->at(seconds)) {
      const std::time_t local = seconds + *offset;
      ::gmtime_r(&local, &out.parts);
      out.parts.tm_gmtoff = *offset;
      return out;
    }
  }

  // C++20 time zones are missing from this standard library, so the C library converts
  // what the file alone does not say. TZ is process-wide: conversions are serialised and
  // TZ is put back afterwards.
  static std::mutex mutex;
  {
    std::lock_guard lock(mutex);
    const char* previous = std::getenv("TZ");
    std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TZ", out.zone.c_str(), 1);
    ::tzset();
    ::localtime_r(&seconds, &out.parts);
    if (saved) {
      ::setenv("TZ", saved->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  return out;
}
}  // namespace

std::string formatDateTime14(WallClock::time_point time, std::string_view timeZone) {
  const std::tm parts = zonedTime(time, timeZone).parts;
  const int year = parts.tm_year + 1900;
  const int fields[] = {parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
  // Every request carries one: the digits are written at once. The wall clock's range
  // keeps years to four digits; the formatter stays for any other.
  if (year < 0 || year > 9999 || std::any_of(std::begin(fields), std::end(fields), [](int f) { return f < 0 || f > 99; })) {
    char out[64];
    std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", year, fields[0], fields[1], fields[2], fields[3], fields[4]);
    return out;
  }
  std::string out(14, '0');
  for (int i = 3, y = year; i >= 0; --i, y /= 10) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
  for (std::size_t k = 0; k < 5; ++k) {
    out[4 + 2 * k] = static_cast<char>('0' + fields[k] / 10);
    out[5 + 2 * k] = static_cast<char>('0' + fields[k] % 10);
  }
  return out;
}

std::string timeZoneDescription(WallClock::time_point time, std::string_view timeZone) {
  const ZonedTime zoned = zonedTime(time, timeZone);
  const long offset = zoned.parts.tm_gmtoff;
  const long hours = std::labs(offset) / 3600, minutes = std::labs(offset) % 3600 / 60;
  std::string gmt = "GMT";
  if (offset != 0) {
    gmt += offset < 0 ? "-" : "+";
    gmt += std::to_string(hours);
    if (minutes) {
      char mm[8];
      std::snprintf(mm, sizeof mm, ":%02ld", minutes);
      gmt += mm;
    }
  }
  return zoned.zone + " (" + gmt + ") offset " + std::to_string(offset);
}

std::string currentDateTime14() {
  return formatDateTime14(RunLoop::main().wallNow(), Device::profile().timeZone);
}

}  // namespace platform
