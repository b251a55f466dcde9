#pragma once
// A logged-in account as the order screen leaves it: the session model filled by real
// init and getuserinfo replies of the sandbox payment server through the protocol layer,
// then the account-pay screen pushed over a plain root screen.
#include "platform/foundation/analytics.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_user_info_view_controller.hpp"

namespace screentest {

inline platform::Json reply(platform::Json params) {
  return {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}};
}

// Params of an init reply for an account session.
inline platform::Json accountInitParams() {
  return {{"sid", "SID-A"},
          {"upgrade_info", {{"type", "00"}}},
          {"bank_url", "https://127.0.0.1/banks"},
          {"input_info", platform::Json::array({{{"type", "pan"}, {"name", "pan"}, {"placeholder", "Card number"}}})}};
}

// Two bound cards, a one-line account form and a card form of one hidden pair.
inline platform::Json boundCardsUserInfo() {
  using platform::Json;
  return {{"user_info", Json::array({{{"type", "string"}, {"label", "Account"}, {"value", "payer@example"}}})},
          {"user_cards", Json::array({Json::array({"C1", "Bank A", "**** 1111"}), Json::array({"C2", "Bank B", "**** 2222"})})},
          {"rules", Json::array({{{"type", "hidden"}, {"name", "token"}, {"value", "T1"}}})},
          {"userId", "U-1"},
          {"add_card_tip", "Add another card"}};
}

// The host's reports of a protocol client used to fill the session.
struct Reports : QVMPServiceDelegate {
  std::vector<long> events;
  std::vector<long> errors;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { events.push_back(event); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const platform::Json&) override { events.push_back(event); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>&) override { errors.push_back(type); }
};

class AccountSession : public PluginSession {
 protected:
  // init and the login's getuserinfo, answered by the server; the session then holds
  // what the order screen would leave behind for account pay.
  void login(const platform::Json& userInfo, platform::Json initParams = accountInitParams()) {
    server->play({{.command = "init", .reply = reply(std::move(initParams))},
                  {.command = "getuserinfo",
                   .matcher = [](const platform::Json& p) { return p.value("user_name", "") == "payer"; },
                   .reply = reply(userInfo)}});
    auto reports = std::make_shared<Reports>();
    auto service = QVMPServiceConsumption::create();
    service->delegate = reports;
    service->postInitRequestWithTn("TN0001", "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi");
    ASSERT_TRUE(runUntil([&] { return !reports->events.empty() || !reports->errors.empty(); }));
    ASSERT_EQ(reports->events, std::vector<long>{kEventInitDone});
    service->postGetUserInfoRequestWithParams("\"user_name\":\"payer\",\"password\":\"secret\"");
    ASSERT_TRUE(runUntil([&] { return reports->events.size() == 2 || !reports->errors.empty(); }));
    ASSERT_EQ(reports->events, (std::vector<long>{kEventInitDone, kEventUserInfo}));
    auto data = QVDataContainer::instance();
    data->payType = 100;
    data->defaultPayMode = "2";
    requestsBefore = server->seen().size();
  }
  // Pushes the account-pay screen over a plain root and waits until it is on show.
  void openAccount() {
    // The stack as the start screen leaves it: full screen, the platform's bar hidden.
    root = std::make_shared<TestScreen>();
    nav = QVNavController::initWithRootViewController(root);
    nav->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
    nav->setNavigationBarHidden(true);
    host->presentViewController(nav, false);
    ASSERT_TRUE(appeared(root));
    account = std::static_pointer_cast<QVUserInfoViewController>(qvscreens::makeUserInfoViewController());
    nav->pushViewController(account, false);
    ASSERT_TRUE(runUntil([&] { return account->appearance() == platform::ViewController::Appearance::Appeared; }));
  }
  bool tapNext() { return platform::uitest::tap(account->btnNext()); }
  bool accountAlertShown() {
    return runUntil([&] { return account->alertView() && !account->alertView()->loadingStyle(); });
  }
  std::string accountAlertText() {
    auto overlay = account->alertView();
    return overlay && overlay->messageLabel() ? overlay->messageLabel()->text() : "<no message>";
  }
  // The requests the screen sent, after the login.
  std::vector<qvtest::SeenRequest> sent() const {
    auto all = server->seen();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(requestsBefore, all.size())), all.end()};
  }
  platform::Json params(const qvtest::SeenRequest& request) const {
    return request.envelope ? request.envelope->value("params", platform::Json::object()) : platform::Json();
  }
  bool tracked(const std::string& event) const {
    for (const auto& record : platform::AnalyticsClient::shared().records())
      if (record.kind == platform::AnalyticsRecord::Kind::Event && record.name == event) return true;
    return false;
  }

  std::shared_ptr<QVUserInfoViewController> account;
  std::size_t requestsBefore = 0;
};

}  // namespace screentest
