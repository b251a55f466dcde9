#pragma once
// The navigation controller and its bar (the phone platform's UINavigationController
// and UINavigationBar): a stack of controllers (held here), push and pop, stack
// replacement, the bar and the back-swipe recogniser's enabled flag.
//
// Appearance (see view_controller.hpp for the timing): stack changes made while the
// controller is on screen are gathered into one transition from the controller that
// was on top when it started to the one on top then, so an intermediate push, a
// replaced stack or a push followed by a pop on the same turn give appearance calls
// only to the controller that ends on top. Off screen (or covered by a presentation)
// the top view is swapped at once and nothing gets appearance calls until the
// navigation controller itself appears, when the controller on top gets them. A
// popped controller keeps its navigationController() until the pop has completed.
//
// The bar's subviews are only what its users add; the top item's title view and bar
// button items are shown in a separate layer above the bar, so removing every subview
// of the bar leaves the item alone. The left item, or else the back button, sits 8
// points from the bar's left edge, the right item 8 points from its right edge, each
// vertically centred and sized as a toolbar item. The back button is shown for every
// controller above the root unless its item hides it or has a left item; its title is
// the previous controller's item title ("Back" when that is empty), kept up to date
// when that controller is retitled, and a tap pops, animated. Children's views fill the controller's view, or start below the bar when
// the bar is shown and either opaque or excluded by edgesForExtendedLayout.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/font.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

class Image;
class Button;

struct TitleTextAttributes {
  std::optional<Color> foregroundColor;
  std::optional<Font> font;
};

class NavigationBar : public View {
 public:
  using View::View;
  bool translucent = true;
  std::optional<Color> barTintColor;
  TitleTextAttributes titleTextAttributes;
  // For the default bar metrics.
  void setBackgroundImage(std::shared_ptr<const Image> image) { backgroundImage_ = std::move(image); }
  std::shared_ptr<const Image> backgroundImage() const { return backgroundImage_; }
  std::string stateText() const override;

  // What the bar draws as the top item's title: its text when the item has no title
  // view (empty otherwise), and the room it may take, centred in the bar and clear of
  // the side items. Kept by the navigation controller that shows the item.
  const std::string& topItemTitle() const { return topItemTitle_; }
  double titleSideInset() const { return titleSideInset_; }

 private:
  friend class NavigationController;
  std::shared_ptr<const Image> backgroundImage_;
  std::string topItemTitle_;
  double titleSideInset_ = 0;
};

// The back swipe; it only carries the enabled flag that the kit switches.
class BackSwipeGestureRecognizer : public GestureRecognizer {
 public:
  bool accepts(int) const override { return false; }
};

class NavigationController : public ViewController {
 public:
  explicit NavigationController(const ViewControllerRef& root = nullptr);
  static std::shared_ptr<NavigationController> make(const ViewControllerRef& root) { return std::make_shared<NavigationController>(root); }
  ~NavigationController() override;

  std::vector<ViewControllerRef> viewControllers();
  void setViewControllers(const std::vector<ViewControllerRef>& controllers, bool animated);
  // Pushing a controller that is already on this stack, or a navigation controller,
  // raises std::logic_error as the platform raises; one on another stack is ignored.
  void pushViewController(const ViewControllerRef& controller, bool animated);
  // The root is never popped: these return what left the stack (none at the root).
  ViewControllerRef popViewController(bool animated);
  std::vector<ViewControllerRef> popToViewController(const ViewControllerRef& controller, bool animated);
  std::vector<ViewControllerRef> popToRootViewController(bool animated);
  ViewControllerRef topViewController();
  // What is on screen: a controller the top presents, else the top.
  ViewControllerRef visibleViewController();

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() { return navigationBar()->isHidden(); }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<BackSwipeGestureRecognizer> interactivePopGestureRecognizer() const { return backSwipe_; }
  // A user's back swipe: pops, animated, when the recogniser is enabled, there is
  // something to go back to and no push or pop of this stack is queued or under way (its
  // transition not yet completed). Returns whether it popped.
  bool performBackSwipe();

  void loadView() override;

 protected:
  std::vector<ViewControllerRef> appearanceChildren() const override;

 private:
  class ContainerView;
  // The root given to the constructor joins the stack on first use (a controller
  // cannot refer to itself weakly while it is being made).
  void adoptRoot();
  void stackChanged(bool animated);
  void leave(const std::vector<ViewControllerRef>& popped);
  void releaseLeaving();
  void install(const ViewControllerRef& controller);
  void showItemOf(const ViewControllerRef& controller);
  std::shared_ptr<Button> backButtonFor(const ViewControllerRef& controller);
  void layoutItems();
  Rect childFrame();

  std::shared_ptr<NavigationBar> bar_;
  ViewRef itemLayer_;
  struct BarItemView {
    ViewRef view;
    Size size;
  };
  BarItemView leftItem_, rightItem_;
  std::shared_ptr<BackSwipeGestureRecognizer> backSwipe_ = std::make_shared<BackSwipeGestureRecognizer>();
  ViewControllerRef pendingRoot_;
  ViewControllerRef visible_;
  std::vector<ViewControllerRef> leaving_;  // popped; they lose this controller when the pop completes
  bool transitionQueued_ = false;
  bool transitionRunning_ = false;  // between its will- and did-callbacks
  bool lastAnimated_ = false;
};

}  // namespace platform
