// The service activation screen opened on a card's activation rules: how each failure of
// the activation polling reaches the payer, Skip fetching the follow-up rules once, the
// agreement box and the stack it leaves.
#include "platform/foundation/analytics.hpp"
#include "plugin/screens/qv_card_flow_test_support.hpp"

namespace screentest {
namespace {

// Builds the reply params for a card's activation rules: a phone field and a cvn2 field (the
// second argument to element() is the field name that type() and mName use), a rules button whose
// action "entrust" is the command the screen sends, the given fail_continue value, a title and
// timeout_msg. Keys in more survive unless they have one of these names, which are always
// overwritten.
Json activation(const std::string& failContinue, Json more = Json::object()) {
  more["entrust_rules"] = Json::array({element("mobile", "phone"), element("cvn2", "cvn2")});
  more["rules_button"] = {{"label", "Activate"}, {"action", "entrust"}};
  more["fail_continue"] = failContinue;
  more["title"] = "Activate service";
  more["timeout_msg"] = "Activation still pending";
  return more;
}

class Activation : public CardFlow {
 protected:
  // Opens a fresh activation screen, types into both fields by name and taps Next; a Next that
  // cannot be tapped is recorded as a failure but the screen is still returned.
  std::shared_ptr<QVEntrustViewController> fillAndActivate() {
    auto entrust = openScreen(QVEntrustViewController::make());
    type(*entrust, "phone", "13800138000");
    type(*entrust, "cvn2", "123");
    EXPECT_TRUE(tapNext(*entrust));
    return entrust;
  }
};

// One row per way the polling can fail: failContinue goes into activation(), query is the scripted
// polling reply, clock and step are passed to waitForAlert, shown is the expected text and
// secretsEmptied says whether cvn2 ends up cleared and Next disabled.
struct Failure {
  const char* name;
  std::string failContinue;
  qvtest::PaymentStep query;
  double clock, step;
  std::string shown;
  bool secretsEmptied;
};

class ActivationFailures : public Activation, public ::testing::WithParamInterface<Failure> {};

// Each failure must end in a message with no Cancel button. The same failed query with
// fail_continue "0" offers Skip in the next test, while "1" ends here with a plain message and an
// emptied cvn2.
TEST_P(ActivationFailures, EndTheOverlayWithAMessageAndLeaveTheFormToTheNextTry) {
  const auto& c = GetParam();
  play({commandStep("entrust"), c.query}, activation(c.failContinue));
  auto entrust = fillAndActivate();
  ASSERT_TRUE(waitForAlert(*entrust, c.clock, c.step)) << "the payer is left behind the overlay";
  EXPECT_EQ(shownText(*entrust), c.shown);
  EXPECT_EQ(entrust->alertView()->cancelButton(), nullptr) << "a question where a message belongs";
  // Index 1 is cvn2 because activation() lists phone first.
  auto cvn2 = entrust->paymentElementsView()->elementArray().at(1);
  EXPECT_EQ(cvn2->isEmpty(), c.secretsEmptied);
  // Next follows the secret field: disabled exactly when cvn2 was emptied.
  EXPECT_EQ(entrust->btnNext()->isEnabled(), !c.secretsEmptied);
  ASSERT_TRUE(tapOK(*entrust));
  EXPECT_TRUE(nothingMoreSent()) << "OK sent something";
  EXPECT_EQ(entrust->alertView(), nullptr);
  // The number of polls differs per row, so only the first command is pinned and every later one
  // must be a query.
  const auto sent = flowCommands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front(), "entrust");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "query"), static_cast<long>(sent.size()) - 1) << "more than the polling went out";
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// Test names come from Failure::name. In the timedOut row the query keeps answering "01", so the
// text shown is activation()'s timeout_msg, reached with the longer clock of 75 at steps of 0.5.
INSTANTIATE_TEST_SUITE_P(
    OfTheActivationPolling, ActivationFailures,
    ::testing::Values(Failure{"refusedForGood", "1", queryFailedStep("Card not eligible"), 5, 0.05, "Card not eligible", true},
                      Failure{"timedOut", "0", queryStep("01", {}, 200), 75, 0.5, "Activation still pending", false},
                      // The base's rule: an unclaimed reopen request shows its text in place of the overlay.
                      Failure{"reopenRequested", "0", queryStep("01", {{"reopen_flag", "0"}, {"fail_msg", "Reopen the service"}}), 5, 0.05,
                              "Reopen the service", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The follow-up rules request is matched only when it carries the phone typed into the form. Its
// "01" reply shows msg, and the second OK must not send the request again.
TEST_F(Activation, SkipFetchesTheFollowUpRulesOnceAndALaterOKSendsNothing) {
  play({commandStep("entrust"), queryFailedStep("Activation refused"),
        {.command = "followrules",
         .matcher = [](const Json& p) { return p.value("phone", "") == "13800138000"; },
         .reply = {{"resp", "01"}, {"msg", "Rules unavailable"}, {"params", Json::object()}}}},
       activation("0"));
  auto entrust = fillAndActivate();
  ASSERT_TRUE(waitForAlert(*entrust));
  ASSERT_TRUE(tapOK(*entrust));  // Skip
  ASSERT_TRUE(waitFor([&] { return alertUp(*entrust) && shownText(*entrust) == "Rules unavailable"; }));
  ASSERT_TRUE(tapOK(*entrust));
  EXPECT_TRUE(nothingMoreSent()) << "a later OK fetched the rules again";
  // The exact sequence proves Skip sent followrules once and nothing else came after it.
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"entrust", "query", "followrules"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// service_checkbox in the rules adds the agreement box between the form and Next, with a 12-point
// gap on each side. When it is required and unticked, Next shows its error_info and sends nothing.
TEST_F(Activation, AnUntickedAgreementStopsNextAndTickingItReportsUnderTheActivationPrefix) {
  play({}, activation("0", {{"service_checkbox", {{"label", "I agree"}, {"required", "1"}, {"error_info", "Please agree first"}}}}));
  auto entrust = openScreen(QVEntrustViewController::make());
  ASSERT_TRUE(entrust->licenseBox());
  EXPECT_EQ(entrust->licenseBox()->frame().y(), entrust->paymentElementsView()->frame().maxY() + 12);
  EXPECT_EQ(entrust->btnNext()->frame().y(), entrust->licenseBox()->frame().maxY() + 12);
  type(*entrust, "phone", "13800138000");
  type(*entrust, "cvn2", "123");
  ASSERT_TRUE(tapNext(*entrust));
  ASSERT_TRUE(alertUp(*entrust));
  EXPECT_EQ(shownText(*entrust), "Please agree first");
  ASSERT_TRUE(tapOK(*entrust));
  EXPECT_TRUE(nothingMoreSent());

  // Cleared so that the last record can only come from the tap below.
  platform::AnalyticsClient::shared().reset();
  ASSERT_TRUE(platform::uitest::tap(entrust->licenseBox()->tickButton().shared_from_this()));
  EXPECT_TRUE(entrust->licenseBox()->mSelected());
  const auto records = platform::AnalyticsClient::shared().records();
  ASSERT_FALSE(records.empty());
  // The event name carries the "entrust_" prefix that the activation screen sets while it is
  // shown.
  EXPECT_EQ(records.back().name, "entrust_user_protocol");
  EXPECT_EQ(records.back().parameters, Json::object());
}

// A message box on the follow-up rules whose OK names a command: the command's reply is
// handled as rules are, so the payer goes on to what it describes, never back to the
// activation form that is done.
struct BoxCommand {
  const char* name;
  Json reply;  // params of the command's reply
  // Whether the command's reply holds activation rules (entrust_rules), so that another activation
  // screen follows instead of the confirmation screen.
  bool activatesAgain;
};

class BoxCommandAfterActivation : public Activation, public ::testing::WithParamInterface<BoxCommand> {};

// Activation succeeds ("00"), and the follow-up rules carry a message box whose func names
// "acceptlimit". Tapping OK sends that command, and its reply rather than followRules decides the
// next screen. followRules' own field is named "pin", so seeing "pin2" or "idcard" proves the
// reply was used.
TEST_P(BoxCommandAfterActivation, GoesOnWithTheCommandsRulesAndNeverBackToTheFinishedForm) {
  const auto& c = GetParam();
  const Json followRules = {{"rules", Json::array({element("pwd", "pin")})},
                            {"followrules_button", {{"label", "Pay"}, {"action", "pay"}}},
                            {"title", "Confirm"},
                            {"restrictPayMsgBox", {{"text", "At most 500.00 a day"}, {"func", {{"label", "Accept"}, {"action", "acceptlimit"}}}}}};
  play({commandStep("entrust"), queryStep("00"), commandStep("followrules", followRules), commandStep("acceptlimit", c.reply)},
       activation("0"));
  auto entrust = fillAndActivate();
  ASSERT_TRUE(waitFor([&] { return alertUp(*entrust) && shownText(*entrust) == "At most 500.00 a day"; }));
  ASSERT_TRUE(tapOK(*entrust));
  std::shared_ptr<QVBaseViewController> next;
  // The loop waits until a different screen has fully appeared, because the activation screen
  // leaves the stack only once the next one is shown.
  ASSERT_TRUE(waitFor([&] {
    next = std::dynamic_pointer_cast<QVBaseViewController>(nav->topViewController());
    return next && next != entrust && next->appearance() == platform::ViewController::Appearance::Appeared;
  })) << "the payer is left on the activation form";
  EXPECT_EQ(next->typeName(), c.activatesAgain ? "QVEntrustViewController" : "QVPayingViewController");
  const auto stack = nav->viewControllers();
  EXPECT_EQ(std::find(stack.begin(), stack.end(), entrust), stack.end()) << "Back would return to the finished activation";
  ASSERT_TRUE(next->paymentElementsView());
  EXPECT_EQ(next->paymentElementsView()->elementArray().front()->mName, c.activatesAgain ? "idcard" : "pin2");
  EXPECT_TRUE(nothingMoreSent());
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"entrust", "query", "followrules", "acceptlimit"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    OnTheFollowUpRules, BoxCommandAfterActivation,
    ::testing::Values(BoxCommand{"rules",
                                 {{"rules", Json::array({element("pwd", "pin2")})},
                                  {"rules_button", {{"label", "Pay within the limit"}, {"action", "paylimited"}}},
                                  {"title", "Confirm limited"}},
                                 false},
                      BoxCommand{"anotherActivation",
                                 {{"entrust_rules", Json::array({element("cert_id", "idcard")})},
                                  {"rules_button", {{"label", "Activate again"}, {"action", "entrust2"}}},
                                  {"title", "Activate once more"}},
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// openScreen puts first at the bottom and second is pushed above it without animation. After the
// activation screen is shown, only first is gone, second stays below it, and the analytics prefix
// is "entrust_".
TEST_F(Activation, OnShowOnlyTheFirstEarlierConfirmationScreenLeavesTheStack) {
  play({}, activation("0"));
  auto first = openScreen(QVPayingViewController::make());
  auto second = QVPayingViewController::make();
  nav->pushViewController(second, false);
  auto entrust = QVEntrustViewController::make();
  nav->pushViewController(entrust, true);
  ASSERT_TRUE(onShow(entrust));
  const auto stack = nav->viewControllers();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0], second);
  EXPECT_EQ(stack[1], entrust);
  EXPECT_EQ(QVDataContainer::instance()->qvPayPrefix, "entrust_");
}

}  // namespace
}  // namespace screentest
