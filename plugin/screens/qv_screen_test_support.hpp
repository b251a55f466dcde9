#pragma once
// A plugin session as a screen test needs it: a host controller in a window presenting
// the plugin's navigation controller, the session model pointed at the sandbox payment
// server, and a screen on the base that pays with a rules request from its Pay button.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/storage/user_defaults.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_plugin_session.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "testing/payment_server/payment_scenarios.hpp"
#include "testing/payment_server/server_quiet.hpp"
#include "testing/support/test_hooks.hpp"

namespace screentest {

inline bool runUntil(const std::function<bool()>& condition, double limit = 10) {
  return platform::RunLoop::main().runUntil(condition, limit);
}
// Lets queued turns run for a while (on the manual clock: moves it, waiting no real time).
inline void settle(double seconds = 0.3) { platform::RunLoop::main().runFor(seconds); }

// Runs the session until the sandbox server is quiet (see server_quiet.hpp): a check
// that something was not sent belongs after this, never right after settle().
using qvtest::untilServerQuiet;

// Every test starts from no session, no codec and a fresh string table.
inline const bool sessionReset = qvtest::addBeforeEachTest([] {
  QVPluginSession::reset();
  RequestCodec::release();
  QVDataContainer::destory();
  QVLocale::destory();
});

class TestScreen : public QVBaseViewController {
 public:
  std::vector<long> events;
  std::vector<std::string> steps;
  std::vector<bool> disappearedAnimated;
  bool claimsPolling = false;
  std::optional<platform::Json> checkBox;
  std::optional<platform::Json> formElements;

  void viewDidLoad() override {
    QVBaseViewController::viewDidLoad();
    addSubViews();
  }
  void addNavigationBar() override {
    _navigationBar = QVNavigationBar::make({0, 20, 320, 44}, std::string("Test"), std::string("Back"), self<QVBaseViewController>(),
                                           &QVBaseViewController::backAction, true);
    view()->addSubview(_navigationBar);
  }
  void addSubViews() override {
    if (checkBox) {
      auto box = QVCheckBoxView::make({12, 200, 296, 0}, *checkBox, self<QVBaseViewController>());
      box->setTag(kAgreementBoxTag);
      mScrollView->addSubview(box);
    }
    if (formElements) {
      form_._paymentElementsView =
          QVPaymentElementsView::make({0, 0, 375, 0}, *formElements, self<QVBaseViewController>());
      mScrollView->addSubview(form_._paymentElementsView);
      initTextFieldArray();
    }
    addBtnNextWithTitle("Pay", {20, 300, 280, 44}, true, mScrollView);
  }
  void nextAction(platform::Control& sender) override {
    QVBaseViewController::nextAction(sender);
    if (!checkPaymentParams() || !service()) return;
    showLoadingAlertView();
    service()->postRulesRequestWithFlag("0", "6222020200112233445", "101", "");
  }
  crypto::SecureString paymentParams() const override {
    return formElements ? QVBaseViewController::paymentParams() : crypto::SecureString("\"pin\":\"P1\"");
  }
  bool screenHandlesErrorType(long type) const override { return claimsPolling && type >= kErrorPaymentFailed; }
  void comunicateToQVMPDidSucceedWithEvent(long event) override {
    QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(event);
    events.push_back(event);
    if (event == kEventSmsSent) smsCodeSucceed();
    if (event != kEventRules) return;
    std::weak_ptr<TestScreen> weak = self<TestScreen>();
    Step next = [weak] {
      if (auto s = weak.lock()) s->steps.push_back("next");
    };
    if (alertBox()) handleAlertBoxWithDefaultAction(next);
    else next();
  }
  void viewWillDisappear(bool animated) override { disappearedAnimated.push_back(animated); }
};

struct ResultRecorder : QVPayPluginDelegate {
  std::vector<platform::Json> results;
  // What the host could see when the result arrived.
  std::function<void()> onResult;
  void QVPayPluginResult(const platform::Json& result) override {
    results.push_back(result);
    if (onResult) onResult();
  }
};

class PluginSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server);
    platform::Device::profile().preferredLanguages = {"en"};
    startSession();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    ASSERT_TRUE(runUntil([&] { return host->appearance() == platform::ViewController::Appearance::Appeared; }));
  }
  // The session model and codec as the plugin entry leaves them (again after an exit).
  void startSession() {
    QVMPService::nowTestMode("00");
    RequestCodec::instance()->setVersion("1.9");
    auto data = QVDataContainer::instance();
    data->mMode = "00";
    data->mServer = server->baseUrl();
    data->mTN = "TN0001";
    data->mDelegate = recorder;
    data->rootViewController = host;
    data->windowColor = platform::Color::rgb(10, 20, 30);
    data->reserved = "reserved-1";
  }
  // Opens the plugin with the screen as root; the screen is on show when this returns.
  void open(std::shared_ptr<TestScreen> screen) {
    root = std::move(screen);
    nav = QVNavController::initWithRootViewController(root);
    host->presentViewController(nav, false);
    ASSERT_TRUE(appeared(root));
  }
  static bool appeared(const std::shared_ptr<TestScreen>& screen) {
    return runUntil([&] { return screen->appearance() == platform::ViewController::Appearance::Appeared; });
  }
  static bool tapPay(const std::shared_ptr<TestScreen>& screen) { return platform::uitest::tap(screen->btnNext()); }
  // Waits for an alert (an overlay with an OK button) on the screen.
  static bool alertShown(const std::shared_ptr<TestScreen>& screen) {
    return runUntil([&] { return screen->alertView() && !screen->alertView()->loadingStyle(); });
  }
  static std::string alertText(const std::shared_ptr<TestScreen>& screen) {
    auto overlay = screen->alertView();
    return overlay && overlay->messageLabel() ? overlay->messageLabel()->text() : "<no message>";
  }

  std::unique_ptr<qvtest::PaymentServer> server = qvtest::PaymentServer::start();
  std::shared_ptr<platform::Window> window = platform::Window::make();
  std::shared_ptr<platform::ViewController> host = platform::ViewController::make();
  std::shared_ptr<ResultRecorder> recorder = std::make_shared<ResultRecorder>();
  std::shared_ptr<TestScreen> root;
  std::shared_ptr<QVNavController> nav;
};

}  // namespace screentest
