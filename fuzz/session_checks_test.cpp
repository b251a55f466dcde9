// The session fuzz entry's pay-twice check on sessions that send one case's commands one
// after another through the kit's own protocol client (as a message box's command goes,
// so no reply starts the result polling of its own), against the sandbox server with each
// answer noted as the entry notes its replies; and its checks of what the payer did and
// what the host got, on answers and actions noted as the entry notes them.
#include "fuzz/session_checks.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"

namespace qvfuzz {
namespace {

using platform::Json;

// Builds a step whose reply carries resp "00" (the code the sandbox's plain replies carry), an
// empty message and the given params, so PayLog reads it as a command the server took.
qvtest::PaymentStep taken(const std::string& command, Json params = Json::object()) {
  return {.command = command, .reply = {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}}};
}
// Same reply with another resp; the cases use "01" (a refusal) and "21" (the session ended), to
// check that a reopen_flag only clears the taken pay under the first.
qvtest::PaymentStep refused(const std::string& command, const std::string& resp, Json params) {
  return {.command = command, .reply = {{"resp", resp}, {"msg", ""}, {"params", std::move(params)}}};
}
// No reply at all: the server drops the connection, so the pay never counts as taken.
qvtest::PaymentStep lost(const std::string& command) { return {.command = command, .fault = qvtest::PaymentFault::DropConnection}; }

// Both texts must match PayLog's word for word, since the test compares its verdict with EXPECT_EQ
// against them.
constexpr const char* kPaidTwice = "a second pay command for a payment the server took";
constexpr const char* kPaidAfterOutcome = "a pay command after the server reported the payment taken";

struct PayCase {
  std::string name;
  std::vector<qvtest::PaymentStep> answers;  // one a command, in the order sent
  // The text secondPay() is expected to return; empty means the session breaks no rule.
  std::string fault;
  // gtest prints a case by its name alone rather than dumping every step's reply.
  friend void PrintTo(const PayCase& c, std::ostream* out) { *out << c.name; }
};

// Runs each case against the fixture's sandbox server with a real screen and protocol client, not
// a PayLog fed by hand.
class SecondPay : public screentest::PluginSession, public ::testing::WithParamInterface<PayCase> {};

TEST_P(SecondPay, IsReportedWhenAPaymentTheServerTookIsSentAgain) {
  const auto& answers = GetParam().answers;
  auto log = std::make_shared<PayLog>();
  std::vector<qvtest::PaymentStep> steps;
  for (const auto& answer : answers) {
    // Each answer is noted in the shared log just before the server returns it, as answerFor does
    // in the fuzz entry; the shared_ptr keeps the log alive for as long as the server holds the
    // lambda.
    steps.push_back({.command = answer.command, .respond = [log, answer](const std::string& command, const Json&) {
                       log->answered(command, answer);
                       return answer;
                     }});
  }
  server->play(std::move(steps));
  auto screen = std::make_shared<screentest::TestScreen>();
  open(screen);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Sent as a message box's command goes; waiting for the (i + 1)th request and then for the
    // server to fall quiet makes each reply land before the next command, so commands reach the
    // server in the order of the answers.
    screen->service()->postTempRequestWithCmd(answers[i].command, "\"pin\":\"P1\"");
    ASSERT_TRUE(server->waitForRequests(i + 1)) << answers[i].command << " was not sent";
    screentest::untilServerQuiet(*server);
  }
  // Each command must have arrived exactly once and been accepted, so the verdict rests on
  // protocol traffic, not on refused or missing requests.
  ASSERT_EQ(server->seen().size(), answers.size());
  for (const auto& request : server->seen()) EXPECT_EQ(request.fault, "") << request.command();
  EXPECT_EQ(log->secondPay(), GetParam().fault);
}

// A pending query (status "01") still counts as taken; status "00" gives the after-outcome text;
// "acceptlimit" or "entrust" before a pay is no payment; a refused or lost pay, status "03", or
// reopen_flag "0" under resp "00" or "01" clears the taken pay, but not under "21".
INSTANTIATE_TEST_SUITE_P(
    Sessions, SecondPay,
    ::testing::Values(PayCase{"PayTakenThenPayAgain", {taken("pay"), taken("pay")}, kPaidTwice},
                      PayCase{"NamedPayTakenThenPay", {taken("paylimited"), taken("pay")}, kPaidTwice},
                      PayCase{"StillPendingThenPayAgain", {taken("pay"), taken("query", {{"status", "01"}}), taken("pay")}, kPaidTwice},
                      PayCase{"PaidThenPayAgain", {taken("pay"), taken("query", {{"status", "00"}}), taken("pay")}, kPaidAfterOutcome},
                      PayCase{"PreCommandSucceededThenPay", {taken("acceptlimit"), taken("query", {{"status", "00"}}), taken("pay")}, ""},
                      PayCase{"ActivatedThenPay", {taken("entrust"), taken("query", {{"status", "00"}}), taken("pay")}, ""},
                      PayCase{"PaidThenFailedThenPay",
                              {taken("pay"), taken("query", {{"status", "00"}}), taken("query", {{"status", "03"}}), taken("pay")},
                              kPaidAfterOutcome},
                      PayCase{"RefusedThenPayAgain", {qvtest::errorStep("pay", 2001), taken("pay")}, ""},
                      PayCase{"LostThenPayAgain", {lost("pay"), taken("pay")}, ""},
                      PayCase{"FailedThenPayAgain", {taken("pay"), taken("query", {{"status", "03"}}), taken("pay")}, ""},
                      PayCase{"ReopenedThenPayAgain", {taken("pay"), taken("query", {{"reopen_flag", "0"}}), taken("pay")}, ""},
                      PayCase{"PaidButReopenedThenPayAgain",
                              {taken("pay"), taken("query", {{"status", "00"}, {"reopen_flag", "0"}}), taken("pay")}, ""},
                      PayCase{"ReopenedByARefusalThenPayAgain",
                              {taken("pay"), refused("query", "01", {{"reopen_flag", "0"}}), taken("pay")}, ""},
                      PayCase{"SessionEndedWithAReopenFlagThenPayAgain",
                              {taken("pay"), refused("query", "21", {{"reopen_flag", "0"}}), taken("pay")}, kPaidTwice}),
    [](const ::testing::TestParamInfo<PayCase>& info) { return info.param.name; });

// A session as the entry notes it: the server's answers (with the request's params) and
// the payer's actions, in the order they came; then the check's verdict.
struct Noted {
  // The kind picks the PayLog call: an Answer feeds answer and request to answered(), an Action
  // feeds boxLeft and settled to payerActed().
  enum class Kind { Answer, Action } kind;
  qvtest::PaymentStep answer{};
  Json request = Json::object();
  // settled false marks an action taken while a request was still in flight, as the fuzz entry's
  // Payer reports when connections are running.
  bool boxLeft = false, settled = true;
};
// Noted has no constructor, so aggregate order matters: kind, step, then the request's params.
Noted answer(qvtest::PaymentStep step, Json request = Json::object()) { return {Noted::Kind::Answer, std::move(step), std::move(request)}; }
Noted acted(bool boxLeft, bool settled = true) { return {.kind = Noted::Kind::Action, .boxLeft = boxLeft, .settled = settled}; }

struct LogCase {
  std::string name;
  std::vector<Noted> session;
  std::function<std::string(const PayLog&)> check;
  std::string fault;
  friend void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }
};

// Needs no server: the verdicts come from a PayLog filled directly from each case's noted session.
class SessionLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(SessionLog, HoldsWhatThePayerAndTheHostMayExpect) {
  PayLog log;
  for (const auto& noted : GetParam().session) {
    // Entries go in strictly in the listed order, since each verdict depends on what came before
    // the pay or the result.
    if (noted.kind == Noted::Kind::Answer) log.answered(noted.answer.command, noted.answer, noted.request);
    else log.payerActed(noted.boxLeft, noted.settled);
  }
  // A case's check is one of the adapters below; an empty fault means the check passes.
  EXPECT_EQ(GetParam().check(log), GetParam().fault);
}

std::string boxes(const PayLog& log) { return log.payWithoutRequiredBoxes(); }
std::string change(const PayLog& log) { return log.changeForAnotherCard(); }
// Wraps one host result {code, data} into the list resultFault takes, the same shape as the Host's
// results in the fuzz entry.
std::function<std::string(const PayLog&)> result(const std::string& code, const std::string& data) {
  return [=](const PayLog& log) { return log.resultFault({Json{{"code", code}, {"data", data}}}); };
}
// kCard picks a bound card by id (first_pay_flag "1"); kNewCard is a typed card given by its pan
// (first_pay_flag "0"); the expected texts name them as card:… and pan:….
const Json kCard{{"first_pay_flag", "1"}, {"card", "C1"}};
const Json kNewCard{{"first_pay_flag", "0"}, {"pan", "6222020200112233445"}};
constexpr const char* kBoxLeft = "a pay command while a box marked required was left unticked";

// Box rule: a pay after an action that left a required box unticked is a fault unless an earlier
// action, with the box ticked, may have sent it (settled false); only pay commands count. Card
// rule: modifyphone must name the card of the last accepted rules choice; a refused choice does
// not move it. Result rule: "success" must carry its own attempt's reserved data, and "cancel" is
// a fault only after a paid pay.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionLog,
    ::testing::Values(
        LogCase{"PayWithARequiredBoxLeft", {acted(false), acted(true), answer(taken("pay"))}, boxes, kBoxLeft},
        LogCase{"PayOnceTheBoxIsTicked", {acted(true), acted(false), answer(taken("pay"))}, boxes, ""},
        LogCase{"PayBeforeThePayerDidAnything", {answer(taken("pay")), acted(true)}, boxes, ""},
        // The pay command was on its way at the action that left the box: the tap before
        // it, with the box ticked, may have sent it.
        LogCase{"PayOnItsWayWhenTheBoxWasLeft", {acted(false), acted(true, false), answer(taken("pay"))}, boxes, ""},
        LogCase{"PayOnItsWayWhileEveryActionLeftTheBox", {acted(true), acted(true, false), answer(taken("pay"))}, boxes, kBoxLeft},
        LogCase{"NamedPayWithARequiredBoxLeft", {acted(true), answer(taken("paylimited"))}, boxes, kBoxLeft},
        LogCase{"OtherCommandsWithARequiredBoxLeft", {acted(true), answer(taken("rules")), answer(taken("sms"))}, boxes, ""},
        LogCase{"ChangeForTheChosenCard", {answer(taken("rules"), kCard), answer(taken("modifyphone"), {{"card", "C1"}})}, change, ""},
        LogCase{"ChangeForAnEarlierCard",
                {answer(taken("rules"), kCard), answer(taken("rules"), kNewCard), answer(taken("modifyphone"), {{"card", "C1"}})}, change,
                "a change of phone names card:C1, not the card paid with (pan:6222020200112233445)"},
        LogCase{"ChangeForTheTypedCard", {answer(taken("rules"), kNewCard), answer(taken("modifyphone"), {{"card", "6222020200112233445"}})},
                change, ""},
        LogCase{"ChangeAfterARefusedChoiceOfATypedCard",
                {answer(taken("rules"), kCard), answer(qvtest::errorStep("rules", 2001), kNewCard), answer(taken("modifyphone"), {{"card", "C1"}})},
                change, ""},
        LogCase{"ChangeAfterAnotherBoundCard",
                {answer(taken("rules"), kCard), answer(taken("rules"), {{"card", "C2"}}), answer(taken("modifyphone"), {{"card", "C1"}})}, change,
                ""},
        LogCase{"ChangeWithoutACard", {answer(taken("rules"), kNewCard), answer(taken("modifyphone"), {{"card", ""}})}, change,
                "a change of phone names no card, not the card paid with (pan:6222020200112233445)"},
        LogCase{"SuccessWithItsOwnData", {answer(taken("pay")), answer(taken("query", {{"status", "00"}, {"reserved", "R2"}}))},
                result("success", "R2"), ""},
        LogCase{"SuccessWithoutData", {answer(taken("pay")), answer(taken("query", {{"status", "00"}}))}, result("success", ""), ""},
        LogCase{"SuccessWithAFailedAttemptsData",
                {answer(taken("pay")), answer(taken("query", {{"status", "03"}, {"reserved", "R1"}})), answer(taken("pay")),
                 answer(taken("query", {{"status", "00"}}))},
                result("success", "R1"), "the host's result \"success\" carries data \"R1\", not its own attempt's"},
        LogCase{"FailWithItsOwnData", {answer(taken("pay")), answer(taken("query", {{"status", "03"}, {"reserved", "R1"}}))},
                result("fail", "R1"), ""},
        LogCase{"CancelForAPaidPayment", {answer(taken("pay")), answer(taken("query", {{"status", "00"}}))}, result("cancel", ""),
                "the host got \"cancel\" for a payment the server reported taken"},
        LogCase{"CancelAfterAnActivationOnly", {answer(taken("entrust")), answer(taken("query", {{"status", "00"}}))},
                result("cancel", ""), ""},
        LogCase{"CancelForAPendingPayment", {answer(taken("pay")), answer(taken("query", {{"status", "01"}}))}, result("cancel", ""),
                ""}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qvfuzz
