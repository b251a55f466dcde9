#include "plugin/protocol/qv_json_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/analytics.hpp"
#include "platform/foundation/log.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"

namespace {

using platform::Json;

TEST(QVJsonService, ParsesAnyJsonValue) {
  const auto json = QVJsonService::instance();
  EXPECT_EQ(json->parseJsonString("{}"), Json::object());
  EXPECT_EQ(json->parseJsonString("[1]"), Json::array({1}));
  EXPECT_EQ(json->parseJsonString("\"t\""), Json("t"));
  EXPECT_EQ(json->parseJsonString(R"({"b":1,"a":[true,null]})")->dump(), R"({"b":1,"a":[true,null]})");
}

TEST(QVJsonService, FailureLogsThePositionButNoContent) {
  std::vector<std::string> lines;
  const auto previous = platform::setLogSink(
      [&](platform::LogLevel, std::string_view, std::string_view message) { lines.emplace_back(message); });
  const auto json = QVJsonService::instance();
  EXPECT_FALSE(json->parseJsonString("{"));
  EXPECT_FALSE(json->parseJsonString(R"({"pan":"6222021234567890" x})"));
  EXPECT_FALSE(json->parseJsonString(""));
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("-JSONValue failed. Error trace is: ", 0), 0u) << line;
  EXPECT_EQ(lines[1].find("6222"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("byte 27"), std::string::npos) << lines[1];
}

TEST(QVJsonService, ReleaseInstanceGivesANewFacade) {
  const auto first = QVJsonService::instance();
  EXPECT_EQ(QVJsonService::instance(), first);
  QVJsonService::releaseInstance();
  const auto second = QVJsonService::instance();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->parseJsonString("{}"), Json::object());
  QVJsonService::releaseInstance();
}

TEST(QVQuorvelManager, TrackingIsOnUnlessTheFlagSaysOtherwise) {
  const struct {
    std::optional<std::string> flag;
    bool track;
  } cases[] = {{std::nullopt, true}, {"0", true}, {"1", false}, {"", false}};
  for (const auto& c : cases) {
    QVDataContainer::instance()->quorvelFlag = c.flag;
    EXPECT_EQ(QVQuorvelManager::isTrack(), c.track) << c.flag.value_or("<none>");
  }
  QVDataContainer::destory();
}

TEST(QVQuorvelManager, ForwardsReportsToTheAnalyticsClient) {
  using platform::AnalyticsRecord;
  platform::AnalyticsClient::shared().reset();
  QVDataContainer::instance()->quorvelFlag = "1";  // forwarding does not consult the switch
  QVQuorvelManager::trackPageBegin("bankpay_page");
  QVQuorvelManager::trackEvent("bankpay_next");
  QVQuorvelManager::trackEvent("entrust_phoneNO_change", Json{{"k", "v"}});
  QVQuorvelManager::trackPageEnd("bankpay_page");
  const std::vector<AnalyticsRecord> expected{
      {AnalyticsRecord::Kind::PageBegin, "bankpay_page"},
      {AnalyticsRecord::Kind::Event, "bankpay_next"},
      {AnalyticsRecord::Kind::Event, "entrust_phoneNO_change", Json{{"k", "v"}}},
      {AnalyticsRecord::Kind::PageEnd, "bankpay_page"},
  };
  EXPECT_EQ(platform::AnalyticsClient::shared().records(), expected);
  platform::AnalyticsClient::shared().reset();
  QVDataContainer::destory();
}

}  // namespace
