/*
 * Runs a stack of child view controllers under a navigation bar. The root given at construction
 * waits in pendingRoot_ until a stack accessor or loadView adopts it, so making and dressing the
 * controller loads no views. Push, pop and setViewControllers edit the child list, park removed
 * children in leaving_ and call stackChanged, which swaps the visible child at once while off
 * screen or else queues one transition that installs the new top, sends appearance calls, and
 * afterwards removes the old view. ContainerView lays out the bar, the item layer over it and the
 * visible child; showItemOf rebuilds the items for the visible controller and subscribes to
 * changes of its item.
 */
#include "platform/ui/navigation_controller.hpp"

#include <algorithm>
#include <utility>
#include <stdexcept>
#include <utility>

#include "platform/ui/image.hpp"
#include "platform/ui/status_bar.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {
// The bar's height and the gap at each side between the bar's edge, its items and its title.
constexpr double kBarHeight = 44, kBarMargin = 8;

// With no visible controller the child is treated as extending under every edge.
unsigned edgesForExtendedLayoutOf(const ViewControllerRef& c) { return c ? c->edgesForExtendedLayout : RectEdge::All; }

// Holds the top item's views over the bar; touches between them reach the bar.
class NavigationItemLayer : public View {
 public:
  using View::View;
  ViewRef hitTest(Point point) override {
    ViewRef hit = View::hitTest(point);
    // A touch on the layer itself, between item views, returns null so the bar beneath gets it;
    // touches on the item views are kept.
    return hit.get() == this ? nullptr : hit;
  }
};
}  // namespace

class NavigationController::ContainerView : public View {
 public:
  ContainerView(const Rect& frame, NavigationController& owner) : View(frame), owner_(owner) {}
  void layoutSubviews() override {
    // The bar starts where the status bar stops covering the container.
    const Rect barFrame(0, statusBarOverlap(), bounds().width(), kBarHeight);
    owner_.bar_->setFrame(barFrame);
    owner_.itemLayer_->setFrame(barFrame);
    owner_.itemLayer_->setTintColor(owner_.bar_->tintColor());  // the bar's tint colours its items
    // Items are placed again, since the item layer may have just changed width.
    owner_.layoutItems();
    // Only a loaded visible child is resized; this does not load its view.
    if (auto v = owner_.visible_; v && v->isViewLoaded()) v->view()->setFrame(owner_.childFrame());
  }

 private:
  // How far the status bar reaches into this view: all of it full screen, none in a sheet
  // that starts below it. Out of a window the view is taken to be full screen.
  double statusBarOverlap() const {
    const double status = StatusBar::shared().frame().height();
    auto window = this->window();
    if (!window) return status;
    // Example with a status bar 20 high: a container at y 0 gives 20, at y 10 gives 10, and a
    // sheet at y 30 gives 20 − 30, clamped to 0.
    return std::clamp(status - convertRect(bounds(), window.get()).y(), 0.0, status);
  }
  NavigationController& owner_;  // owns this view
};

std::string NavigationBar::stateText() const {
  std::string s = translucent ? "translucent" : "opaque";
  if (backgroundImage_) s += " background=" + backgroundImage_->origin();
  return s;
}

// Only the bar and the item layer are made here; the root becomes a child later, in adoptRoot.
NavigationController::NavigationController(const ViewControllerRef& root) : pendingRoot_(root) {
  bar_ = std::make_shared<NavigationBar>(Rect());
  itemLayer_ = std::make_shared<NavigationItemLayer>(Rect());
}

NavigationController::~NavigationController() {
  // Drops the refresh callback from the visible controller's item.
  if (visible_) visible_->navigationItem().onChange = nullptr;
}

void NavigationController::adoptRoot() {
  // exchange empties pendingRoot_, so the root is adopted once; a null root leaves the stack
  // empty.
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
  // Only one level of presentation is followed.
  return top && top->presentedViewController() ? top->presentedViewController() : top;
}

// The bar exists from the controller's making: dressing it loads no view, so the stack's
// screens load (and start their work) only when the controller is shown.
std::shared_ptr<NavigationBar> NavigationController::navigationBar() { return bar_; }

// The animated flag is ignored. The item layer hides with the bar, so a hidden bar's items take no
// taps; the container is marked so childFrame is worked out again.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  navigationBar()->setHidden(hidden);
  itemLayer_->setHidden(hidden);
  view()->setNeedsLayout();
}

void NavigationController::loadView() {
  adoptRoot();
  auto container = std::make_shared<ContainerView>(Rect({0, 0}, Device::screenBounds()), *this);
  setView(container);
  // The item layer goes in after the bar, so its items lie above the bar.
  container->addSubview(bar_);
  container->addSubview(itemLayer_);
  if (auto top = topViewController()) install(top);
  // Lays out the bar, the items and the child before the view is first shown.
  container->layoutIfNeeded();
}

Rect NavigationController::childFrame() {
  const Rect bounds = view()->bounds();
  // Example: bar bottom 64 in a container 800 high gives {0, 64, width, 736}; a hidden bar, or a
  // translucent one over a child that extends under the top edge, gives the whole bounds.
  if (bar_->isHidden() || (bar_->translucent && (edgesForExtendedLayoutOf(visible_) & RectEdge::Top))) return bounds;
  const double top = bar_->frame().maxY();
  return {0, top, bounds.width(), bounds.height() - top};
}

void NavigationController::install(const ViewControllerRef& controller) {
  visible_ = controller;
  // Before the container loads only visible_ is recorded; loadView installs it later.
  if (!isViewLoaded()) return;
  ViewRef v = controller->view();
  v->setFrame(childFrame());
  // Below the bar, so the bar and its items draw over the child.
  view()->insertSubviewBelow(v, bar_);
  showItemOf(controller);
}

void NavigationController::showItemOf(const ViewControllerRef& controller) {
  // Iterates a copy, since removing a subview changes the list.
  for (auto& sub : std::vector<ViewRef>(itemLayer_->subviews())) sub->removeFromSuperview();
  leftItem_ = rightItem_ = {};
  itemLayer_->setTintColor(bar_->tintColor());
  // Callbacks come off every child, so only the shown controller and the one below it refresh the
  // bar.
  for (auto& child : childViewControllers()) child->navigationItem().onChange = nullptr;
  bar_->topItemTitle_.clear();
  if (!controller) return;
  // shared_from_this needs this controller to be owned by a shared_ptr; the weak pointers keep the
  // callback from holding the controller or the child alive.
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  std::weak_ptr<ViewController> shown = controller;
  auto refresh = [weak, shown] {
    auto nav = weak.lock();
    auto c = shown.lock();
    // A callback left on a controller that is no longer visible does nothing.
    if (nav && c && nav->visible_ == c) nav->showItemOf(c);
  };
  controller->navigationItem().onChange = refresh;
  // The back button reads the item below, so a retitle there shows at once too.
  const auto& stack = childViewControllers();
  if (auto it = std::find(stack.begin(), stack.end(), controller); it != stack.end() && it != stack.begin()) {
    (*std::prev(it))->navigationItem().onChange = refresh;
  }
  if (ViewRef title = controller->navigationItem().titleView()) {
    const Rect layer = itemLayer_->bounds();
    const Size size = title->bounds().size;
    // The title view keeps its own size, centred in the item layer and in the bar's height.
    title->setFrame({(layer.width() - size.width) / 2, (kBarHeight - size.height) / 2, size.width, size.height});
    itemLayer_->addSubview(title);
  } else {
    bar_->topItemTitle_ = controller->navigationItem().title();
  }
  const NavigationItem& item = controller->navigationItem();
  auto show = [this](BarItemView& slot, ViewRef view, double width, double height) {
    slot = {view, {width, height}};
    if (view) itemLayer_->addSubview(view);
  };
  // Bar buttons are 30 high unless a custom view gives its own height.
  auto heightOf = [](const BarButtonItem& i) { return i.customView ? i.customView->bounds().height() : 30; };
  // A left item takes the back button's place.
  if (auto left = item.leftBarButtonItem()) {
    show(leftItem_, makeBarItemView(left), barItemWidth(*left), heightOf(*left));
  } else if (auto back = backButtonFor(controller)) {
    // Example: a title 40 wide gives a back button 56 wide and 30 high.
    show(leftItem_, back, textWidth(back->currentTitle(), back->titleLabel().font()) + 16, 30);
  }
  if (auto right = item.rightBarButtonItem()) show(rightItem_, makeBarItemView(right), barItemWidth(*right), heightOf(*right));
  layoutItems();
}

void NavigationController::layoutItems() {
  const double width = itemLayer_->bounds().width();
  // Height 30 in a 44 bar gives y 7; the right item ends kBarMargin from the right edge.
  if (auto& [view, size] = leftItem_; view) view->setFrame({kBarMargin, (kBarHeight - size.height) / 2, size.width, size.height});
  if (auto& [view, size] = rightItem_; view) view->setFrame({width - kBarMargin - size.width, (kBarHeight - size.height) / 2, size.width, size.height});
  // The title stays centred in the bar, so it keeps clear of the wider side on both sides.
  const double side = std::max(leftItem_.view ? leftItem_.size.width : 0, rightItem_.view ? rightItem_.size.width : 0);
  // Example: a left item 50 wide and a right one 60 wide inset the title by 76 on both sides; with
  // no items the inset is 8.
  bar_->titleSideInset_ = side > 0 ? kBarMargin + side + kBarMargin : kBarMargin;
}

std::shared_ptr<Button> NavigationController::backButtonFor(const ViewControllerRef& controller) {
  const auto& stack = childViewControllers();
  auto it = std::find(stack.begin(), stack.end(), controller);
  // No back button for the root, a controller not in the stack, or one whose item hides it.
  if (controller->navigationItem().hidesBackButton() || it == stack.begin() || it == stack.end()) return nullptr;
  const std::string& previous = (*std::prev(it))->navigationItem().title();
  auto button = Button::make(ButtonType::System);
  button->setTitle(previous.empty() ? "Back" : previous, Normal);
  button->titleLabel().setFont(Font::systemFont(17));
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  // The tap pops through a weak pointer, so the button does not keep the controller alive.
  button->addTarget<View>(button, std::function<void(View&, Control&)>([weak](View&, Control&) {
                            if (auto nav = weak.lock()) nav->popViewController(true);
                          }),
                          TouchUpInside);
  return button;
}

std::vector<ViewControllerRef> NavigationController::appearanceChildren() const {
  // Appearance calls are forwarded only to the visible child.
  return visible_ ? std::vector<ViewControllerRef>{visible_} : std::vector<ViewControllerRef>{};
}

void NavigationController::stackChanged(bool animated) {
  // The queued transition reads this flag when it runs, so the last change before it decides
  // whether it animates.
  lastAnimated_ = animated;
  // Off screen the new top is installed at once, with no appearance calls.
  if (appearance() == Appearance::Disappeared || appearance() == Appearance::Disappearing) {
    ViewControllerRef old = visible_;
    if (old && old != topViewController() && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (auto top = topViewController()) install(top);
    else visible_ = nullptr;
    releaseLeaving();
    return;
  }
  // One transition at a time is queued; changes made before it runs fold into it, since it reads
  // visible_ and the top only when it starts.
  if (std::exchange(transitionQueued_, true)) return;
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  // from and to are shared between the two steps: the first sets them, the second reads them.
  auto from = std::make_shared<ViewControllerRef>();
  auto to = std::make_shared<ViewControllerRef>();
  queueTransition(
      [self, from, to] {
        self->transitionQueued_ = false;
        *from = self->visible_;
        *to = self->topViewController();
        // A stack that ends where it began, such as a push then a pop, makes no transition; the
        // second step then only releases the leaving controllers.
        if (*from == *to) return;
        self->transitionRunning_ = true;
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
        self->transitionRunning_ = false;
        if (*from == *to) return self->releaseLeaving();
        // The old view stays if that controller became visible again.
        if (*from && *from != self->visible_ && (*from)->isViewLoaded()) (*from)->view()->removeFromSuperview();
        if (*from) (*from)->endAppearanceTransition();
        if (*to) (*to)->endAppearanceTransition();
        self->releaseLeaving();
      });
}

void NavigationController::leave(const std::vector<ViewControllerRef>& popped) {
  std::weak_ptr<NavigationController> self = std::static_pointer_cast<NavigationController>(shared_from_this());
  for (auto& c : popped) {
    c->removeFromParentViewController();
    // Popped controllers keep a weak mark of this controller until releaseLeaving runs.
    c->leavingNavigation_ = self;
    leaving_.push_back(c);
  }
}

void NavigationController::releaseLeaving() {
  for (auto& c : std::exchange(leaving_, {})) {
    // A mark already reset, or taken over by another controller, is left alone.
    if (c->leavingNavigation_.lock().get() == this) c->leavingNavigation_.reset();
  }
}

void NavigationController::setViewControllers(const std::vector<ViewControllerRef>& controllers, bool animated) {
  adoptRoot();
  // Holds the removed children until leave has put them in leaving_.
  auto keep = childViewControllers();  // held until the transition has them
  std::vector<ViewControllerRef> removed;
  for (auto& old : keep) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) removed.push_back(old);
  }
  leave(removed);
  for (auto& c : controllers) {
    if (!c) continue;
    // Every given controller is detached and added again in the given order, existing children
    // included, so the child list follows the vector; null entries are skipped.
    c->removeFromParentViewController();
    c->leavingNavigation_.reset();
    addChildViewController(c);
  }
  stackChanged(animated);
}

void NavigationController::pushViewController(const ViewControllerRef& controller, bool animated) {
  adoptRoot();
  if (!controller) return;
  if (controller->parentViewController().get() == this || controller.get() == this) {
    throw std::logic_error("Pushing the same view controller instance more than once is not supported");
  }
  if (std::dynamic_pointer_cast<NavigationController>(controller)) throw std::logic_error("Pushing a navigation controller is not supported");
  // A controller that has another parent is ignored without an error.
  if (controller->parentViewController()) return;
  controller->leavingNavigation_.reset();
  addChildViewController(controller);
  stackChanged(animated);
}

ViewControllerRef NavigationController::popViewController(bool animated) {
  auto popped = viewControllers();
  if (popped.size() < 2) return nullptr;
  // Popping to the second-last leaves exactly the old top in the popped list.
  return popToViewController(popped[popped.size() - 2], animated).front();
}

std::vector<ViewControllerRef> NavigationController::popToViewController(const ViewControllerRef& controller, bool animated) {
  auto stack = viewControllers();
  auto it = std::find(stack.begin(), stack.end(), controller);
  // A controller not in the stack, or already on top, pops nothing and queues no transition.
  if (it == stack.end() || it + 1 == stack.end()) return {};
  std::vector<ViewControllerRef> popped(it + 1, stack.end());
  leave(popped);
  stackChanged(animated);
  return popped;
}

std::vector<ViewControllerRef> NavigationController::popToRootViewController(bool animated) {
  auto stack = viewControllers();
  return stack.empty() ? std::vector<ViewControllerRef>{} : popToViewController(stack.front(), animated);
}

bool NavigationController::performBackSwipe() {
  // A disabled swipe or a stack of only the root does nothing.
  if (!backSwipe_->isEnabled() || viewControllers().size() < 2) return false;
  // As on the phone, the swipe does not begin while a push or pop is queued or under way:
  // it would take back a screen the payer has not yet seen arrive.
  if (transitionQueued_ || transitionRunning_) return false;
  popViewController(true);
  return true;
}

}  // namespace platform
