// Scenario files: every mistake in a file is refused with its place, a file's steps are
// what the server plays, and a file played over a socket answers as it says.
#include "testing/payment_server/scenario_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "testing/support/test_hooks.hpp"

namespace qvtest {
namespace {

using platform::Json;

static const bool registered = addBeforeEachTest([] {
  RequestCodec::release();
  QVDataContainer::destory();
  QVLocale::destory();
});

const Json kInit = {{"command", "init"}, {"reply", {{"resp", "00"}, {"params", {{"sid", "S1"}}}}}};

Json withSteps(Json steps) { return Json{{"steps", std::move(steps)}}; }

TEST(ScenarioFile, EveryMistakeIsRefusedWithItsPlace) {
  struct Case {
    const char* what;
    Json file;
    std::string message;  // a part of the refusal
  } cases[] = {
      {"unknown top member", Json{{"steps", {kInit}}, {"stpes", Json::array()}}, "t.json: unknown member \"stpes\""},
      {"no steps", Json{{"description", "x"}}, "has no list of \"steps\""},
      {"empty steps", withSteps(Json::array()), "has no list of \"steps\""},
      {"unknown step member", withSteps({kInit, {{"command", "rules"}, {"tiems", 2}}}), "steps[1]: unknown member \"tiems\""},
      {"step without command", withSteps({{{"reply", Json::object()}}}), "steps[0]: lacks \"command\""},
      {"unknown fault", withSteps({{{"command", "rules"}, {"fault", "Status418"}}}), "steps[0].fault: unknown fault \"Status418\""},
      {"fault in the wrong case", withSteps({{{"command", "rules"}, {"fault", "status500"}}}), "unknown fault \"status500\""},
      {"error no reply gives", withSteps({{{"command", "rules"}, {"error", 2007}}}), "steps[0].error: no single reply gives error type 2007"},
      {"error and reply", withSteps({{{"command", "rules"}, {"error", 2001}, {"reply", Json::object()}}}), "both \"reply\" and \"error\""},
      {"error that is a fault, and a fault", withSteps({{{"command", "rules"}, {"error", 2003}, {"fault", "HoldBack"}}}), "beside an \"error\""},
      {"message alone", withSteps({{{"command", "rules"}, {"message", "m"}}}), "\"message\" without an \"error\""},
      {"zero times", withSteps({{{"command", "query"}, {"times", 0}}}), "steps[0].times: is not a count"},
      {"negative delay", withSteps({{{"command", "query"}, {"delay", -1}}}), "steps[0].delay: is not a number of seconds"},
      {"reply not an object", withSteps({{{"command", "query"}, {"reply", "00"}}}), "steps[0].reply: is not an object"},
      {"matcher with a typo", withSteps({{{"command", "rules"}, {"match", {{"pin", {{"presnt", true}}}}}}}), "steps[0].match.pin: unknown member"},
      {"unknown action", Json{{"steps", {kInit}}, {"payer", {{{"swipe", "left"}}}}}, "payer[0]: unknown action \"swipe\""},
      {"action of two members", Json{{"steps", {kInit}}, {"payer", {{{"tap", "OK"}, {"type", "1"}}}}}, "payer[0]: is not an object of one member"},
      {"advance by a text", Json{{"steps", {kInit}}, {"payer", {{{"advance", "1"}}}}}, "payer[0].advance: is not a number"},
      {"delete by a number", Json{{"steps", {kInit}}, {"payer", {{{"delete", 2}}}}}, "payer[0].delete: is not a text"},
      {"toggle by a number", Json{{"steps", {kInit}}, {"payer", {{{"toggle", 1}}}}}, "payer[0].toggle: is not a text"},
      {"unknown expectation", Json{{"steps", {kInit}}, {"expect", {{"screen", Json::array()}}}}, "expect: unknown member \"screen\""},
      {"unknown result code", Json{{"steps", {kInit}}, {"expect", {{"result", {{"code", "ok"}}}}}}, "expect.result.code: is not success"},
      {"screens not texts", Json{{"steps", {kInit}}, {"expect", {{"screens", {1, 2}}}}}, "expect.screens: holds something other than texts"},
      {"opened not a list", Json{{"steps", {kInit}}, {"expect", {{"opened", "http://x"}}}}, "expect.opened: is not a list"},
  };
  for (const auto& c : cases) {
    try {
      parseScenario(c.file, "t.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(ScenarioFile, AFileThatCannotBeReadOrIsNotJsonIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / "qv_scenario_file_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "broken.json") << "{\"steps\": [";
  for (const auto& [path, message] : {std::pair{dir / "broken.json", "is not JSON"}, std::pair{dir / "missing.json", "cannot be read"}}) {
    try {
      loadScenario(path);
      ADD_FAILURE() << path << " accepted";
    } catch (const ScenarioError& e) {
      EXPECT_EQ(std::string(e.what()), path.string() + ": " + message);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ScenarioFile, StepsMatchersAndExpectationsAreWhatTheFileSays) {
  const Json file = {
      {"description", "d"},
      {"setup", {{"bundle", {{"StandardPluginLoading", "no"}}}}},
      {"steps",
       {kInit,
        {{"command", "rules"}, {"match", {{"card", "622"}, {"pin", {{"present", true}}}, {"uid", {{"present", false}}}}}},
        {{"command", "query"}, {"times", 3}, {"delay", 0.25}, {"reply", {{"resp", "00"}}}},
        {{"command", "pay"}, {"error", 2004}, {"message", "ended"}},
        {{"command", "sms"}, {"fault", "HoldBack"}}}},
      {"payer", {{{"tap", "Next"}}, {{"type", "123"}}, {{"screen", "S"}}, {{"advance", 1.5}}, {{"see", "Done"}}, {{"delete", "Row 2"}},
                 {{"tap-image", "png:20002"}}, {{"gone", "Row 2"}}, {{"toggle", "Instalments"}}, {{"unseen", "Gone"}}}},
      {"expect", {{"screens", {"A", "B"}}, {"result", {{"code", "success"}, {"data", "r"}}}}}};
  const Scenario s = parseScenario(file, "dir/some-path.json");
  EXPECT_EQ(s.name, "some-path");
  EXPECT_EQ(s.setup, file["setup"]);
  ASSERT_EQ(s.steps.size(), 5u);
  EXPECT_EQ(s.steps[0].reply, kInit["reply"]);
  EXPECT_FALSE(s.steps[0].matcher) << "no match accepts any params";

  const auto& match = s.steps[1].matcher;
  ASSERT_TRUE(match);
  EXPECT_TRUE(match({{"card", "622"}, {"pin", "P"}}));
  EXPECT_FALSE(match({{"card", "623"}, {"pin", "P"}})) << "a different value";
  EXPECT_FALSE(match({{"card", "622"}})) << "a member that must be there";
  EXPECT_FALSE(match({{"card", "622"}, {"pin", "P"}, {"uid", ""}})) << "a member that must not be there";
  EXPECT_FALSE(match(Json::array())) << "params that are no object";

  EXPECT_EQ(s.steps[2].times, 3);
  EXPECT_EQ(s.steps[2].delaySeconds, 0.25);
  EXPECT_EQ(s.steps[3].reply, (Json{{"resp", "21"}, {"msg", "ended"}, {"params", Json::object()}}));
  EXPECT_EQ(s.steps[4].fault, PaymentFault::HoldBack);
  EXPECT_EQ(s.requests, (std::vector<std::string>{"init", "rules", "query", "query", "query", "pay", "sms"}));

  ASSERT_EQ(s.payer.size(), 10u);
  EXPECT_EQ(s.payer[1].kind, PayerAction::Kind::Type);
  EXPECT_EQ(s.payer[1].text, "123");
  EXPECT_EQ(s.payer[3].kind, PayerAction::Kind::Advance);
  EXPECT_EQ(s.payer[3].seconds, 1.5);
  EXPECT_EQ(s.payer[5].kind, PayerAction::Kind::Delete);
  EXPECT_EQ(s.payer[5].text, "Row 2");
  EXPECT_EQ(s.payer[6].kind, PayerAction::Kind::TapImage);
  EXPECT_EQ(s.payer[6].text, "png:20002");
  EXPECT_EQ(s.payer[7].kind, PayerAction::Kind::Gone);
  EXPECT_EQ(s.payer[8].kind, PayerAction::Kind::Toggle);
  EXPECT_EQ(s.payer[8].text, "Instalments");
  EXPECT_EQ(s.payer[9].kind, PayerAction::Kind::Unseen);
  EXPECT_EQ(s.payer[9].text, "Gone");
  EXPECT_EQ(s.screens, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s.result, (Json{{"code", "success"}, {"data", "r"}}));
}

TEST(ScenarioFile, TheAddressesOpenedAreExpectedOnlyWhereTheFileListsThem) {
  const Scenario listed = parseScenario({{"steps", {kInit}}, {"expect", {{"opened", {"http://x/new", "http://x/2"}}}}}, "a.json");
  EXPECT_EQ(listed.opened, (std::vector<std::string>{"http://x/new", "http://x/2"}));
  const Scenario none = parseScenario({{"steps", {kInit}}, {"expect", {{"opened", Json::array()}}}}, "b.json");
  EXPECT_EQ(none.opened, std::vector<std::string>{}) << "an empty list expects nothing opened";
  EXPECT_FALSE(parseScenario({{"steps", {kInit}}, {"expect", Json::object()}}, "c.json").opened) << "not listed: not checked";
}

TEST(ScenarioFile, EveryShippedScenarioLoads) {
  for (const auto& name : scenarioNames()) {
    EXPECT_NO_THROW(loadScenario(scenarioPath(name))) << name;
  }
}

struct Reports : QVMPServiceDelegate {
  std::vector<std::string> seen;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { seen.push_back(std::to_string(event)); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const Json&) override { seen.push_back(std::to_string(event)); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>& error) override {
    seen.push_back(std::to_string(type) + " " + error.value_or("nil"));
  }
};

TEST(ScenarioFileE2E, AFilePlayedOverASocketAnswersAsItSays) {
  const Scenario s = loadScenario(std::filesystem::path(QV_SOURCE_DIR) / "testing/payment_server/testdata/socket_run.json");
  auto server = PaymentServer::start();
  ASSERT_TRUE(server);
  server->play(s.steps);
  QVMPService::nowTestMode("00");
  RequestCodec::instance()->setVersion("1.9");
  auto data = QVDataContainer::instance();
  data->mMode = "00";
  data->mServer = server->baseUrl();
  auto service = QVMPServiceConsumption::create();
  auto reports = std::make_shared<Reports>();
  service->delegate = reports;
  auto& loop = platform::RunLoop::main();
  auto reported = [&](std::size_t n) { return loop.runUntil([&] { return reports->seen.size() >= n; }, 10); };

  service->postInitRequestWithTn("TN0001", "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "Asia/Shanghai", "wifi");
  ASSERT_TRUE(reported(1));
  for (int i = 0; i < 2; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    service->postSmsRequestWithFlag("1", "\"mobile\":\"13800000000\"");
    ASSERT_TRUE(reported(2 + i));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 0.3) << "answered before its delay";
  }
  service->postRulesRequestWithFlag("0", "6222020200112233445", "101", "");
  ASSERT_TRUE(reported(4));
  service->postRulesRequestWithFlag("0", "6222020200112233445", "101", "");
  ASSERT_TRUE(reported(5));
  EXPECT_EQ(reports->seen, (std::vector<std::string>{"3002", "3003", "3003", "2003 nil", "2001 Card refused by bank"}));

  std::vector<std::string> commands;
  for (const auto& request : server->seen()) {
    EXPECT_EQ(request.fault, "") << request.command();
    commands.push_back(request.command());
  }
  EXPECT_EQ(commands, s.requests);
  EXPECT_TRUE(server->finished());
}

TEST(ScenarioFileE2E, ARequestTheMatcherRefusesIsRecordedAsRefused) {
  auto server = PaymentServer::start();
  ASSERT_TRUE(server);
  server->play(parseScenario(withSteps({{{"command", "init"}, {"match", {{"tn", "OTHER"}}}, {"reply", kInit["reply"]}}}), "m.json").steps);
  QVMPService::nowTestMode("00");
  RequestCodec::instance()->setVersion("1.9");
  QVDataContainer::instance()->mMode = "00";
  QVDataContainer::instance()->mServer = server->baseUrl();
  auto service = QVMPServiceConsumption::create();
  auto reports = std::make_shared<Reports>();
  service->delegate = reports;
  service->postInitRequestWithTn("TN0001", "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "Asia/Shanghai", "wifi");
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reports->seen.empty(); }, 10));
  ASSERT_EQ(server->seen().size(), 1u);
  EXPECT_EQ(server->seen()[0].fault, "params do not match");
  EXPECT_FALSE(server->finished());
  server->clearSeen();
  EXPECT_TRUE(server->seen().empty());
}

}  // namespace
}  // namespace qvtest
