#include "platform/ui/navigation_controller.hpp"

#include <algorithm>

#include "platform/ui/image.hpp"

namespace platform {
namespace {
constexpr double kBarHeight = 44;

unsigned edgesForExtendedLayoutOf(const ViewControllerRef& c) { return c ? c->edgesForExtendedLayout : RectEdge::All; }

// Holds the top item's views over the bar; touches between them reach the bar.
class ItemLayer : public View {
 public:
  using View::View;
  ViewRef hitTest(Point point) override {
    ViewRef hit = View::hitTest(point);
    return hit.get() == this ? nullptr : hit;
  }
  std::string typeName() const override { return "NavigationItemLayer"; }
};
}  // namespace

class NavigationController::ContainerView : public View {
 public:
  ContainerView(const Rect& frame, NavigationController& owner) : View(frame), owner_(owner) {}
  void layoutSubviews() override {
    const double top = Application::shared().statusBarFrame().height();
    const Rect barFrame(0, top, bounds().width(), kBarHeight);
    owner_.bar_->setFrame(barFrame);
    owner_.itemLayer_->setFrame(barFrame);
    if (auto v = owner_.visible_; v && v->isViewLoaded()) v->view()->setFrame(owner_.childFrame());
  }

 private:
  NavigationController& owner_;  // owns this view
};

std::string NavigationBar::stateText() const {
  std::string s = translucent ? "translucent" : "opaque";
  if (backgroundImage_) s += " background=" + backgroundImage_->origin();
  return s;
}

NavigationController::NavigationController(const ViewControllerRef& root) : pendingRoot_(root) {
  bar_ = std::make_shared<NavigationBar>(Rect());
  itemLayer_ = std::make_shared<ItemLayer>(Rect());
}

NavigationController::~NavigationController() {
  if (visible_) visible_->navigationItem().onChange = nullptr;
}

void NavigationController::adoptRoot() {
  if (auto root = std::exchange(pendingRoot_, nullptr)) {
    addChildViewController(root);
    visible_ = root;
  }
}

std::vector<ViewControllerRef> NavigationController::viewControllers() {
  adoptRoot();
  return childViewControllers();
}

ViewControllerRef NavigationController::topViewController() {
  adoptRoot();
  return childViewControllers().empty() ? nullptr : childViewControllers().back();
}

ViewControllerRef NavigationController::visibleViewController() {
  auto top = topViewController();
  return top && top->presentedViewController() ? top->presentedViewController() : top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  view();
  return bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  navigationBar()->setHidden(hidden);
  itemLayer_->setHidden(hidden);
  view()->setNeedsLayout();
}

void NavigationController::loadView() {
  adoptRoot();
  auto container = std::make_shared<ContainerView>(Rect({0, 0}, Device::screenBounds()), *this);
  setView(container);
  container->addSubview(bar_);
  container->addSubview(itemLayer_);
  if (auto top = topViewController()) install(top);
  container->layoutIfNeeded();
}

Rect NavigationController::childFrame() {
  const Rect bounds = view()->bounds();
  if (bar_->isHidden() || (bar_->translucent && (edgesForExtendedLayoutOf(visible_) & RectEdge::Top))) return bounds;
  const double top = bar_->frame().maxY();
  return {0, top, bounds.width(), bounds.height() - top};
}

void NavigationController::install(const ViewControllerRef& controller) {
  visible_ = controller;
  if (!isViewLoaded()) return;
  ViewRef v = controller->view();
  v->setFrame(childFrame());
  view()->insertSubviewBelow(v, bar_);
  showItemOf(controller);
}

void NavigationController::showItemOf(const ViewControllerRef& controller) {
  for (auto& sub : std::vector<ViewRef>(itemLayer_->subviews())) sub->removeFromSuperview();
  for (auto& child : childViewControllers()) child->navigationItem().onChange = nullptr;
  if (!controller) return;
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  std::weak_ptr<ViewController> shown = controller;
  controller->navigationItem().onChange = [weak, shown] {
    auto nav = weak.lock();
    auto c = shown.lock();
    if (nav && c && nav->visible_ == c) nav->showItemOf(c);
  };
  if (ViewRef title = controller->navigationItem().titleView()) {
    const Rect layer = itemLayer_->bounds();
    const Size size = title->bounds().size;
    title->setFrame({(layer.width() - size.width) / 2, (kBarHeight - size.height) / 2, size.width, size.height});
    itemLayer_->addSubview(title);
  }
}

std::vector<ViewControllerRef> NavigationController::appearanceChildren() const {
  return visible_ ? std::vector<ViewControllerRef>{visible_} : std::vector<ViewControllerRef>{};
}

void NavigationController::stackChanged(bool animated) {
  lastAnimated_ = animated;
  if (appearance() == Appearance::Disappeared || appearance() == Appearance::Disappearing) {
    ViewControllerRef old = visible_;
    if (old && old != topViewController() && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (auto top = topViewController()) install(top);
    else visible_ = nullptr;
    return;
  }
  if (std::exchange(transitionQueued_, true)) return;
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  auto from = std::make_shared<ViewControllerRef>();
  auto to = std::make_shared<ViewControllerRef>();
  queueTransition(
      [self, from, to] {
        self->transitionQueued_ = false;
        *from = self->visible_;
        *to = self->topViewController();
        if (*from == *to) return;
        const bool animated = self->lastAnimated_;
        if (*to) {
          (*to)->view();
          self->install(*to);
        } else {
          self->visible_ = nullptr;
        }
        if (*from) (*from)->beginAppearanceTransition(false, animated);
        if (*to) (*to)->beginAppearanceTransition(true, animated);
      },
      [self, from, to] {
        if (*from == *to) return;
        if (*from && *from != self->visible_ && (*from)->isViewLoaded()) (*from)->view()->removeFromSuperview();
        if (*from) (*from)->endAppearanceTransition();
        if (*to) (*to)->endAppearanceTransition();
      });
}

void NavigationController::setViewControllers(const std::vector<ViewControllerRef>& controllers, bool animated) {
  adoptRoot();
  auto keep = childViewControllers();  // held until the transition has them
  for (auto& old : keep) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) old->removeFromParentViewController();
  }
  for (auto& c : controllers) {
    if (!c) continue;
    c->removeFromParentViewController();
    addChildViewController(c);
  }
  stackChanged(animated);
}

void NavigationController::pushViewController(const ViewControllerRef& controller, bool animated) {
  adoptRoot();
  if (!controller || controller->parentViewController() || controller.get() == this) return;
  addChildViewController(controller);
  stackChanged(animated);
}

ViewControllerRef NavigationController::popViewController(bool animated) {
  auto popped = viewControllers();
  if (popped.size() < 2) return nullptr;
  return popToViewController(popped[popped.size() - 2], animated).front();
}

std::vector<ViewControllerRef> NavigationController::popToViewController(const ViewControllerRef& controller, bool animated) {
  auto stack = viewControllers();
  auto it = std::find(stack.begin(), stack.end(), controller);
  if (it == stack.end() || it + 1 == stack.end()) return {};
  std::vector<ViewControllerRef> popped(it + 1, stack.end());
  for (auto& c : popped) c->removeFromParentViewController();
  stackChanged(animated);
  return popped;
}

std::vector<ViewControllerRef> NavigationController::popToRootViewController(bool animated) {
  auto stack = viewControllers();
  return stack.empty() ? std::vector<ViewControllerRef>{} : popToViewController(stack.front(), animated);
}

bool NavigationController::performBackSwipe() {
  if (!backSwipe_->isEnabled() || viewControllers().size() < 2) return false;
  popViewController(true);
  return true;
}

}  // namespace platform
