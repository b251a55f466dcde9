#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"

using namespace platform;

TEST(Utf16, LengthCountsCodeUnitsAsThePlatformDoes) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},           {"abc", 3},           {"é", 1},   {"中国银行", 4}, {"😀", 2},
      {"a😀b", 4},       {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 4},  // flag: two astral code points
      {"\xFF" "a", 2},   {"\xE4\xB8", 2},  // invalid bytes count one each
  };
  for (auto [text, length] : cases) EXPECT_EQ(utf16Length(text), length) << text;
  EXPECT_TRUE(isValidUtf8("中国😀"));
  for (std::string_view bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8"}) EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

TEST(Utf8, SequenceLengthIsTheWholeValidSequenceAtTheByteOrZero) {
  const struct {
    std::string_view text;
    std::size_t at, length;
  } cases[] = {
      {"a", 0, 1},
      {"é", 0, 2},
      {"中", 0, 3},
      {"😀", 0, 4},
      {"a中b", 1, 3},
      {"a中b", 2, 0},                  // inside a sequence
      {"\xE4\xB8", 0, 0},              // cut short
      {"\xC0\xAF", 0, 0},              // overlong
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},  // no lead byte
      {"ab", 2, 0},                    // past the end
  };
  for (const auto& c : cases) EXPECT_EQ(utf8SequenceLength(c.text, c.at), c.length) << c.text << " at " << c.at;
}

TEST(Utf16, SubstringsTakeUnitRanges) {
  EXPECT_EQ(utf16Substring("a😀中b", 1, 2), "😀");
  EXPECT_EQ(utf16Substring("a😀中b", 3, 2), "中b");
  EXPECT_EQ(utf16Substring("中国银行", 0, 2), "中国");
  EXPECT_EQ(utf16Substring("abc", 3, 0), "");
  EXPECT_FALSE(utf16Substring("abc", 2, 2));
  EXPECT_FALSE(utf16Substring("abc", 4, 0));
  EXPECT_EQ(utf16Substring("😀", 0, 1), "\xEF\xBF\xBD");  // half a pair
  EXPECT_EQ(fromUtf16(toUtf16("mixed é 中 😀")), "mixed é 中 😀");
}

TEST(Utf16, ReplacingAUnitRangeGivesTheTextAsTheUnitsWould) {
  const struct {
    std::string_view text;
    std::size_t location, length;
    std::string_view with, out;
  } cases[] = {
      {"a中😀b", 0, 0, "x", "xa中😀b"},  {"a中😀b", 1, 1, "", "a😀b"},    {"a中😀b", 2, 2, "元", "a中元b"},
      {"a中😀b", 5, 0, "!", "a中😀b!"},  {"abc", 9, 0, "x", "abcx"},      {"abc", 1, 9, "", "a"},
      {"a中😀b", 3, 9, "", "a中😀"},  // an edge inside a surrogate pair snaps to the pair's end
  };
  for (const auto& c : cases) EXPECT_EQ(utf16Replaced(c.text, c.location, c.length, c.with), c.out) << c.text << " " << c.location;
  EXPECT_EQ(utf8Offset("a中😀b", 2), 4u);
  EXPECT_EQ(utf8Offset("a中😀b", 4), 8u);
  EXPECT_EQ(utf8Offset("a中😀b", 99), 9u);
}

TEST(Base64, EncodesStandardPaddedWithoutLineBreaks) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"\xFB\xFF", "+/8="}};
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(base64Encode(plain), coded);
    auto back = base64Decode(coded);
    ASSERT_TRUE(back) << coded;
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  std::string longText(100, 'x');
  EXPECT_EQ(base64Encode(longText).find('\n'), std::string::npos);
  EXPECT_EQ(base64Encode(longText).size(), 136u);
}

TEST(Base64, StrictDecodingRejectsWhatLenientDecodingSkips) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> strict, lenient;
  };
  const Case cases[] = {
      {"YWJj", "abc", "abc"},
      {"YW Jj", std::nullopt, "abc"},
      {"YW\r\nJjZA==", std::nullopt, "abcd"},
      {"YW*Jj", std::nullopt, "abc"},
      {"YWI", std::nullopt, std::nullopt},        // unpadded
      {"YWJjZA", std::nullopt, std::nullopt},
      {"Y===", std::nullopt, std::nullopt},       // too much padding
      {"YQ==YWJj", std::nullopt, std::nullopt},   // data after the padding
      {"YQ=a", std::nullopt, std::nullopt},
  };
  auto text = [](const std::optional<std::vector<std::uint8_t>>& bytes) -> std::optional<std::string> {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(base64Decode(c.text)), c.strict) << c.text;
    EXPECT_EQ(text(base64Decode(c.text, Base64Decoding::IgnoreUnknownCharacters)), c.lenient) << c.text;
  }
}

TEST(PercentEncoding, EncodesOutsideTheAllowedSetAndDecodesStrictly) {
  EXPECT_EQ(percentEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(percentEncode("a b/c", "abc/"), "a%20b/c");
  EXPECT_EQ(percentEncode("\x7F"), "%7F");
  const std::pair<std::string_view, std::optional<std::string_view>> decodes[] = {
      {"a%20b%2f%C3%A9", "a b/é"}, {"plain+text", "plain+text"}, {"", ""},
      {"%", std::nullopt},        {"%4", std::nullopt},          {"%G0", std::nullopt},
      {"50%", std::nullopt},      {"%FF", std::nullopt},  // not UTF-8
  };
  for (auto [coded, plain] : decodes) {
    auto got = percentDecode(coded);
    EXPECT_EQ(got ? std::optional<std::string_view>(*got) : std::nullopt, plain) << coded;
  }
}

TEST(DateText, FormatsTheManualClockInTheProfilesTimeZone) {
  using namespace std::chrono;
  auto& loop = RunLoop::main();
  // 2024-02-29 16:05:09.900 UTC
  loop.useManualClock(sys_days{2024y / 2 / 29} + 16h + 5min + 9s + 900ms);
  EXPECT_EQ(currentDateTime14(), "20240301000509");  // Asia/Shanghai is UTC+8
  loop.advance(0.2);
  EXPECT_EQ(currentDateTime14(), "20240301000510");
  Device::profile().timeZone = "America/New_York";
  EXPECT_EQ(currentDateTime14(), "20240229110510");
  const std::pair<std::string_view, std::string_view> zones[] = {
      {"UTC", "20240229160510"}, {"Asia/Kolkata", "20240229213510"}, {"No/Such_Zone", "20240229160510"},
      {"../../etc/passwd", "20240229160510"}};
  for (auto [zone, text] : zones) {
    Device::profile().timeZone = std::string(zone);
    EXPECT_EQ(currentDateTime14(), text) << zone;
  }
  // Before 1970 the seconds are floored, not rounded towards zero.
  EXPECT_EQ(formatDateTime14(sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms, "UTC"), "19691231235959");
  // Every field in place, near both ends of the wall clock's range.
  EXPECT_EQ(formatDateTime14(sys_days{1678y / 1 / 2} + 3h + 4min + 5s, "UTC"), "16780102030405");
  EXPECT_EQ(formatDateTime14(sys_days{2261y / 11 / 12} + 13h + 14min + 15s, "UTC"), "22611112131415");
}

TEST(DateText, DescribesAZoneWithItsOffsetAtThatTime) {
  using namespace std::chrono;
  const auto winter = sys_days{2024y / 1 / 15} + 12h, summer = sys_days{2024y / 7 / 15} + 12h;
  const struct {
    WallClock::time_point at;
    std::string_view zone, text;
  } cases[] = {
      {winter, "Asia/Shanghai", "Asia/Shanghai (GMT+8) offset 28800"},
      {winter, "America/New_York", "America/New_York (GMT-5) offset -18000"},
      {summer, "America/New_York", "America/New_York (GMT-4) offset -14400"},
      {summer, "America/Mexico_City", "America/Mexico_City (GMT-6) offset -21600"},  // no daylight saving since 2022
      {winter, "Asia/Kolkata", "Asia/Kolkata (GMT+5:30) offset 19800"},
      {winter, "UTC", "UTC (GMT) offset 0"},
      {winter, "../../etc/passwd", "UTC (GMT) offset 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeZoneDescription(c.at, c.zone), c.text) << c.zone;
}

namespace {
// The C library's local time of `t` in the zone, as "yyyyMMddHHmmss" and the offset.
std::pair<std::string, long> libcLocalTime(std::time_t t, const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
  std::tm parts{};
  ::localtime_r(&t, &parts);
  ::unsetenv("TZ");
  ::tzset();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return {text, parts.tm_gmtoff};
}

std::pair<std::string, long> ourLocalTime(std::time_t t, const char* zone) {
  const auto at = WallClock::from_time_t(t);
  const std::string description = timeZoneDescription(at, zone);
  return {formatDateTime14(at, zone), std::stol(description.substr(description.rfind(' ') + 1))};
}
}  // namespace

// Zone files are read by the platform itself; the C library is the reference, across
// offsets of whole, half and three-quarter hours, daylight saving in both hemispheres and
// negative, zones that dropped it, times before the files' first transitions and after
// their last, and the exact second of every transition met.
TEST(DateText, LocalTimesAgreeWithTheCLibraryAcrossTransitions) {
  const char* zones[] = {"Asia/Shanghai",  "America/New_York", "Asia/Kolkata",      "Australia/Lord_Howe", "Europe/Moscow",
                         "America/Sao_Paulo", "Asia/Kathmandu", "Pacific/Chatham", "UTC",               "Etc/GMT-14",
                         "Africa/Casablanca", "Europe/Dublin",  "America/St_Johns"};
  const std::pair<int, int> spans[] = {{1890, 1891}, {1940, 1941}, {1988, 1991}, {2011, 2014}, {2024, 2025}, {2037, 2038}, {2100, 2100}};
  auto yearStart = [](int year) {
    using namespace std::chrono;
    return system_clock::to_time_t(sys_days{std::chrono::year{year} / 1 / 1});
  };
  constexpr std::time_t kStep = 15 * 86400 + 7 * 3600 + 13 * 60;  // shorter than any span between two transitions
  int transitions = 0;
  for (const char* zone : zones) {
    for (auto [from, to] : spans) {
      const std::time_t end = yearStart(to + 1);
      std::time_t previous = yearStart(from);
      auto before = libcLocalTime(previous, zone);
      ASSERT_EQ(ourLocalTime(previous, zone), before) << zone << " " << previous;
      for (std::time_t t = previous + kStep; t < end; previous = t, t += kStep) {
        const auto expected = libcLocalTime(t, zone);
        ASSERT_EQ(ourLocalTime(t, zone), expected) << zone << " " << t;
        const bool changed = expected.second != before.second;
        before = expected;
        if (!changed) continue;
        // Where our offset changes, to the second; the C library must change there too.
        std::time_t lo = previous, hi = t;
        while (hi - lo > 1) {
          const std::time_t mid = lo + (hi - lo) / 2;
          (ourLocalTime(mid, zone).second == expected.second ? hi : lo) = mid;
        }
        ++transitions;
        ASSERT_EQ(ourLocalTime(hi, zone), libcLocalTime(hi, zone)) << zone << " " << hi;
        ASSERT_EQ(ourLocalTime(lo, zone), libcLocalTime(lo, zone)) << zone << " " << lo;
      }
    }
  }
  EXPECT_GT(transitions, 60);  // the spans did meet transitions
}

// Past a zone file's last transition the footer's rule decides; the hours are the rules'
// own (second Sunday of March to first of November in New York, first Sunday of October
// to first of April in Sydney, last Sundays of March and October in London).
TEST(DateText, FarFutureDatesFollowTheZonesOwnRule) {
  using namespace std::chrono;
  const struct {
    WallClock::time_point at;
    std::string_view zone, text;
  } cases[] = {
      {sys_days{2100y / 1 / 1} + 12h, "America/New_York", "21000101070000"},
      {sys_days{2100y / 7 / 1} + 12h, "America/New_York", "21000701080000"},
      {sys_days{2100y / 3 / 14} + 6h + 59min + 59s, "America/New_York", "21000314015959"},
      {sys_days{2100y / 3 / 14} + 7h, "America/New_York", "21000314030000"},
      {sys_days{2100y / 11 / 7} + 5h + 59min + 59s, "America/New_York", "21001107015959"},
      {sys_days{2100y / 11 / 7} + 6h, "America/New_York", "21001107010000"},
      {sys_days{2100y / 1 / 1}, "Australia/Sydney", "21000101110000"},
      {sys_days{2100y / 7 / 1}, "Australia/Sydney", "21000701100000"},
      {sys_days{2100y / 7 / 1} + 12h, "Europe/London", "21000701130000"},
      {sys_days{2100y / 12 / 1} + 12h, "Europe/London", "21001201120000"},
      {sys_days{2100y / 7 / 1} + 12h, "Asia/Shanghai", "21000701200000"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDateTime14(c.at, c.zone), c.text) << c.zone << " " << c.text;
  EXPECT_EQ(timeZoneDescription(sys_days{2100y / 7 / 1}, "America/New_York"), "America/New_York (GMT-4) offset -14400");
}

// Converting never touches the process's environment: another thread that reads TZ or
// converts through the C library meanwhile sees its own zone throughout.
TEST(DateText, ConvertingLeavesTheEnvironmentToOtherThreads) {
  using namespace std::chrono;
  ASSERT_EQ(::setenv("TZ", "UTC", 1), 0);
  ::tzset();
  std::atomic<bool> converting{true};
  std::atomic<int> seenOther{0}, wrongHour{0};
  std::thread reader([&] {
    const std::time_t noon = system_clock::to_time_t(sys_days{2024y / 7 / 1} + 12h);
    while (converting.load()) {
      const char* tz = std::getenv("TZ");
      if (!tz || std::string_view(tz) != "UTC") ++seenOther;
      std::tm parts{};
      ::localtime_r(&noon, &parts);
      if (parts.tm_hour != 12) ++wrongHour;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    EXPECT_EQ(formatDateTime14(sys_days{2100y / 1 / 1} + 12h, "America/New_York"), "21000101070000");
  }
  converting = false;
  reader.join();
  ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(seenOther.load(), 0) << "TZ read otherwise than set";
  EXPECT_EQ(wrongHour.load(), 0) << "conversions in the other thread took another zone";
}
