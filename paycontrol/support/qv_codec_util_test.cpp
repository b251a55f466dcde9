/*
 * Checks the codec facade against fixed inputs: hex and base64 of UTF-8 text, the lenient base64
 * decoder and the UTF-8 check on top of it, form URL encoding, the session-key scramble steps and
 * round trips, and the session key taken from the main loop's clock and the device's time zone.
 * Several tests change process-wide state (the manual clock, the device profile's time zone, the
 * deploy profile), and nothing here restores it, so later tests in the same process see those
 * values.
 */
#include "paycontrol/support/qv_codec_util.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"

namespace paycontrol {
namespace {

// Runs the byte-level decoder on the raw characters, so the lenient cases are checked without the
// UTF-8 check that base64DecodeString adds.
std::string decode(std::string_view text) {
  auto bytes = QVCodecUtil::base64DecodeData({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return {bytes.begin(), bytes.end()};
}

// The second case shows a two-byte UTF-8 character giving four digits. An absent input stays
// absent rather than becoming the empty text.
TEST(QVCodecUtilTest, HexOfUtf8Bytes) {
  EXPECT_EQ(QVCodecUtil::hexEncodeString("tn"), "746E");
  EXPECT_EQ(QVCodecUtil::hexEncodeString("é\x7f"), "C3A97F");
  EXPECT_EQ(QVCodecUtil::hexEncodeUTF8String(std::nullopt), std::nullopt);
}

// Each case traces one rule from the header. "YWI" ends in an unpadded group of three values, so
// that group is dropped and nothing remains; "YWJjZA" loses its last two values the same way.
// Blanks and line breaks are skipped. Everything after the first "=" is ignored, so a leading "="
// gives the empty text.
TEST(QVCodecUtilTest, Base64DecodingIsLenient) {
  const std::pair<const char*, const char*> cases[] = {
      {"YWJj", "abc"},         {"YWI=", "ab"},  {"YQ==", "a"},       {"YWI", ""},           {"YWJjZA", "abc"},
      {"YW JjZA==", "abcd"},   {"YWJjZA==YWJj", "abcd"},           {"Y\r\nW\tJj", "abc"}, {"", ""},
      {"=YWJj", ""},           {"4pyTIMOgIGxhIG1vZGU=", "✓ à la mode"}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(decode(input), expected) << input;
  // Unlike "YWI", this group is ended by "=" rather than by the end of the input, so it is kept.
  EXPECT_EQ(decode("Y=").size(), 1u) << "a single value still gives one byte";
}

// An absent input gives the empty text, not absent. Only bytes that form complete, well-formed
// UTF-8 pass; a four-byte sequence is accepted whole.
TEST(QVCodecUtilTest, Base64DecodeStringRefusesBytesThatAreNotUtf8) {
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::string("YWJj")), "abc");
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::nullopt), "");
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::string("/w==")), std::nullopt);      // FF
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::string("wK8=")), std::nullopt);      // overlong C0 AF
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::string("7aCA")), std::nullopt);      // surrogate ED A0 80
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::string("4pw=")), std::nullopt);      // cut E2 9C
  EXPECT_EQ(QVCodecUtil::base64DecodeString(std::string("8J+YgA==")), "\xF0\x9F\x98\x80");
}

// Because a blank becomes "+", a literal "+" must be escaped as %2B, and "%" itself as %25. Only
// letters, digits and "-", "._~" pass unchanged; non-ASCII text is escaped byte by byte of its
// UTF-8 form.
TEST(QVCodecUtilTest, FormUrlEncoding) {
  EXPECT_EQ(QVCodecUtil::urlEncodeString("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(QVCodecUtil::urlEncodeString("AZaz09-._~+%\n"), "AZaz09-._~%2B%25%0A");
}

// interleaveString takes characters alternately from its two arguments, and deinterleaveString
// puts the even positions first and the odd ones after. A group of four digits becomes five under
// a divisor; "99998" under 9 gives absent because its value does not fit four digits.
TEST(QVCodecUtilTest, ScrambleStepsAndKnownGroups) {
  EXPECT_EQ(QVCodecUtil::interleaveString("1357", "2468"), "12345678");
  EXPECT_EQ(QVCodecUtil::deinterleaveString("12345678"), "13572468");
  EXPECT_EQ(QVCodecUtil::reverseString("1234"), "4321");
  EXPECT_EQ(QVCodecUtil::scrambleGroup("9999", 7), "14283");
  EXPECT_EQ(QVCodecUtil::scrambleGroup("0000", 3), "00000");
  EXPECT_EQ(QVCodecUtil::scrambleGroup("0050", 9), "00055");
  EXPECT_EQ(QVCodecUtil::unscrambleGroup("14283", 7), "9999");
  EXPECT_EQ(QVCodecUtil::unscrambleGroup("99998", 9), std::nullopt);
}

TEST(QVCodecUtilTest, ScrambledSessionKeyRoundTrips) {
  // With the sandbox divisors 7, 3, 9, 5: the interleave of 1234567890123456 reversed
  // is 6857463524130291, cut into 6857 4635 2413 0291.
  EXPECT_EQ(QVCodecUtil::scrambleSessionKey("1234567890123456"), "09794154500268100581");
  // Keys with long runs of zeros scramble to groups with leading zeros, and the round trip shows
  // these survive the 20-digit form.
  for (const char* key : {"1234567890123456", "0000000000000000", "9999999999999999", "0000000100000002",
                          "6620261215163005", "0001000000000900"}) {
    auto scrambled = QVCodecUtil::scrambleSessionKey(key);
    ASSERT_TRUE(scrambled) << key;
    EXPECT_EQ(scrambled->size(), 20u);
    EXPECT_EQ(QVCodecUtil::unscrambleSessionKey(*scrambled), key);
  }
  // Scramble accepts only 16 digits and unscramble only 20 digits. A wrong length, a non-digit or
  // the empty text gives absent.
  for (const char* bad : {"123456789012345", "12345678901234567", "12345678901234a6", ""})
    EXPECT_FALSE(QVCodecUtil::scrambleSessionKey(bad)) << bad;
  for (const char* bad : {"1234567890123456789", "123456789012345678901", "1234567890123456789x"})
    EXPECT_FALSE(QVCodecUtil::unscrambleSessionKey(bad)) << bad;
}

// Both keys are the same instant with the deployment's prefix 66. The hour digits are 16 in one
// zone and 03 in the other, 13 hours apart. Advancing the clock by 17 days rolls over the day,
// month and year digits together.
TEST(QVCodecUtilTest, SessionKeyIsPrefixAndLocalTime) {
  // 2026-12-15 08:30:05 UTC.
  platform::RunLoop::main().useManualClock(platform::WallClock::time_point(std::chrono::seconds(1797323405)));
  platform::Device::profile().timeZone = "Asia/Shanghai";
  EXPECT_EQ(QVCodecUtil::newSessionKey(), "6620261215163005");
  platform::Device::profile().timeZone = "America/New_York";
  EXPECT_EQ(QVCodecUtil::newSessionKey(), "6620261215033005");
  platform::RunLoop::main().advance(3600 * 24 * 17);
  EXPECT_EQ(QVCodecUtil::newSessionKey(), "6620270101033005");
}

// When the second divisor is 1, even a valid 16-digit key gives absent. The installed profile
// stays in place for any later test.
TEST(QVCodecUtilTest, ScrambleNeedsTheDeploymentsDivisors) {
  platform::Json profile = platform::deployProfile();
  profile["paycontrol"]["launchKeyDivisors"] = {7, 1, 9, 5};
  platform::installDeployProfile(profile);
  EXPECT_FALSE(QVCodecUtil::scrambleSessionKey("1234567890123456"));
}

}  // namespace
}  // namespace paycontrol
