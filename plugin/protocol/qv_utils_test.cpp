/*
 * Tests the shared services declared in qv_utils.hpp: the Luhn check and card-number text,
 * whole-text pattern matching with its kept patterns and time limit, status and locale facts,
 * screen and rotation geometry, colour parsing, the fixed colours and the Done bar. Most tests
 * steer the results through the device profile, the run loop's manual clock, the application's
 * status bar and the shared data container and locale. Several expectations only hold on a 375 by
 * 667 point screen, which is what the tests expect the profile to report unless they set it.
 */
#include "plugin/protocol/qv_utils.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/run_loop.hpp"
#include "platform/app/application.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"

namespace {

using platform::Device;
using platform::Orientation;

// Luhn worked on the first case: from the right, every second digit is doubled, so the leading 4
// gives 8 and the seven other doubled 1s give 14; the eight undoubled 1s add 8, and 30 is a
// multiple of ten. Changing the last digit to 2 makes 31. The cases also pin the accepted length:
// 12 and 20 digits fail, while 13 and 19 pass.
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

// A blank follows every fourth character, even when it is the last one: "62220212" ends in a
// blank, but "622202" does not. Empty text and no text both give none.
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
  // Taking the blanks out undoes the formatting, and a text made only of blanks becomes empty.
  EXPECT_EQ(QVUtils::getNormalCardID("6222 0212 3456 7890 "), "6222021234567890");
  EXPECT_EQ(QVUtils::getNormalCardID(" "), "");
}

// The pattern must cover the whole text, whether or not it carries ^ and $ itself. A pattern that
// does not compile answers false instead of failing the test run.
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
  // Every pattern is kept once compiled (or known broken): the second round answers alike.
  for (int round = 0; round < 2; ++round) {
    // In the second round every pattern is looked up again, so a kept pattern that answered
    // differently from a new one would show up here.
    for (const auto& c : cases)
      EXPECT_EQ(QVUtils::isValidateTextField(c.text, c.pattern), c.matches) << c.pattern << " " << c.text.value_or("");
  }
}

// Rules bring patterns of their own, more than a form's worth, and each is checked again
// on every key: a pattern answers for itself however many others came between.
TEST(QVUtils, EachPatternKeepsItsOwnMeaningAcrossManyPatterns) {
  // The second round comes back to each pattern after 149 others have been checked since its first
  // use, so a store of patterns that dropped or mixed them up would fail here.
  for (int round = 0; round < 2; ++round) {
    for (int n = 1; n <= 150; ++n) {
      const std::string pattern = "a{" + std::to_string(n) + "}";
      ASSERT_TRUE(QVUtils::isValidateTextField(std::string(n, 'a'), pattern)) << pattern;
      // The text one character longer must fail, which shows that the count in the pattern is
      // obeyed and that no partial match is accepted.
      ASSERT_FALSE(QVUtils::isValidateTextField(std::string(n + 1, 'a'), pattern)) << pattern;
    }
  }
}

// A run of 40 a's followed by "!" never matches, and these nested repetitions would try a very
// large number of ways to split the run. The check must give up and answer false.
TEST(QVUtils, HostilePatternGivesUpInsteadOfHanging) {
  const std::string text(40, 'a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(QVUtils::isValidateTextField(text + "!", "(a+)+$"));
  EXPECT_FALSE(QVUtils::isValidateTextField(text + "!", "(a|aa)*b"));
  // The ten-second bound covers both hostile checks together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A check that ran out of time leaves the pattern answering the next texts as before.
  EXPECT_TRUE(QVUtils::isValidateTextField(std::string("aaa"), "(a+)+$"));
  // "(a|aa)*b" needs a final b: "aab" matches, while "aa" has none and fails.
  EXPECT_TRUE(QVUtils::isValidateTextField(std::string("aab"), "(a|aa)*b"));
  EXPECT_FALSE(QVUtils::isValidateTextField(std::string("aa"), "(a|aa)*b"));
}

// " 00" fails, so the status is compared as it is, with no blanks trimmed.
TEST(QVUtils, SucceedIsDoubleZeroInAnyCase) {
  const struct {
    std::optional<std::string> status;
    bool succeeded;
  } cases[] = {{"00", true}, {"0", false}, {"000", false}, {"01", false}, {" 00", false}, {std::nullopt, false}};
  for (const auto& c : cases) EXPECT_EQ(QVUtils::succeed(c.status), c.succeeded) << c.status.value_or("<none>");
}

// "ZH-Hant" shows that the prefix is compared in any letter case and that any Chinese script gives
// zh_CN. "e" is shorter than the two-character prefix, so it gives the empty text, just like an
// empty list of languages.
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

// Shanghai is eight hours ahead of UTC, so the manual clock reads 00:30 on 1 January 2026 there.
// The year follows the profile's time zone, not UTC.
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
  // Sizes are cut, not rounded: 375.6 becomes 375 and 667.9 becomes 667.
  EXPECT_EQ(QVUtils::currentScreen(), "375*667");
  EXPECT_EQ(QVUtils::systemType(), "0");
  Device::profile().modifiedSystem = true;
  // The system type is "1" only when the profile marks the system as modified.
  EXPECT_EQ(QVUtils::systemType(), "1");
  EXPECT_FALSE(QVUtils::currentUID());
  EXPECT_FALSE(QVUtils::iPadDevice());
  Device::profile().idiom = platform::Idiom::Pad;
  EXPECT_TRUE(QVUtils::iPadDevice());
}

// Turning within portrait, or within landscape, is not a change; only crossing between the two is.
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

// With the container destroyed there is no rotation size, so the portrait screen is read turned:
// the offset is 667 − 375 = 292 and the centre is (333.5, 187.5).
TEST(QVUtils, RotationGeometryFallsBackToTheScreen) {
  QVDataContainer::destory();
  EXPECT_EQ(QVUtils::rotatedWidth(), QVUtils::displayHeight());
  EXPECT_EQ(QVUtils::rotatedHeight(), QVUtils::displayWidth());
  EXPECT_EQ(QVUtils::rotatedOffset(), 667 - 375);
  EXPECT_EQ(QVUtils::rotatedDisplayCenter(), (platform::Point{667 / 2.0, 375 / 2.0}));

  // With a rotation size in progress it wins: the offset is 1024 − 768 = 256 and the centre is
  // half of each side.
  QVDataContainer::instance()->toRotationSize = {1024, 768};
  EXPECT_EQ(QVUtils::rotatedWidth(), 1024);
  EXPECT_EQ(QVUtils::rotatedHeight(), 768);
  EXPECT_EQ(QVUtils::rotatedOffset(), 256);
  EXPECT_EQ(QVUtils::rotatedDisplayCenter(), (platform::Point{512, 384}));
  // Destroyed again so that the rotation size does not carry over into later tests.
  QVDataContainer::destory();
}

// On system 7.1 in landscape, the width is taken from the bounds' height and the height from their
// width.
TEST(QVUtils, DisplaySizeBeforeSystem8FollowsTheStatusBar) {
  Device::profile().orientation = Orientation::LandscapeLeft;
  EXPECT_EQ(QVUtils::displayWidth(), 667);  // the bounds already turned
  Device::profile().systemVersion = "7.1";
  EXPECT_EQ(QVUtils::displayWidth(), Device::screenBounds().height);
  EXPECT_EQ(QVUtils::displayHeight(), Device::screenBounds().width);
  // From 7.1 on, views start below the status bar; on 6.1 the origin stays at 0.
  EXPECT_EQ(QVUtils::viewControllerBoundsOriginY(), QVUtils::statusBarHeight());
  Device::profile().systemVersion = "6.1";
  EXPECT_EQ(QVUtils::viewControllerBoundsOriginY(), 0);
}

// Portrait gives 20. In landscape the height comes from the safe area's top inset, so it reads 0
// or 44.
TEST(QVUtils, StatusBarHeightIsTheBarsThinSide) {
  EXPECT_EQ(QVUtils::statusBarHeight(), 20);
  Device::profile().orientation = Orientation::LandscapeLeft;
  Device::profile().safeAreaInsets.top = 0;
  EXPECT_EQ(QVUtils::statusBarHeight(), 0);
  Device::profile().safeAreaInsets.top = 44;
  EXPECT_EQ(QVUtils::statusBarHeight(), 44);
  // A hidden bar takes no room, whatever the screen's safe area.
  platform::Application::shared().statusBarHidden = true;
  EXPECT_EQ(QVUtils::statusBarHeight(), 0);
  EXPECT_EQ(QVUtils::viewControllerBoundsOriginY(), 0);
}

TEST(QVUtils, HexToColor) {
  const struct {
    const char* text;
    std::optional<platform::Color> colour;
  } cases[] = {
      {" 5ca3da\n", platform::Color::rgb(92, 163, 218)},
      {"\t5CA3DA\r\n", platform::Color::rgb(92, 163, 218)},
      {"000000", platform::Color::rgb(0, 0, 0)},
      {"fFfFfF", platform::Color::rgb(255, 255, 255)},
      {"5ca3d", std::nullopt},
      {"#5ca3da", std::nullopt},
      {"5ca3dag", std::nullopt},
      {"5cx3da", std::nullopt},
      {"5c-3da", std::nullopt},
      {"+5ca3d", std::nullopt},
      {"5c a3d", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hexToColor(c.text), c.colour) << c.text;
}

// The components are stored as fractions of one, so each is multiplied by 255 before being
// compared with the whole values. Only the two text colours have an alpha below one, at 0.88.
TEST(QVUtils, ColoursOfTheLook) {
  const struct {
    const char* name;
    platform::Color (*colour)();
    int red, green, blue;
    double alpha;
  } cases[] = {
      {"navBarTitleColor", &QVUtils::navBarTitleColor, 255, 255, 255, 1},
      {"navBarColor", &QVUtils::navBarColor, 92, 163, 218, 1},
      {"toolBarColor", &QVUtils::toolBarColor, 49, 57, 69, 1},
      {"borderColor", &QVUtils::borderColor, 149, 210, 254, 1},
      {"focusedTextFieldBorderColor", &QVUtils::focusedTextFieldBorderColor, 24, 127, 189, 1},
      {"resultTitleColor", &QVUtils::resultTitleColor, 21, 138, 152, 1},
      {"underLineNormalColor", &QVUtils::underLineNormalColor, 48, 116, 171, 1},
      {"underLineDownColor", &QVUtils::underLineDownColor, 13, 61, 113, 1},
      {"adBackgroundColor", &QVUtils::adBackgroundColor, 255, 122, 127, 1},
      {"greenTextColor", &QVUtils::greenTextColor, 12, 127, 122, 0.88},
      {"redTextColor", &QVUtils::redTextColor, 255, 82, 82, 0.88},
  };
  for (const auto& c : cases) {
    const platform::Color colour = c.colour();
    EXPECT_NEAR(colour.red * 255, c.red, 1e-9) << c.name;
    EXPECT_NEAR(colour.green * 255, c.green, 1e-9) << c.name;
    EXPECT_NEAR(colour.blue * 255, c.blue, 1e-9) << c.name;
    EXPECT_DOUBLE_EQ(colour.alpha, c.alpha) << c.name;
  }
}

// Counts how many times the Done button has reached it.
struct EditTarget {
  int done = 0;
  void editDone() { ++done; }
};

// The tint differs with the system version: on 17.0 it is the navigation-bar colour, and on 6.1 it
// is the toolbar colour from the test above. The title follows the preferred language.
TEST(QVUtils, DoneBarCallsItsTargetWhileItLives) {
  const struct {
    const char* systemVersion;
    const char* language;
    platform::Color tint;
    const char* title;
  } cases[] = {
      {"17.0", "zh-Hans", platform::Color::rgb(92, 163, 218), "完成"},
      {"6.1", "en", platform::Color::rgb(49, 57, 69), "Done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemVersion);
    Device::profile().systemVersion = c.systemVersion;
    Device::profile().preferredLanguages = {c.language};
    // Destroying the locale makes it read the language just set, instead of keeping the one from
    // the previous case.
    QVLocale::destory();
    auto target = std::make_shared<EditTarget>();
    const auto bar = QVUtils::myToolBar(target);
    // The bar spans the display width and is 44 points tall.
    EXPECT_EQ(bar->frame(), (platform::Rect{0, 0, QVUtils::displayWidth(), 44}));
    EXPECT_EQ(bar->tintColor(), c.tint);
    ASSERT_EQ(bar->items().size(), 2u);
    EXPECT_EQ(bar->items()[0]->systemItem, platform::BarButtonSystemItem::FlexibleSpace);
    auto& done = *bar->items()[1];
    EXPECT_EQ(done.title, c.title);
    EXPECT_EQ(done.style, platform::BarButtonItemStyle::Done);
    done.sendAction();
    done.sendAction();
    EXPECT_EQ(target->done, 2);
    const std::weak_ptr<EditTarget> watch = target;
    target.reset();
    EXPECT_TRUE(watch.expired());  // the bar does not keep its target alive
    // Once the target is gone, the action must find it expired and do nothing.
    done.sendAction();
  }
  // Destroyed so that later tests do not see the last case's language.
  QVLocale::destory();
}

}  // namespace
