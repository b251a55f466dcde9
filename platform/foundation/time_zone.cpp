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
#include <tuple>
#include <utility>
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
// The rule of a POSIX TZ text such as "EST5EDT,M3.2.0,M11.1.0" or "<+0545>-5:45", as a
// zone file's footer carries it for every time after its last transition (RFC 8536).
// Offsets are east of UTC here, the opposite of the text's sign.
class PosixRule {
 public:
  static std::optional<PosixRule> parse(std::string_view text) {
    PosixRule rule;
    Reader in{text};
    if (!in.name()) return std::nullopt;
    auto standard = in.time(24);
    if (!standard) return std::nullopt;
    rule.standard_ = -*standard;
    if (in.done()) return rule;
    if (!in.name()) return std::nullopt;
    Daylight daylight;
    daylight.offset = rule.standard_ + 3600;  // an hour ahead unless the text says
    if (!in.done() && in.peek() != ',') {
      auto offset = in.time(24);
      if (!offset) return std::nullopt;
      daylight.offset = -*offset;
    }
    // Without dates the rule is the United States' of 2007 on, as the C library reads it.
    if (in.done()) {
      daylight.start = {Date::Kind::Week, 3, 2, 0};
      daylight.end = {Date::Kind::Week, 11, 1, 0};
    } else {
      auto start = in.transition(), end = in.transition();
      if (!start || !end || !in.done()) return std::nullopt;
      std::tie(daylight.start, daylight.startTime) = *start;
      std::tie(daylight.end, daylight.endTime) = *end;
    }
    rule.daylight_ = daylight;
    return rule;
  }

  std::int32_t offsetAt(std::int64_t utc) const {
    if (!daylight_) return standard_;
    const Daylight& d = *daylight_;
    const std::int64_t year = civilYear(utc + standard_);
    // The change into daylight time is given in standard time, the change out of it in
    // daylight time.
    const std::int64_t start = d.start.dayOf(year) * 86400 + d.startTime - standard_;
    const std::int64_t end = d.end.dayOf(year) * 86400 + d.endTime - d.offset;
    const bool inDaylight = start < end ? utc >= start && utc < end : !(utc >= end && utc < start);
    return inDaylight ? d.offset : standard_;
  }

 private:
  // Days since 1970-01-01 of a civil date, and the year of a count of seconds.
  static std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  }
  static std::int64_t civilYear(std::int64_t seconds) {
    std::int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    return static_cast<std::int64_t>(yoe) + era * 400 + (mp >= 10);
  }
  static bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

  struct Date {
    enum class Kind { Julian, ZeroBased, Week } kind = Kind::Week;
    int a = 0, b = 0, c = 0;  // Jn: n; n: n; Mm.w.d: m, w, d
    // Days since 1970-01-01 of the local date in `year`.
    std::int64_t dayOf(std::int64_t year) const {
      const std::int64_t jan1 = daysFromCivil(year, 1, 1);
      switch (kind) {
        case Kind::Julian: return jan1 + a - 1 + (isLeap(year) && a >= 60 ? 1 : 0);
        case Kind::ZeroBased: return jan1 + a;
        case Kind::Week: break;
      }
      const std::int64_t first = daysFromCivil(year, static_cast<unsigned>(a), 1);
      const int weekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
      std::int64_t day = first + (c - weekday + 7) % 7 + 7 * (b - 1);
      static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const int length = kDays[a - 1] + (a == 2 && isLeap(year) ? 1 : 0);
      while (day >= first + length) day -= 7;  // week 5 means the last
      return day;
    }
  };
  struct Daylight {
    std::int32_t offset = 0;
    Date start, end;
    std::int32_t startTime = 7200, endTime = 7200;  // 02:00 local unless the text says
  };

  struct Reader {
    std::string_view text;
    std::size_t at = 0;
    bool done() const { return at == text.size(); }
    char peek() const { return text[at]; }
    bool name() {
      if (!done() && peek() == '<') {
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos || close - at < 4) return false;
        at = close + 1;
        return true;
      }
      const std::size_t from = at;
      while (!done() && std::isalpha(static_cast<unsigned char>(peek()))) ++at;
      return at - from >= 3;
    }
    std::optional<std::int64_t> number(int maxDigits) {
      std::size_t digits = 0;
      std::int64_t value = 0;
      while (!done() && std::isdigit(static_cast<unsigned char>(peek())) &&
             digits < static_cast<std::size_t>(maxDigits)) {
        value = value * 10 + (text[at++] - '0');
        ++digits;
      }
      if (digits == 0) return std::nullopt;
      return value;
    }
    // [+-]hh[:mm[:ss]] in seconds, hours up to `maxHours`.
    std::optional<std::int32_t> time(int maxHours) {
      int sign = 1;
      if (!done() && (peek() == '+' || peek() == '-')) sign = text[at++] == '-' ? -1 : 1;
      std::int32_t seconds = 0;
      for (int part = 0, scale = 3600; part < 3; ++part, scale /= 60) {
        if (part > 0) {
          if (done() || peek() != ':') break;
          ++at;
        }
        auto value = number(3);
        if (!value || (part == 0 && *value > maxHours) || (part > 0 && *value > 59)) return std::nullopt;
        seconds += static_cast<std::int32_t>(*value) * scale;
      }
      return sign * seconds;
    }
    // ",date[/time]"
    std::optional<std::pair<Date, std::int32_t>> transition() {
      if (done() || peek() != ',') return std::nullopt;
      ++at;
      Date date;
      if (done()) return std::nullopt;
      if (peek() == 'J') {
        ++at;
        auto n = number(3);
        if (!n || *n < 1 || *n > 365) return std::nullopt;
        date = {Date::Kind::Julian, static_cast<int>(*n), 0, 0};
      } else if (peek() == 'M') {
        ++at;
        auto m = number(2);
        if (!m || *m < 1 || *m > 12 || done() || text[at++] != '.') return std::nullopt;
        auto w = number(1);
        if (!w || *w < 1 || *w > 5 || done() || text[at++] != '.') return std::nullopt;
        auto d = number(1);
        if (!d || *d > 6) return std::nullopt;
        date = {Date::Kind::Week, static_cast<int>(*m), static_cast<int>(*w), static_cast<int>(*d)};
      } else {
        auto n = number(3);
        if (!n || *n > 365) return std::nullopt;
        date = {Date::Kind::ZeroBased, static_cast<int>(*n), 0, 0};
      }
      std::int32_t time = 7200;
      if (!done() && peek() == '/') {
        ++at;
        auto t = this->time(167);  // RFC 8536 allows -167 to 167 hours
        if (!t) return std::nullopt;
        time = *t;
      }
      return std::pair{date, time};
    }
  };

  std::int32_t standard_ = 0;
  std::optional<Daylight> daylight_;
};

// A zone file's offsets from UTC by time (a TZif file of the system's zone database),
// read once per zone. The C library is no way to convert: it takes the zone from TZ,
// which is the whole process's, and a rewrite of the environment while other threads
// read it (the script engine's dates, the transfer threads) is undefined behaviour and
// converts their times in the wrong zone. ICU is no way either: it carries its own copy
// of the rules, fixed when it was built and older than the system's, which the OS keeps
// up to date (ICU 72 still has daylight saving in Mexico, which ended in 2022).
struct ZoneOffsets {
  std::vector<std::int64_t> transitions;  // ascending UTC seconds
  std::vector<std::uint8_t> typeAt;       // the local time type from each transition on
  std::vector<std::int32_t> offsets;      // by type
  std::int32_t beforeFirst = 0;           // the first standard-time type's, as the C library takes
  std::optional<PosixRule> rule;          // the footer's, for every time after the last transition

  std::int32_t at(std::int64_t seconds) const {
    if (transitions.empty() || seconds >= transitions.back()) {
      if (rule) return rule->offsetAt(seconds);
      return transitions.empty() ? beforeFirst : offsets[typeAt.back()];
    }
    if (seconds < transitions.front()) return beforeFirst;
    auto next = std::upper_bound(transitions.begin(), transitions.end(), seconds);
    return offsets[typeAt[static_cast<std::size_t>(next - transitions.begin()) - 1]];
  }
};

// Nothing when the file is no TZif file of version 2 or later, or has leap seconds: such
// a zone reads as UTC, as an unknown one does (the system's database has neither).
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
  const std::size_t second =
      44 + first->time * 5 + first->type * 6 + first->chars + first->leap * 8 + first->isstd + first->isut;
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
  std::optional<std::int32_t> firstStandard;
  for (std::size_t k = 0; k < c->type; ++k) {
    out.offsets.push_back(static_cast<std::int32_t>(be(at + 6 * k, 4)));
    if (!firstStandard && data[at + 6 * k + 4] == 0) firstStandard = out.offsets.back();
  }
  out.beforeFirst = firstStandard.value_or(out.offsets.front());
  if (!std::is_sorted(out.transitions.begin(), out.transitions.end()) ||
      std::any_of(out.typeAt.begin(), out.typeAt.end(), [&](std::uint8_t t) { return t >= c->type; }))
    return std::nullopt;
  const std::string_view footer = std::string_view(data).substr(footerAt + 1, footerEnd - footerAt - 1);
  out.rule = PosixRule::parse(footer);
  if (!footer.empty() && !out.rule) return std::nullopt;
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
      if (!zone.empty() && zone.find("..") == std::string::npos && zone.front() != '/' &&
          std::filesystem::is_regular_file(file, ec)) {
        auto offsets = readZoneOffsets(file);
        entry = offsets ? std::make_shared<const ZoneOffsets>(std::move(*offsets)) : nullptr;
      }
      it = zones.emplace(zone, std::move(entry)).first;
    }
    known = it->second;
  }
  out.zone = known && *known ? zone : "UTC";
  const std::int32_t offset = known && *known ? (*known)->at(seconds) : 0;
  const std::time_t local = seconds + offset;
  ::gmtime_r(&local, &out.parts);
  out.parts.tm_gmtoff = offset;
  return out;
}
}  // namespace

std::string formatDateTime14(WallClock::time_point time, std::string_view timeZone) {
  const std::tm parts = zonedTime(time, timeZone).parts;
  const int year = parts.tm_year + 1900;
  const int fields[] = {parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
  // Every request carries one: the digits are written at once. The wall clock's range
  // keeps years to four digits; the formatter stays for any other.
  if (year < 0 || year > 9999 ||
      std::any_of(std::begin(fields), std::end(fields), [](int f) { return f < 0 || f > 99; })) {
    char out[64];
    std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", year, fields[0], fields[1], fields[2], fields[3],
                  fields[4]);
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

std::string currentDateTime14() { return formatDateTime14(RunLoop::main().wallNow(), Device::profile().timeZone); }

}  // namespace platform
