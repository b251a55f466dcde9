#include "plugin/protocol/qv_utils.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_data_container.hpp"

namespace {

using platform::Device;
using platform::Orientation;

TEST(QVUtils, LuhnCheck) {
  const struct {
    std::optional<std::string> number;
    bool valid;
  } cases[] = {
      {"4111111111111111", true},      {"4111111111111112", false},  // check digit changed
      {"6222021234567890128", true},   {"6222021234567890127", false},
      {"4222222222222", true},                                         // 13 digits, shortest
      {"79927398713", false},                                          // valid Luhn, too short
      {"411111111111", false},         {"41111111111111111113", false},  // 12 and 20 digits
      {"0000000000000000", true},      {"411111111111111a", false},
      {"4111 1111 1111 1111", false},  // the blanks count 0 but shift the doubling
      {std::nullopt, false},           {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(QVUtils::checkCardId(c.number), c.valid) << c.number.value_or("<none>");
}

TEST(QVUtils, CardNumberFormatting) {
  const struct {
    std::optional<std::string> text;
    std::optional<std::string> formatted;
  } cases[] = {
      {"622202", "6222 02"},
      {"62220212", "6222 0212 "},
      {"6222021234567890", "6222 0212 3456 7890 "},
      {"6222021234567890123", "6222 0212 3456 7890 123"},
      {"1", "1"},
      {"卡号一二", "卡号一二 "},  // characters, not bytes
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QVUtils::getFormatCardID(c.text), c.formatted) << c.text.value_or("<none>");
  EXPECT_EQ(QVUtils::getNormalCardID("6222 0212 3456 7890 "), "6222021234567890");
  EXPECT_EQ(QVUtils::getNormalCardID(" "), "");
}

TEST(QVUtils, RegularExpressionMatchesTheWholeText) {
  const struct {
    std::optional<std::string> text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"13812345678", "^1[0-9]{10}$", true},
      {"13812345678", "1\\d{10}", true},
      {"138123456789", "1\\d{10}", false},   // no partial match at the start
      {"x13812345678", "1\\d{10}", false},   // nor at the end
      {"abc", "[a-z]+", true},
      {"", "\\d*", true},
      {"", "\\d+", false},
      {"一二三", "\\p{Han}{3}", true},       // a syntax close to the platform's (Unicode classes)
      {"123", "[0-9", false},                // a broken pattern answers false
      {std::nullopt, ".*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QVUtils::isValidateTextField(c.text, c.pattern), c.matches) << c.pattern << " " << c.text.value_or("");
}

TEST(QVUtils, HostilePatternGivesUpInsteadOfHanging) {
  const std::string text(40, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(QVUtils::isValidateTextField(text + "!", "(a+)+$"));
  EXPECT_FALSE(QVUtils::isValidateTextField(text + "!", "(a|aa)*b"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(QVUtils, SucceedIsDoubleZeroInAnyCase) {
  const struct {
    std::optional<std::string> status;
    bool succeeded;
  } cases[] = {{"00", true}, {"0", false}, {"000", false}, {"01", false}, {" 00", false}, {std::nullopt, false}};
  for (const auto& c : cases) EXPECT_EQ(QVUtils::succeed(c.status), c.succeeded) << c.status.value_or("<none>");
}

TEST(QVUtils, CurrentLanguage) {
  const struct {
    std::vector<std::string> languages;
    const char* lang;
  } cases[] = {{{"zh-Hans-CN"}, "zh_CN"}, {{"ZH-Hant"}, "zh_CN"}, {{"en-GB"}, "en_US"},
               {{"fr"}, ""},              {{}, ""},                {{"e"}, ""}};
  for (const auto& c : cases) {
    Device::profile().preferredLanguages = c.languages;
    EXPECT_EQ(QVUtils::currentLang(), c.lang) << ::testing::PrintToString(c.languages);
  }
}

TEST(QVUtils, CurrentYearFollowsTheClockAndTimeZone) {
  // 2025-12-31 16:30 UTC is already 2026 in Shanghai.
  platform::RunLoop::main().useManualClock(std::chrono::sys_days{std::chrono::December / 31 / 2025} +
                                           std::chrono::hours(16) + std::chrono::minutes(30));
  EXPECT_EQ(QVUtils::getCurrentYear(), "2026");
  platform::Device::profile().timeZone = "UTC";
  EXPECT_EQ(QVUtils::getCurrentYear(), "2025");
}

TEST(QVUtils, DeviceFacts) {
  Device::profile().screenSize = {375.6, 667.9};
  EXPECT_EQ(QVUtils::currentScreen(), "375*667");
  EXPECT_EQ(QVUtils::systemType(), "0");
  Device::profile().modifiedSystem = true;
  EXPECT_EQ(QVUtils::systemType(), "1");
  EXPECT_FALSE(QVUtils::currentUID());
  EXPECT_FALSE(QVUtils::iPadDevice());
  Device::profile().idiom = platform::Idiom::Pad;
  EXPECT_TRUE(QVUtils::iPadDevice());
}

TEST(QVUtils, OrientationChangeIsBetweenPortraitAndLandscape) {
  const struct {
    Orientation from, to;
    bool changes;
  } cases[] = {
      {Orientation::Portrait, Orientation::PortraitUpsideDown, false},
      {Orientation::LandscapeLeft, Orientation::LandscapeRight, false},
      {Orientation::Portrait, Orientation::LandscapeLeft, true},
      {Orientation::LandscapeRight, Orientation::Portrait, true},
  };
  for (const auto& c : cases) {
    Device::profile().orientation = c.from;
    EXPECT_EQ(QVUtils::shouldChangeOrientation(c.to), c.changes) << int(c.from) << "->" << int(c.to);
  }
}

TEST(QVUtils, RotationGeometryFallsBackToTheScreen) {
  QVDataContainer::destory();
  EXPECT_EQ(QVUtils::rotatedWidth(), QVUtils::displayHeight());
  EXPECT_EQ(QVUtils::rotatedHeight(), QVUtils::displayWidth());
  EXPECT_EQ(QVUtils::rotatedOffset(), 667 - 375);
  EXPECT_EQ(QVUtils::rotatedDisplayCenter(), (platform::Point{667 / 2.0, 375 / 2.0}));

  QVDataContainer::instance()->toRotationSize = {1024, 768};
  EXPECT_EQ(QVUtils::rotatedWidth(), 1024);
  EXPECT_EQ(QVUtils::rotatedHeight(), 768);
  EXPECT_EQ(QVUtils::rotatedOffset(), 256);
  EXPECT_EQ(QVUtils::rotatedDisplayCenter(), (platform::Point{512, 384}));
  QVDataContainer::destory();
}

TEST(QVUtils, DisplaySizeBeforeSystem8FollowsTheStatusBar) {
  Device::profile().orientation = Orientation::LandscapeLeft;
  EXPECT_EQ(QVUtils::displayWidth(), 667);  // the bounds already turned
  Device::profile().systemVersion = "7.1";
  EXPECT_EQ(QVUtils::displayWidth(), Device::screenBounds().height);
  EXPECT_EQ(QVUtils::displayHeight(), Device::screenBounds().width);
  EXPECT_EQ(QVUtils::viewControllerBoundsOriginY(), QVUtils::statusBarHeight());
  Device::profile().systemVersion = "6.1";
  EXPECT_EQ(QVUtils::viewControllerBoundsOriginY(), 0);
}

}  // namespace
