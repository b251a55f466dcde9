// The web cashier page as the full build shows it: the newer web view with the library's
// user-agent suffix and its navigation policy, the hidden bar with the logo title, the
// back control on the page's view, the close confirmation as an alert controller in the
// payer's language, and the page script's alert, confirm and text panels asked one at a
// time. Linked into paycontrol only; qv_web_controller_demo.cpp is the demo build's part.
#include <algorithm>
#include <utility>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/web/web_view_bridge.hpp"

namespace paycontrol {

using platform::Rect;

namespace {

// Chinese text first, then the one of every other language.
std::string localized(const char* chinese, const char* other) { return QVWebController::isChinese() ? chinese : other; }

}  // namespace

std::string QVWebController::userAgentSuffix() {
  return " qvwbversion=" + platform::stringOr(QVWebInterface::getDeviceInfo(), "terminal_version");
}

void QVWebController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  takeStatusBar();
  setupNavigationBar();
  if (webView) return;

  auto page = view();
  webView = platform::web::WebView::make(Rect(0, 0, page->frame().width(), page->frame().height()));
  webView->navigationDelegate = self();
  webView->uiDelegate = self();
  page->insertSubview(webView, 0);
  tempWebView = platform::web::WebView::make(page->bounds());
  std::weak_ptr<QVWebController> weak = self();
  tempWebView->evaluateJavaScript("navigator.userAgent", [weak](const platform::web::ScriptResult& result) {
    if (auto strong = weak.lock()) strong->userAgentArrived(userAgentFrom(result));
  });
}

void QVWebController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  askOnEveryPage();  // a question asked while the page came in
}

std::string QVWebController::userAgentFrom(const platform::web::ScriptResult& result) {
  // A failed or empty reading still names the version, on the platform's default agent.
  const bool usable = !result.error && result.value && result.value->is_string() &&
                      !result.value->get_ref<const std::string&>().empty();
  return (usable ? result.value->get<std::string>() : platform::web::defaultUserAgent()) + userAgentSuffix();
}

void QVWebController::userAgentArrived(const std::string& userAgent) {
  webView->setCustomUserAgent(userAgent);
  if (!subPage) registerForWebMessage();
  loadWebPage();
}

void QVWebController::hearBridgeNavigation() {
  bridge->setWebViewDelegate(std::weak_ptr<platform::web::NavigationDelegate>(self()));
}

// A page popped off its stack goes with its questions.
void QVWebController::leftStack() {
  auto container = navigationController();
  const auto stack = container ? container->viewControllers() : std::vector<platform::ViewControllerRef>{};
  if (std::find(stack.begin(), stack.end(), shared_from_this()) == stack.end()) cancelQuestions();
}

void QVWebController::closeDialogs(const std::vector<platform::ViewControllerRef>& stack,
                                   const std::shared_ptr<QVWebController>&) {
  // Every page's questions go unanswered by the payer: answered as cancelled.
  for (const auto& controller : stack) {
    if (auto page = std::dynamic_pointer_cast<QVWebController>(controller)) page->cancelQuestions();
  }
  cancelQuestions();
}

void QVWebController::setupNavigationBar() {
  auto container = navigationController();
  if (container) {
    auto bar = container->navigationBar();
    bar->titleTextAttributes = {platform::Color::blackColor(), platform::Font::systemFont(15)};
    if (isDownloadPage) {
      setCustomNavigationBarBackground();
    } else {
      container->setNavigationBarHidden(true);
    }
  }
  addBackBtn();
  if (subPage) {
    setCustomTitleView(displayTitle, 8);
  } else if (isChinese()) {
    setCustomTitleView("Tavrion支付", 4);
  } else {
    setCustomTitleView("Tavrion Payment", 8);
  }
}

void QVWebController::addBackBtn() {
  if (backBtn) backBtn->removeFromSuperview();
  auto button = makeBackButton();
  backBtn = button;

  if (isDownloadPage) {
    auto container = navigationController();
    auto top = container ? container->topViewController() : nullptr;
    if (top) top->navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(button));
    return;
  }
  button->setFrame(Rect(15, isIPhoneXScreen() ? 30 : 20, 40, kBarHeight));
  auto page = view();
  if (webView && webView->superview() == page) {
    page->insertSubviewAbove(button, webView);
  } else {
    page->addSubview(button);
  }
}

void QVWebController::btnClosePressed(platform::Control&) {
  if (subPage) {
    if (auto container = navigationController()) container->popViewController(true);
    return;
  }
  // With its outcome given there is no payment left to cancel.
  if (outcomeGiven_) return onClosePage();
  auto alert =
      platform::AlertController::make(localized("提示", "Note"),
                                      localized("您确定要取消支付吗？", "Are you sure you want to cancel the payment?"),
                                      platform::AlertControllerStyle::Alert);
  std::weak_ptr<QVWebController> weak = self();
  alert->addAction(
      {localized("取消", "Cancel"), platform::AlertActionStyle::Cancel, [weak](const platform::AlertAction&) {
         if (auto strong = weak.lock()) strong->askOnEveryPage();
       }});
  alert->addAction(
      {localized("确定", "Confirm"), platform::AlertActionStyle::Default, [weak](const platform::AlertAction&) {
         if (auto strong = weak.lock()) strong->confirmClose();
       }});
  presentViewController(alert, true);
}

void QVWebController::decidePolicyForNavigationAction(
    platform::web::WebView& view, const platform::web::NavigationAction& action,
    std::function<void(platform::web::NavigationActionPolicy)> decisionHandler) {
  const auto& url = action.request.url;
  const std::string& address = url.absoluteString();
  // The store's own address, by its host and scheme: a store host that a foreign page
  // puts in a query or a path names nothing to open outside.
  const std::string storeHost =
      asciiLowercase(platform::stringOr(platform::deploySection("paycontrol"), "appStoreWebHost"));
  auto& application = platform::Application::shared();
  if (&view == webView.get() && !storeHost.empty() && url.isHttps() && url.host() == storeHost &&
      application.canOpenURL(address)) {
    openURLPlainly(address);
    decisionHandler(platform::web::NavigationActionPolicy::Cancel);
    return;
  }
  decisionHandler(platform::web::NavigationActionPolicy::Allow);
}

namespace {

constexpr double kQuestionRetrySeconds = 0.1;

// A panel's completion, called once: by the payer's answer or, when the page goes
// first, as cancelled.
template <class... Args>
std::function<void(Args...)> answeredOnce(std::function<void(Args...)> completion) {
  auto held = std::make_shared<std::function<void(Args...)>>(std::move(completion));
  return [held](Args... args) {
    if (auto call = std::exchange(*held, nullptr)) call(std::move(args)...);
  };
}

}  // namespace

void QVWebController::runJavaScriptAlertPanel(platform::web::WebView&, const std::string& message,
                                              std::function<void()> completionHandler) {
  auto answer = answeredOnce(std::move(completionHandler));
  std::weak_ptr<QVWebController> weak = self();
  auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::Alert);
  alert->addAction(
      {localized("确认", "OK"), platform::AlertActionStyle::Default, [answer, weak](const platform::AlertAction&) {
         answer();
         if (auto page = weak.lock()) page->questionEnded();
       }});
  ask(alert, answer);
}

void QVWebController::runJavaScriptConfirmPanel(platform::web::WebView&, const std::string& message,
                                                std::function<void(bool)> completionHandler) {
  auto answer = answeredOnce(std::move(completionHandler));
  std::weak_ptr<QVWebController> weak = self();
  auto reply = [answer, weak](bool yes) {
    return [answer, weak, yes](const platform::AlertAction&) {
      answer(yes);
      if (auto page = weak.lock()) page->questionEnded();
    };
  };
  auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::Alert);
  alert->addAction({localized("取消", "Cancel"), platform::AlertActionStyle::Cancel, reply(false)});
  alert->addAction({localized("确认", "OK"), platform::AlertActionStyle::Default, reply(true)});
  ask(alert, [answer] { answer(false); });
}

void QVWebController::runJavaScriptTextInputPanel(platform::web::WebView&, const std::string& prompt,
                                                  const std::string& defaultText,
                                                  std::function<void(std::optional<std::string>)> completionHandler) {
  auto answer = answeredOnce(std::move(completionHandler));
  std::weak_ptr<QVWebController> weak = self();
  auto alert = platform::AlertController::make(prompt, std::string(), platform::AlertControllerStyle::Alert);
  alert->addTextField([defaultText](platform::TextField& field) { field.setText(defaultText); });
  std::shared_ptr<platform::TextField> field = alert->textFields().empty() ? nullptr : alert->textFields().front();
  alert->addAction({localized("完成", "Done"), platform::AlertActionStyle::Default,
                    [answer, weak, field](const platform::AlertAction&) {
                      answer(field ? field->text() : std::string());
                      if (auto page = weak.lock()) page->questionEnded();
                    }});
  ask(alert, [answer] { answer(std::nullopt); });
}

void QVWebController::ask(std::shared_ptr<platform::AlertController> alert, std::function<void()> cancel) {
  if (gone_) return cancel();  // the page's script still runs while the page is let go
  questions_.push_back({std::move(alert), std::move(cancel)});
  askNextQuestion();
}

void QVWebController::askNextQuestion() {
  if (asking_ || questions_.empty()) return;
  auto shown = shownController();
  // A dialog on show (a question of this or another page, the close confirmation) asks
  // again when it goes.
  if (shown->presentedViewController()) return;
  const auto alert = questions_.front().alert;
  shown->presentViewController(alert, true);
  if (!alert->presentingViewController()) {
    // Refused while a transition runs: a moment later.
    if (auto timer = retry_.lock(); timer && timer->isValid()) return;
    retry_ =
        platform::RunLoop::main().scheduleWeak<QVWebController>(kQuestionRetrySeconds, false, self(),
                                                                [](QVWebController& page) { page.askNextQuestion(); });
    return;
  }
  asking_ = std::move(questions_.front());
  questions_.pop_front();
}

void QVWebController::questionEnded() {
  asking_.reset();
  askOnEveryPage();
}

void QVWebController::askOnEveryPage() {
  auto container = navigationController();
  if (!container) return askNextQuestion();
  for (const auto& controller : std::vector(container->viewControllers())) {
    if (auto page = std::dynamic_pointer_cast<QVWebController>(controller)) page->askNextQuestion();
  }
}

void QVWebController::cancelQuestions() {
  gone_ = true;
  if (auto timer = retry_.lock()) timer->invalidate();
  auto pending = std::exchange(questions_, {});
  if (asking_) pending.push_front(*std::exchange(asking_, std::nullopt));
  for (const auto& question : pending) question.cancel();
}

}  // namespace paycontrol
