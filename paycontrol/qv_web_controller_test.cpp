// The web cashier page itself: user agent, title view, back control, close
// confirmation, App Store links, script panels and rotation.
#include <gtest/gtest.h>

#include "paycontrol/qv_web_test_support.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/qv_resource_util.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/toolbar.hpp"

namespace paycontrol {
namespace {

using platform::Application;
using platform::Json;
using platform::RunLoop;
using platform::uitest::findAll;
using platform::uitest::findByText;
using platform::web::NavigationActionPolicy;

// Reads the numbered resource as a PNG at scale 3 and returns its size in points, so the expected
// layouts follow the shipped image rather than a fixed width.
platform::Size resourceSize(int number) {
  return platform::Image::fromPng(*QVResourceUtil::resourceNamed(number), 3)->size();
}

// Each test gets a fresh host screen and a delegate that records what the page reports, such as
// how many times it cancels.
class WebPage : public ::testing::Test {
 protected:
  // Taps the button with this title wherever it is shown, then lets the dismissal end.
  bool tapButton(const std::string& title) {
    // The search covers the whole host window, so it finds buttons in presented alerts as well as
    // on the page. It returns false when nothing matches or the tap fails, which lets callers stop
    // the test with ASSERT_TRUE.
    auto button = findByText(host.window, title);
    if (!button || !platform::uitest::tap(button)) return false;
    // Settling lets the dismissal finish, along with any presentation it sets off, such as the
    // next queued script question.
    testing::settle();
    return true;
  }
  testing::HostScreen host;
  std::shared_ptr<testing::RecordingPayDelegate> delegate = std::make_shared<testing::RecordingPayDelegate>();
};

TEST_F(WebPage, UserAgentNamesTheVersionEvenWhenTheReadingFails) {
  using platform::web::ScriptResult;
  // The suffix is userAgentSuffix's text: the terminal_version read from the device info.
  const std::string suffix = " qvwbversion=3.3.6";
  // Any reading that userAgentFrom cannot use falls back to the platform's default agent, still
  // with the suffix added.
  const std::string fallback = platform::web::defaultUserAgent() + suffix;
  struct Case {
    const char* what;
    ScriptResult result;
    std::string agent;
  };
  // Each failing case breaks one clause of the usable check. "empty" fails the non-empty test,
  // "not text" fails is_string, "nothing" has no value, and "error" carries an error.
  const Case cases[] = {
      {"read", {Json("Agent/1"), std::nullopt}, "Agent/1" + suffix},
      {"empty", {Json(""), std::nullopt}, fallback},
      {"not text", {Json(3), std::nullopt}, fallback},
      {"nothing", {std::nullopt, std::nullopt}, fallback},
      {"error", {std::nullopt, platform::web::ScriptError{"TypeError"}}, fallback},
  };
  // userAgentFrom is static, so it is checked here without a page.
  for (const auto& c : cases) EXPECT_EQ(QVWebController::userAgentFrom(c.result), c.agent) << c.what;

  // Opening a page goes through viewWillAppear and the temporary web view's reading. Here the
  // reading gives nothing usable, so userAgentArrived sets the fallback before the page loads.
  auto open = testing::openPage(host, delegate);
  EXPECT_EQ(open.page->webView->customUserAgent(), fallback);
  EXPECT_EQ(open.page->webView->superview(), open.page->view());
  // The web view is inserted at index 0, so it stays below the back control that addBackBtn puts
  // on the same view.
  EXPECT_EQ(open.page->view()->subviews().front(), open.page->webView);
  EXPECT_EQ(Application::shared().statusBarStyle(), platform::StatusBarStyle::DarkContent);
  // Only a download page keeps the bar; every other page hides it in setupNavigationBar.
  EXPECT_TRUE(open.container->isNavigationBarHidden());
}

TEST_F(WebPage, TitleViewCentresLogoAndTitleWithTheLanguagesGap) {
  const double screen = 375;
  // The width of the image that the title view shows beside its text.
  const double logo = resourceSize(10003).width;
  // The title is far wider than the screen, so the case shows how the label is clamped.
  const std::string longTitle(120, 'x');
  struct Case {
    std::vector<std::string> languages;
    bool subPage;
    std::string displayTitle;
    std::string text;
    double gap;
    double textWidth;  // the measured width of the text (bold system font of 15)
  };
  // No languages and the code "z" both give the Chinese title, while a first language of "EN-us"
  // gives the English one even with zh-Hans after it. The gap is 4 only for the Chinese root title
  // and 8 otherwise, as passed to setCustomTitleView.
  const Case cases[] = {
      {{"zh-Hans-CN"}, false, "", "Tavrion支付", 4, (0.65 + 6 * 0.5 + 2) * 15},
      {{}, false, "", "Tavrion支付", 4, (0.65 + 6 * 0.5 + 2) * 15},
      {{"z"}, false, "", "Tavrion支付", 4, (0.65 + 6 * 0.5 + 2) * 15},
      {{"EN-us", "zh-Hans"}, false, "", "Tavrion Payment", 8, (0.65 + 6 * 0.5 + 0.25 + 0.65 + 6 * 0.5) * 15},
      {{"zh-Hans-CN"}, true, "Order", "Order", 8, (0.65 + 4 * 0.5) * 15},
      {{"en"}, true, longTitle, longTitle, 8, screen - (logo + 120 + 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The language is set before the page is made, because the title is chosen while the page
    // appears.
    platform::Device::profile().preferredLanguages = c.languages;
    auto page = QVWebController::make();
    page->startPage = testing::kStartPage;
    page->subPage = c.subPage;
    page->displayTitle = c.displayTitle;
    auto container = testing::present(host, page);
    const auto& bar = container->navigationBar()->subviews();
    // The title view's parts sit straight on the bar: the logo image first, then the label.
    ASSERT_EQ(bar.size(), 2u);
    auto logoView = std::dynamic_pointer_cast<platform::ImageView>(bar[0]);
    auto label = std::dynamic_pointer_cast<platform::Label>(bar[1]);
    ASSERT_TRUE(logoView && label);
    EXPECT_EQ(label->text(), c.text);
    // The label is 12 wider than its text. For "Order" the text is (0.65 + 2) × 15 = 39.75 wide,
    // so the label is 51.75.
    const double labelWidth = c.textWidth + 12;
    EXPECT_DOUBLE_EQ(label->frame().width(), labelWidth);
    EXPECT_DOUBLE_EQ(label->frame().height(), 44);
    EXPECT_DOUBLE_EQ(label->frame().x() - logoView->frame().maxX(), c.gap);
    // Logo, gap and label are centred as one group. In the long-title case the group is 375 − 108
    // = 267 wide, so the logo starts at x 54.
    EXPECT_DOUBLE_EQ(logoView->frame().x(), (screen - (logo + c.gap + labelWidth)) / 2);
    // Dismissing and settling gives each case a freshly presented page.
    host.root->dismissViewController(false);
    testing::settle();
  }
}

TEST_F(WebPage, BackControlSitsBelowTheStatusBarOrInTheDownloadPagesBar) {
  // The application delegate shows the host's window; it is launched only in the cases that have
  // hostWindow set.
  auto app = std::make_shared<platform::ApplicationDelegate>();
  app->window = host.window;
  struct Case {
    const char* system;
    double bottomInset;
    bool hostWindow;
    bool download;
    double y;  // in the page's view; ignored for the download page
    double leftInset;
  };
  // Only system 13.0 with a bottom inset of 34 and a launched host window puts the control at y
  // 30. Every other non-download case puts it at 20, and system 6.1 also shifts the image by 10.
  const Case cases[] = {
      {"13.0", 34, true, false, 30, 0}, {"13.0", 0, true, false, 20, 0},  {"10.3", 34, true, false, 20, 0},
      {"13.0", 34, false, false, 20, 0}, {"6.1", 0, true, false, 20, 10}, {"13.0", 34, true, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.system) + (c.download ? " download" : ""));
    platform::Device::profile().systemVersion = c.system;
    platform::Device::profile().safeAreaInsets.bottom = c.bottomInset;
    // Resetting clears the previous case's launch, so hostWindow alone decides whether a window
    // exists.
    Application::reset();
    if (c.hostWindow) Application::shared().launch(app);
    auto open = testing::openPage(host, delegate, testing::kStartPage, c.download);
    auto button = open.page->backBtn;
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isExclusiveTouch());
    EXPECT_EQ(button->imageEdgeInsets.top, 12);
    EXPECT_EQ(button->imageEdgeInsets.bottom, 12);
    EXPECT_EQ(button->imageEdgeInsets.left, c.leftInset);
    // The image is 11 wide inside the 40-wide button: right inset 29 when the left inset is 0, and
    // 19 when it is 10.
    EXPECT_EQ(button->imageEdgeInsets.right, 40 - 11 - c.leftInset);
    auto item = open.page->navigationItem().leftBarButtonItem();
    if (c.download) {
      ASSERT_TRUE(item);
      EXPECT_EQ(item->customView, button);
      EXPECT_EQ(open.container->navigationBar()->barTintColor, platform::Color::whiteColor());
      EXPECT_FALSE(open.container->isNavigationBarHidden());
      // Disabling back on a download page removes the bar item that holds the control.
      open.page->onBackEnable(false);
      EXPECT_FALSE(open.page->navigationItem().leftBarButtonItem());
    } else {
      // Outside the download page the control is a subview of the page's view, framed by
      // addBackBtn, and never a bar item.
      EXPECT_FALSE(item);
      EXPECT_EQ(button->superview(), open.page->view());
      EXPECT_EQ(button->frame().y(), c.y);
      EXPECT_EQ(button->frame().x(), 15);
      EXPECT_EQ(button->frame().size.width, 40);
    }
    host.root->dismissViewController(false);
    testing::settle();
  }
}

TEST_F(WebPage, ReappearingKeepsOneWebViewAndOneBackControl) {
  auto open = testing::openPage(host, delegate);
  // Both flags are set before the bridge call that opens the sub page; fl2 is static and so shared
  // by every page.
  open.page->isWCDPage = true;
  QVWebController::fl2 = true;
  auto page = testing::driverFor(*open.page);
  auto call = page.callHandler("openNewPage", Json(R"({"url":"https://cashier.sandbox.qvpay.test:9/sub","title":"Order"})"));
  EXPECT_EQ(page.answers(call), std::vector<Json>{Json(R"({"code":"0","msg":"success"})")});
  ASSERT_EQ(open.container->viewControllers().size(), 2u);
  auto sub = std::dynamic_pointer_cast<QVWebController>(open.container->topViewController());
  ASSERT_TRUE(sub);
  // The sub page loads on the run loop; the wait gives up after 10 seconds.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return testing::isSettled(*sub); }, 10));
  EXPECT_TRUE(sub->subPage);
  EXPECT_TRUE(sub->isWCDPage);
  EXPECT_EQ(sub->displayTitle, "Order");
  // A sub page is made without its own bridge or pay delegate.
  EXPECT_FALSE(sub->bridge);
  EXPECT_FALSE(sub->delegate.lock());

  const auto rootWebView = open.page->webView;
  open.page->payResultCallback = [](const std::string&) {};
  // On a sub page, btnClosePressed pops the stack and asks for no confirmation.
  ASSERT_TRUE(platform::uitest::tap(sub->backBtn));  // a sub page's control goes back
  testing::settle();
  ASSERT_EQ(open.container->viewControllers().size(), 1u);
  EXPECT_TRUE(open.page->payResultCallback) << "popping a sub page ended the root page's bank-app relay";
  // When it reappears, the root page keeps its web view because viewWillAppear returns early once
  // one exists.
  EXPECT_EQ(open.page->webView, rootWebView);
  EXPECT_EQ(findAll<platform::web::WebView>(open.page->view()).size(), 1u);
  // addBackBtn removes the old control before adding the new one, so reappearing never stacks
  // controls.
  EXPECT_EQ(findAll<platform::Button>(open.page->view()).size(), 1u);
  EXPECT_EQ(delegate->cancels, 0);

  // The page script turning back off removes the control and clears backBtn.
  page.callHandler("setPageBackEnable", Json(false));
  EXPECT_TRUE(findAll<platform::Button>(open.page->view()).empty());
  EXPECT_FALSE(open.page->backBtn);
}

TEST_F(WebPage, CloseConfirmationCancelsThePaymentOnlyWhenConfirmed) {
  struct Case {
    std::vector<std::string> languages;
    const char* title;
    const char* message;
    const char* tap;
    bool confirmed;
  };
  const Case cases[] = {
      {{"zh-Hans"}, "提示", "您确定要取消支付吗？", "取消", false},
      {{"zh-Hans"}, "提示", "您确定要取消支付吗？", "确定", true},
      {{"en-GB"}, "Note", "Are you sure you want to cancel the payment?", "Cancel", false},
      {{"en-GB"}, "Note", "Are you sure you want to cancel the payment?", "Confirm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tap);
    platform::Device::profile().preferredLanguages = c.languages;
    delegate->cancels = 0;
    auto open = testing::openPage(host, delegate);
    // A callback is set so that a confirmed close can be seen clearing it.
    open.page->payResultCallback = [](const std::string&) {};
    // The root page has given no outcome yet, so the tap shows the confirmation instead of
    // closing.
    ASSERT_TRUE(platform::uitest::tap(open.page->backBtn));
    testing::settle();
    EXPECT_TRUE(findByText(host.window, c.title));
    EXPECT_TRUE(findByText(host.window, c.message));
    // Cancel asks the stack's queued questions again; Confirm calls confirmClose.
    ASSERT_TRUE(tapButton(c.tap));
    EXPECT_EQ(delegate->cancels, c.confirmed ? 1 : 0);
    EXPECT_EQ(static_cast<bool>(open.page->payResultCallback), !c.confirmed);
    // A confirmed close dismisses the page's stack. Otherwise the stack stays presented, and the
    // next line dismisses it by hand.
    EXPECT_EQ(host.root->presentedViewController() == open.container, !c.confirmed);
    if (!c.confirmed) host.root->dismissViewController(false);
    testing::settle();
  }
}

// One payment, one outcome: the page's result or the confirmed close, whichever comes
// first; a dialog of the page goes with it.
TEST_F(WebPage, APageGivesOneOutcomeHoweverItsResultAndItsCloseMeet) {
  platform::Device::profile().preferredLanguages = {"zh-Hans"};
  // The first callback confirms the close, and the second reports whether the confirmation is on
  // screen by looking for its title.
  testing::expectOneOutcomePerPage(
      host, [this](testing::OpenPage&, qvtest::PageDriver&) { ASSERT_TRUE(tapButton("确定")); },
      [this] { return findByText(host.window, "提示") != nullptr; });
}

TEST_F(WebPage, APageNeverHoldsTheMainThreadWhateverItsScriptRuns) {
  platform::Device::profile().preferredLanguages = {"zh-Hans"};
  // The tap confirms whichever close confirmation the helper brings up.
  testing::expectPagesNeverHoldTheMainThread(host, [this] {
    ASSERT_TRUE(platform::uitest::tap(findByText(host.window, "确定")));
  });
}

TEST_F(WebPage, ScriptQuestionsWaitForTheScreenAndAreAlwaysAnswered) {
  platform::Device::profile().preferredLanguages = {"zh-Hans"};
  auto open = testing::openPage(host, delegate);
  // The driver plays the page script's alert, confirm and prompt calls through the web view's UI
  // delegate.
  qvtest::WebViewDriver driver(*open.page->webView);
  // Asked while the last one slides away, and two at once: each shown in its turn.
  driver.alert("First");
  testing::settle();
  // No settle follows the tap, so the next questions are asked while this alert is still leaving.
  // askNextQuestion then waits, or retries every 0.1 s if the presentation is refused.
  ASSERT_TRUE(platform::uitest::tap(findByText(host.window, "确认")));
  driver.confirm("Second?");
  // Two questions are queued together; only the front one is shown, and the other waits in
  // questions_.
  driver.prompt("Third?", "Li");
  testing::settle();
  EXPECT_EQ(driver.alertsCompleted(), 1);
  EXPECT_TRUE(findByText(host.window, "Second?"));
  // The prompt waits until the confirm ends.
  EXPECT_FALSE(findByText(host.window, "Third?"));
  // questionEnded clears the current question and asks on every page, which brings up the prompt.
  ASSERT_TRUE(tapButton("确认"));
  EXPECT_EQ(driver.confirmAnswers(), std::vector<bool>{true});
  EXPECT_TRUE(findByText(host.window, "Third?"));
  ASSERT_TRUE(tapButton("完成"));
  // The field was left as prefilled, so the answer is the default text.
  EXPECT_EQ(driver.promptAnswers(), (std::vector<std::optional<std::string>>{"Li"}));

  // Asked while the close confirmation is up: shown once the payer keeps the page.
  ASSERT_TRUE(platform::uitest::tap(open.page->backBtn));
  testing::settle();
  // The close confirmation is presented, so askNextQuestion leaves this question queued.
  driver.confirm("Stay?");
  testing::settle();
  EXPECT_FALSE(findByText(host.window, "Stay?"));
  // The cancel action of the confirmation asks on every page again, which shows the waiting
  // question.
  ASSERT_TRUE(tapButton("取消"));
  EXPECT_TRUE(findByText(host.window, "Stay?"));
  ASSERT_TRUE(tapButton("确认"));
  EXPECT_EQ(driver.confirmAnswers(), (std::vector<bool>{true, true}));
  EXPECT_EQ(delegate->cancels, 0);
  // Keeping the page leaves its stack presented and no payment cancelled.
  EXPECT_EQ(host.root->presentedViewController(), open.container);
}

TEST_F(WebPage, AQuestionWhosePageGoesIsAnsweredAsCancelled) {
  struct Case {
    const char* what;
    bool behindTheConfirmation;  // else the first question is on show
    std::function<void(testing::OpenPage&)> end;
  };
  const Case cases[] = {
      {"the payer confirms the close", true, [this](testing::OpenPage&) { ASSERT_TRUE(tapButton("确定")); }},
      {"the page closes itself", false, [](testing::OpenPage& open) { open.page->onClosePage(); }},
      {"the host dismisses the page", false, [this](testing::OpenPage&) { host.root->dismissViewController(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Device::profile().preferredLanguages = {"zh-Hans"};
    auto open = testing::openPage(host, delegate);
    qvtest::WebViewDriver driver(*open.page->webView);
    // With the confirmation up first, both questions wait in the queue; otherwise the confirm is
    // on show and the prompt waits.
    if (c.behindTheConfirmation) {
      ASSERT_TRUE(platform::uitest::tap(open.page->backBtn));
      testing::settle();
    }
    driver.confirm("Pay?");
    driver.prompt("Name?", "Li");
    testing::settle();
    EXPECT_EQ(static_cast<bool>(findByText(host.window, "Pay?")), !c.behindTheConfirmation);
    c.end(open);
    testing::settle();
    // cancelQuestions runs each question's cancel closure: false for the confirm and no text for
    // the prompt. answeredOnce keeps a later dismissal from answering a second time.
    EXPECT_EQ(driver.confirmAnswers(), std::vector<bool>{false});
    EXPECT_EQ(driver.promptAnswers(), (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(host.root->presentedViewController());
    EXPECT_FALSE(findByText(host.window, "Pay?"));
    EXPECT_FALSE(findByText(host.window, "Name?"));
    // The page's script may still ask while the page is let go.
    driver.confirm("Again?");
    testing::settle();
    // Once the page is let go, ask answers each new question as cancelled at once and never shows
    // it.
    EXPECT_EQ(driver.confirmAnswers(), (std::vector<bool>{false, false}));
  }
}

TEST_F(WebPage, AppStoreLinksOfThePagesOwnViewOpenOutside) {
  auto open = testing::openPage(host, delegate);
  // With no schemes declared, the itms-apps address fails canOpenURL and stays in the page.
  Application::shared().queriesSchemes = {};
  const std::string store = "https://apps.sandbox.qvpay.test:18450/app/qvpay";
  struct Case {
    bool ownView;
    std::string address;
    NavigationActionPolicy policy;
  };
  // Only an https address whose host equals the store host, compared in lower case, is opened
  // outside. The port is not part of the host, so the store address matches. Query, path, suffixed
  // hosts, plain http and the temporary web view all fall through to Allow.
  const Case cases[] = {
      {true, store, NavigationActionPolicy::Cancel},
      {true, "https://APPS.sandbox.qvpay.test/app/qvpay", NavigationActionPolicy::Cancel},
      // The store's host anywhere else in the address is no store link.
      {true, "https://cashier.sandbox.qvpay.test/next?to=apps.sandbox.qvpay.test", NavigationActionPolicy::Allow},
      {true, "https://cashier.sandbox.qvpay.test/apps.sandbox.qvpay.test/app/qvpay", NavigationActionPolicy::Allow},
      {true, "https://apps.sandbox.qvpay.test.evil.test/app/qvpay", NavigationActionPolicy::Allow},
      {true, "https://evil.test/?u=https://apps.sandbox.qvpay.test/app/qvpay", NavigationActionPolicy::Allow},
      {true, "http://apps.sandbox.qvpay.test/app/qvpay", NavigationActionPolicy::Allow},
      {true, "https://cashier.sandbox.qvpay.test/next", NavigationActionPolicy::Allow},
      {true, "itms-apps://apps.sandbox.qvpay.test/app/qvpay", NavigationActionPolicy::Allow},  // cannot be opened
      {false, store, NavigationActionPolicy::Allow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Resetting clears the open history, so each case counts only its own opening.
    Application::reset();
    std::optional<NavigationActionPolicy> decided;
    auto& view = c.ownView ? *open.page->webView : *open.page->tempWebView;
    platform::web::NavigationAction action{platform::net::UrlRequest(platform::net::Url::parse(c.address))};
    open.page->decidePolicyForNavigationAction(view, action, [&](NavigationActionPolicy p) { decided = p; });
    EXPECT_EQ(decided, c.policy);
    const auto& opened = Application::shared().openHistory();
    // Each cancelled navigation hands its address to the application exactly once.
    ASSERT_EQ(opened.size(), c.policy == NavigationActionPolicy::Cancel ? 1u : 0u);
    if (!opened.empty()) {
      EXPECT_EQ(opened[0].url, c.address);
    }
  }

  // Through the bridge, which passes the page's navigations on: the page stays put.
  Application::reset();
  const std::string shown = open.page->webView->url();
  // The bridge passes this navigation on to decidePolicyForNavigationAction, as its delegate set
  // in hearBridgeNavigation.
  qvtest::WebViewDriver(*open.page->webView).navigate(store);
  testing::settle();
  ASSERT_EQ(Application::shared().openHistory().size(), 1u);
  EXPECT_EQ(Application::shared().openHistory()[0].openedIn, "browser");
  // The navigation is cancelled, so the page keeps its address.
  EXPECT_EQ(open.page->webView->url(), shown);
}

TEST_F(WebPage, ScriptPanelsAreNativeDialogs) {
  struct Case {
    std::vector<std::string> languages;
    const char* kind;
    const char* tap;
    std::string answer;
  };
  const Case cases[] = {
      {{"zh-Hans"}, "alert", "确认", "done"},   {{"en"}, "alert", "OK", "done"},
      {{"zh-Hans"}, "confirm", "取消", "no"},   {{"zh-Hans"}, "confirm", "确认", "yes"},
      {{"en"}, "confirm", "Cancel", "no"},     {{"en"}, "confirm", "OK", "yes"},
      {{"zh-Hans"}, "prompt", "完成", "Li"},   {{"en"}, "prompt", "Done", "Li"},
  };
  auto open = testing::openPage(host, delegate);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.tap);
    // The language can change between panels on the same page, because each panel picks its button
    // titles when it is built.
    platform::Device::profile().preferredLanguages = c.languages;
    // A fresh driver per case keeps each record list to at most one entry.
    qvtest::WebViewDriver driver(*open.page->webView);
    const std::string kind = c.kind;
    if (kind == "alert") driver.alert("Paid");
    if (kind == "confirm") driver.confirm("Pay now?");
    if (kind == "prompt") driver.prompt("Name?", "Li");
    testing::settle();
    EXPECT_TRUE(findByText(host.window, kind == "prompt" ? "Name?" : kind == "alert" ? "Paid" : "Pay now?"));
    ASSERT_TRUE(tapButton(c.tap));
    std::string answer;
    if (driver.alertsCompleted() == 1) answer = "done";
    if (driver.confirmAnswers().size() == 1) answer = driver.confirmAnswers()[0] ? "yes" : "no";
    // A prompt answered without text would read "(none)".
    if (driver.promptAnswers().size() == 1) answer = driver.promptAnswers()[0].value_or("(none)");
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(WebPage, RotationLaysTheBarAndTheWebViewOutForTheNewWidth) {
  // A manual clock makes animations end only when the test advances it.
  RunLoop::main().useManualClock();
  ASSERT_EQ(platform::Device::screenBounds(), (platform::Size{375, 667}));
  auto open = testing::openPage(host, delegate);
  auto& page = *open.page;
  auto bar = open.container->navigationBar();
  // Turning changes only the web view's width; its height stays as opened.
  const double height = page.webView->frame().height();
  // The bar background is the bar subview that carries this tag.
  const auto tagged = [&] {
    std::vector<platform::ViewRef> found;
    for (const auto& v : bar->subviews()) {
      if (v->tag() == 5341) found.push_back(v);
    }
    return found;
  };
  // The device turns: the page lays out in "will", while the screen is still the old one.
  struct Case {
    platform::Orientation orientation;
    double width;  // of the web view once turned
  };
  const Case cases[] = {
      {platform::Orientation::LandscapeLeft, 667},
      {platform::Orientation::Portrait, 375},
      {platform::Orientation::LandscapeRight, 667},
      {platform::Orientation::Portrait, 375},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    platform::Animations::clearRecorded();
    ASSERT_TRUE(host.window->rotate(c.orientation, 0.4));
    // The web view takes the new width before the animation runs: in the "will" step, while the
    // screen still reports the old size.
    EXPECT_EQ(page.webView->frame(), platform::Rect(0, 0, c.width, height));
    // The turn records exactly one animation, named "BaseView", with the duration and an
    // ease-in-out curve.
    ASSERT_EQ(platform::Animations::recorded().size(), 1u);
    EXPECT_EQ(platform::Animations::recorded()[0].name, "BaseView");
    EXPECT_EQ(platform::Animations::recorded()[0].duration, 0.4);
    EXPECT_EQ(platform::Animations::recorded()[0].curve, platform::AnimationCurve::EaseInOut);
    // Advancing past the 0.4 s turn ends the animation, after which the presented stack's view has
    // the new width.
    RunLoop::main().advance(0.5);
    EXPECT_EQ(open.container->view()->frame().width(), c.width) << "the presented stack did not take the new size";
    // One bar background, the rotated width, below the bar's own views.
    const auto backgrounds = tagged();
    ASSERT_EQ(backgrounds.size(), 1u);
    // The background stays the bar's lowest subview after each turn, and exactly one exists.
    EXPECT_EQ(bar->subviews().front(), backgrounds[0]);
    EXPECT_EQ(backgrounds[0]->frame(), platform::Rect(0, -20, 667, 64));
    EXPECT_EQ(backgrounds[0]->backgroundColor(), platform::Color::rgb(92, 163, 218));
    EXPECT_FALSE(backgrounds[0]->isUserInteractionEnabled());
    // The white tint is checked only in portrait.
    if (c.width == 375) {
      EXPECT_EQ(bar->barTintColor, platform::Color::whiteColor());
    }
  }
}

}  // namespace
}  // namespace paycontrol
