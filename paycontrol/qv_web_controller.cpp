#include "paycontrol/qv_web_controller.hpp"

#include <algorithm>
#include <utility>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/qv_resource_util.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "paycontrol/support/web_json.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/net/url.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/ui_geometry.hpp"
#include "platform/web/web_view_bridge.hpp"

namespace paycontrol {

using platform::Rect;

std::optional<bool> QVWebController::fl2;

namespace {

constexpr int kBackImageResource = 10001;
constexpr int kLogoResource = 10003;
constexpr double kResourceScale = 3;
constexpr double kBarHeight = 44;
// Marks the landscape bar background, so that a later rotation replaces it.
constexpr int kRotatedBarTag = 5341;

// Chinese text first, then the one of every other language.
[[maybe_unused]] std::string localized(const char* chinese, const char* other) { return QVWebController::isChinese() ? chinese : other; }

std::shared_ptr<const platform::Image> resourceImage(int number) {
  auto bytes = QVResourceUtil::resourceNamed(number);
  return bytes ? platform::Image::fromPng(*bytes, kResourceScale) : nullptr;
}

}  // namespace

#if !QV_PAYCONTROL_DEMO
std::string QVWebController::userAgentSuffix() {
  return " qvwbversion=" + platform::stringOr(QVWebInterface::getDeviceInfo(), "terminal_version");
}

#endif

bool QVWebController::isChinese() {
  const auto& languages = platform::Device::profile().preferredLanguages;
  const std::string language = asciiLowercase(languages.empty() ? "" : languages.front());
  const std::string prefix = platform::utf16Length(language) >= 2
                                 ? platform::utf16Substring(language, 0, 2).value_or("")
                                 : std::string("zh");
  return prefix == "zh";
}

platform::StatusBarStyle QVWebController::preferredStatusBarStyle() const {
  return platform::Device::systemVersionNumber() >= 13 ? platform::StatusBarStyle::DarkContent
                                                       : platform::StatusBarStyle::Default;
}

void QVWebController::takeStatusBar() {
  auto& application = platform::Application::shared();
  if (!subPage && !hostStatusBarStyle_) hostStatusBarStyle_ = application.statusBarStyle();
  application.setStatusBarStyle(preferredStatusBarStyle());
}

#if !QV_PAYCONTROL_DEMO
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

#endif

platform::ViewControllerRef QVWebController::shownController() {
  if (auto container = navigationController()) return container;
  return self();
}

void QVWebController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  // Closed: no longer presented, or (while its dismissal ends) out of the window. A
  // popped sub page's container still is on show.
  auto shown = shownController();
  if (!shown->presentingViewController() || !shown->isViewLoaded() || !shown->view()->window()) return pageClosed();
#if !QV_PAYCONTROL_DEMO
  // A page popped off its stack goes with its questions.
  auto container = navigationController();
  const auto stack = container ? container->viewControllers() : std::vector<platform::ViewControllerRef>{};
  if (std::find(stack.begin(), stack.end(), shared_from_this()) == stack.end()) cancelQuestions();
#endif
}

void QVWebController::pageClosed() {
  // A sub page on top is the one told; the root page holds the relay and the delegate.
  auto container = navigationController();
  auto stack = container ? container->viewControllers() : std::vector<platform::ViewControllerRef>{self()};
  auto root = stack.empty() ? self() : std::dynamic_pointer_cast<QVWebController>(stack.front());
#if QV_PAYCONTROL_DEMO
  // The close confirmation is a view over the window: it goes with its page.
  if (root) {
    if (auto alert = std::exchange(root->closeConfirmation_, nullptr)) {
      alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
  }
#else
  // Every page's questions go unanswered by the payer: answered as cancelled.
  for (const auto& controller : stack) {
    if (auto page = std::dynamic_pointer_cast<QVWebController>(controller)) page->cancelQuestions();
  }
  cancelQuestions();
#endif
  if (!root || root->subPage) return;
  if (auto style = std::exchange(root->hostStatusBarStyle_, std::nullopt))
    platform::Application::shared().setStatusBarStyle(*style);
  root->payResultCallback = nullptr;
  if (auto payDelegate = root->delegate.lock()) payDelegate->onPageClosed(*root);
}

void QVWebController::loadWebPage() {
  if (!webView) return;
  auto url = platform::net::Url::parse(startPage);
  if (!url.isValid()) return;  // an unusable address shows the empty page with its control
  webView->loadRequest(platform::net::UrlRequest(url));
}

#if !QV_PAYCONTROL_DEMO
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

#endif

platform::Font QVWebController::mediumFontWithSize(double size) {
  return platform::Font::named("PingFangSC-Medium", size).value_or(platform::Font::boldSystemFont(15));
}

void QVWebController::setCustomTitleView(const std::string& title, double gapWidth) {
  auto container = navigationController();
  if (!container) return;
  auto bar = container->navigationBar();
  for (const auto& subview : std::vector(bar->subviews())) subview->removeFromSuperview();

  auto logo = platform::ImageView::make(resourceImage(kLogoResource));
  const platform::Size logoSize = logo->image() ? logo->image()->size() : platform::Size{};
  const double screenWidth = platform::Device::screenBounds().width;
  double width = platform::measureText(title, mediumFontWithSize(14), 0, platform::LineBreakMode::WordWrapping).width;
  const double widest = screenWidth - (logoSize.width + 120 + gapWidth);
  if (width > widest) width = widest;

  auto label = platform::Label::make();
  label->setText(title);
  label->setFont(mediumFontWithSize(15));
  label->setTextColor(platform::Color::blackColor());
  label->setTextAlignment(platform::TextAlignment::Center);
  const double labelWidth = width + 12;
  const double logoX = (screenWidth - (logoSize.width + gapWidth + labelWidth)) / 2;
  logo->setFrame(Rect(logoX, (kBarHeight - logoSize.height) / 2, logoSize.width, logoSize.height));
  label->setFrame(Rect(logo->frame().maxX() + gapWidth, 0, labelWidth, kBarHeight));
  bar->addSubview(logo);
  bar->addSubview(label);
}

void QVWebController::setCustomNavigationBarBackground() {
  if (auto container = navigationController()) container->navigationBar()->barTintColor = platform::Color::whiteColor();
}

void QVWebController::rotateCustomNavigationBarBackground() {
  insertBarBackground(rotatedWidth());
}

void QVWebController::insertBarBackground(double width) {
  auto container = navigationController();
  if (!container) return;
  auto bar = container->navigationBar();
  if (auto old = bar->viewWithTag(kRotatedBarTag)) old->removeFromSuperview();
  auto background = platform::View::make(Rect(0, -20, width, 64));
  background->setTag(kRotatedBarTag);
  background->setBackgroundColor(platform::Color::rgb(92, 163, 218));
  background->setUserInteractionEnabled(false);
  bar->insertSubview(background, 0);
}

std::shared_ptr<platform::Button> QVWebController::makeBackButton() {
  auto button = platform::Button::make(platform::ButtonType::Custom, Rect(0, 0, 40, kBarHeight));
  button->setExclusiveTouch(true);
  auto image = resourceImage(kBackImageResource);
  button->setImage(image, platform::Normal);
  const platform::Size imageSize = image ? image->size() : platform::Size{};
  const double left = platform::Device::systemVersionNumber() < 7 ? 10 : 0;
  const double vertical = (kBarHeight - imageSize.height) / 2;
  button->imageEdgeInsets = {vertical, left, vertical, 40 - imageSize.width - left};
  button->addTarget(self(), &QVWebController::btnClosePressed, platform::TouchUpInside);
  return button;
}

#if !QV_PAYCONTROL_DEMO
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
  auto alert = platform::AlertController::make(localized("提示", "Note"),
                                               localized("您确定要取消支付吗？", "Are you sure you want to cancel the payment?"),
                                               platform::AlertControllerStyle::Alert);
  std::weak_ptr<QVWebController> weak = self();
  alert->addAction({localized("取消", "Cancel"), platform::AlertActionStyle::Cancel, [weak](const platform::AlertAction&) {
                      if (auto strong = weak.lock()) strong->askOnEveryPage();
                    }});
  alert->addAction({localized("确定", "Confirm"), platform::AlertActionStyle::Default, [weak](const platform::AlertAction&) {
                      if (auto strong = weak.lock()) strong->confirmClose();
                    }});
  presentViewController(alert, true);
}

#endif

bool QVWebController::isIPhoneXScreen() {
  if (platform::Device::profile().idiom != platform::Idiom::Phone || platform::Device::systemVersionNumber() < 11) {
    return false;
  }
  auto host = platform::Application::shared().delegate();
  return host && host->window && platform::Device::profile().safeAreaInsets.bottom > 0;
}

bool QVWebController::openNewPage(const std::string& jsonText) {
  auto object = parseJsonObject(jsonText, nullptr);
  if (!object) return false;
  const auto address = platform::stringMember(*object, "url");
  if (isEmpty(address) || !platform::net::Url::parse(*address).isValid()) return false;
  auto container = navigationController();
  if (!container) return false;
  auto page = QVWebController::make();
  page->subPage = true;
  page->isWCDPage = isWCDPage;
  page->isDownloadPage = isDownloadPage;
  page->startPage = *address;
  page->displayTitle = platform::stringMember(*object, "title").value_or("");
  container->pushViewController(page, true);
  return true;
}

void QVWebController::onClosePage() {
  // Dismissed by its presenter, the container goes with whatever it presents (the close
  // confirmation, a script question).
  auto shown = shownController();
  if (auto presenter = shown->presentingViewController()) {
    presenter->dismissViewController(true);
  } else {
    shown->dismissViewController(true);
  }
}

void QVWebController::confirmClose() {
  if (!outcomeGiven_) {
    if (auto payDelegate = delegate.lock()) {
      outcomeGiven_ = true;
      payResultCallback = nullptr;
      payDelegate->onPayCancel(*this);
    }
  }
  onClosePage();
}

bool QVWebController::payResult(const std::string& jsonText, std::optional<QVWebError>* error) {
  auto result = parseJsonObject(jsonText, error);
  // A result after the confirmed close (or a second one) is the page's alone: the host
  // has its outcome, which the merchant confirms with its own server.
  auto payDelegate = delegate.lock();
  if (payDelegate && !outcomeGiven_) {
    outcomeGiven_ = true;
    payDelegate->onWebPayResult(result.value_or(platform::Json()));
    payResultCallback = nullptr;
  }
  return result.has_value();
}

void QVWebController::keepBankAppAnswer(BridgeResponseCallback callback, std::weak_ptr<const void> document) {
  payResultCallback = std::move(callback);
  bankAppDocument_ = std::move(document);
}

void QVWebController::bankAppResultReachedHost() {
  outcomeGiven_ = true;
  payResultCallback = nullptr;
  bankAppDocument_.reset();
}

void QVWebController::onBackEnable(bool enable) {
  if (enable) {
    addBackBtn();
    return;
  }
  if (isDownloadPage) {
    auto container = navigationController();
    auto top = container ? container->topViewController() : nullptr;
    if (top) top->navigationItem().setLeftBarButtonItem(nullptr);
    return;
  }
  // The demo build's back control is a bar item: this page's own, not that of a sub page
  // pushed over it since.
  if (auto container = kBuild.legacyPage && backBtn ? navigationController() : nullptr) {
    for (auto& page : container->viewControllers()) {
      auto item = page->navigationItem().leftBarButtonItem();
      if (item && item->customView == backBtn) page->navigationItem().setLeftBarButtonItem(nullptr);
    }
  }
  if (backBtn) backBtn->removeFromSuperview();
  backBtn = nullptr;
}

double QVWebController::displayWidth() { return platform::Device::screenBounds().width; }
double QVWebController::displayHeight() { return platform::Device::screenBounds().height; }

namespace {
platform::Size displaySize() { return {QVWebController::displayWidth(), QVWebController::displayHeight()}; }
}  // namespace

double QVWebController::rotatedWidth() {
  return platform::rotatedSize(QVPaymentData::sharedData()->toRotationSize(), displaySize()).width;
}

double QVWebController::rotatedHeight() {
  return platform::rotatedSize(QVPaymentData::sharedData()->toRotationSize(), displaySize()).height;
}

double QVWebController::rotatedOffset() {
  return platform::rotatedOffset(QVPaymentData::sharedData()->toRotationSize(), displaySize());
}

void QVWebController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  platform::ViewController::willRotateToInterfaceOrientation(orientation, duration);
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  const bool landscape =
      orientation == platform::Orientation::LandscapeLeft || orientation == platform::Orientation::LandscapeRight;
  double width = 0;
  if (landscape) {
    rotateCustomNavigationBarBackground();
    width = rotatedWidth();
  } else {
    setCustomNavigationBarBackground();
    width = webView ? webView->frame().width() + rotatedOffset() : 0;
  }
  if (webView) {
    const Rect frame = webView->frame();
    webView->setFrame(Rect(frame.x(), frame.y(), width, frame.height()));
  }
  platform::Animations::commitAnimations();
}

#if !QV_PAYCONTROL_DEMO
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
  alert->addAction({localized("确认", "OK"), platform::AlertActionStyle::Default, [answer, weak](const platform::AlertAction&) {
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
    retry_ = platform::RunLoop::main().scheduleWeak<QVWebController>(kQuestionRetrySeconds, false, self(),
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

#endif

}  // namespace paycontrol
