// The frame every screen shares, the Next button and the rotation relayout.
#include "plugin/screens/qv_base_view_controller.hpp"

#include "platform/app/application.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_ad_bar.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Rect;

namespace {
using qvlook::kBarHeight;
using qvtext::nonEmpty;
}  // namespace

// The parts are built in declaration order, after the fields they are handed. The overlay's
// callback reaches replies_, which is built after overlay_, so that callback may run only once
// construction has ended.
QVBaseViewController::QVBaseViewController()
    : overlay_(*this, [this](bool enabled) { setBackSwipe(enabled); }),
      replies_(*this, overlay_, _QVMPService),
      form_(*this, mScrollView, overlay_),
      offers_(*this, mScrollView) {}

// Clearing the delegate stops a reply that arrives after the screen is gone from calling into
// freed state. _QVMPService is null when no TN was set, hence the check.
QVBaseViewController::~QVBaseViewController() {
  // The client may outlive nothing of the screen: a late reply must not reach it.
  if (_QVMPService) _QVMPService->delegate.reset();
}

platform::Color QVBaseViewController::createBackgroundColor() const { return QVNavigationBar::createBackgroundColor(); }

// The content starts below the bar and fills the rest of the display less the status bar and the
// bar: a display 667 high with a status bar of 20 and a bar of 44 gives 603.
Rect QVBaseViewController::contentFrame() {
  return {0, QVUtils::viewControllerBoundsOriginY() + kBarHeight, QVUtils::displayWidth(),
          QVUtils::displayHeight() - QVUtils::statusBarHeight() - kBarHeight};
}

// The band exists only on devices QVUtils reports as iOS 7. It covers the strip above the bar in
// the bar's colour, and edgesForExtendedLayout None keeps the content from extending under it.
void QVBaseViewController::resetStatusBar() {
  if (!QVUtils::iOS7Device()) return;
  _statusBarBackgroundView = platform::View::make({0, 0, QVUtils::displayWidth(), QVUtils::viewControllerBoundsOriginY()});
  _statusBarBackgroundView->setBackgroundColor(createBackgroundColor());
  view()->addSubview(_statusBarBackgroundView);
  edgesForExtendedLayout = platform::RectEdge::None;
}

// The order matters: the scroll view must exist before addAdBar, which reads its width and adds to
// it. The navigation bar and the ad bar are added after the scroll view so they lie above it.
void QVBaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(platform::Color::rgb(240, 240, 240));
  initQVMPService();
  resetStatusBar();
  addContentScrollView();
  addNavigationBar();
  addAdBar();
}

// The order list is made interactive only once the screen is on show.
void QVBaseViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (pullList) pullList->setUserInteractionEnabled(true);
}

// Inserted at index 0, the scroll view lies under the status band and the bar. The white view sits
// just above the content's top, wider than the display, so pulling down past the top shows white
// rather than the clear background.
void QVBaseViewController::addContentScrollView() {
  _scrollViewFrame = contentFrame();
  mScrollView = platform::ScrollView::make(_scrollViewFrame);
  mScrollView->delegate = self<QVBaseViewController>();
  mScrollView->showsHorizontalScrollIndicator = false;
  mScrollView->showsVerticalScrollIndicator = false;
  mScrollView->setClipsToBounds(true);
  mScrollView->setBackgroundColor(platform::Color::clear());
  view()->insertSubview(mScrollView, 0);
  const double h = _scrollViewFrame.height();
  auto pulled = platform::View::make({0, -h, 3 * QVUtils::displayWidth(), h});
  pulled->setBackgroundColor(platform::Color::whiteColor());
  mScrollView->addSubview(pulled);
}

// The warning bar sits at the top and the ad bar below it at warningHeight. With neither text the
// band stays null, and the order view then starts at 0. The ad bar is added first, so the warning
// bar lies above it.
void QVBaseViewController::addAdBar() {
  auto data = QVDataContainer::instance();
  const double width = mScrollView->frame().width();
  double warningHeight = 0, adHeight = 0;
  if (nonEmpty(data->warningInfo)) {
    _warningBar = QVADBar::make({0, 0, width, 0}, *data->warningInfo);
    warningHeight = _warningBar->frame().height();
  }
  if (nonEmpty(data->ADString)) {
    _adBar = QVADBar::make({0, warningHeight, QVUtils::displayWidth(), 0}, *data->ADString);
    adHeight = _adBar->frame().height();
  }
  if (warningHeight + adHeight <= 0) return;
  _barBackgroundView = platform::View::make({0, 0, width, warningHeight + adHeight});
  if (_adBar) _barBackgroundView->addSubview(_adBar);
  if (_warningBar) _barBackgroundView->addSubview(_warningBar);
  mScrollView->addSubview(_barBackgroundView);
  // The band's resting frame is kept so scrolling can pin it and then put it back.
  _barBackgroundViewFrame = _barBackgroundView->frame();
}

// With no TN the screen gets no client: _QVMPService stays null and the destructor skips it.
void QVBaseViewController::initQVMPService() {
  if (!nonEmpty(QVDataContainer::instance()->mTN)) return;
  _QVMPService = QVMPServiceConsumption::create();
  _QVMPService->delegate = self<QVBaseViewController>();
}

// The order view starts below the bar band, or at 0 without one, and the returned bottom edge is
// where the next content goes.
double QVBaseViewController::addOrderViewWithStyle(int style) {
  const double y = _barBackgroundView ? _barBackgroundView->frame().maxY() : 0;
  pullList = QVPullListView::initWithFrame({0, y, QVUtils::displayWidth(), 0}, self<QVBaseViewController>(), style);
  mScrollView->addSubview(pullList);
  return y + pullList->frame().height();
}

platform::ViewRef QVBaseViewController::pullListView() { return pullList; }

void QVBaseViewController::addBackNavigationBar(const Text& title) {
  _navigationBar =
      QVNavigationBar::make({0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), kBarHeight}, title,
                            qvtext::text(10006), self<QVBaseViewController>(), &QVBaseViewController::backAction, true);
  view()->addSubview(_navigationBar);
}

// Null views are skipped. The content height changes by the same offset, so a negative offset
// shrinks it.
void QVBaseViewController::shiftViews(std::initializer_list<platform::ViewRef> views, double offset) {
  for (const auto& v : views) {
    if (!v) continue;
    platform::Rect f = v->frame();
    f.origin.y += offset;
    v->setFrame(f);
  }
  auto content = mScrollView->contentSize();
  content.height += offset;
  mScrollView->setContentSize(content);
}

void QVBaseViewController::backAction(platform::Control&) {
  if (auto nav = navigationController()) nav->popViewController(true);
}

// BundleConfig picks the kit's images and title colours for the three states; otherwise solid
// colour images are used with a white title. The arrays are indexed in step with states.
void QVBaseViewController::addBtnNextWithTitle(const std::string& title, const Rect& frame, bool enabled,
                                               const platform::ViewRef& onView) {
  form_.mBtnNext = platform::Button::make(platform::ButtonType::Custom, frame);
  form_.mBtnNext->setClipsToBounds(true);
  form_.mBtnNext->setExclusiveTouch(true);
  form_.mBtnNext->layer().cornerRadius = 4;
  form_.mBtnNext->titleLabel().setFont(platform::Font::boldSystemFont(20));
  form_.mBtnNext->setTitle(title, platform::Normal);
  const platform::ControlState states[] = {platform::Normal, platform::Highlighted, platform::Disabled};
  if (QVDataContainer::instance()->BundleConfig) {
    const int images[] = {20012, 20013, 20014};
    const platform::Color colours[] = {platform::Color::whiteColor(), platform::Color::rgb(217, 164, 38),
                                       platform::Color::rgb(255, 229, 167)};
    for (int i = 0; i < 3; ++i) {
      form_.mBtnNext->setBackgroundImage(QVImageManager::instance()->imageNamed(images[i]), states[i]);
      form_.mBtnNext->setTitleColor(colours[i], states[i]);
    }
  } else {
    const double rgb[3][3] = {{92, 163, 218}, {64, 133, 187}, {153, 153, 153}};
    for (int i = 0; i < 3; ++i) {
      form_.mBtnNext->setBackgroundImage(QVViews::imageWithR(rgb[i][0], rgb[i][1], rgb[i][2], 1), states[i]);
      form_.mBtnNext->setTitleColor(platform::Color::whiteColor(), states[i]);
    }
  }
  form_.mBtnNext->addTarget(self<QVBaseViewController>(), &QVBaseViewController::nextAction, platform::TouchUpInside);
  form_.mBtnNext->setEnabled(enabled);
  onView->addSubview(form_.mBtnNext);
}

// The base's Next only resigns focus; the screens that override it do the real step.
void QVBaseViewController::nextAction(platform::Control&) { resignFocus(); }

// The warning bar scrolls away first, then the band is moved down by the excess so the ad bar
// stays at the top. With a warning of 30 and an offset of 50, d is 20, and the band's top lies 30
// above the visible edge, which hides the warning and shows the ad bar at 0.
void QVBaseViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (!_adBar || !_barBackgroundView) return;
  const double d = scrollView.contentOffset().y - (_warningBar ? _warningBar->frame().height() : 0);
  if (d > 0) {
    // Bringing the band to the front keeps the content scrolling under it from covering it.
    mScrollView->bringSubviewToFront(_barBackgroundView);
    Rect pinned = _barBackgroundViewFrame;
    pinned.origin.y += d;
    _barBackgroundView->setFrame(pinned);
  } else {
    _barBackgroundView->setFrame(_barBackgroundViewFrame);
  }
}

void QVBaseViewController::viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator& coordinator) {
  auto weak = weakSelf();
  // The block holds only a weak reference, so a pending transition does not keep the screen alive,
  // and it does nothing once the screen is gone.
  coordinator.animateAlongsideTransition(
      [weak](platform::TransitionCoordinator& context) {
        if (auto screen = weak.lock())
          screen->willRotateToInterfaceOrientation(platform::Application::shared().statusBarOrientation(),
                                                   context.transitionDuration());
      },
      nullptr);
  ViewController::viewWillTransitionToSize(size, coordinator);
}

// Widths grow by the rotated offset and heights shrink by it, inside one animation. Afterwards
// each subview that has its own rotation hook gets the same duration.
void QVBaseViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  // A screen whose view is still to load lays itself out for the new size when it does.
  if (!isViewLoaded()) return;
  const double offset = QVUtils::rotatedOffset();
  const double width = QVUtils::rotatedWidth();
  auto widen = [offset](const platform::ViewRef& v) { QVBaseCell::widen(v, offset); };
  platform::Animations::animate(duration, [&] {
    if (const auto& alert = overlay_.mAlertView) {
      Rect f = alert->frame();
      alert->setFrame({f.x(), f.y(), width, f.height() - offset});
    }
    widen(_statusBarBackgroundView);
    widen(_navigationBar);
    widen(form_.mBtnNext);
    widen(pullList);
    widen(form_._paymentElementsView);
    Rect f = mScrollView->frame();
    mScrollView->setFrame({f.x(), f.y(), width, f.height() - offset});
    // The stored frame is refreshed so later layout reads the rotated size.
    _scrollViewFrame = mScrollView->frame();
    auto content = mScrollView->contentSize();
    content.width += offset;
    mScrollView->setContentSize(content);
  });
  if (_adBar) _adBar->willRotateToChangeOffset(offset, duration);
  if (overlay_.mAlertView) overlay_.mAlertView->willRotateToInterfaceOrientation(orientation, duration);
  if (_navigationBar) _navigationBar->willRotateToInterfaceOrientation(orientation, duration);
  if (pullList) pullList->willRotateToInterfaceOrientation(orientation, duration);
  if (form_._paymentElementsView) form_._paymentElementsView->willRotateToInterfaceOrientation(orientation, duration);
  ViewController::willRotateToInterfaceOrientation(orientation, duration);
}
