// The confirmation screen's form: what the pay fragment carries, an empty form, a command
// the server never named, the instalment plans and the promotion beside them, and a login
// request that sends the payer back to the order screen.
#include "plugin/screens/qv_card_flow_test_support.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_toast.hpp"

namespace screentest {
namespace {

TEST_F(CardFlow, ThePayFragmentCarriesTheRememberBoxButNeverTheAgreement) {
  // The matcher accepts the pay command only if its keys come in exactly this order (`pay_type`,
  // `pay_mode`, `pin`, `remember`) and `remember` is "1". So the ticked agreement box never
  // reaches the fragment.
  play({{.command = "pay",
         .matcher =
             [](const Json& p) {
               std::vector<std::string> names;
               for (const auto& [name, value] : p.items()) names.push_back(name);
               return names == std::vector<std::string>{"pay_type", "pay_mode", "pin", "remember"} &&
                      p.value("remember", "") == "1";
             },
         .reply = ok({})},
        queryStep("00")},
       payRules(pinOnly(),
                {{"service_checkbox",
                  {{"label", "I agree"},
                   {"name", "agree"},
                   {"value", "Y"},
                   {"required", "1"},
                   {"error_info", "Agree first"}}},
                 {"bind_card_checkbox",
                  {{"label", "Remember this card"}, {"name", "remember"}, {"value", "1"}, {"checked", "0"}}}}));
  auto paying = openScreen(QVPayingViewController::make());
  // The rules provide both boxes, so the screen builds both. Each carries its tag, and the
  // remember box is expected selected even though the rules give `checked` as "0".
  ASSERT_TRUE(paying->licenseBox() && paying->rememberCardBox());
  EXPECT_EQ(paying->licenseBox()->tag(), 10001);
  EXPECT_EQ(paying->rememberCardBox()->tag(), 10002);
  EXPECT_TRUE(paying->rememberCardBox()->mSelected());
  type(*paying, "pin", "123456");
  // Next with the agreement unticked must show the box's `error_info` and send nothing.
  ASSERT_TRUE(tapNext(*paying));
  EXPECT_EQ(shownText(*paying), "Agree first");
  ASSERT_TRUE(tapOK(*paying));
  // Ticks the agreement through its tick button; the second Next then pays and reaches the success
  // screen.
  ASSERT_TRUE(platform::uitest::tap(paying->licenseBox()->tickButton().shared_from_this()));
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitFor([&] { return top<QVSucceedViewController>() != nullptr; })) << testing::PrintToString(faults());
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// One parameterised case: a rules variant whose form has no elements, and the params the server
// should see for the pay command.
struct EmptyFormCase {
  const char* name;
  Json rules;
  Json expected;  // the pay command's params as the server read them
};
class EmptyForm : public CardFlow, public ::testing::WithParamInterface<EmptyFormCase> {};

// An empty form still enables Next. `postCommonCmd` then sends only `pay_type` and `pay_mode`,
// plus the remember box's params when the rules provide that box.
TEST_P(EmptyForm, StillPaysWithAFragmentTheServerAccepts) {
  const auto& c = GetParam();
  play({commandStep("pay", {{"order", "O-1"}}), queryStep("00")}, c.rules);
  auto paying = openScreen(QVPayingViewController::make());
  ASSERT_TRUE(paying->btnNext()->isEnabled());
  ASSERT_TRUE(tapNext(*paying));
  ASSERT_TRUE(waitFor([&] { return top<QVSucceedViewController>() != nullptr; })) << shownText(*paying);
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_EQ(paramsOf(0), c.expected);
  // An empty result list shows the plugin stayed in the flow instead of handing a result to the
  // host.
  EXPECT_TRUE(recorder->results.empty()) << "the plugin ended instead of paying";
}

INSTANTIATE_TEST_SUITE_P(
    Pay, EmptyForm,
    ::testing::Values(
        EmptyFormCase{"noForm", payRules(Json::array()), {{"pay_type", "1"}, {"pay_mode", "1"}}},
        EmptyFormCase{
            "noFormButTheRememberBox",
            payRules(Json::array(),
                     {{"bind_card_checkbox",
                       {{"label", "Remember this card"}, {"name", "remember"}, {"value", "1"}, {"checked", "0"}}}}),
            {{"pay_type", "1"}, {"pay_mode", "1"}, {"remember", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rules whose button names no command (or that have no button) give the payer nothing to
// send: Next says so and sends nothing, and the screen is left as it was.
class UnnamedCommand : public CardFlow, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnnamedCommand, NextSaysSoAndSendsNothing) {
  Json rules = payRules(pinOnly());
  const std::string variant = GetParam();
  // `noButton` drops the button and `labelOnly` keeps a label with no action, so `nextAction`
  // takes an empty action into `postCommonCmd`. `unnamedPreCommand` sends an empty pre-command to
  // `postPreCmd`. Both calls refuse an unnamed command.
  if (variant == "noButton") rules.erase("rules_button");
  if (variant == "labelOnly") rules["rules_button"] = {{"label", "Pay"}};
  if (variant == "unnamedPreCommand") rules["pre_cmd"] = "";
  play({}, rules);
  auto paying = openScreen(QVPayingViewController::make());
  type(*paying, "pin", "123456");
  ASSERT_TRUE(tapNext(*paying));
  // The refusal must replace the loading overlay with an alert; otherwise the payer would be stuck
  // behind the overlay.
  ASSERT_TRUE(waitForAlert(*paying)) << "the payer is left behind the overlay";
  EXPECT_EQ(shownText(*paying), "System Error, Please Retry.");
  EXPECT_TRUE(nothingMoreSent());
  EXPECT_EQ(flowCommands(), std::vector<std::string>{});
  ASSERT_TRUE(tapOK(*paying));
  // After OK the alert is gone and the screen stays as it was, with no result sent to the host.
  EXPECT_FALSE(paying->alertView()) << "the message stays over the screen";
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Pay, UnnamedCommand, ::testing::Values("noButton", "labelOnly", "unnamedPreCommand"));

// `online` sets reachability before the tap. `reply` present means an instalment request is
// expected and answered with these params; absent means none is sent. `fragment` is the instalment
// view's `optionParams` afterwards, and `toast` is the stay-notice expected, if any.
struct InstalmentCase {
  const char* name;
  bool online;
  std::optional<Json> reply;  // params of the instalment reply
  std::string fragment;       // the plan the payment would carry
  std::optional<std::string> toast;
};

class Instalments : public CardFlow, public ::testing::WithParamInterface<InstalmentCase> {};

TEST_P(Instalments, SwitchingTheInstalmentOnAsksForThePlansOfThisCard) {
  const auto& c = GetParam();
  std::vector<qvtest::PaymentStep> flow;
  if (c.reply)
    flow.push_back(
        {.command = "instalment", .matcher = [](const Json& p) { return p.empty(); }, .reply = ok(*c.reply)});
  const Json plans = Json::array({{{"label", "3 months"}, {"value", "3"}}, {{"label", "6 months"}, {"value", "6"}}});
  play(flow, payRules(Json::array({element("pan", "card", {{"value", "6222 **** 0001"}, {"readonly", "true"}}),
                                   element("pwd", "pin")}),
                      {{"instalment",
                        {{"label", "Instalments"}, {"name", "instal"}, {"checked", "1"}, {"options", plans}}}}));
  auto paying = openScreen(QVPayingViewController::make());
  auto instalment = paying->instalmentView();
  ASSERT_TRUE(instalment && instalment->superview()) << "the instalment offer is not in the form";
  auto pin = paying->paymentElementsView()->elementArray().back();
  // Positions taken before the tap, to measure how far the pin field and Next move when the offer
  // grows.
  const double pinY = pin->frame().y(), nextY = paying->btnNext()->frame().y(),
               offerHeight = instalment->frame().height();
  // With no reachability, `promotionAndInstalmentCooperate` sends nothing. It taps the switch back
  // and shows the offline notice instead.
  platform::Device::setReachability(c.online ? platform::Reachability::WiFi : platform::Reachability::None);
  ASSERT_TRUE(platform::uitest::tap(instalment->checkBox()->switchImage()));
  if (c.reply) {
    // Waits until the server has played every step and no alert is up, so the reply has been
    // applied.
    ASSERT_TRUE(waitFor([&] { return server->finished() && !paying->alertView(); })) << "no instalment request";
  } else {
    EXPECT_TRUE(nothingMoreSent());
  }
  // Restores reachability so later tests start online.
  platform::Device::setReachability(platform::Reachability::WiFi);
  EXPECT_EQ(instalment->optionParams(), c.fragment);
  EXPECT_EQ(instalment->didSelected(), !c.fragment.empty());
  if (instalment->didSelected()) {
    // What lies below the offer inside the form, and below the form, moves with it.
    const double grown = instalment->frame().height() - offerHeight;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(pin->frame().y(), pinY + grown);
    EXPECT_EQ(paying->btnNext()->frame().y(), nextY + grown);
  }
  auto toasts = platform::uitest::findAll<QVToast>(paying->view());
  if (c.toast) {
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front()->titleLabel()->text(), *c.toast);
    // Two clock seconds are enough for the stay-notice to go in these cases.
    platform::RunLoop::main().advance(2);
    EXPECT_TRUE(platform::uitest::findAll<QVToast>(paying->view()).empty()) << "the notice stays";
  } else {
    EXPECT_TRUE(toasts.empty());
  }
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Instalments,
    ::testing::Values(InstalmentCase{"newPlans", true,
                                     Json{{"instalment",
                                           {{"options", Json::array({{{"label", "12 months"}, {"value", "12"}}})}}}},
                                     R"("instal":"12")", std::nullopt},
                      InstalmentCase{"noPlans", true, Json{{"instalment_empty_info", "No instalments for this card"}},
                                     "", "No instalments for this card"},
                      InstalmentCase{"offline", false, std::nullopt, "", "网络连接异常，请连接网络重试！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardFlow, ChangingThePromotionSwitchesTheInstalmentOffAndSaysSoHalfASecondLater) {
  const Json options = Json::array({{{"label", "1.00 off"}, {"value", "P1"}}});
  play({},
       payRules(Json::array({element("pan", "card", {{"value", "6222 **** 0001"}, {"readonly", "true"}}),
                             element("pwd", "pin")}),
                {{"promotion", {{"label", "Offers"}, {"name", "promo"}, {"checked", "1"}, {"options", options}}},
                 {"instalment", {{"label", "Instalments"}, {"name", "instal"}, {"checked", "0"}, {"options", options}}},
                 {"promotion_change_info", "Instalments were switched off"}}));
  auto paying = openScreen(QVPayingViewController::make());
  ASSERT_TRUE(paying->promotionView() && paying->instalmentView());
  ASSERT_TRUE(paying->instalmentView()->didSelected());
  // Measured before the tap. Changing the promotion moves the form by the promotion view's change
  // in height, because `moveBelow` is called with the form included.
  const double formY = paying->paymentElementsView()->frame().y();
  const double promotionHeight = paying->promotionView()->frame().height();
  ASSERT_TRUE(platform::uitest::tap(paying->promotionView()->checkBox()->switchImage()));
  EXPECT_EQ(paying->paymentElementsView()->frame().y(),
            formY + paying->promotionView()->frame().height() - promotionHeight);
  // The promotion change runs `switchInstalmentOff`, because the instalment was selected.
  EXPECT_FALSE(paying->instalmentView()->didSelected());
  EXPECT_TRUE(platform::uitest::findAll<QVToast>(paying->view()).empty()) << "the notice came at once";
  // `kPromotionToastDelay` is 0.5, so the notice appears only once the clock reaches it.
  platform::RunLoop::main().advance(0.5);
  auto toasts = platform::uitest::findAll<QVToast>(paying->view());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts.front()->titleLabel()->text(), "Instalments were switched off");
  platform::RunLoop::main().advance(2);
  EXPECT_TRUE(platform::uitest::findAll<QVToast>(paying->view()).empty()) << "the notice stays";
  // Changing the promotion sends no request.
  EXPECT_TRUE(nothingMoreSent());
}

// Stands in for the order screen, which another branch builds.
struct OrderScreen : TestScreen {
  // Counts calls to `pushViewToAccountPay`, which `loginAction` makes on the order screen for card
  // pay.
  int accountPaySwitches = 0;
  // Reports the type name that `loginAction` searches the stack for.
  std::string typeName() const override { return "QVOrderInfoViewController"; }
  void pushViewToAccountPay() override { ++accountPaySwitches; }
};

TEST_F(CardFlow, ALoginRequestReturnsToTheOrderScreenWhichSwitchesToAccountLoginForCardPay) {
  // Each round opens the order screen and pushes the paying screen above it, then posts the login
  // notification with the given pay type.
  for (const long payType : {101L, 100L}) {
    SCOPED_TRACE(payType);
    play({}, payRules(pinOnly()));
    auto order = openScreen(std::make_shared<OrderScreen>());
    auto paying = QVPayingViewController::make();
    nav->pushViewController(paying, false);
    ASSERT_TRUE(onShow(paying));
    // Set before the notification, since `loginAction` reads `payType` when the notification
    // arrives.
    QVDataContainer::instance()->payType = payType;
    platform::NotificationCenter::defaultCenter().post("NotificationLogin");
    ASSERT_TRUE(onShow(order));
    // Only the order screen is left, as root.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // For 100 the test expects the `loginAction` branch that pops to the root and returns without
    // switching.
    EXPECT_EQ(order->accountPaySwitches, payType == 101 ? 1 : 0);
    // Dismisses the host so the next round starts from a fresh presentation.
    host->dismissViewController(false, nullptr);
    ASSERT_TRUE(waitFor([&] { return !host->presentedViewController(); }));
  }
}

}  // namespace
}  // namespace screentest
