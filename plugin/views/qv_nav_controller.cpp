/*
 * Runs the plugin's screens in a navigation stack with a fixed orientation: portrait only on
 * phones, and only the container's defaultOrientation on tablets. viewDidLoad subscribes to the
 * keyboard notifications through weak captures. It relays them to the top screen only when that
 * screen is a QVNavScreen and _nowOrientating is clear, while the top screen's pull-list panel is
 * switched on and off either way. A size transition or the old rotation call raises
 * _nowOrientating, and the transition's completion or didRotateFromInterfaceOrientation lowers it.
 * When the host dismisses or releases the stack during an OnShow session, endSessionClosedByHost
 * shuts the stack down and posts the teardown with the top screen's result.
 */
#include "plugin/views/qv_nav_controller.hpp"

#include <algorithm>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/text_field.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_plugin_session.hpp"
#include "plugin/protocol/qv_utils.hpp"

using platform::Notification;
using platform::Orientation;

std::shared_ptr<QVNavController> QVNavController::initWithRootViewController(const platform::ViewControllerRef& root) {
  auto controller = std::make_shared<QVNavController>(root);
  controller->navigationBar()->setBackgroundImage(QVImageManager::instance()->imageNamed(20008));
  return controller;
}

// Gone with the screen the host presented it over: nothing else would end the session.
QVNavController::~QVNavController() { endSessionClosedByHost(); }

void QVNavController::viewDidDisappear(bool animated) {
  NavigationController::viewDidDisappear(animated);
  // Dismissed by the host, not covered by a presentation of the plugin's own.
  if (!presentingViewController()) endSessionClosedByHost();
}

// The top screen's own answer is used when it has one; a top that is not a QVNavScreen, or one
// that returns nullopt, gives "cancel".
std::string QVNavController::resultWhenClosed() {
  auto top = std::dynamic_pointer_cast<QVNavScreen>(topViewController());
  const auto known = top ? top->resultWhenClosed() : std::nullopt;
  return known.value_or("cancel");
}

void QVNavController::endSessionClosedByHost() {
  // The destructor and viewDidDisappear both lead here; the guard lets the shutdown act only for
  // the session's own stack while its phase is OnShow.
  if (!QVPluginSession::isSessionStack(this) || QVPluginSession::phase() != QVPluginSession::Phase::OnShow) return;
  sessionEnded_ = true;
  // The result is read before any screen hears sessionClosed.
  const std::string result = resultWhenClosed();
  if (isViewLoaded()) view()->setUserInteractionEnabled(false);
  for (const auto& controller : viewControllers()) {
    if (auto screen = std::dynamic_pointer_cast<QVNavScreen>(controller)) screen->sessionClosed();
  }
  // A host that replaces its window's root leaves what the old root presented in the
  // window; an ended session shows nothing there (its overlay, its result, its form).
  if (isViewLoaded()) view()->removeFromSuperview();
  QVPluginSession::restoreHostSettings();
  // Posted to the main run loop instead of run here, so the teardown and the host's result come on
  // a later turn, after this call returns, even when the call is the destructor.
  platform::RunLoop::main().post(QVPluginSession::tearDown(result));
}

unsigned QVNavController::supportedInterfaceOrientations() const {
  // The mask holds the single orientation the plugin was opened in; the tests expect 16 for
  // LandscapeLeft and 2 for Portrait.
  if (QVUtils::iPadDevice()) return platform::orientationMask(QVDataContainer::instance()->defaultOrientation);
  return platform::OrientationMask::Portrait;
}

bool QVNavController::shouldAutorotateToInterfaceOrientation(Orientation orientation) const {
  if (QVUtils::iPadDevice()) return orientation == QVDataContainer::instance()->defaultOrientation;
  return orientation == Orientation::Portrait;
}

void QVNavController::viewDidLoad() {
  NavigationController::viewDidLoad();
  // The handlers hold only a weak pointer, so the notification centre's observations do not keep
  // the controller alive. observers_ keeps the Observation objects as long as the controller
  // lives.
  std::weak_ptr<QVNavController> weak = std::static_pointer_cast<QVNavController>(shared_from_this());
  auto observe = [&](const char* name, void (QVNavController::*handler)(const Notification&)) {
    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(name, [weak, handler](const Notification& n) {
      if (auto self = weak.lock()) ((*self).*handler)(n);
    }));
  };
  observe(platform::kKeyboardWillChangeFrameNotification, &QVNavController::keyboareWillShow);
  observe(platform::kKeyboardDidShowNotification, &QVNavController::keyboareDidShow);
  observe(platform::kKeyboardWillHideNotification, &QVNavController::keyboareWillHide);
  observe(platform::kKeyboardDidHideNotification, &QVNavController::keyboareDidHide);
}

std::shared_ptr<QVNavScreen> QVNavController::topScreen() { return std::dynamic_pointer_cast<QVNavScreen>(topViewController()); }

void QVNavController::setPullListTouches(bool enabled) {
  if (auto screen = topScreen()) {
    if (auto panel = screen->pullListView()) panel->setUserInteractionEnabled(enabled);
  }
}

void QVNavController::keyboareWillShow(const Notification& notification) {
  // Touches on the panel stop even mid-rotation; the rotation flag only skips the forwarding
  // below.
  setPullListTouches(false);
  if (_nowOrientating) return;
  if (auto screen = topScreen()) screen->keyBoardWillChangeFrame(notification);
}

void QVNavController::keyboareDidShow(const Notification&) { setPullListTouches(true); }

void QVNavController::keyboareWillHide(const Notification& notification) {
  if (_nowOrientating) return;
  if (auto screen = topScreen()) screen->keyboareWillHide(notification);
}

void QVNavController::keyboareDidHide(const Notification&) { setPullListTouches(true); }

void QVNavController::viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator& coordinator) {
  // Both flags rise here. The transition's completion clears both, while
  // didRotateFromInterfaceOrientation clears only _nowOrientating.
  _nowOrientating = true;
  sizeTransitionRunning_ = true;
  std::weak_ptr<QVNavController> weak = std::static_pointer_cast<QVNavController>(shared_from_this());
  coordinator.animateAlongsideTransition(
      [size](platform::TransitionCoordinator&) { QVDataContainer::instance()->toRotationSize = size; },
      [weak](platform::TransitionCoordinator&) {
        // The chained assignment lowers both flags at once, and only if the controller still
        // exists when the completion runs.
        if (auto self = weak.lock()) self->_nowOrientating = self->sizeTransitionRunning_ = false;
      });
  // The platform tells only the screen on show; the covered ones are told here, bottom
  // first, so that Back after the turn finds its screen laid out for the new size.
  const auto shown = appearanceChildren();
  for (auto& screen : viewControllers()) {
    if (std::find(shown.begin(), shown.end(), screen) == shown.end()) screen->viewWillTransitionToSize(size, coordinator);
  }
  NavigationController::viewWillTransitionToSize(size, coordinator);
}

void QVNavController::willRotateToInterfaceOrientation(Orientation orientation, double duration) {
  _nowOrientating = true;
  // _nowOrientating is raised even when the relay is skipped, so keyboard forwarding pauses until
  // didRotateFromInterfaceOrientation.
  if (sizeTransitionRunning_ || !QVUtils::shouldChangeOrientation(orientation)) return;
  for (auto& screen : viewControllers()) screen->willRotateToInterfaceOrientation(orientation, duration);
}

void QVNavController::didRotateFromInterfaceOrientation(Orientation) { _nowOrientating = false; }
