#pragma once
// Test helpers of the web cashier page: a delegate that records what the page reports,
// a page presented in its container over a host screen, ready once its bridge is
// connected (or, for a sub page, once its user agent is set), and the one-outcome cases
// both builds' pages meet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/web/web_view_bridge.hpp"
#include "testing/fixture/sandbox_server.hpp"
#include "testing/support/longest_turn.hpp"
#include "testing/web/page_driver.hpp"

namespace paycontrol::testing {

// An address nothing listens on: the page's own load fails quietly.
inline constexpr const char* kStartPage = "https://cashier.sandbox.qvpay.test:9/pay?s=00";

struct RecordingPayDelegate : QVWebPayDelegate {
  bool sdkAnswer = false;
  int sdkCalls = 0;
  int cancels = 0;
  std::vector<platform::Json> results;
  bool onSDKPay(QVWebController&) override {
    ++sdkCalls;
    return sdkAnswer;
  }
  void onWebPayResult(const platform::Json& result) override { results.push_back(result); }
  void onPayCancel(QVWebController&) override { ++cancels; }
};

struct OpenPage {
  std::shared_ptr<QVWebController> page;
  std::shared_ptr<QVNavigationController> container;
};

// Whether the page has its user agent (and, on a root page, its handlers) and its own
// load has ended. Tests wait for that: a load still running when the test process ends
// would outlive what it reads.
inline bool isSettled(const QVWebController& page) {
#if QV_PAYCONTROL_DEMO
  // The demo build's older web view has no user agent of the page's own.
  const bool agentSet = true;
#else
  const bool agentSet = page.webView && !page.webView->customUserAgent().empty();
#endif
  return page.webView && agentSet && (page.subPage || page.bridge) && !page.webView->isLoading();
}

// Presents `page` in its container and waits until it is settled.
inline std::shared_ptr<QVNavigationController> present(HostScreen& host, const std::shared_ptr<QVWebController>& page) {
  auto container = QVNavigationController::make(page);
  container->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
  host.root->presentViewController(container, false);
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return isSettled(*page); }, 10));
  return container;
}

// A root page for `startPage`, presented and ready.
inline OpenPage openPage(HostScreen& host, const std::shared_ptr<QVWebPayDelegate>& delegate,
                         const std::string& startPage = kStartPage, bool download = false) {
  OpenPage open{QVWebController::make(), nullptr};
  open.page->startPage = startPage;
  open.page->isDownloadPage = download;
  open.page->delegate = delegate;
  open.container = present(host, open.page);
  return open;
}

inline qvtest::PageDriver driverFor(const QVWebController& page, const std::string& origin = kStartPage) {
  return qvtest::PageDriver(page.bridge ? page.bridge->pageBridge() : std::weak_ptr<platform::web::PageBridge>(), origin);
}

// One payment, one outcome, in either build: the page's result, the payer's close and
// its confirmation (`confirm`, which the builds show differently) and the page closing
// itself meet in every order; each case runs on a page of its own. Afterwards the
// delegate has the one outcome, the page is gone and `dialogLeft` finds no dialog of it.
using PageAct = std::function<void(OpenPage&, qvtest::PageDriver&)>;
inline void expectOneOutcomePerPage(HostScreen& host, const PageAct& confirm, const std::function<bool()>& dialogLeft) {
  const PageAct result = [](OpenPage&, qvtest::PageDriver& page) {
    page.callHandler("payResult", platform::Json(R"({"resultCode":"success"})"));
  };
  const PageAct close = [](OpenPage& open, qvtest::PageDriver&) {
    ASSERT_TRUE(platform::uitest::tap(open.page->backBtn));
    settle();
  };
  const PageAct closesItself = [](OpenPage&, qvtest::PageDriver& page) { page.callHandler("closePage"); };
  struct Case {
    const char* what;
    std::vector<PageAct> acts;
    std::size_t results;
    int cancels;
  };
  const Case cases[] = {
      {"a close after the result closes without asking", {result, close}, 1, 0},
      {"a result while the confirmation is up, then confirmed", {close, result, confirm}, 1, 0},
      {"a result after the confirmed close", {close, confirm, result}, 0, 1},
      {"the page closes itself while the confirmation is up", {close, closesItself}, 0, 1},
      {"the page closes itself without a result", {closesItself}, 0, 1},
      {"the page closes itself twice", {closesItself, closesItself}, 0, 1},
      {"the page closes itself after its result", {result, closesItself}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto delegate = std::make_shared<RecordingPayDelegate>();
    auto open = openPage(host, delegate);
    auto page = driverFor(*open.page);
    QVWebController::fl2 = true;
    for (const auto& act : c.acts) act(open, page);
    settle();
    EXPECT_EQ(delegate->results.size(), c.results);
    EXPECT_EQ(delegate->cancels, c.cancels);
    EXPECT_FALSE(host.root->presentedViewController());
    EXPECT_FALSE(dialogLeft()) << "the confirmation outlived its page";
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    settle();
  }
}

// Whatever its script runs, a page that navigates itself away or that the payer closes
// holds the main thread no more than a moment, in either build. Here the script is
// inside a backtracking regular expression that runs for seconds as one step.
// `confirm` confirms the close as the build shows it, without running the loop; the
// page is let go as the phone lets go of a dismissed page.
inline void expectPagesNeverHoldTheMainThread(HostScreen& host, const std::function<void()>& confirm) {
  auto server = qvtest::SandboxServer::start();
  ASSERT_TRUE(server);
  const auto page = [](const std::string& script) {
    return qvtest::Reply{.body = "<html><body><script>" + script + "</script></body></html>",
                         .contentType = "text/html"};
  };
  const std::string step = "/^(a|aa)+$/.test(new Array(41).join('a') + '!');";
  server->route("GET", "/next", page(""));
  server->route("GET", "/leaves", page("location = '/next'; " + step));
  server->route("GET", "/stays", page(step));
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed by the payer" : "navigating itself");
    auto delegate = std::make_shared<RecordingPayDelegate>();
    std::weak_ptr<QVWebController> weak;
    {
      auto shown = QVWebController::make();
      shown->startPage = server->url(close ? "/stays" : "/leaves");
      shown->delegate = delegate;
      auto container = QVNavigationController::make(shown);
      container->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
      host.root->presentViewController(container, false);
      weak = shown;
    }
    const auto at = [&](const char* path) {
      auto shown = weak.lock();
      return shown && shown->webView && shown->webView->url() == server->url(path) && !shown->webView->isLoading();
    };
    auto watch = qvtest::watchTurnsUntil([&] { return at(close ? "/stays" : "/next"); }, 20);
    EXPECT_TRUE(watch.reached);
    double longest = watch.longestSeconds;
    if (close) {
      bool tapped = false;
      longest = std::max(longest, qvtest::secondsTaken([&] { tapped = platform::uitest::tap(weak.lock()->backBtn); }));
      ASSERT_TRUE(tapped);
      const auto asked = [&] { return platform::uitest::findByText(host.window, "确定") != nullptr; };
      watch = qvtest::watchTurnsUntil(asked, 5);
      ASSERT_TRUE(watch.reached);
      longest = std::max(longest, watch.longestSeconds);
      std::weak_ptr<QVPageWebView> view = weak.lock()->webView;
      longest = std::max(longest, qvtest::secondsTaken(confirm));
      watch = qvtest::watchTurnsUntil([&] { return view.expired() && !host.root->presentedViewController(); }, 20);
      EXPECT_TRUE(watch.reached) << "the closed page's web view was kept";
      longest = std::max(longest, watch.longestSeconds);
      EXPECT_EQ(delegate->cancels, 1);
    }
    EXPECT_LT(longest, 1.0);
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    settle();
  }
}

}  // namespace paycontrol::testing
