#pragma once
// Test helpers of the web cashier page: a delegate that records what the page reports,
// and a page presented in its container over a host screen, ready once its bridge is
// connected (or, for a sub page, once its user agent is set).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/web/web_view_bridge.hpp"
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

}  // namespace paycontrol::testing
