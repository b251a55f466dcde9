// Account pay's wallet password and instalments against scripted sandbox runs: the
// host's four ways of answering the wallet check, and the instalment offer switched on,
// off and without a network.
#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "plugin/screens/qv_account_test_support.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_toast.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::RunLoop;
using platform::uitest::tap;

// A host that checks wallet passwords, or one that cannot.
struct WalletHost : ResultRecorder {
  // When false, `WalletPayResult` returns false before recording anything, so `asked` stays empty.
  // This is the "notImplemented" case.
  bool implemented = true;
  // Each payload the screen passed for checking, in order.
  std::vector<Json> asked;
  bool WalletPayResult(const Json& data) override {
    if (!implemented) return false;
    asked.push_back(data);
    return true;
  }
};

// Plays the host's reply by posting the screen's wallet notification with `userInfo`.
void answer(const Json& userInfo) {
  platform::NotificationCenter::defaultCenter().post(QVUserInfoViewController::kWalletNotification, {}, userInfo);
}

// One row of the host-answer table. `name` becomes the suffix of the test's name.
struct WalletCase {
  const char* name;
  bool implemented;
  // With no answer, a host that implements the check makes the test advance the clock past the
  // answer limit instead.
  std::optional<Json> answer;  // none: the host never answers
  std::string alert;           // empty: the payment goes out
};

// Account pay of a bound card whose form asks the wallet password.
class WalletForm : public AccountSession {
 protected:
  // The manual clock is set first, so the screen's wait for the wallet answer only runs out when
  // the test advances time.
  void SetUp() override {
    RunLoop::main().useManualClock();
    AccountSession::SetUp();
    Json info = boundCardsUserInfo();
    // The hidden token "T1" must come back in the pay request's parameters next to the screen's
    // own fields.
    info["rules"] = Json::array({{{"type", "wallet_pay_pwd"}, {"name", "wallet_pwd"}, {"placeholder", "Wallet password"}},
                                 {{"type", "hidden"}, {"name", "token"}, {"value", "T1"}}});
    login(info);
    // The host is installed before the account screen opens, so that screen sees it as the
    // delegate.
    QVDataContainer::instance()->mDelegate = walletHost;
    openAccount();
  }
  // Only "pay" requests count, because status queries are also sent after a payment.
  std::size_t paysSent() const {
    std::size_t n = 0;
    for (const auto& request : sent()) n += request.command() == "pay";
    return n;
  }
  std::shared_ptr<WalletHost> walletHost = std::make_shared<WalletHost>();
};

class WalletPassword : public WalletForm, public ::testing::WithParamInterface<WalletCase> {};

// Removing both keypad moduli from the installed deploy profile leaves the keypad unable to
// encipher. The tap on Next must then stop at a form error.
TEST_F(WalletForm, APasswordTheKeypadCannotEncipherIsAFormErrorAndNeitherTheHostNorTheServerIsAsked) {
  platform::Json profile = platform::deployProfile();
  profile["keypad"].erase("payDataModulusA");
  profile["keypad"].erase("payDataModulusB");
  platform::installDeployProfile(profile);
  // A pay step is scripted so that a payment that went out anyway would be answered and counted.
  server->play({{.command = "pay", .reply = reply({{"order", "O-1"}})}});
  auto wallet = platform::uitest::findFirst<QVWalletPwdCell>(account->paymentElementsView());
  ASSERT_TRUE(wallet);
  ASSERT_TRUE(tap(wallet->textField()));
  cellstest::pressKeys(wallet->keyboard(), "123456!");
  EXPECT_EQ(wallet->textField()->text(), "******");
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(accountAlertShown());
  EXPECT_EQ(accountAlertText(), "System Error, Please Retry.");
  EXPECT_TRUE(walletHost->asked.empty()) << "the host was asked without the pay data";
  EXPECT_FALSE(account->awaitingWallet());
  untilServerQuiet(*server);
  EXPECT_EQ(paysSent(), 0u) << "a wallet payment went without the host's check";
}

TEST_P(WalletPassword, ThePaymentWaitsForTheHostsCheckAndAnyOtherEndShowsAMessageAndSendsNothing) {
  const auto& c = GetParam();
  walletHost->implemented = c.implemented;
  // After a payment, every status query is answered "01" up to 100 times, so polling never runs
  // out of replies.
  server->play({{.command = "pay", .reply = reply({{"order", "O-1"}})},
                {.command = "query", .reply = reply({{"status", "01"}}), .times = 100}});
  // A stray answer before any payment is asked for changes nothing.
  answer({{"status", "00"}});
  untilServerQuiet(*server);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(account->alertView());

  auto wallet = platform::uitest::findFirst<QVWalletPwdCell>(account->paymentElementsView());
  ASSERT_TRUE(wallet);
  ASSERT_TRUE(tap(wallet->textField()));
  cellstest::pressKeys(wallet->keyboard(), "123456!");
  ASSERT_TRUE(account->btnNext()->isEnabled());
  ASSERT_TRUE(tapNext());
  // Only a host that implements the check records a request, and only then does the screen wait
  // under a loading alert.
  if (c.implemented) {
    ASSERT_EQ(walletHost->asked.size(), 1u);
    EXPECT_TRUE(walletHost->asked[0].is_string() && !walletHost->asked[0].get<std::string>().empty())
        << "the host gets the enciphered wallet password";
    // The payload must not contain the typed digits.
    EXPECT_EQ(walletHost->asked[0].get<std::string>().find("123456"), std::string::npos) << "the password in the clear";
    EXPECT_TRUE(account->alertView() && account->alertView()->loadingStyle());
  }
  // "silent" advances the clock by the answer limit. "notImplemented" needs neither step because
  // its alert already follows `tapNext`.
  if (c.answer) answer(*c.answer);
  else if (c.implemented) RunLoop::main().advance(QVUserInfoViewController::kWalletAnswerLimit);

  // An empty alert means only "verified": exactly one pay goes out, with the fixed account-pay
  // fields and the hidden token.
  if (c.alert.empty()) {
    ASSERT_TRUE(runUntil([&] { return paysSent() == 1; }));
    EXPECT_EQ(params(sent().at(0)), Json({{"pay_type", "1"}, {"pay_mode", "2"}, {"bind", "yes"}, {"token", "T1"}}));
  } else {
    ASSERT_TRUE(accountAlertShown());
    EXPECT_EQ(accountAlertText(), c.alert);
  }
  // Whatever the outcome, the screen has stopped waiting for the host.
  EXPECT_FALSE(account->awaitingWallet());
  // A second or late answer is not a second payment.
  answer({{"status", "00"}});
  untilServerQuiet(*server);
  // Expects 1 pay for "verified" and 0 for every case that showed a message.
  EXPECT_EQ(paysSent(), c.alert.empty() ? 1u : 0u);
}

// "verified" pays. A refusal shows the host's own error text. Status "01", silence and a host
// without the check all show the generic message.
INSTANTIATE_TEST_SUITE_P(
    HostAnswers, WalletPassword,
    ::testing::Values(WalletCase{"verified", true, Json{{"status", "00"}}, ""},
                      WalletCase{"refused", true, Json{{"error", "Wrong wallet password"}}, "Wrong wallet password"},
                      WalletCase{"neither", true, Json{{"status", "01"}}, "System Error, Please Retry."},
                      WalletCase{"silent", true, std::nullopt, "System Error, Please Retry."},
                      WalletCase{"notImplemented", false, std::nullopt, "System Error, Please Retry."}),
    [](const auto& info) { return std::string(info.param.name); });

// An offer switched on in the user info, with a single 3-month option.
Json instalmentOffer() {
  return {{"label", "Instalments"},
          {"name", "instalment_plan"},
          {"checked", "1"},
          {"options", Json::array({{{"label", "3 months"}, {"value", "3"}}})}};
}

class Instalments : public AccountSession {
 protected:
  void SetUp() override {
    AccountSession::SetUp();
    Json info = boundCardsUserInfo();
    info["instalment"] = instalmentOffer();
    // The text the screen may show when it switches the offer off.
    info["promotion_change_info"] = "Instalments were switched off";
    login(info);
    openAccount();
    offer = account->instalmentView();
    ASSERT_TRUE(offer);
    // After the screen opens, the shared container's instalment entry is expected to be empty.
    EXPECT_FALSE(QVDataContainer::instance()->instalment) << "the offer stays in the session for a later screen";
  }
  // A notice outliving its test would keep the screen's view (and what it holds) alive.
  void TearDown() override {
    // Hides every toast still on the screen before the session is torn down.
    if (account)
      for (const auto& toast : platform::uitest::findAll<QVToast>(account->view())) toast->hide();
    AccountSession::TearDown();
  }
  // Matches a toast by its title text on the account screen.
  bool toastShows(const std::string& message) {
    for (const auto& toast : platform::uitest::findAll<QVToast>(account->view()))
      if (toast->titleLabel() && toast->titleLabel()->text() == message) return true;
    return false;
  }
  std::shared_ptr<QVPromotionView> offer;
};

TEST_F(Instalments, SwitchingOnAsksForThePlansThatThenOpenAndPaySwitchingOffClosesWithoutAsking) {
  EXPECT_EQ(offer->frame().height(), QVPromotionView::kHideHeight);
  const double formTop = account->paymentElementsView()->frame().y();
  const Json plans = reply({{"instalment", {{"options", Json::array({{{"label", "6 months"}, {"value", "6"}}})}}}});
  // Two instalment replies are scripted because the offer is switched on twice. Switching off must
  // not use one.
  server->play({{.command = "instalment", .reply = plans},
                {.command = "instalment", .reply = plans},
                {.command = "pay", .reply = reply({{"order", "O-1"}})},
                {.command = "query", .reply = reply({{"status", "01"}}), .times = 100}});
  ASSERT_TRUE(tap(offer->checkBox()->switchImage()));
  ASSERT_TRUE(account->alertView() && account->alertView()->loadingStyle());
  ASSERT_TRUE(runUntil([&] { return offer->frame().height() > QVPromotionView::kHideHeight; }));
  // The first request is the instalment query, sent with empty parameters.
  EXPECT_EQ(params(sent().at(0)), Json::object()) << "no promotion: the request carries no option";
  EXPECT_EQ(offer->optionRow()->textLabel()->text(), "6 months");
  // The form moves down by exactly what the offer grew. For example, a growth of 60 moves the
  // form's y from `formTop` to `formTop + 60`.
  const double grown = offer->frame().height() - QVPromotionView::kHideHeight;
  EXPECT_EQ(account->paymentElementsView()->frame().y(), formTop + grown) << "the card's form follows the offer";

  ASSERT_TRUE(tap(offer->checkBox()->switchImage()));
  EXPECT_EQ(offer->frame().height(), QVPromotionView::kHideHeight);
  EXPECT_EQ(account->paymentElementsView()->frame().y(), formTop);
  untilServerQuiet(*server);
  // Switching off only collapses the offer; the only request so far is still the first query.
  EXPECT_EQ(sent().size(), 1u) << "switching off asked the server";

  ASSERT_TRUE(tap(offer->checkBox()->switchImage()));
  ASSERT_TRUE(runUntil([&] { return offer->frame().height() > QVPromotionView::kHideHeight && !account->alertView(); }));
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(runUntil([&] { return sent().size() >= 3; }));
  // The third request is the pay. It carries "6", the plan from the server's reply, not the "3"
  // from the initial offer.
  EXPECT_EQ(params(sent().at(2)).value("instalment_plan", ""), "6");
}

TEST_F(Instalments, WithoutANetworkOrWithoutPlansTheOfferEndsOffWithANotice) {
  // With no network, switching on must leave the offer off and send nothing.
  platform::Device::setReachability(platform::Reachability::None);
  ASSERT_TRUE(tap(offer->checkBox()->switchImage()));
  EXPECT_FALSE(offer->didSelected());
  EXPECT_FALSE(offer->checkBox()->selected());
  EXPECT_EQ(offer->frame().height(), QVPromotionView::kHideHeight);
  EXPECT_TRUE(toastShows("网络连接异常，请连接网络重试！"));
  untilServerQuiet(*server);
  EXPECT_TRUE(sent().empty());
  // The notice must go away by itself.
  ASSERT_TRUE(runUntil([&] { return !toastShows("网络连接异常，请连接网络重试！"); })) << "the notice stays for ever";

  platform::Device::setReachability(platform::Reachability::WiFi);
  // A reply carrying only `instalment_empty_info` shows that text as the notice and leaves the
  // offer off with no option selected.
  server->play({{.command = "instalment", .reply = reply({{"instalment_empty_info", "No plan for this card"}})}});
  ASSERT_TRUE(tap(offer->checkBox()->switchImage()));
  ASSERT_TRUE(runUntil([&] { return toastShows("No plan for this card"); }));
  EXPECT_FALSE(offer->didSelected());
  EXPECT_FALSE(offer->checkBox()->selected());
  EXPECT_EQ(offer->frame().height(), QVPromotionView::kHideHeight);
  EXPECT_EQ(offer->optionParams(), "");
}

}  // namespace
}  // namespace screentest
