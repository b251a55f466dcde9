// A new card paid end to end through the card screens against the scripted server: card
// number, service activation with its Retry and Skip, the follow-up rules, the
// pre-command, the payment and its polling, the result screen and the exit.
#include "plugin/screens/qv_card_flow_test_support.hpp"

namespace screentest {
namespace {

// The rules matcher expects this same number to arrive as the `pan` parameter, so the typed card
// and the request are tied together.
constexpr const char* kCard = "4111111111111111";

// Extra init parameters that carry the card-number input, which the card screen turns into its
// bank card block.
Json initWithCardBlock() {
  return {{"input_info", Json::array({element("pan", "pan")})}, {"bank_url", "https://127.0.0.1:1/banks"}};
}

// The rules reply that asks for activation: a phone cell, a button whose action `entrust` Next
// sends as the pre-command, and a `fail_continue` of "0" under which the test expects the Retry
// and Skip alert.
Json activationRules() {
  return {{"entrust_rules", Json::array({element("mobile", "phone")})},
          {"rules_button", {{"label", "Activate"}, {"action", "entrust"}}},
          {"pre_cmd", "precheck"},
          {"fail_continue", "0"},
          {"title", "Activate service"},
          {"pan", "MB-1"}};
}

// The follow-up rules after the activation: a PIN cell and a button labelled "Pay now", the title
// the confirmation screen's Next must show.
Json followRules() {
  return {{"rules", Json::array({element("pwd", "pin")})},
          {"followrules_button", {{"label", "Pay now"}, {"action", "pay"}}},
          {"title", "Confirm payment"},
          {"pan", "MB-1"}};
}

// A missing parameter reads as "", so it matches only when `value` is empty too.
bool carries(const Json& params, const std::string& name, const std::string& value) { return params.value(name, "") == value; }

// The script is consumed in order: a failed activation for Retry and a second one for Skip, then
// the follow-up rules, the pre-check and its query, and the payment. Its polling gets "01" twice
// before the final "00", so three queries follow `pay`.
TEST_F(CardFlow, ANewCardPaysThroughActivationAndEndsWithTheServersReservedData) {
  play({{.command = "rules",
         .matcher = [](const Json& p) {
           return carries(p, "first_pay_flag", "0") && carries(p, "pan", kCard) && carries(p, "pay_type", "1") && carries(p, "pay_mode", "1");
         },
         .reply = ok(activationRules())},
        commandStep("entrust", {{"entrust_id", "E-1"}}), queryFailedStep("Activation refused"),
        commandStep("entrust", {{"entrust_id", "E-2"}}), queryFailedStep("Activation refused again"),
        {.command = "followrules", .matcher = [](const Json& p) { return carries(p, "phone", "13800138000"); }, .reply = ok(followRules())},
        {.command = "precheck", .matcher = [](const Json& p) { return p.contains("pin"); }, .reply = ok({{"check", "K-1"}})},
        queryStep("00"),
        {.command = "pay",
         .matcher = [](const Json& p) { return carries(p, "pay_type", "1") && carries(p, "pay_mode", "1") && p.contains("pin"); },
         .reply = ok({{"order", "O-1"}})},
        queryStep("01", {}, 2), queryStep("00", {{"reserved", "R-9"}, {"pay_msg", "Paid <FF6600#12.00> today"}, {"title", "Paid"}})},
       std::nullopt, initWithCardBlock());

  // Card number.
  auto input = openScreen(QVInputCardViewController::initForAccount(false));
  EXPECT_FALSE(input->btnNext()->isEnabled()) << "Next before a number was typed";
  ASSERT_TRUE(input->bankCardBlock());
  ASSERT_TRUE(platform::uitest::tap(input->bankCardBlock()->bankCell->textField()));
  cellstest::pressKeys(input->bankCardBlock()->bankCell->keyboard(), std::string(kCard) + "!");
  ASSERT_TRUE(tapNext(*input));

  // Activation: Retry stays, Skip goes on without it.
  auto entrust = waitForTop<QVEntrustViewController>();
  ASSERT_TRUE(entrust) << "no activation screen";
  // These are set once Next has moved on to the activation screen; the prefix comes from that
  // screen's viewDidAppear.
  EXPECT_EQ(QVDataContainer::instance()->mEntrustedCard, kCard);
  EXPECT_EQ(QVDataContainer::instance()->qvPayPrefix, "entrust_");
  type(*entrust, "phone", "13800138000");
  // First pass: Retry (Cancel) only closes the alert and sends nothing. Second pass: Skip (OK)
  // goes on to fetch the follow-up rules. Each pass consumes one failed entrust and query from the
  // script.
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "Skip" : "Retry");
    ASSERT_TRUE(tapNext(*entrust));
    ASSERT_TRUE(waitForAlert(*entrust));
    EXPECT_EQ(shownText(*entrust), skip ? "Activation refused again" : "Activation refused");
    EXPECT_EQ(entrust->alertView()->cancelButton()->currentTitle(), "Retry");
    EXPECT_EQ(entrust->alertView()->okButton()->currentTitle(), "Skip");
    ASSERT_TRUE(skip ? tapOK(*entrust) : tapCancel(*entrust));
    if (!skip) {
      EXPECT_TRUE(nothingMoreSent()) << "Retry sent something";
      // After Retry, the flow has sent only rules, entrust and query.
      EXPECT_EQ(flowCommands().size(), 3u);
      EXPECT_EQ(entrust->alertView(), nullptr);
    }
  }

  // Confirmation: pre-command, then the payment and its polling.
  auto paying = waitForTop<QVPayingViewController>();
  ASSERT_TRUE(paying) << "no confirmation screen";
  // The confirmation screen sits directly on the card input screen; no activation screen is left
  // in between.
  EXPECT_EQ(stackTypes(), (std::vector<std::string>{"QVInputCardViewController", "QVPayingViewController"}))
      << "the activation screen stays below the confirmation";
  EXPECT_EQ(paying->btnNext()->currentTitle(), "Pay now");
  EXPECT_FALSE(QVDataContainer::instance()->actionButton || QVDataContainer::instance()->preCmd) << "offers left in the session";
  type(*paying, "pin", "123456");
  ASSERT_TRUE(tapNext(*paying));

  // Result.
  auto result = waitForTop<QVSucceedViewController>();
  ASSERT_TRUE(result) << "no result screen; sent " << testing::PrintToString(flowCommands());
  EXPECT_EQ(stackTypes(), std::vector<std::string>{"QVSucceedViewController"});
  // The bracketed part of `pay_msg` is displayed as just its text after '#'.
  EXPECT_EQ(result->successLabel()->text(), "Paid 12.00 today");
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_TRUE(server->finished());
  // Counting from 0, the entries run rules, entrust, query, entrust, query, followrules, precheck,
  // query, pay, query, query, query. Index 10 is therefore the second query after `pay`.
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"rules", "entrust", "query", "entrust", "query", "followrules", "precheck",
                                                      "query", "pay", "query", "query", "query"}));
  EXPECT_EQ(paramsOf(10), Json({{"order", "O-1"}})) << "the polling echoes the payment reply";

  // Next on the result screen ends the flow and reports success with the `reserved` value from the
  // last query.
  ASSERT_TRUE(tapNext(*result));
  ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); }));
  EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "success"}, {"data", "R-9"}})});
}

}  // namespace
}  // namespace screentest
