#include "platform/foundation/time_zone.hpp"

#include <algorithm>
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
#include <optional>
#include <vector>

#include "platform/foundation/device.hpp"

namespace platform {
namespace {

// The broken-down time in the named zone (an unknown zone reads as UTC), and the zone's
// abbreviation and offset from UTC at that time.
struct ZonedTime {
  std::tm parts{};
  std::string zone;
};
// A zone file's offsets from UTC by time (a TZif file of the system's zone database),
// read once per zone: converting through the C library sets TZ, which makes it read the
// file again, twice a conversion, and every request's time stamp converts. ICU is no
// way round it: it carries its own copy of the rules, fixed when it was built and older
// than the system's, which the OS keeps up to date (ICU 72 still has daylight saving in
// Mexico, which ended in 2022).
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
