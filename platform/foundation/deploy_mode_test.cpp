#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/foundation/deploy_mode.hpp"

using platform::DeployMode;

// Every mode the kit knows and a few it does not, each row the whole set of facts the kit
// keys on the mode: one mode that changed a single fact would fail its row.
TEST(DeployMode, EachTextHasItsFacts) {
  const struct {
    std::string_view text;
    bool known;
    int configKeySet, pluginKeySet, pluginKeySetWithUrlIndex, keypadKeySet;
    bool production, plainHttp, encipheredEndpoint, productionAnalyticsKey;
    std::string_view configOrigin;
  } cases[] = {
      {"00", true, 4, 4, 9, 8, true, false, false, true, "00"},
      {"95", true, 4, 4, 9, 8, true, false, true, false, "95"},
      {"01", true, 2, 2, 2, 5, false, false, false, false, "01"},
      {"02", true, 3, 3, 7, 6, true, false, false, false, "00"},
      {"98", true, 3, 3, 7, 6, false, false, false, false, "98"},
      {"99", true, 3, 3, 7, 6, false, true, false, false, "99"},
      {"CF", true, 3, 3, 7, 6, false, true, false, false, "CF"},
      // Unknown texts keep their text and take the development modes' key sets, with
      // neither production trust nor plain HTTP.
      {"", false, 3, 3, 7, 6, false, false, false, false, ""},
      {"cf", false, 3, 3, 7, 6, false, false, false, false, "cf"},
      {"0", false, 3, 3, 7, 6, false, false, false, false, "0"},
      {"000", false, 3, 3, 7, 6, false, false, false, false, "000"},
      {"03", false, 3, 3, 7, 6, false, false, false, false, "03"},
      {" 00", false, 3, 3, 7, 6, false, false, false, false, " 00"},
  };
  for (const auto& c : cases) {
    const DeployMode mode(c.text);
    SCOPED_TRACE(std::string("mode \"") + std::string(c.text) + "\"");
    EXPECT_EQ(mode.text(), c.text);
    EXPECT_EQ(mode.known(), c.known);
    EXPECT_EQ(mode.configKeySet(), c.configKeySet);
    EXPECT_EQ(mode.pluginKeySet(false), c.pluginKeySet);
    EXPECT_EQ(mode.pluginKeySet(true), c.pluginKeySetWithUrlIndex);
    EXPECT_EQ(mode.keypadKeySet(), c.keypadKeySet);
    EXPECT_EQ(mode.isProduction(), c.production);
    EXPECT_EQ(mode.allowsPlainHttp(), c.plainHttp);
    EXPECT_EQ(mode.hasEncipheredEndpoint(), c.encipheredEndpoint);
    EXPECT_EQ(mode.takesProductionAnalyticsKey(), c.productionAnalyticsKey);
    EXPECT_EQ(mode.configOrigin(), c.configOrigin);
  }
}

TEST(DeployMode, AnAbsentModeIsTheEmptyText) {
  const DeployMode absent;
  EXPECT_EQ(absent, DeployMode(""));
  EXPECT_FALSE(absent.known());
  EXPECT_EQ(absent.keypadKeySet(), 6);
  EXPECT_NE(DeployMode("CF"), DeployMode("cf"));
}
