// The screen's checks over its form, typed into on the cells' own keypads: the form's
// messages block the SMS request and the payment; a filled form sends the code request,
// whose success starts the countdown, which only the code request's own failure ends.
#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_keyboard.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

Json phoneAndCode() {
  return Json::array({{{"type", "mobile"}, {"name", "phone"}, {"placeholder", "Phone"}},
                      {{"type", "sms"}, {"name", "code"}, {"placeholder", "Code"}}});
}

class FormChecks : public PluginSession {
 protected:
  void SetUp() override {
    PluginSession::SetUp();
    auto screen = std::make_shared<TestScreen>();
    screen->formElements = phoneAndCode();
    open(screen);
    auto cells = root->paymentElementsView()->elementArray();
    ASSERT_EQ(cells.size(), 2u);
    phone = cells[0];
    sms = std::dynamic_pointer_cast<QVSmsCodeCell>(cells[1]);
    ASSERT_TRUE(sms);
  }
  void type(QVBaseCell& cell, const std::string& keys) {
    ASSERT_TRUE(tap(cell.textField()));
    ASSERT_TRUE(cell.keyboard());
    cellstest::pressKeys(cell.keyboard(), keys + "!");
  }
  std::shared_ptr<QVBaseCell> phone;
  std::shared_ptr<QVSmsCodeCell> sms;
};

TEST_F(FormChecks, TheFormsMessageBlocksTheCodeRequestUntilThePhoneIsFilled) {
  struct Case {
    std::string keys;
    std::string message;
  } cases[] = {{"", "Please Fill Phone."}, {"1380", "Input Error In Phone"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    if (!c.keys.empty()) type(*phone, c.keys);
    ASSERT_TRUE(tap(sms->smsCodeButton()));
    ASSERT_TRUE(root->alertView());
    EXPECT_EQ(alertText(root), c.message);
    ASSERT_TRUE(tap(root->alertView()->okButton()));
  }
  settle();
  EXPECT_TRUE(server->seen().empty());
}

TEST_F(FormChecks, ACodeRequestStartsTheCountdownAndAFailureEndsIt) {
  server->play({{.command = "sms",
                 .matcher = [](const Json& params) { return params.value("phone", "") == "13800138000"; },
                 .reply = {{"resp", "00"}, {"msg", ""}, {"params", Json::object()}}},
                qvtest::errorStep("rules", kErrorNetwork)});
  type(*phone, "13800138000");
  ASSERT_TRUE(tap(sms->smsCodeButton()));
  ASSERT_TRUE(root->alertView() && root->alertView()->loadingStyle());
  ASSERT_TRUE(runUntil([&] { return !sms->smsCodeButton()->isEnabled(); })) << "no countdown after the code was sent";
  EXPECT_TRUE(server->seen().at(0).fault.empty()) << server->seen().at(0).fault;
  EXPECT_EQ(root->alertView(), nullptr);

  // Next stays off while a field of the form is empty.
  EXPECT_FALSE(root->btnNext()->isEnabled());
  EXPECT_FALSE(tapPay(root));

  type(*sms, "123456");
  EXPECT_TRUE(root->btnNext()->isEnabled());
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(alertShown(root));
  EXPECT_EQ(alertText(root), "Network Error, Please Retry.");
  // The code sent stays due: another command's failure leaves its countdown running.
  settle(1.5);
  EXPECT_FALSE(sms->smsCodeButton()->isEnabled()) << "the button came back while the code is still due";
  EXPECT_TRUE(sms->isCountingDown());
  EXPECT_GE(sms->count(), 1) << "the countdown stopped";
}

// The code's own request failing gives the button back at once, so the payer can ask again.
TEST_F(FormChecks, AFailedCodeRequestLeavesTheButtonUsable) {
  server->play({qvtest::errorStep("sms", kErrorNetwork),
                {.command = "sms", .reply = {{"resp", "00"}, {"msg", ""}, {"params", Json::object()}}}});
  type(*phone, "13800138000");
  ASSERT_TRUE(tap(sms->smsCodeButton()));
  ASSERT_TRUE(alertShown(root));
  EXPECT_EQ(alertText(root), "Network Error, Please Retry.");
  ASSERT_TRUE(tap(root->alertView()->okButton()));
  settle();
  EXPECT_FALSE(sms->isCountingDown());
  EXPECT_EQ(sms->smsCodeButton()->currentTitle(), "SMS Code");
  ASSERT_TRUE(tap(sms->smsCodeButton())) << "the button takes no tap after its request failed";
  ASSERT_TRUE(runUntil([&] { return sms->isCountingDown(); })) << "the second request did not go";
  EXPECT_EQ(server->seen().size(), 2u);
}

TEST_F(FormChecks, TheContentMakesRoomForTheKeypadAndIgnoresItOnceEditingHasEnded) {
  const platform::Rect full = root->scrollView()->frame();
  ASSERT_TRUE(tap(phone->textField()));
  ASSERT_TRUE(runUntil([&] { return root->scrollView()->frame().height() < full.height(); })) << "the keypad covers the content";
  EXPECT_EQ(root->focusTextField(), phone->textField());
  const double keypad = phone->keyboard()->frame().height();
  EXPECT_DOUBLE_EQ(root->scrollView()->frame().height(), full.height() - keypad);

  cellstest::pressKeys(phone->keyboard(), "1!");
  ASSERT_TRUE(runUntil([&] { return root->scrollView()->frame() == full; }));
  EXPECT_EQ(root->focusTextField(), nullptr);
  // A late frame change with no field editing leaves the content alone.
  platform::NotificationCenter::defaultCenter().post(
      platform::kKeyboardWillChangeFrameNotification, {},
      Json{{platform::kKeyboardFrameEndKey, {{"x", 0}, {"y", 400}, {"width", 375}, {"height", 267}}},
           {platform::kKeyboardAnimationDurationKey, 0.25}});
  settle(0.1);
  EXPECT_EQ(root->scrollView()->frame(), full);
}

// A keyboard that changes while the screen on top has not loaded its view yet (pushed, its
// transition still queued, as after a back swipe at the moment a reply pushes) has no form
// to move: the screen lays out as usual once it loads.
TEST_F(PluginSession, AKeyboardChangeBeforeTheTopScreenHasLoadedLeavesItToItsOwnLayout) {
  open(std::make_shared<TestScreen>());
  auto next = std::make_shared<TestScreen>();
  nav->pushViewController(next, true);
  ASSERT_FALSE(next->isViewLoaded());
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kKeyboardWillChangeFrameNotification, {},
              Json{{platform::kKeyboardFrameEndKey, {{"x", 0}, {"y", 400}, {"width", 375}, {"height", 267}}},
                   {platform::kKeyboardAnimationDurationKey, 0.25}});
  center.post(platform::kKeyboardWillHideNotification, {}, Json{{platform::kKeyboardAnimationDurationKey, 0.25}});
  settle(1);
  ASSERT_EQ(nav->topViewController(), next);
  ASSERT_TRUE(next->scrollView());
  EXPECT_EQ(next->scrollView()->frame(), root->scrollView()->frame()) << "the form of a screen without the keyboard";
}

// The clear button of one secure field forgets only that field's keys: the other
// field's marks and keystroke store stay in step.
TEST_F(PluginSession, ClearingOneSecureFieldLeavesTheOtherFieldsKeys) {
  QVDataContainer::instance()->mMode = "01";
  auto screen = std::make_shared<TestScreen>();
  screen->formElements = Json::array({{{"type", "pwd"}, {"name", "pin"}, {"placeholder", "PIN"}},
                                      {{"type", "wallet_pay_pwd"}, {"name", "wallet"}, {"placeholder", "Wallet"}}});
  open(screen);
  auto form = screen->paymentElementsView();
  auto pin = form->securityCell();
  auto wallet = form->securityWalletCell();
  ASSERT_TRUE(pin && wallet);
  const auto stored = [](const QVBaseCell& cell) { return cell.keyboard()->pinBlockTool()->store().lastIndex() + 1; };
  for (const auto& [cell, keys] : {std::pair{std::static_pointer_cast<QVBaseCell>(pin), std::string("123456")},
                                   std::pair{std::static_pointer_cast<QVBaseCell>(wallet), std::string("2580")}}) {
    ASSERT_TRUE(tap(cell->textField()));
    cellstest::pressKeys(cell->keyboard(), keys);
  }
  ASSERT_EQ(stored(*pin), 6);
  ASSERT_EQ(stored(*wallet), 4);

  ASSERT_TRUE(wallet->textField()->isFirstResponder());
  ASSERT_TRUE(tap(pin->textField()));
  ASSERT_TRUE(pin->textField()->clear());  // the field's clear button
  EXPECT_EQ(pin->textField()->text(), "");
  EXPECT_EQ(stored(*pin), 0);
  EXPECT_EQ(wallet->textField()->text(), "****");
  EXPECT_EQ(stored(*wallet), 4) << "the wallet password's keys went with the PIN";
  ASSERT_TRUE(tap(wallet->textField()));
  ASSERT_TRUE(wallet->textField()->clear());
  EXPECT_EQ(wallet->textField()->text(), "");
  EXPECT_EQ(stored(*wallet), 0);
}

TEST_F(PluginSession, ThePointsFieldTakesTwoDecimalsUpToTheCap) {
  struct Case {
    std::string maximum, typed, shown;
    bool accepted = true;  // the form takes what the field then holds
  } cases[] = {
      {"100", "100", "100"},     {"100", "1000", "100.00"},  {"100", "1.234", "1.23"},
      {"100", "1..5", "1.5"},    {"100", "1a2", "12"},       {"0", "123456.78", "123456.78", false},
      // The cap never rounds above a maximum with more decimals than the field takes.
      {"0.375", "1", "0.37"},    {"0.005", "1", "0.00"},     {"12.345", "13", "12.34"},
      {"12.345", "12.34", "12.34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum + " " + c.typed);
    auto screen = std::make_shared<TestScreen>();
    screen->formElements = Json::array({{{"type", "point"}, {"name", "points"}, {"ordr_amnt", "50000"}, {"ratio", "1"},
                                         {"max_use_point", c.maximum}, {"point", "900000"}, {"placeholder", "Points"}}});
    if (nav) {
      nav->pushViewController(screen, false);
      ASSERT_TRUE(appeared(screen));
    } else {
      open(screen);
    }
    auto field = screen->paymentElementsView()->elementArray().at(0)->textField();
    ASSERT_EQ(field->tag(), QVBaseViewController::kPointsFieldTag);
    ASSERT_TRUE(tap(field));
    ASSERT_TRUE(platform::uitest::typeText(c.typed));
    EXPECT_EQ(field->text(), c.shown);
    EXPECT_TRUE(screen->btnNext()->isEnabled()) << "the points field never holds Next back";
    const auto problem = screen->paymentElementsView()->checkPaymentParamsError();
    if (c.accepted) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      EXPECT_EQ(problem, "Input Error In Points");
    }
    field->resignFirstResponder();
  }
}

}  // namespace
}  // namespace screentest
