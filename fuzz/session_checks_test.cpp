// The session fuzz entry's pay-twice check on sessions that send one case's commands one
// after another through the kit's own protocol client (as a message box's command goes,
// so no reply starts the result polling of its own), against the sandbox server with each
// answer noted as the entry notes its replies.
#include "fuzz/session_checks.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"

namespace qvfuzz {
namespace {

using platform::Json;

qvtest::PaymentStep taken(const std::string& command, Json params = Json::object()) {
  return {.command = command, .reply = {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}}};
}
qvtest::PaymentStep refused(const std::string& command, const std::string& resp, Json params) {
  return {.command = command, .reply = {{"resp", resp}, {"msg", ""}, {"params", std::move(params)}}};
}
qvtest::PaymentStep lost(const std::string& command) { return {.command = command, .fault = qvtest::PaymentFault::DropConnection}; }

struct PayCase {
  std::string name;
  std::vector<qvtest::PaymentStep> answers;  // one a command, in the order sent
  bool paidTwice;
  friend void PrintTo(const PayCase& c, std::ostream* out) { *out << c.name; }
};

class SecondPay : public screentest::PluginSession, public ::testing::WithParamInterface<PayCase> {};

TEST_P(SecondPay, IsReportedWhenAPaymentTheServerTookIsSentAgain) {
  const auto& answers = GetParam().answers;
  auto log = std::make_shared<PayLog>();
  std::vector<qvtest::PaymentStep> steps;
  for (const auto& answer : answers) {
    steps.push_back({.command = answer.command, .respond = [log, answer](const std::string& command, const Json&) {
                       log->answered(command, answer);
                       return answer;
                     }});
  }
  server->play(std::move(steps));
  auto screen = std::make_shared<screentest::TestScreen>();
  open(screen);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    screen->service()->postTempRequestWithCmd(answers[i].command, "\"pin\":\"P1\"");
    ASSERT_TRUE(server->waitForRequests(i + 1)) << answers[i].command << " was not sent";
    screentest::untilServerQuiet(*server);
  }
  ASSERT_EQ(server->seen().size(), answers.size());
  for (const auto& request : server->seen()) EXPECT_EQ(request.fault, "") << request.command();
  EXPECT_EQ(log->secondPay(), GetParam().paidTwice ? "a second pay command for a payment the server took" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SecondPay,
    ::testing::Values(PayCase{"PayTakenThenPayAgain", {taken("pay"), taken("pay")}, true},
                      PayCase{"NamedPayTakenThenPay", {taken("paylimited"), taken("pay")}, true},
                      PayCase{"StillPendingThenPayAgain", {taken("pay"), taken("query", {{"status", "01"}}), taken("pay")}, true},
                      PayCase{"RefusedThenPayAgain", {qvtest::errorStep("pay", 2001), taken("pay")}, false},
                      PayCase{"LostThenPayAgain", {lost("pay"), taken("pay")}, false},
                      PayCase{"FailedThenPayAgain", {taken("pay"), taken("query", {{"status", "03"}}), taken("pay")}, false},
                      PayCase{"ReopenedThenPayAgain", {taken("pay"), taken("query", {{"reopen_flag", "0"}}), taken("pay")}, false},
                      PayCase{"ReopenedByARefusalThenPayAgain",
                              {taken("pay"), refused("query", "01", {{"reopen_flag", "0"}}), taken("pay")}, false},
                      PayCase{"SessionEndedWithAReopenFlagThenPayAgain",
                              {taken("pay"), refused("query", "21", {{"reopen_flag", "0"}}), taken("pay")}, true}),
    [](const ::testing::TestParamInfo<PayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qvfuzz
