// The confirmation screen opened on a card's rules: what the payer sees and what the
// server receives after each outcome of the polling, the Retry/Skip question, the SMS
// code and the second confirmation screen.
#include "platform/foundation/log.hpp"
#include "plugin/screens/qv_card_flow_test_support.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"
#include "plugin/views/qv_toast.hpp"

namespace screentest {
namespace {

struct Outcome {
  const char* name;
  bool afterPreCommand;  // else after the pay command
  qvtest::PaymentStep query;
  double clock, step;
  std::string shown;
  bool ends;         // OK ends the plugin with "fail"
  bool pinEmptied;
};

class PaymentOutcomes : public CardFlow, public ::testing::WithParamInterface<Outcome> {};

TEST_P(PaymentOutcomes, ThePayerLearnsTheOutcomeAndOnlyAnUnknownOneEndsThePlugin) {
  const auto& c = GetParam();
  const std::string command = c.afterPreCommand ? "precheck" : "pay";
  play({commandStep(command), c.query}, payRules(pinOnly(), c.afterPreCommand ? Json{{"pre_cmd", "precheck"}} : Json::object()));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying, c.clock, c.step)) << "the payer is left behind the overlay";
  EXPECT_EQ(shownText(*paying), c.shown);
  EXPECT_EQ(paying->alertView()->cancelButton(), nullptr) << "a question where a message belongs";
  const auto sent = flowCommands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front(), command);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), command), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "query"), static_cast<long>(sent.size()) - 1);

  ASSERT_TRUE(tapOK(*paying));
  EXPECT_TRUE(nothingMoreSent()) << "OK sent something";
  EXPECT_EQ(flowCommands(), sent);
  if (c.ends) {
    ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); }));
    // The result data the session held before the pay command belongs to no outcome of it.
    EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "fail"}, {"data", ""}})});
  } else {
    EXPECT_TRUE(recorder->results.empty());
    EXPECT_EQ(paying->paymentElementsView()->elementArray().front()->isEmpty(), c.pinEmptied);
    EXPECT_EQ(paying->btnNext()->isEnabled(), !c.pinEmptied);
  }
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    OfThePolling, PaymentOutcomes,
    ::testing::Values(
        Outcome{"declined", false, queryFailedStep("Declined by bank"), 5, 0.05, "Declined by bank", false, true},
        // Still pending once the 60 s window has closed.
        Outcome{"pastTheWindow", false, queryStep("01", {}, 200), 75, 0.5, "Still waiting", true, false},
        // Nothing was paid yet: the payer may try again.
        Outcome{"preCommandPastTheWindow", true, queryStep("01", {}, 200), 75, 0.5, "Still waiting", false, false},
        // A status that ends the polling without a word is as unknown as a time-out.
        Outcome{"silence", false, queryStep("02"), 5, 0.05, "Still waiting", true, false},
        // The payment was taken and its outcome lost on the way back: as unknown as a time-out,
        // and told as one (no invitation to retry).
        Outcome{"connectionLostAfterPay",
                false,
                {.command = "query", .fault = qvtest::PaymentFault::DropConnection},
                5,
                0.05,
                "Still waiting",
                true,
                false},
        Outcome{"unansweredAfterPay",
                false,
                {.command = "query", .fault = qvtest::PaymentFault::HoldBack},
                75,
                0.5,
                "Still waiting",
                true,
                false},
        Outcome{"garbledAfterPay",
                false,
                {.command = "query", .fault = qvtest::PaymentFault::NonHexBody},
                5,
                0.05,
                "Still waiting",
                true,
                false},
        Outcome{"refusedAfterPay", false, qvtest::errorStep("query", kErrorRefused, "Order unknown"), 5, 0.05,
                "Still waiting", true, false},
        // Before the pay command nothing was paid: the payer may start again.
        Outcome{"connectionLostAfterPreCommand",
                true,
                {.command = "query", .fault = qvtest::PaymentFault::DropConnection},
                5,
                0.05,
                "Network Error, Please Retry.",
                false,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the payer typed does not outlive the payment: under the result screen, the PIN
// field of the paid confirmation is empty.
TEST_F(CardFlow, ASuccessEmptiesThePinField) {
  play({commandStep("pay"), queryStep("00")}, payRules(pinOnly()));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");
  const auto pin = paying->paymentElementsView()->elementArray().front();
  ASSERT_FALSE(pin->isEmpty());
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForTop<QVSucceedViewController>());
  EXPECT_TRUE(pin->isEmpty()) << "the PIN stays typed under the result screen";
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(CardFlow, AnOutcomeLostOnTheNetworkNeverLetsThePayerPayTwice) {
  play({commandStep("pay"), {.command = "query", .fault = qvtest::PaymentFault::DropConnection}}, payRules(pinOnly()));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying));
  EXPECT_EQ(shownText(*paying), "Still waiting") << "the outcome is unknown: no invitation to retry";
  ASSERT_TRUE(tapOK(*paying));

  // The PIN is still in the form: a Next that took the tap would pay again.
  EXPECT_FALSE(paying->paymentElementsView()->elementArray().front()->isEmpty());
  EXPECT_FALSE(tapNext(*paying)) << "Next takes taps on a plugin that is ending";
  EXPECT_TRUE(nothingMoreSent()) << "the payment was sent again";
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"pay", "query"}));
  ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); })) << "the payer is left on a screen that cannot pay";
  EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "fail"}, {"data", ""}})});
}

// Whether the back swipe is on, looked at the end of every turn from the pay command
// until the result screen is on show (or the outcome's message is).
struct SwipeCase {
  const char* name;
  qvtest::PaymentStep query;
  bool paid;
};

class BackSwipeAroundThePayCommand : public CardFlow, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(BackSwipeAroundThePayCommand, StaysOffUntilThePaidOutcomesResultScreenIsOnShow) {
  const auto& c = GetParam();
  play({commandStep("pay"), c.query}, payRules(pinOnly()));
  // Above another screen, so that a swipe would have somewhere to go back to.
  auto below = platform::ViewController::make();
  nav = QVNavController::initWithRootViewController(below);
  host->presentViewController(nav, false);
  ASSERT_TRUE(onShow(below));
  auto paying = QVPayingViewController::make();
  nav->pushViewController(paying, true);
  ASSERT_TRUE(onShow(paying));
  auto swipe = nav->interactivePopGestureRecognizer();
  EXPECT_TRUE(swipe->isEnabled()) << "no swipe back from a confirmation without an overlay";
  type(*paying, "pin", "123456");

  int turnsWithTheSwipeOn = 0;
  bool resultOnShow = false;
  const auto hook = platform::RunLoop::main().addTurnEndHook([&] {
    auto result = top<QVSucceedViewController>();
    resultOnShow = resultOnShow || (result && result->appearance() == platform::ViewController::Appearance::Appeared);
    if (!resultOnShow && swipe->isEnabled()) ++turnsWithTheSwipeOn;
  });
  ASSERT_TRUE(tapNext(*paying));
  if (c.paid) {
    ASSERT_TRUE(waitForTop<QVSucceedViewController>());
  } else {
    ASSERT_TRUE(waitForAlert(*paying));
  }
  platform::RunLoop::main().removeTurnEndHook(hook);
  EXPECT_EQ(turnsWithTheSwipeOn, 0) << "the swipe came back while the outcome was awaited or the result screen on its way";
  if (c.paid) {
    EXPECT_FALSE(platform::uitest::canTap(paying->btnNext())) << "a paid confirmation takes a second Pay";
  } else {
    ASSERT_TRUE(tapOK(*paying));
    EXPECT_TRUE(swipe->isEnabled()) << "after a failed outcome the payer may go back";
  }
  const auto sent = flowCommands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("pay")), 1);
}

INSTANTIATE_TEST_SUITE_P(OfTheOutcome, BackSwipeAroundThePayCommand,
                         ::testing::Values(SwipeCase{"paid", queryStep("00"), true},
                                           SwipeCase{"declined", queryFailedStep("Declined by bank"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PayCommandFailure {
  const char* name;
  qvtest::PaymentStep pay;
  std::string shown;
  bool ends;  // OK ends the plugin with "fail"; else Next pays again, without the pre-command
};

class PayCommandFailures : public CardFlow, public ::testing::WithParamInterface<PayCommandFailure> {};

TEST_P(PayCommandFailures, OnlyARefusalInTheServersWordsLetsThePayerPayAgain) {
  const auto& c = GetParam();
  play({commandStep("precheck"), queryStep("00"), c.pay, qvtest::errorStep("pay", kErrorRefused, "Refused again")},
       payRules(pinOnly(), {{"pre_cmd", "precheck"}}));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying, 75, 0.5)) << "the payer is left behind the overlay";
  EXPECT_EQ(shownText(*paying), c.shown);
  ASSERT_TRUE(tapOK(*paying));
  if (!c.ends) {
    // The refused pay spent its PIN: the payer types it again.
    EXPECT_TRUE(paying->paymentElementsView()->elementArray().front()->isEmpty()) << "the PIN stayed after the refusal";
    type(*paying, "pin", "123456");
  }
  const bool tookNext = tapNext(*paying);
  if (c.ends) {
    EXPECT_FALSE(tookNext) << "Next takes taps on a plugin that is ending";
    EXPECT_TRUE(nothingMoreSent()) << "the payment was sent again";
    EXPECT_EQ(flowCommands(), (std::vector<std::string>{"precheck", "query", "pay"}));
    ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); }));
    EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "fail"}, {"data", ""}})});
  } else {
    EXPECT_TRUE(tookNext);
    ASSERT_TRUE(waitFor([&] { return alertUp(*paying) && shownText(*paying) == "Refused again"; }));
    EXPECT_EQ(flowCommands(), (std::vector<std::string>{"precheck", "query", "pay", "pay"}));
    EXPECT_TRUE(recorder->results.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    AfterThePreCommand, PayCommandFailures,
    ::testing::Values(
        // Nothing says whether the server took the payment before the reply was lost.
        // The message tells an unknown outcome, as the time-out does, and invites no retry.
        PayCommandFailure{
            "connectionLost", {.command = "pay", .fault = qvtest::PaymentFault::DropConnection}, "Still waiting", true},
        PayCommandFailure{
            "unanswered", {.command = "pay", .fault = qvtest::PaymentFault::HoldBack}, "Still waiting", true},
        PayCommandFailure{
            "serverError", {.command = "pay", .fault = qvtest::PaymentFault::Status500}, "Still waiting", true},
        PayCommandFailure{
            "garbled", {.command = "pay", .fault = qvtest::PaymentFault::NonJsonBody}, "Still waiting", true},
        PayCommandFailure{"refused", qvtest::errorStep("pay", kErrorRefused, "Card blocked"), "Card blocked", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardFlow, AFailedPreCommandAsksRetryOrSkipAndSkipPaysOnlyOnce) {
  play({commandStep("precheck"), queryFailedStep("Check failed"), commandStep("precheck"), queryFailedStep("Check failed again"),
        commandStep("pay"), queryFailedStep("Declined")},
       payRules(pinOnly(), {{"pre_cmd", "precheck"}, {"fail_continue", "0"}}));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");

  // Retry: nothing is sent; Next starts again with the pre-command.
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying));
  EXPECT_EQ(shownText(*paying), "Check failed");
  ASSERT_TRUE(tapCancel(*paying));
  EXPECT_TRUE(nothingMoreSent()) << "Retry sent something";
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"precheck", "query"}));

  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying));
  EXPECT_EQ(paying->alertView()->okButton()->currentTitle(), "Skip");
  ASSERT_TRUE(tapOK(*paying));

  // Skip paid; the refusal that follows is a plain message whose OK sends nothing.
  ASSERT_TRUE(waitFor([&] { return alertUp(*paying) && shownText(*paying) == "Declined"; }));
  EXPECT_EQ(paying->alertView()->cancelButton(), nullptr);
  ASSERT_TRUE(tapOK(*paying));
  EXPECT_TRUE(nothingMoreSent()) << "a later OK sent the payment again";
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"precheck", "query", "precheck", "query", "pay", "query"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_TRUE(recorder->results.empty());
}

TEST_F(CardFlow, TheCodeButtonCountsDownAMinuteAndThenSendsAgain) {
  const auto isSms = [](const Json& p) { return p.value("phone", "") == "13800138000"; };
  play({{.command = "sms", .matcher = isSms, .reply = ok({})}, {.command = "sms", .matcher = isSms, .reply = ok({})}},
       payRules(Json::array({element("mobile", "phone"), element("sms", "code"), element("pwd", "pin")})));
  auto paying = openScreen(QVPayingViewController::make());
  auto sms = platform::uitest::findFirst<QVSmsCodeCell>(paying->paymentElementsView());
  ASSERT_TRUE(sms);
  type(*paying, "phone", "13800138000");
  ASSERT_TRUE(platform::uitest::tap(sms->smsCodeButton()));
  ASSERT_TRUE(waitFor([&] { return sms->isCountingDown(); }, 1)) << "no countdown after the code was sent";
  EXPECT_EQ(paying->alertView(), nullptr);
  platform::RunLoop::main().advance(30);
  EXPECT_EQ(sms->count(), 30);
  EXPECT_FALSE(platform::uitest::tap(sms->smsCodeButton())) << "the button takes taps while counting";
  ASSERT_TRUE(waitFor([&] { return sms->smsCodeButton()->isEnabled(); }, 31, 0.5));
  EXPECT_EQ(flowCommands(), std::vector<std::string>{"sms"});
  ASSERT_TRUE(platform::uitest::tap(sms->smsCodeButton()));
  ASSERT_TRUE(waitFor([&] { return flowCommands().size() == 2; }));
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// The bank refuses the PIN: its marks and stored keys go, so the payer types a new one
// (a seventh key would otherwise drop onto six stale marks), while the card's other
// fields and the SMS code already sent, with its countdown, stay as they were.
TEST_F(CardFlow, ARefusedPinIsEmptiedAndTheCodesCountdownRunsOn) {
  constexpr const char* kPan = "6222020200112233445";
  const auto pinIs = [kPan](const char* digits) {
    return [kPan, digits](const Json& p) {
      return qvtest::opensslPinOfBlock(p.value("pin", ""), kPan) == std::optional<std::string>(digits);
    };
  };
  Json rules = payRules(Json::array(
      {element("mobile", "phone"), element("sms", "code"), element("cvn2", "cvn2"), element("pwd", "pin")}));
  rules["pan"] = kPan;
  play({{.command = "sms", .reply = ok({})},
        {.command = "pay",
         .matcher = pinIs("111111"),
         .reply = {{"resp", "01"}, {"msg", "Wrong PIN"}, {"params", Json::object()}}},
        {.command = "pay", .matcher = pinIs("707948"), .reply = ok({{"order", "O-1"}})},
        queryStep("00")},
       rules);
  auto paying = openScreen(QVPayingViewController::make());
  auto sms = platform::uitest::findFirst<QVSmsCodeCell>(paying->paymentElementsView());
  auto pin = platform::uitest::findFirst<QVPasswordCell>(paying->paymentElementsView());
  ASSERT_TRUE(sms && pin);
  type(*paying, "phone", "13800138000");
  ASSERT_TRUE(platform::uitest::tap(sms->smsCodeButton()));
  ASSERT_TRUE(waitFor([&] { return sms->isCountingDown(); }, 1)) << "no countdown after the code was sent";
  type(*paying, "code", "123456");
  type(*paying, "cvn2", "321");
  type(*paying, "pin", "111111");
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying));
  EXPECT_EQ(shownText(*paying), "Wrong PIN");
  ASSERT_TRUE(tapOK(*paying));

  EXPECT_EQ(pin->textField()->displayedText(), "") << "marks of a PIN that was refused";
  EXPECT_FALSE(pin->givesSecret());
  EXPECT_FALSE(paying->btnNext()->isEnabled()) << "Next with no PIN";
  EXPECT_EQ(paying->paymentElementsView()->elementArray().at(2)->text(), "321") << "the CVN2 went with the PIN";
  EXPECT_EQ(sms->smsCodeButton()->isEnabled(), false) << "the button came back while the code is still due";
  EXPECT_TRUE(sms->isCountingDown());
  const long count = sms->count();
  platform::RunLoop::main().advance(5);
  EXPECT_EQ(sms->count(), count + 5);

  type(*paying, "pin", "707948");
  EXPECT_EQ(pin->textField()->displayedText(), "******");
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitFor([&] { return flowCommands().size() == 4; }));
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"sms", "pay", "pay", "query"}));
  EXPECT_EQ(faults(), std::vector<std::string>{}) << "the second pay did not carry the new PIN alone";
}

struct Replacement {
  const char* name;
  bool viaPhoneChange;  // else the reopen question after the payment
};

class SecondConfirmation : public CardFlow, public ::testing::WithParamInterface<Replacement> {};

TEST_P(SecondConfirmation, ReplacesTheFirstOnTheStack) {
  const auto& c = GetParam();
  const Json second = payRules(pinOnly(), {{"title", "Confirm again"}});
  std::vector<qvtest::PaymentStep> flow;
  if (c.viaPhoneChange) {
    flow = {{.command = "modifyphone", .matcher = [](const Json& p) { return p.value("card", "") == "C-1"; }, .reply = ok(second)}};
  } else {
    flow = {commandStep("pay"), queryStep("01", {{"reopen_flag", "0"}, {"fail_msg", "Service must be reopened"}}),
            {.command = "reopenrules", .reply = ok(second)}};
  }
  play(flow, payRules(Json::array({element("mobile", "phone", {{"button_label", "Change"}}), element("pwd", "pin")})));
  auto first = openScreen(QVPayingViewController::make());
  QVDataContainer::instance()->qvPayPrefix = "entrust_phoneNO_change_";
  if (c.viaPhoneChange) {
    auto phone = platform::uitest::findFirst<QVTelephoneCell>(first->paymentElementsView());
    ASSERT_TRUE(phone && phone->resetPhoneBtn());
    ASSERT_TRUE(platform::uitest::tap(phone->resetPhoneBtn()));
  } else {
    type(*first, "phone", "13800138000");
    type(*first, "pin", "123456");
    ASSERT_TRUE(tapNext(*first));
    ASSERT_TRUE(waitForAlert(*first));
    EXPECT_EQ(shownText(*first), "Service must be reopened");
    EXPECT_EQ(first->alertView()->okButton()->currentTitle(), "open");
    EXPECT_EQ(first->alertView()->cancelButton()->currentTitle(), "Cancel");
    ASSERT_TRUE(tapOK(*first));
  }
  std::shared_ptr<QVPayingViewController> shown;
  ASSERT_TRUE(waitFor([&] {
    shown = top<QVPayingViewController>();
    return shown && shown != first && shown->appearance() == platform::ViewController::Appearance::Appeared;
  })) << "no second confirmation screen";
  EXPECT_EQ(stackTypes(), std::vector<std::string>{"QVPayingViewController"});
  EXPECT_TRUE(shown->mNewCard);
  EXPECT_EQ(shown->navigationBar()->barTitle()->text(), "Confirm again");
  // Only a phone change keeps the analytics prefix for the screen that follows.
  EXPECT_EQ(QVDataContainer::instance()->qvPayPrefix.has_value(), c.viaPhoneChange);
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_TRUE(server->finished());
}

INSTANTIATE_TEST_SUITE_P(After, SecondConfirmation,
                         ::testing::Values(Replacement{"phoneChange", true}, Replacement{"reopen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OwnAnswer {
  const char* name;
  std::vector<qvtest::PaymentStep> afterNext;
  double clock, step;
  std::string shown;
  std::optional<std::string> okTitle, cancelTitle;  // the question's buttons; no Cancel: a message
};

class TheConfirmationsOwnAnswer : public CardFlow, public ::testing::WithParamInterface<OwnAnswer> {};

// A failure no screen answers gets the base's message; the confirmation answers these
// itself, and its answer replaces whatever is up in the same turn, so what the payer
// ends on looks the same either way. The base's note in the log is what tells that it
// put up a message of its own underneath.
TEST_P(TheConfirmationsOwnAnswer, IsTheOnlyAnswerAndTheBaseAddsNoMessage) {
  const auto& c = GetParam();
  play(c.afterNext, payRules(pinOnly()));
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");
  platform::ScopedLogCapture log;
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitForAlert(*paying, c.clock, c.step)) << "the payer is left behind the overlay";
  EXPECT_EQ(shownText(*paying), c.shown);
  EXPECT_EQ(paying->alertView()->okButton()->currentTitle(), c.okTitle.value_or("OK"));
  if (c.cancelTitle) {
    ASSERT_TRUE(paying->alertView()->cancelButton()) << "a message where the question belongs";
    EXPECT_EQ(paying->alertView()->cancelButton()->currentTitle(), *c.cancelTitle);
  } else {
    EXPECT_EQ(paying->alertView()->cancelButton(), nullptr);
  }
  EXPECT_FALSE(log.contains("unclaimed error type")) << "the base answered a failure the confirmation answers";
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    OfThePayment, TheConfirmationsOwnAnswer,
    ::testing::Values(OwnAnswer{"reopenAskedByThePayReply",
                                {qvtest::errorStep("pay", kErrorReopenNeeded, "Reopen before paying")},
                                5,
                                0.05,
                                "Reopen before paying",
                                "open",
                                "Cancel"},
                      OwnAnswer{"reopenAskedByTheQuery",
                                {commandStep("pay"),
                                 queryStep("01", {{"reopen_flag", "0"}, {"fail_msg", "Service must be reopened"}})},
                                5,
                                0.05,
                                "Service must be reopened",
                                "open",
                                "Cancel"},
                      OwnAnswer{"declined",
                                {commandStep("pay"), queryFailedStep("Declined by bank")},
                                5,
                                0.05,
                                "Declined by bank",
                                std::nullopt,
                                std::nullopt},
                      OwnAnswer{"pastTheWindow",
                                {commandStep("pay"), queryStep("01", {}, 200)},
                                75,
                                0.5,
                                "Still waiting",
                                std::nullopt,
                                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screentest
