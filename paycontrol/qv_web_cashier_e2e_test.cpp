// The web cashier paths end to end: the sandbox configuration server hands out a "wap",
// "wcd" or "link" configuration, the dispatcher presents the page, the served site's
// scripts talk to the page handlers over the real bridge and report their result, and
// the host's block receives the code, once.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/toolbar.hpp"
#include "testing/cashier_site/cashier_site.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payer/qv_payer_check.hpp"
#include "testing/payment_app/payment_app.hpp"

namespace paycontrol {
namespace {

using platform::Application;
using platform::Json;
using platform::RunLoop;

class WebCashierE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
    app->window = screen.window;
    Application::shared().launch(app);
    Application::shared().urlSchemes = {"paydemo"};
    Application::shared().queriesSchemes = {"qvbank", "nobank"};
    RunLoop::main().useManualClock();
    app->handle = [this](const std::string& url) {
      control->handlePaymentResult(url, [this](const auto& c, const auto& d) {
        code = c;
        data = d;
        ++results;
      });
    };
  }

  // Runs one payment over a single configuration of `type` for the site's `path`.
  void pay(qvtest::CashierSite& site, const std::string& type, const std::string& path) {
    auto server = qvtest::ConfigServer::start("00");
    ASSERT_TRUE(server);
    server->script({.configs = Json::array({Json{{"type", type}, {"sort", "1"}, {"url", site.url(path)}}})});
    control->startPay(kTn, "paydemo", "00", screen.root);
    ASSERT_TRUE(QVPaymentControlTestPeer::configOperation(*control));
    RunLoop::main().runUntil([&] { return !QVPaymentControlTestPeer::configOperation(*control)->connection(); }, 15);
    testing::settle();
  }
  // Until the page has reported and then closed itself.
  void awaitResult() {
    RunLoop::main().runUntil([&] { return results > 0 && !screen.root->presentedViewController(); }, 20);
    testing::settle();
  }

  // The payer check's end of the session: the host has at most its one result, and no
  // other follows.
  std::string endSession() {
    qvtest::PayerCheck check(screen.window, [this] { return static_cast<std::size_t>(results); }, [] { return std::size_t{0}; });
    return check.endSession(screen.root);
  }

  // The wap cashier's sub page, pushed and loaded.
  bool subPageLoaded() const {
    auto container = std::dynamic_pointer_cast<QVNavigationController>(screen.root->presentedViewController());
    auto stack = container ? container->viewControllers() : std::vector<platform::ViewControllerRef>{};
    auto sub = stack.size() == 2 ? std::dynamic_pointer_cast<QVWebController>(stack[1]) : nullptr;
    return sub && sub->webView && !sub->webView->isLoading() && sub->webView->url().ends_with("/sub");
  }

  static constexpr const char* kTn = "201612150001";
  testing::HostScreen screen;
  std::shared_ptr<qvtest::HostAppDelegate> app = std::make_shared<qvtest::HostAppDelegate>();
  std::shared_ptr<QVPaymentControl> control = QVPaymentControl::defaultControl();
  std::optional<std::string> code;
  std::optional<Json> data;
  int results = 0;
};

TEST_F(WebCashierE2E, WapPageUsesTheHandlersAndItsResultReachesTheHost) {
  platform::InstalledApps::install("com.qvbank.mobile", {"qvbank"});
  auto site = qvtest::CashierSite::start("00", {.resultCode = "success"});
  ASSERT_TRUE(site);
  pay(*site, "wap", "/cashier");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return results > 0 && subPageLoaded(); }, 20));
  EXPECT_TRUE(screen.root->presentedViewController()) << "the cashier closes itself half a second later";
  // The close is timed on the run-loop clock, from the page's side of the bridge.
  for (int i = 0; i < 200 && screen.root->presentedViewController(); ++i) {
    RunLoop::main().advance(0.05);
    RunLoop::main().runOnce(0.01);
  }
  awaitResult();

  EXPECT_EQ(site->decipheredS(), std::vector<std::string>{kTn});
  ASSERT_EQ(results, 1);
  EXPECT_EQ(code, "success");
  ASSERT_TRUE(data && data->is_object());
  const std::string agent = platform::stringOr(*data, "agent");
  EXPECT_TRUE(agent.ends_with(" qvwbversion=3.3.6")) << agent;
  EXPECT_EQ((*data)["version"], "3.3.6");
  EXPECT_EQ((*data)["visits"], 1);
  EXPECT_EQ((*data)["subPage"], "0");
  EXPECT_EQ((*data)["banks"], (Json{{"qvbank://", "1"}, {"nobank://", "0"}}));
  EXPECT_EQ((*data)["back"], "0");
  EXPECT_EQ(QVWebInterface::getDataForKey("visits"), Json(1));
  // The site closed the cashier after its result.
  EXPECT_FALSE(screen.root->presentedViewController());
  EXPECT_FALSE(QVWebController::pageActive());
  EXPECT_EQ(endSession(), "");
}

TEST_F(WebCashierE2E, WcdPageRelaysTheBankAppsResultBeforeItsOwn) {
  auto bank = qvtest::SimulatedBankApp::install("paydemo://qvpayresult?code=0000&data=bank-ok", "qvbank");
  auto site = qvtest::CashierSite::start("00", {.bankScheme = "qvbank://"});
  ASSERT_TRUE(site);
  pay(*site, "wcd", "/wcd");
  awaitResult();

  const auto s = site->decipheredS();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(platform::parseJson(s[0]), (Json{{"tn", kTn}, {"os", "ios"}, {"ms", "paydemo%3A%2F%2Fqvpayresult"}}));
  EXPECT_EQ(bank->app->openedURLs(), std::vector<std::string>{"qvbank://pay?order=1"});
  // The bank's URL went to the page; the page's result then called the kept block.
  ASSERT_EQ(results, 1);
  EXPECT_EQ(code, "0000");
  EXPECT_FALSE(data);
  EXPECT_FALSE(screen.root->presentedViewController());
  EXPECT_EQ(endSession(), "");
}

TEST_F(WebCashierE2E, DownloadPageOpensItsLink) {
  auto site = qvtest::CashierSite::start("00", {.downloadUrl = "https://apps.sandbox.qvpay.test/app/qvpay"});
  ASSERT_TRUE(site);
  pay(*site, "link", "/download");
  const auto opened = [] {
    for (const auto& record : Application::shared().openHistory()) {
      if (record.url == "https://apps.sandbox.qvpay.test/app/qvpay") return true;
    }
    return false;
  };
  EXPECT_TRUE(RunLoop::main().runUntil(opened, 20));
  auto container = std::dynamic_pointer_cast<QVNavigationController>(screen.root->presentedViewController());
  ASSERT_TRUE(container);
  auto page = std::dynamic_pointer_cast<QVWebController>(container->topViewController());
  ASSERT_TRUE(page && page->isDownloadPage);
  EXPECT_EQ(page->navigationItem().leftBarButtonItem()->customView, page->backBtn);
  EXPECT_EQ(results, 0);
}

}  // namespace
}  // namespace paycontrol
