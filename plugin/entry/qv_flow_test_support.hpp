/*
 * Shared fixture for the plugin flow tests: a sandbox payment server, a key window whose root is a
 * plain host controller, a result recorder, and the main run loop on a manual clock. SetUp waits
 * until the host has appeared. open() goes through the plugin entry, which presents a navigation
 * controller whose top screen is the start screen, and openOnOrderScreen scripts an init reply
 * first and waits for the order screen. finish() ends a session and clears its results, so one
 * test can open the plugin several times. TearDown clears the launch digest and the stored client
 * flag so they do not carry into the next test.
 */
#pragma once
// The plugin opened by a host through its entry, on the manual clock, against the
// sandbox payment server: what the start and order screen tests share.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/app/application.hpp"
#include "platform/foundation/analytics.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/user_defaults.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/entry/qv_pay_plugin.hpp"
#include "plugin/screens/qv_init_view_controller.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"
#include "testing/support/await_on_manual_clock.hpp"

namespace flowtest {

using platform::Json;
using platform::RunLoop;

// Polls condition through awaitOnManualClock, limited to clockLimit on the manual clock, 5 by
// default.
inline bool waitFor(const std::function<bool()>& condition, double clockLimit = 5) {
  return qvtest::awaitOnManualClock(condition, clockLimit);
}

class FlowSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server);
    // Switched before anything schedules a timer, so every later delay is driven by advance() or
    // waitFor().
    RunLoop::main().useManualClock();
    // English strings, which the tests compare against, such as "Loading..." and "New Version".
    platform::Device::profile().preferredLanguages = {"en"};
    platform::AnalyticsClient::shared().reset();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    // The host must have appeared before the plugin can be presented on it.
    ASSERT_TRUE(waitFor([&] { return host->appearance() == platform::ViewController::Appearance::Appeared; }));
  }
  void TearDown() override {
    qvgate::clearDispatcherLaunchDigest();
    platform::UserDefaults::standard().set("QVPayPluginClient", std::string());
  }

  // Opens the plugin for the tn as the payment control's demo build does.
  void open(const std::string& tn = "TN-FLOW") {
    // Set for the same tn before open; the reopening test does the same before its second open.
    qvgate::setDispatcherLaunchDigest(tn);
    ASSERT_TRUE(QVPayPlugin::open(tn, "00", host, recorder, server->baseUrl()));
    // Right after open, the presented controller must be a QVNavController whose top is the start
    // screen.
    nav = std::dynamic_pointer_cast<QVNavController>(host->presentedViewController());
    ASSERT_TRUE(nav);
    start = std::dynamic_pointer_cast<QVInitViewController>(nav->topViewController());
    ASSERT_TRUE(start);
  }
  // Opens the plugin with an init reply of these params and waits for the order screen.
  void openOnOrderScreen(Json initParams, std::vector<qvtest::PaymentStep> later = {}) {
    // init is always the first step, and the later steps play in the order given after it.
    std::vector<qvtest::PaymentStep> steps{{.command = "init", .reply = qvtest::initReply(std::move(initParams))}};
    for (auto& step : later) steps.push_back(std::move(step));
    server->play(std::move(steps));
    open();
    ASSERT_TRUE(waitFor([&] { return order() && order()->appearance() == platform::ViewController::Appearance::Appeared; }));
  }
  // nullptr before open, or while some other screen is on top.
  std::shared_ptr<QVOrderInfoViewController> order() const {
    return nav ? std::dynamic_pointer_cast<QVOrderInfoViewController>(nav->topViewController()) : nullptr;
  }
  std::vector<std::string> stackTypes() const {
    std::vector<std::string> types;
    for (const auto& screen : nav->viewControllers()) types.push_back(screen->typeName());
    return types;
  }
  // Analytics events by name, in order.
  static std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (const auto& record : platform::AnalyticsClient::shared().records())
      if (record.kind == platform::AnalyticsRecord::Kind::Event) names.push_back(record.name);
    return names;
  }
  static bool hasEvent(const std::string& name) {
    const auto names = eventNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // Ends the session from that screen and lets the dismissal settle, so the host can open
  // the plugin again.
  void finish(const std::shared_ptr<QVBaseViewController>& screen) {
    screen->exitWithResult("cancel");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // One second of clock lets the dismissal finish before the next open; clearing results lets
    // the next ended() wait for a fresh result.
    RunLoop::main().advance(1);
    recorder->results.clear();
  }
  // Both conditions must hold: nothing presented on the host and at least one result reported.
  bool ended() const { return host->presentedViewController() == nullptr && !recorder->results.empty(); }
  std::string resultCode() const { return recorder->results.empty() ? "<none>" : recorder->results.back().value("code", ""); }
  static std::string alertMessage(const std::shared_ptr<QVBaseViewController>& screen) {
    auto overlay = screen->alertView();
    return overlay && overlay->messageLabel() ? overlay->messageLabel()->text() : "<no message>";
  }
  static bool alertShown(const std::shared_ptr<QVBaseViewController>& screen) {
    // A loading-style overlay does not count; this waits for an alert that shows a message.
    return waitFor([&] { return screen->alertView() && !screen->alertView()->loadingStyle(); });
  }

  std::unique_ptr<qvtest::PaymentServer> server = qvtest::PaymentServer::start();
  std::shared_ptr<platform::Window> window = platform::Window::make();
  std::shared_ptr<platform::ViewController> host = platform::ViewController::make();
  std::shared_ptr<screentest::ResultRecorder> recorder = std::make_shared<screentest::ResultRecorder>();
  std::shared_ptr<QVNavController> nav;
  std::shared_ptr<QVInitViewController> start;
};

}  // namespace flowtest
