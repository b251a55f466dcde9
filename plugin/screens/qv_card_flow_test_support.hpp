#pragma once
// A card payment as the screens after the order screen see it: the session filled from
// the scripted server's init (and rules) replies through the protocol layer, a card
// screen opened as the plugin's first screen, the manual clock, and the payer's taps
// and keypad typing.
#include "plugin/screens/qv_entrust_view_controller.hpp"
#include "plugin/screens/qv_input_card_view_controller.hpp"
#include "plugin/screens/qv_paying_view_controller.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/screens/qv_succeed_view_controller.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"

namespace screentest {

using platform::Json;
using qvtest::commandStep;
using qvtest::queryFailedStep;
using qvtest::queryStep;

inline platform::Json ok(const platform::Json& params) { return {{"resp", "00"}, {"msg", ""}, {"params", params}}; }
inline platform::Json element(const std::string& type, const std::string& name, platform::Json more = platform::Json::object()) {
  more["type"] = type;
  more["name"] = name;
  more["placeholder"] = name;
  return more;
}

// The protocol layer's reports while the session is filled.
struct SessionReports : QVMPServiceDelegate {
  std::vector<long> got;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { got.push_back(event); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const platform::Json&) override { got.push_back(event); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>&) override { got.push_back(type); }
};

class CardFlow : public PluginSession {
 protected:
  void SetUp() override {
    platform::RunLoop::main().useManualClock();
    PluginSession::SetUp();
    auto data = QVDataContainer::instance();
    data->payType = 101;
    data->mCardId = "C-1";
  }

  // Turns of the loop with the clock moving in steps until the condition holds.
  static bool waitFor(const std::function<bool()>& condition, double clockSeconds = 5, double step = 0.05) {
    for (double t = 0;; t += step) {
      if (platform::RunLoop::main().runUntil(condition, 0.02)) return true;
      if (t >= clockSeconds) return false;
      platform::RunLoop::main().advance(step);
    }
  }
  static bool onShow(const platform::ViewControllerRef& screen) {
    return waitFor([&] { return screen && screen->appearance() == platform::ViewController::Appearance::Appeared; });
  }

  // Plays init, the rules reply when given, then the flow; the first two are sent now.
  void play(std::vector<qvtest::PaymentStep> flow, const std::optional<platform::Json>& rulesParams = std::nullopt,
            platform::Json initParams = platform::Json::object()) {
    initParams["sid"] = "S1";
    initParams["upgrade_info"] = {{"type", "00"}};
    std::vector<qvtest::PaymentStep> steps{{.command = "init", .reply = ok(initParams)}};
    if (rulesParams) steps.push_back({.command = "rules", .reply = ok(*rulesParams)});
    steps.insert(steps.end(), flow.begin(), flow.end());
    server->play(steps);
    auto reports = std::make_shared<SessionReports>();
    auto service = QVMPServiceConsumption::create();
    service->delegate = reports;
    service->postInitRequestWithTn("TN0001", "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "Asia/Shanghai", "wifi");
    ASSERT_TRUE(waitFor([&] { return reports->got.size() == 1; }));
    if (rulesParams) {
      service->postRulesRequestWithFlag("1", "C-1", "1", "1");
      ASSERT_TRUE(waitFor([&] { return reports->got.size() == 2; }));
    }
    const long filled = reports->got.back();
    ASSERT_TRUE(rulesParams ? filled == kEventRules || filled == kEventRulesNeedActivation : filled == kEventInitDone)
        << "the session could not be filled: " << filled;
    sessionRequests = steps.size() - flow.size();
  }

  template <class Screen>
  std::shared_ptr<Screen> openScreen(std::shared_ptr<Screen> screen) {
    nav = QVNavController::initWithRootViewController(screen);
    host->presentViewController(nav, false);
    EXPECT_TRUE(onShow(screen));
    return screen;
  }
  template <class Screen>
  std::shared_ptr<Screen> top() const {
    return std::dynamic_pointer_cast<Screen>(nav->topViewController());
  }
  template <class Screen>
  std::shared_ptr<Screen> waitForTop() {
    std::shared_ptr<Screen> screen;
    waitFor([&] { return (screen = top<Screen>()) && screen->appearance() == platform::ViewController::Appearance::Appeared; });
    return screen;
  }
  std::vector<std::string> stackTypes() const {
    std::vector<std::string> types;
    for (const auto& screen : nav->viewControllers()) types.push_back(screen->typeName());
    return types;
  }

  // The payer types on the keypad of the form's cell of that name.
  static void type(QVBaseViewController& screen, const std::string& name, const std::string& keys) {
    ASSERT_TRUE(screen.paymentElementsView()) << "no form";
    for (const auto& cell : screen.paymentElementsView()->elementArray()) {
      if (cell->mName != name) continue;
      ASSERT_TRUE(platform::uitest::tap(cell->textField())) << name;
      cellstest::pressKeys(cell->keyboard(), keys + "!");
      return;
    }
    FAIL() << "no cell " << name;
  }
  // Lets real time and the clock pass, then answers whether the server heard nothing new.
  bool nothingMoreSent() const {
    const auto before = server->seen().size();
    untilServerQuiet(*server, 1.5);
    return server->seen().size() == before;
  }
  static bool alertUp(const QVBaseViewController& screen) { return screen.alertView() && !screen.alertView()->loadingStyle(); }
  bool waitForAlert(const QVBaseViewController& screen, double clockSeconds = 5, double step = 0.05) {
    return waitFor([&] { return alertUp(screen); }, clockSeconds, step);
  }
  static std::string shownText(const QVBaseViewController& screen) {
    return screen.alertView() && screen.alertView()->messageLabel() ? screen.alertView()->messageLabel()->text() : "<no alert>";
  }
  static bool tapOK(const QVBaseViewController& screen) { return screen.alertView() && platform::uitest::tap(screen.alertView()->okButton()); }
  static bool tapCancel(const QVBaseViewController& screen) {
    return screen.alertView() && platform::uitest::tap(screen.alertView()->cancelButton());
  }
  static bool tapNext(const QVBaseViewController& screen) { return platform::uitest::tap(screen.btnNext()); }

  // What the flow sent after the session was filled, and the server's complaints.
  std::vector<std::string> flowCommands() const {
    std::vector<std::string> commands;
    const auto seen = server->seen();
    for (std::size_t i = sessionRequests; i < seen.size(); ++i) commands.push_back(seen[i].command());
    return commands;
  }
  std::vector<std::string> faults() const {
    std::vector<std::string> found;
    for (const auto& request : server->seen())
      if (!request.fault.empty()) found.push_back(request.command() + ": " + request.fault);
    return found;
  }
  platform::Json paramsOf(std::size_t flowIndex) const {
    const auto seen = server->seen();
    const auto& request = seen.at(sessionRequests + flowIndex);
    return request.envelope ? request.envelope->value("params", platform::Json::object()) : platform::Json();
  }

  std::size_t sessionRequests = 0;
};

// The rules of a confirmation screen whose button pays: `elements` and `more` besides.
inline Json payRules(Json elements, Json more = Json::object()) {
  more["rules"] = std::move(elements);
  more["rules_button"] = {{"label", "Pay"}, {"action", "pay"}};
  if (!more.contains("title")) more["title"] = "Confirm";
  more["pan"] = "MB-1";
  more["timeout_msg"] = "Still waiting";
  return more;
}
inline Json pinOnly() { return Json::array({element("pwd", "pin")}); }

}  // namespace screentest
