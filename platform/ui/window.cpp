#include "platform/ui/window.hpp"

#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"

namespace platform {

std::shared_ptr<Window> Window::make() { return std::make_shared<Window>(Rect({0, 0}, Device::screenBounds())); }

void Window::setRootViewController(const ViewControllerRef& controller) {
  if (controller == root_) return;
  ViewControllerRef old = std::exchange(root_, controller);
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  if (controller) {
    ViewRef view = controller->view();
    view->setFrame(bounds());
    addSubview(view);
  }
  if (!visible_) return;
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
  setHidden(false);
  if (visible_) return;
  visible_ = true;
  if (auto root = root_) {
    queueTransition([root] { root->beginAppearanceTransition(true, false); }, [root] { root->endAppearanceTransition(); });
  }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

bool Window::rotate(Orientation orientation, double duration) {
  Application& app = Application::shared();
  const Orientation from = app.statusBarOrientation();
  auto root = root_;
  if (!root || orientation == from || !root->shouldAutorotate() || !(root->supportedInterfaceOrientations() & orientationMask(orientation))) {
    return false;
  }
  app.setStatusBarOrientation(orientation);
  const Size size = Device::screenBounds();
  auto coordinator = std::make_shared<TransitionCoordinator>(duration, duration > 0);
  root->viewWillTransitionToSize(size, *coordinator);
  root->willRotateToInterfaceOrientation(orientation, duration);
  setFrame(Rect({0, 0}, size));
  if (root->isViewLoaded()) root->view()->setFrame(bounds());
  coordinator->runAlongside();
  coordinator->scheduleCompletions(coordinator);
  RunLoop::main().after(duration, [root, from] { root->didRotateFromInterfaceOrientation(from); });
  return true;
}

}  // namespace platform
