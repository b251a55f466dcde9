/*
 * Shows a web page below the plugin's navigation bar. `initWithUrl` stores the address and the bar
 * title, and `viewDidLoad` builds the web view under the bar and starts the load with this screen
 * as its delegate. Each finished load compares the loaded address with the screen's own and sets
 * the title only when the loaded address starts with it. A rotation animates the web view to the
 * rotated width.
 */
#include "plugin/screens/qv_web_view_controller.hpp"

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvlook::kBarHeight;
}  // namespace

// Only stores the address and title; no view is built until `viewDidLoad` runs.
std::shared_ptr<QVWebViewController> QVWebViewController::initWithUrl(platform::net::Url url, std::string barTitle) {
  auto screen = std::make_shared<QVWebViewController>();
  screen->webViewUrl = std::move(url);
  screen->barTitle = std::move(barTitle);
  return screen;
}

// The bar starts with text 10006 rather than `barTitle`, and `webViewDidFinishLoad` swaps in the
// real title later. Back goes through the base screen's `backAction`.
void QVWebViewController::addNavigationBar() {
  _navigationBar =
      QVNavigationBar::make({0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), kBarHeight},
                            std::nullopt, qvtext::text(10006), self<QVBaseViewController>(),
                            &QVBaseViewController::backAction, true);
  view()->addSubview(_navigationBar);
}

void QVWebViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // The page starts just below the bar. Its height is the display height less the bar and the
  // status bar, so it fills the rest of the screen.
  _webView = platform::web::LegacyWebView::make({0, QVUtils::viewControllerBoundsOriginY() + kBarHeight,
                                                 QVUtils::displayWidth(),
                                                 QVUtils::displayHeight() - kBarHeight - QVUtils::statusBarHeight()});
  // The delegate is set before `loadRequest` so that the first load's finish reaches
  // `webViewDidFinishLoad`.
  _webView->delegate = self<QVWebViewController>();
  _webView->setBackgroundColor(platform::Color::clear());
  _webView->loadRequest(platform::net::UrlRequest(webViewUrl));
  // Placed directly above the base screen's scroll view, so the page is drawn over it.
  view()->insertSubviewAbove(_webView, mScrollView);
}

void QVWebViewController::webViewDidFinishLoad(platform::web::LegacyWebView& webView) {
  // Frames, redirects elsewhere and pages reached by links keep the bar as it is.
  const auto& request = webView.request();
  // A finished load with no request has no address to compare, so the title is left alone.
  if (!request) return;
  const std::string& loaded = request->url.absoluteString();
  const std::string& own = webViewUrl.absoluteString();
  if (!own.empty() && loaded.compare(0, own.size(), own) == 0 && _navigationBar) _navigationBar->resetBarTitle(barTitle);
}

// The web view's resize runs inside the same "BaseView" animation block, over the rotation's
// duration.
void QVWebViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  platform::Rect f = _webView->frame();
  // The origin is kept. The width becomes the rotated screen width and the height shrinks by
  // `rotatedOffset`.
  _webView->setFrame({f.x(), f.y(), QVUtils::rotatedWidth(), f.height() - QVUtils::rotatedOffset()});
  platform::Animations::commitAnimations();
}

// Free-function entry that other screens call to build this screen.
std::shared_ptr<QVWebViewController> qvscreens::makeWebViewController(platform::net::Url url, std::string barTitle) {
  return QVWebViewController::initWithUrl(std::move(url), std::move(barTitle));
}
