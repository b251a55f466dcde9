// The web cashier page of the demo host's build: the older web view, the shown bar with
// its band and title, the back control in the bar, the Chinese close confirmation on an
// alert view, the ten handlers with the plain success for any other name, the origin
// rule, and "payBySDK" opening the plugin once the page has gone.
#include <gtest/gtest.h>

#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/qv_plugin_entry.hpp"
#include "paycontrol/qv_web_test_support.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/window.hpp"

namespace paycontrol {
namespace {

using platform::Json;
using platform::RunLoop;

// The plain success answer that handlers give for most names.
const Json kSuccess = Json(R"({"code":"0","msg":"success"})");

class DemoPage : public ::testing::Test {
 protected:
  testing::HostScreen host;
  std::shared_ptr<testing::RecordingPayDelegate> delegate = std::make_shared<testing::RecordingPayDelegate>();
};

TEST_F(DemoPage, OlderWebViewUnderAShownBlueBarTitledOstrelle) {
  platform::Device::profile().preferredLanguages = {"en-GB"};  // the demo page has no English texts
  auto open = testing::openPage(host, delegate);
  auto& page = *open.page;
  // The web view fills the page's view and is its first subview.
  EXPECT_EQ(page.webView->frame(), page.view()->bounds());
  EXPECT_EQ(page.view()->subviews().front(), page.webView) << "the web view lies lowest";
  auto bar = open.container->navigationBar();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->titleTextAttributes.foregroundColor, platform::Color::whiteColor());
  EXPECT_EQ(bar->titleTextAttributes.font, platform::Font::systemFont(18));
  ASSERT_FALSE(bar->subviews().empty());
  // The band is the bar's first subview. It starts 20 points above the bar, is 64 tall and spans
  // the bar's width, with the tag and colour checked as given.
  auto band = bar->subviews().front();
  EXPECT_EQ(band->tag(), 5341);
  EXPECT_EQ(band->frame(), platform::Rect(0, -20, bar->frame().width(), 64));
  EXPECT_EQ(band->backgroundColor(), platform::Color::rgb(92, 163, 218));
  EXPECT_EQ(page.title(), "Ostrelle");
  auto item = page.navigationItem().leftBarButtonItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->customView, page.backBtn) << "the back control is the bar's left item";
  // The back control sits in the bar, not in the page's own view.
  EXPECT_FALSE(page.backBtn->superview() == page.view());

  // A sub page keeps the bar and shows its own title.
  auto driver = testing::driverFor(page);
  // With QVWebController::fl2 set, openNewPage answers the plain success and pushes a second
  // controller onto the container.
  QVWebController::fl2 = true;
  EXPECT_EQ(driver.answers(driver.callHandler("openNewPage", Json(R"({"url":"https://127.0.0.1:9/sub","title":"子页"})"))),
            std::vector<Json>{kSuccess});
  // Waits for the push for at most 5 units of the run loop's clock.
  RunLoop::main().runUntil([&] { return open.container->viewControllers().size() == 2; }, 5);
  testing::settle();
  auto sub = std::dynamic_pointer_cast<QVWebController>(open.container->topViewController());
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->title(), "子页");
  EXPECT_TRUE(sub->navigationItem().leftBarButtonItem());
  EXPECT_FALSE(sub->bridge) << "sub pages have no bridge";

  // The root page's script turning its back control off takes the root's own control,
  // not the sub page's: the sub page keeps its image button, and no "Ostrelle" title
  // stands in for it.
  EXPECT_EQ(driver.answers(driver.callHandler("setPageBackEnable", Json(false))), std::vector<Json>{kSuccess});
  // After the root turns its back control off, the sub page's item and image button are untouched
  // and no text control takes their place.
  testing::settle();
  auto subItem = sub->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(subItem);
  EXPECT_EQ(subItem->customView, sub->backBtn);
  EXPECT_TRUE(sub->backBtn->currentImage());
  EXPECT_EQ(platform::uitest::findByText(open.container->view(), "Ostrelle"), nullptr);
  // Only the root page lost its left item, and its backBtn is gone.
  EXPECT_FALSE(page.navigationItem().leftBarButtonItem()) << "the root page kept its own control";
  EXPECT_FALSE(page.backBtn);
}

TEST_F(DemoPage, CloseConfirmationIsChineseOnAnAlertView) {
  platform::Device::profile().preferredLanguages = {"en-GB"};
  for (const auto& [tap, confirmed] : {std::pair{"取消", false}, std::pair{"确定", true}}) {
    SCOPED_TRACE(tap);
    // The cancel count is reset so each case counts only its own confirmation.
    delegate->cancels = 0;
    auto open = testing::openPage(host, delegate);
    ASSERT_TRUE(platform::uitest::tap(open.page->backBtn));
    testing::settle();
    auto alert = platform::uitest::findFirst<platform::AlertView>(host.window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "您确定要取消支付吗？");
    ASSERT_TRUE(platform::uitest::tap(platform::uitest::findByText(alert, tap)));
    testing::settle();
    // The first button leaves the page presented with no cancel; the second reports one cancel and
    // dismisses the container.
    EXPECT_EQ(delegate->cancels, confirmed ? 1 : 0);
    EXPECT_EQ(host.root->presentedViewController() == open.container, !confirmed);
    // A declined case dismisses by hand, so the next case opens a fresh page.
    if (!confirmed) host.root->dismissViewController(false);
    testing::settle();
  }
}

// One payment, one outcome; the confirmation over the window goes with its page.
TEST_F(DemoPage, APageGivesOneOutcomeAndItsConfirmationGoesWithIt) {
  // The shared check receives a step that confirms the open alert and a probe that reports whether
  // an alert is still over the window.
  testing::expectOneOutcomePerPage(
      host,
      [this](testing::OpenPage&, qvtest::PageDriver&) {
        auto alert = platform::uitest::findFirst<platform::AlertView>(host.window);
        ASSERT_TRUE(alert);
        ASSERT_TRUE(platform::uitest::tap(platform::uitest::findByText(alert, "确定")));
        testing::settle();
      },
      [this] { return platform::uitest::findFirst<platform::AlertView>(host.window) != nullptr; });
}

TEST_F(DemoPage, APageNeverHoldsTheMainThreadWhateverItsScriptRuns) {
  // The step confirms the close alert so that each page the helper opens can end.
  testing::expectPagesNeverHoldTheMainThread(host, [this] {
    auto alert = platform::uitest::findFirst<platform::AlertView>(host.window);
    ASSERT_TRUE(alert);
    ASSERT_TRUE(platform::uitest::tap(platform::uitest::findByText(alert, "确定")));
  });
}

TEST_F(DemoPage, TenHandlersAndPlainSuccessForAnyOtherNameFromTrustedPagesOnly) {
  // The page is loaded with a query string. Calls from its origin without the query still count as
  // the page's own.
  auto open = testing::openPage(host, delegate, "https://127.0.0.1:9/pay?s=00");
  auto page = testing::driverFor(*open.page, "https://127.0.0.1:9/pay");
  // With fl2 reset the page is not active. Only getDeviceInfo and getData then answer null;
  // checkBankSchemes and openBankApp answer the plain success, like an unknown name.
  QVWebController::fl2.reset();
  // The page is not active: the ten answer nothing, any other name the plain success.
  for (const char* name : {"getDeviceInfo", "getData", "checkBankSchemes", "openBankApp", "noSuchHandler"}) {
    const bool known = std::string(name) == "getDeviceInfo" || std::string(name) == "getData";
    SCOPED_TRACE(name);
    EXPECT_EQ(page.answers(page.callHandler(name, Json("qvbank://pay"))),
              std::vector<Json>{known ? Json() : kSuccess});
  }
  QVWebController::fl2 = true;
  // Once active, getData answers the success with an empty "value". openBankApp answers the
  // success but opens no URL.
  EXPECT_EQ(page.answers(page.callHandler("getData", Json("a"))),
            std::vector<Json>{Json(R"({"code":"0","msg":"success","value":""})")});
  EXPECT_EQ(page.answers(page.callHandler("openBankApp", Json("qvbank://pay"))), std::vector<Json>{kSuccess});
  EXPECT_TRUE(platform::Application::shared().openHistory().empty()) << "no bank app is opened";

  // A different host, and the same host on another port, both get no answer at all. closePage from
  // them leaves the container presented.
  for (const char* foreign : {"https://evil.example/pay", "https://127.0.0.1:10/pay"}) {
    SCOPED_TRACE(foreign);
    auto stranger = testing::driverFor(*open.page, foreign);
    stranger.callHandler("noSuchHandler");
    stranger.callHandler("getData", Json("a"));
    stranger.callHandler("closePage");
    testing::settle();
    EXPECT_EQ(stranger.answerCount(), 0u);
  }
  EXPECT_EQ(host.root->presentedViewController(), open.container);
  // The sandbox cashier host is accepted as well, even though the page was loaded from another
  // origin.
  auto trusted = testing::driverFor(*open.page, "https://pay.sandbox.qvpay.test/x");
  EXPECT_EQ(trusted.answers(trusted.callHandler("noSuchHandler")), std::vector<Json>{kSuccess});
}

// Counts plugin opens and records whether the host screen had already stopped presenting the page.
struct CountingEntry : QVPayPluginEntry {
  int opens = 0;
  bool pageGoneWhenOpened = false;
  std::weak_ptr<platform::ViewController> host;
  bool open(const std::optional<std::string>&, const std::optional<std::string>&,
            const std::shared_ptr<platform::ViewController>& viewController, std::weak_ptr<QVPayPluginDelegate>,
            const std::optional<std::string>&) override {
    ++opens;
    // True only when a view controller was passed in and it presents nothing at the moment of the
    // open.
    pageGoneWhenOpened = viewController && !viewController->presentedViewController();
    return true;
  }
};

// From a host screen of its own or one inside a navigation controller (as the demo
// host's is); the page's result after the hand-over is not the host's.
TEST_F(DemoPage, PayBySdkClosesThePageThenOpensThePlugin) {
  for (const bool inNavigation : {false, true}) {
    SCOPED_TRACE(inNavigation ? "host in a navigation controller" : "host screen");
    auto entry = std::make_shared<CountingEntry>();
    setPayPluginEntry(entry);
    auto screen = platform::ViewController::make();
    auto window = platform::Window::make();
    window->setRootViewController(inNavigation ? platform::NavigationController::make(screen) : screen);
    window->makeKeyAndVisible();
    testing::settle();
    platform::Application::reset();
    auto control = QVPaymentControl::defaultControl();
    // Mode "98" together with a list holding only a wap entry brings the cashier page up at once.
    control->startPay("T1", "paydemo", "98", screen);
    QVPaymentControlTestPeer::dispatchWithConfigs(*control,
                                                  Json::array(
                                                      {Json{{"type", "wap"}, {"url", "https://127.0.0.1:9/pay"}}}),
                                                  QVPaymentControlTestPeer::generation(*control));
    testing::settle();
    auto container = std::dynamic_pointer_cast<QVNavigationController>(screen->presentedViewController());
    ASSERT_TRUE(container);
    auto pageController = std::dynamic_pointer_cast<QVWebController>(container->topViewController());
    // Waits at most 10 units of the run-loop clock for the page to settle before its handlers are
    // driven.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return testing::isSettled(*pageController); }, 10));
    auto page = testing::driverFor(*pageController, "https://127.0.0.1:9/pay");
    const auto call = page.callHandler("payBySDK");
    // payBySDK opens nothing synchronously; the plugin opens only after the dismissal has run.
    EXPECT_EQ(entry->opens, 0) << "not on the turn of the dismissal";
    const auto late = page.callHandler("payResult", Json(R"({"resultCode":"success"})"));
    testing::settle();
    EXPECT_EQ(page.answers(call), std::vector<Json>{kSuccess});
    // A payResult sent after payBySDK answers null and opens no result URL, so the host receives
    // only the plugin's outcome.
    EXPECT_EQ(page.answers(late), std::vector<Json>{Json()});
    EXPECT_TRUE(platform::Application::shared().openHistory().empty()) << "a result besides the plugin's";
    EXPECT_EQ(entry->opens, 1);
    EXPECT_TRUE(entry->pageGoneWhenOpened);
    EXPECT_FALSE(screen->presentedViewController());
    setPayPluginEntry(nullptr);
    // The default control is torn down so the next layout starts with a fresh one.
    QVPaymentControl::destory();
  }
}

}  // namespace
}  // namespace paycontrol
