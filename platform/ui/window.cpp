/*
 * Keeps a window's root controller, key role and keyboard views in step with its view tree, and
 * turns the interface when the device rotates. setRootViewController and makeKeyAndVisible put the
 * root's view into the window and, once visible_ is set, queue paired begin and end appearance
 * calls. rotate and followCoveringController pick a target orientation from the controller
 * covering the screen and pass it to turn, which tells the root before and after the screen bounds
 * change. showInputViews stacks the input and accessory views upward from the keyboard's bottom
 * edge, and didAddSubview keeps them frontmost while the window still holds them.
 */
#include "platform/ui/window.hpp"

#include <utility>

#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/text_field.hpp"

namespace platform {

// The frame starts at the origin and takes the screen size of the current orientation.
std::shared_ptr<Window> Window::make() { return std::make_shared<Window>(Rect({0, 0}, Device::screenBounds())); }

void Window::setRootViewController(const ViewControllerRef& controller) {
  // Setting the same controller again returns before any view moves or any appearance call is
  // queued; passing null twice also stops here.
  if (controller == root_) return;
  ViewControllerRef old = std::exchange(root_, controller);
  // An old root whose view never loaded has nothing in the window to take out, so its view is left
  // untouched.
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  if (controller) {
    ViewRef view = controller->view();
    view->setFrame(bounds());
    addSubview(view);
  }
  // An invisible window sends no appearance calls here; makeKeyAndVisible sends the root its first
  // ones later.
  if (!visible_) return;
  // The old controller disappears and the new one appears in the same transition, so both begin
  // calls come before both end calls; each lambda holds its own copies of both references.
  queueTransition(
      [old, controller] {
        if (old) old->beginAppearanceTransition(false, false);
        if (controller) controller->beginAppearanceTransition(true, false);
      },
      [old, controller] {
        if (old) old->endAppearanceTransition();
        if (controller) controller->endAppearanceTransition();
      });
}

void Window::makeKeyAndVisible() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  Application::shared().setKeyWindow(self);
  // The key role and unhiding happen on every call, but only the first call sets visible_ and
  // sends the root its appearance calls.
  setHidden(false);
  if (visible_) return;
  visible_ = true;
  if (auto root = root_) {
    queueTransition([root] { root->beginAppearanceTransition(true, false); }, [root] { root->endAppearanceTransition(); });
  }
}

void Window::showInputViews(const ViewRef& input, const ViewRef& accessory, const Rect& keyboard) {
  removeInputViews();
  // Views stack upward from the keyboard's bottom: with keyboard y 500 and height 300 (maxY 800),
  // a 216-high input view gets y 584 and a 44-high accessory gets y 540.
  double bottom = keyboard.maxY();
  for (const ViewRef& view : {input, accessory}) {
    // A null view takes no space, so the other one sits directly at the bottom.
    if (!view) continue;
    const double height = view->frame().height();
    bottom -= height;
    view->setFrame({keyboard.x(), bottom, keyboard.width(), height});
    // The slots are still empty here because removeInputViews cleared them, so didAddSubview does
    // not push the two new views in front of each other.
    addSubview(view);
  }
  inputView_ = input;
  accessoryView_ = accessory;
}

void Window::removeInputViews() {
  for (auto* slot : {&inputView_, &accessoryView_}) {
    // The slot is emptied before the view is removed, and a view that some other superview now
    // holds is left where it is.
    if (auto view = std::exchange(*slot, {}).lock(); view && view->superview().get() == this) view->removeFromSuperview();
  }
}

void Window::didAddSubview(View& subview) {
  // The keyboard lies above the app's content, whatever joins the window later.
  for (auto* slot : {&inputView_, &accessoryView_}) {
    // The view that was just added is skipped, and a kept view is moved forward only while this
    // window is still its superview.
    if (auto view = slot->lock(); view && view.get() != &subview && view->superview().get() == this) bringSubviewToFront(view);
  }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

bool Window::rotate(Orientation orientation, double duration) {
  // from is read before device_ changes, and the device orientation is stored even when the method
  // then returns false, so followCoveringController can turn to it later.
  const Orientation from = Application::shared().statusBarOrientation();
  device_ = orientation;
  auto root = root_;
  if (!root || orientation == from) return false;
  // The controller covering the screen decides, not the root underneath it.
  auto decider = root->fullScreenTop();
  // orientationMask makes one orientation a bit that is tested against the covering controller's
  // allowed set.
  if (!decider->shouldAutorotate() || !(decider->supportedInterfaceOrientations() & orientationMask(orientation))) return false;
  turn(orientation, duration);
  return true;
}

bool Window::followCoveringController(double duration) {
  if (!root_) return false;
  const Orientation now = Application::shared().statusBarOrientation();
  auto decider = root_->fullScreenTop();
  const unsigned allowed = decider->supportedInterfaceOrientations();
  // Unset device_ means the device matches the interface. Interface landscape, device portrait,
  // portrait-only controller: the device is allowed, so the target is portrait; with the device
  // also landscape, neither is allowed and the preferred orientation wins.
  const Orientation device = device_.value_or(now);
  Orientation target = now;
  if (allowed & orientationMask(device)) {
    target = device;
  } else if (!(allowed & orientationMask(now))) {
    target = decider->preferredInterfaceOrientationForPresentation();
  }
  if (target == now) return false;
  turn(target, duration);
  return true;
}

void Window::turn(Orientation orientation, double duration) {
  Application& app = Application::shared();
  const Orientation from = app.statusBarOrientation();
  auto root = root_;
  const auto portrait = [](Orientation o) { return o == Orientation::Portrait || o == Orientation::PortraitUpsideDown; };
  const Size old = Device::screenBounds();
  // Moving between a portrait and a landscape orientation swaps the sides, 390x844 becoming
  // 844x390; portrait to upside-down keeps 390x844.
  const Size size = portrait(from) == portrait(orientation) ? old : Size{old.height, old.width};
  // The coordinator's second argument is true only for a positive duration.
  auto coordinator = std::make_shared<TransitionCoordinator>(duration, duration > 0);
  // The will-calls see the screen as it still is; only then does it turn.
  root->viewWillTransitionToSize(size, *coordinator);
  root->willRotateToInterfaceOrientation(orientation, duration);
  // After this the screen bounds are read again for the new orientation's size.
  app.setStatusBarOrientation(orientation);
  setFrame(Rect({0, 0}, Device::screenBounds()));
  if (root->isViewLoaded()) root->view()->setFrame(bounds());
  root->framePresentedViews(*this);
  // Only a text field that is first responder within this window is told of the rotation.
  if (auto field = std::dynamic_pointer_cast<TextField>(currentFirstResponder()); field && field->window().get() == this) field->screenDidRotate();
  coordinator->runAlongside();
  // The coordinator receives its own shared pointer, so its scheduled completions can keep it
  // alive after turn returns.
  coordinator->scheduleCompletions(coordinator);
  // didRotate gets the orientation from before the turn, once the duration has passed on the main
  // run loop.
  RunLoop::main().after(duration, [root, from] { root->didRotateFromInterfaceOrientation(from); });
}

}  // namespace platform
