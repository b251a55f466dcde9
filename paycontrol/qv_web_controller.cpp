/*
 * Shared steps of the cashier page for both build flavours: status bar, close detection, bar
 * drawing, sub pages, back control and rotation. outcomeGiven_ is the one flag that payResult,
 * confirmClose, bankAppResultReachedHost and handOverToPlugin share, so the delegate hears only
 * the first outcome. takeStatusBar saves the host's style on the root page, and pageClosed, which
 * runs once the container leaves the screen, gives it back, drops the bank-app relay and tells the
 * delegate. Sub pages come from openNewPage, which pushes them on the root page's container and
 * copies its WCD and download flags.
 */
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
// Marks the landscape bar background, so that a later rotation replaces it.
constexpr int kRotatedBarTag = 5341;

// Null when the resource is missing; callers then size against an empty Size.
std::shared_ptr<const platform::Image> resourceImage(int number) {
  auto bytes = QVResourceUtil::resourceNamed(number);
  return bytes ? platform::Image::fromPng(*bytes, kResourceScale) : nullptr;
}

}  // namespace

// Takes the first preferred language, lowercased, and compares its first two UTF-16 units with
// "zh". "zh-Hans-CN" gives true and "en-US" gives false. A language shorter than two units, or no
// language at all, also counts as Chinese.
bool QVWebController::isChinese() {
  const auto& languages = platform::Device::profile().preferredLanguages;
  const std::string language = asciiLowercase(languages.empty() ? "" : languages.front());
  const std::string prefix = platform::utf16Length(language) >= 2
                                 ? platform::utf16Substring(language, 0, 2).value_or("")
                                 : std::string("zh");
  return prefix == "zh";
}

// Dark content on system 13 and later, the default style before that.
platform::StatusBarStyle QVWebController::preferredStatusBarStyle() const {
  return platform::Device::systemVersionNumber() >= 13 ? platform::StatusBarStyle::DarkContent
                                                       : platform::StatusBarStyle::Default;
}

void QVWebController::takeStatusBar() {
  auto& application = platform::Application::shared();
  // The host's style is kept only once, and only by the root page, so a later appearance cannot
  // save the page's own style as the host's.
  if (!subPage && !hostStatusBarStyle_) hostStatusBarStyle_ = application.statusBarStyle();
  application.setStatusBarStyle(preferredStatusBarStyle());
}

platform::ViewControllerRef QVWebController::shownController() {
  if (auto container = navigationController()) return container;
  return self();
}

void QVWebController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  // Closed: no longer presented, or (while its dismissal ends) out of the window. A
  // popped sub page's container still is on show.
  auto shown = shownController();
  // Not presented, no loaded view, or no window means the whole container has gone. Otherwise only
  // this page left the stack, which is the case of a popped sub page.
  if (!shown->presentingViewController() || !shown->isViewLoaded() || !shown->view()->window()) return pageClosed();
  leftStack();
}

void QVWebController::pageClosed() {
  // A sub page on top is the one told; the root page holds the relay and the delegate.
  auto container = navigationController();
  auto stack = container ? container->viewControllers() : std::vector<platform::ViewControllerRef>{self()};
  // The root is the stack's first page. It is null when that page is no QVWebController, so
  // closeDialogs still runs but nothing else does.
  auto root = stack.empty() ? self() : std::dynamic_pointer_cast<QVWebController>(stack.front());
  closeDialogs(stack, root);
  if (!root || root->subPage) return;
  // std::exchange clears the saved style, so a second close cannot restore it again.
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

platform::Font QVWebController::mediumFontWithSize(double size) {
  return platform::Font::named("PingFangSC-Medium", size).value_or(platform::Font::boldSystemFont(15));
}

// Removes everything from the bar, then centres the logo and label together. For example, with
// screen 375, logo width 24 and gap 6, widest is 375 - 150 = 225. A 300-wide title is cut to 225,
// the label becomes 237 wide, the logo sits at x = (375 - 267) / 2 = 54 and the label at x = 84.
void QVWebController::setCustomTitleView(const std::string& title, double gapWidth) {
  auto container = navigationController();
  if (!container) return;
  auto bar = container->navigationBar();
  // Iterates over a copy, because each removal changes the bar's own subview list.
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
  // Removes the band from an earlier rotation first, so bands never pile up.
  if (auto old = bar->viewWithTag(kRotatedBarTag)) old->removeFromSuperview();
  // Starts 20 above the bar and is 64 high, so it covers that strip and the 44 of the bar.
  auto background = platform::View::make(Rect(0, -20, width, 64));
  background->setTag(kRotatedBarTag);
  background->setBackgroundColor(platform::Color::rgb(92, 163, 218));
  background->setUserInteractionEnabled(false);
  // Index 0 keeps the band behind the bar's content; with interaction off, touches pass through
  // it.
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
  // Centres the image vertically and pads it to the 40-wide button. For example, a 12 × 20 image
  // on system 7 or later gets insets {12, 0, 12, 28}; before 7 the left inset is 10 and the right
  // one 18.
  button->imageEdgeInsets = {vertical, left, vertical, 40 - imageSize.width - left};
  button->addTarget(self(), &QVWebController::btnClosePressed, platform::TouchUpInside);
  return button;
}

bool QVWebController::isIPhoneXScreen() {
  if (platform::Device::profile().idiom != platform::Idiom::Phone || platform::Device::systemVersionNumber() < 11) {
    return false;
  }
  auto host = platform::Application::shared().delegate();
  // A phone on system 11 or later, with a host window and a bottom safe-area inset, counts as such
  // a screen.
  return host && host->window && platform::Device::profile().safeAreaInsets.bottom > 0;
}

// False for text that is no JSON object, a blank or unparsable "url", or a page without a
// container. A missing "title" leaves the sub page's title empty.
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
  // Dismissing through the presenter takes the container and anything it presents; without a
  // presenter, the page dismisses itself.
  if (auto presenter = shown->presentingViewController()) {
    presenter->dismissViewController(true);
  } else {
    shown->dismissViewController(true);
  }
}

void QVWebController::confirmClose() {
  // The cancel is sent only while the delegate is alive. Without a delegate the outcome stays
  // open, but the page still closes.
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
    // The delegate hears even an unparsable result, as an empty Json. The return value reports
    // only whether the parse succeeded.
    payDelegate->onWebPayResult(result.value_or(platform::Json()));
    payResultCallback = nullptr;
  }
  return result.has_value();
}

void QVWebController::keepBankAppAnswer(BridgeResponseCallback callback, std::weak_ptr<const void> document) {
  // A later call replaces both the answer and its document.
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
  // The download page clears only its top page's left item and keeps backBtn.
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
  // Each of these rotates the shared payment data's rotation size against the screen's bounds.
  return platform::rotatedSize(QVPaymentData::sharedData()->toRotationSize(), displaySize()).width;
}

double QVWebController::rotatedHeight() {
  return platform::rotatedSize(QVPaymentData::sharedData()->toRotationSize(), displaySize()).height;
}

double QVWebController::rotatedOffset() {
  return platform::rotatedOffset(QVPaymentData::sharedData()->toRotationSize(), displaySize());
}

// Changes only the web view's width, inside one eased animation of the given duration. Landscape
// draws the band and takes the rotated width; portrait sets the white tint and adds rotatedOffset
// to the current width.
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
    // Without a web view the width stays 0, and nothing below uses it.
    width = webView ? webView->frame().width() + rotatedOffset() : 0;
  }
  if (webView) {
    const Rect frame = webView->frame();
    webView->setFrame(Rect(frame.x(), frame.y(), width, frame.height()));
  }
  platform::Animations::commitAnimations();
}

}  // namespace paycontrol
