#pragma once
// View controllers (the phone platform's UIViewController): lazy view loading, the
// appearance callbacks, modal presentation and dismissal, containment, status-bar and
// orientation preferences, and the rotation and size-transition hooks.
//
// Ownership: a controller holds its view, its children and what it presents; parents
// and presenters are held weakly. Transitions hold every controller they touch until
// their last callback has run, so nothing is freed inside its own callback.
//
// Timing (choices where the platform is silent, tested): every appearance transition
// runs on later turns of the main run loop, one transition after another: the
// will-callbacks on one turn, the did-callbacks and then the transition's one
// completion on the next, animated or not (`animated` is passed through). State that
// callers read back (presentedViewController, the navigation stack) changes at once,
// but for a dismissal: as on the phone, a presentation stays in place (the presenter
// still presents it, nothing else can be presented there) until its dismissal's
// transition has ended; the links drop right before the did-callbacks.
//
// Appearance order, for presentation, dismissal and navigation alike: the incoming
// controller's view loads, the outgoing controller gets will-disappear, the incoming
// will-appear; then the outgoing did-disappear, the incoming did-appear.
// A presentation in an "over" or sheet style leaves the presenting controller on
// screen, so it gets no appearance calls, neither when presenting nor on dismissal.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/navigation_item.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class NavigationController;
class ViewController;
using ViewControllerRef = std::shared_ptr<ViewController>;

// The platform's numbering. Automatic is a page sheet from system 13 on, else full screen.
enum class ModalPresentationStyle { Automatic = -2, FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, OverFullScreen = 5, OverCurrentContext = 6 };
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// UIRectEdge bits.
namespace RectEdge {
inline constexpr unsigned None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15;
}
// UIInterfaceOrientationMask bits: 1 shifted left by the orientation's number.
namespace OrientationMask {
inline constexpr unsigned Portrait = 1u << 1, PortraitUpsideDown = 1u << 2, LandscapeRight = 1u << 3, LandscapeLeft = 1u << 4;
inline constexpr unsigned Landscape = LandscapeLeft | LandscapeRight, AllButUpsideDown = Portrait | Landscape, All = AllButUpsideDown | PortraitUpsideDown;
}  // namespace OrientationMask
inline unsigned orientationMask(Orientation o) { return 1u << static_cast<unsigned>(o); }

// What a size transition's participants get (UIViewControllerTransitionCoordinator).
// Alongside animations run right after the will-transition calls (model values apply
// at once); completions run when the duration has passed on the run-loop clock.
class TransitionCoordinator {
 public:
  TransitionCoordinator(double duration, bool animated) : duration_(duration), animated_(animated) {}
  double transitionDuration() const { return duration_; }
  bool isAnimated() const { return animated_; }
  void animateAlongsideTransition(std::function<void(TransitionCoordinator&)> animation,
                                  std::function<void(TransitionCoordinator&)> completion);
  // The platform's side: runs the alongside animations, then schedules the completions.
  void runAlongside();
  void scheduleCompletions(std::shared_ptr<TransitionCoordinator> self);

 private:
  double duration_;
  bool animated_;
  std::vector<std::function<void(TransitionCoordinator&)>> alongside_, completions_;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

  ViewController();
  virtual ~ViewController();
  static ViewControllerRef make() { return std::make_shared<ViewController>(); }

  // The view loads on first access: loadView, then viewDidLoad. setView replaces it
  // (a null view unloads; the next access loads again).
  ViewRef view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(ViewRef view);
  // Default: a plain view as large as the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void didReceiveMemoryWarning() {}

  // Setting the title also titles the navigation item, as the platform does.
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  NavigationItem& navigationItem() { return navigationItem_; }
  unsigned edgesForExtendedLayout = RectEdge::All;
  bool automaticallyAdjustsScrollViewInsets = true;

  // Status bar and orientation preferences (platform defaults).
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }
  // Applies this controller's status-bar preferences to the application.
  void setNeedsStatusBarAppearanceUpdate();
  virtual bool shouldAutorotate() const { return true; }
  // All but upside down on a phone, all on a tablet.
  virtual unsigned supportedInterfaceOrientations() const;
  virtual bool shouldAutorotateToInterfaceOrientation(Orientation orientation) const {
    return (supportedInterfaceOrientations() & orientationMask(orientation)) != 0;
  }
  // Where the interface turns when this controller comes to cover a screen in an
  // orientation it does not support: the first it supports of portrait, landscape
  // right, landscape left and upside down.
  virtual Orientation preferredInterfaceOrientationForPresentation() const;
  // Rotation hooks. By default they pass on to the children that are on screen and to
  // the presented controller, once its view has loaded.
  virtual void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator);
  virtual void willRotateToInterfaceOrientation(Orientation orientation, double duration);
  virtual void didRotateFromInterfaceOrientation(Orientation fromOrientation);

  // Modal presentation. As on the platform, a full-screen or sheet presentation is
  // made by the outermost container of the calling controller (a child of a
  // navigation controller presents from the navigation controller, which with its top
  // gets the disappear calls), a current-context one by the nearest controller that
  // defines the context, else the outermost. Refused with one warning in the log
  // (nothing shown, the completion never called): when that presenter already
  // presents or the controller is in use; when the caller's view is in no window;
  // while the caller's (or its container's) own presentation has not finished, or is
  // being dismissed; on the same turn as a dismissal the caller or that presenter
  // started. Dismissal ends what the controller presents, else what its nearest
  // container presents; on a controller that presents nothing, in no container that
  // presents, it dismisses the presentation it (or its container) is part of; with
  // nothing to dismiss, or a presentation that is already being dismissed, the
  // completion still runs on a later turn.
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::Automatic;
  // Presented, in a page or form sheet (the automatic style resolved for the system).
  bool isPresentedAsSheet() const;
  ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
  bool definesPresentationContext = false;
  void presentViewController(const ViewControllerRef& controller, bool animated, std::function<void()> completion = {});
  void dismissViewController(bool animated, std::function<void()> completion = {});
  // What this controller, or the container that presented for it, presents.
  ViewControllerRef presentedViewController() const;
  // The presenter of this controller or of the container it is in.
  ViewControllerRef presentingViewController() const;

  // The controller whose orientation preferences rule the screen: the topmost
  // full-screen presentation above this one, else this one.
  ViewControllerRef fullScreenTop();

  // Containment.
  ViewControllerRef parentViewController() const { return parent_.lock(); }
  const std::vector<ViewControllerRef>& childViewControllers() const { return children_; }
  void addChildViewController(const ViewControllerRef& child);
  void removeFromParentViewController();
  // A popped controller keeps it until the pop has completed.
  std::shared_ptr<NavigationController> navigationController() const;

  // Appearance state and the platform's manual appearance calls (containers use them).
  Appearance appearance() const { return appearance_; }
  // Whether the last appearance transition (either way) was animated.
  bool appearanceAnimated() const { return appearanceAnimated_; }
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  virtual std::string typeName() const { return "ViewController"; }

 protected:
  // The children that take part in this controller's appearance (all by default).
  virtual std::vector<ViewControllerRef> appearanceChildren() const { return children_; }

 private:
  friend class Window;
  friend class NavigationController;
  // Ends the links of a presented chain (bottom first) that this controller presents.
  void dropPresentedChain(const std::vector<ViewControllerRef>& chain);
  ViewControllerRef presentationContextFor(ModalPresentationStyle style);
  bool refusesToPresent();
  // Presented views follow the window's new size (the window calls it on rotation).
  void framePresentedViews(Window& window);

  ViewRef view_;
  bool loadingView_ = false;
  std::string title_;
  NavigationItem navigationItem_;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  std::weak_ptr<ViewController> parent_;
  std::vector<ViewControllerRef> children_;
  ViewControllerRef presented_;
  std::weak_ptr<ViewController> presenting_;
  // The window content a covering presentation took off screen, put back on dismissal.
  ViewRef coveredView_;
  bool coveredPresenter_ = false;
  std::weak_ptr<View> coveredWindow_;
  bool presentationPending_ = false;  // presented, its transition not yet completed
  bool beingDismissed_ = false;       // its dismissal's transition not yet ended
  bool dismissedThisTurn_ = false;
  std::weak_ptr<NavigationController> leavingNavigation_;  // popped, the pop not yet completed
};

// Runs one appearance transition on later turns, after those already queued: `will`
// on one turn, `did` on the next. Shared by presentation, navigation and the window.
void queueTransition(std::function<void()> will, std::function<void()> did);
// Tests start clean: queued transitions are dropped with the run loop's posted work.
void resetTransitionQueue();

}  // namespace platform
