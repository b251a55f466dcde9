/*
 * Runs controller view loading, the appearance state machine, containment links and modal
 * presentation and dismissal. Presentation and dismissal change their links at once, then hand a
 * will/did pair to one process-wide FIFO of transitions that the main run loop drains.
 * pumpTransitions runs a transition's `will`, then posts a task that runs its `did` and pumps
 * again, so each `did` lands one turn after its `will`. The flags presentationPending_,
 * beingDismissed_ and dismissedThisTurn_ span those turns and make refusesToPresent turn away
 * overlapping presentations.
 */
#include "platform/ui/view_controller.hpp"

#include <deque>
#include <utility>

#include "platform/app/application.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

struct Transition {
  std::function<void()> will, did;
};

// `running` is true from the moment a pump is posted until a pump finds the queue empty, so
// queueTransition never posts a second pump while one is live.
struct TransitionQueue {
  std::deque<Transition> waiting;
  bool running = false;
};

// A function-local static, built on first use; resetTransitionQueue replaces it wholesale.
TransitionQueue& transitions() {
  static TransitionQueue q;
  return q;
}

// The next pump runs inside the same task as the previous `did`, so a following transition's
// `will` shares its turn. Example with A and B queued: turn 1 runs A.will; turn 2 runs A.did then
// B.will; turn 3 runs B.did, finds the queue empty and clears `running`.
void pumpTransitions() {
  TransitionQueue& q = transitions();
  if (q.waiting.empty()) {
    q.running = false;
    return;
  }
  // Taken off the queue before `will` runs, so a `will` that queues more work cannot disturb the
  // entry being run.
  Transition t = std::move(q.waiting.front());
  q.waiting.pop_front();
  t.will();
  RunLoop::main().post([did = std::move(t.did)] {
    did();
    pumpTransitions();
  });
}

ModalPresentationStyle resolved(ModalPresentationStyle style) {
  if (style != ModalPresentationStyle::Automatic) return style;
  // Example: system 12 resolves Automatic to FullScreen, system 13 or later to PageSheet; every
  // other style passes through unchanged.
  return Device::systemVersionNumber() >= 13 ? ModalPresentationStyle::PageSheet : ModalPresentationStyle::FullScreen;
}

bool covers(ModalPresentationStyle style) {
  // The only styles that take the presenter off screen; the "over" styles and sheets leave it
  // showing.
  return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::CurrentContext;
}

bool isFullScreen(ModalPresentationStyle style) {
  return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::OverFullScreen;
}

bool inCurrentContext(ModalPresentationStyle style) {
  return style == ModalPresentationStyle::CurrentContext || style == ModalPresentationStyle::OverCurrentContext;
}

bool isSheet(ModalPresentationStyle style) {
  return style == ModalPresentationStyle::PageSheet || style == ModalPresentationStyle::FormSheet;
}

// Where a presented view stands in the window, by its style.
Rect presentationFrame(ModalPresentationStyle style, ViewController& presenter, const Window& window) {
  Rect frame = window.bounds();
  if (inCurrentContext(style)) return presenter.view()->convertRect(presenter.view()->bounds(), &window);
  if (isSheet(style)) {
    // A sheet starts 10 points below the status bar. With a 20-point bar and a 480-point window,
    // top is 30 and the height 450.
    const double top = Application::shared().statusBarFrame().height() + 10;
    return {0, top, frame.width(), frame.height() - top};
  }
  return frame;
}

// The view that is the window's direct child and holds `view` (or null).
ViewRef windowChildOf(const ViewRef& view) {
  // Climbs until the superview is the window. A view in no window, or the window itself, ends with
  // no superview and yields null.
  ViewRef v = view;
  while (v && v->superview() && v->superview() != std::static_pointer_cast<View>(v->window())) v = v->superview();
  return v && v->superview() ? v : nullptr;
}

}  // namespace

// A pump is posted only when none is live; otherwise the running pump reaches this entry after the
// earlier ones.
void queueTransition(std::function<void()> will, std::function<void()> did) {
  TransitionQueue& q = transitions();
  q.waiting.push_back({std::move(will), std::move(did)});
  if (!q.running) {
    q.running = true;
    RunLoop::main().post(pumpTransitions);
  }
}

// Assigning a fresh queue drops every waiting transition and clears `running`.
void resetTransitionQueue() { transitions() = {}; }

void TransitionCoordinator::animateAlongsideTransition(std::function<void(TransitionCoordinator&)> animation,
                                                       std::function<void(TransitionCoordinator&)> completion) {
  // Empty functions are never stored, so the later loops call only real blocks.
  if (animation) alongside_.push_back(std::move(animation));
  if (completion) completions_.push_back(std::move(completion));
}

void TransitionCoordinator::runAlongside() {
  // The list is moved out first: a block that adds another alongside animation does not grow the
  // vector being walked, and the new one waits for the next runAlongside.
  auto blocks = std::move(alongside_);
  for (auto& block : blocks) block(*this);
}

void TransitionCoordinator::scheduleCompletions(std::shared_ptr<TransitionCoordinator> self) {
  // The captured shared_ptr keeps the coordinator alive until the timer fires, after its
  // participants have returned.
  RunLoop::main().after(duration_, [self] {
    auto blocks = std::move(self->completions_);
    for (auto& block : blocks) block(*self);
  });
}

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

ViewRef ViewController::view() {
  // loadingView_ stops re-entry: view() called from inside loadView returns the current view_,
  // possibly null, instead of loading again. `keep` holds the controller alive while the
  // overridable steps run.
  if (!view_ && !loadingView_) {
    auto keep = weak_from_this().lock();  // a controller built on the stack has none
    loadingView_ = true;
    loadView();
    // A loadView override that sets no view still leaves a screen-sized one, so viewDidLoad and
    // callers never see null.
    if (!view_) view_ = View::make(Rect({0, 0}, Device::screenBounds()));
    loadingView_ = false;
    // Runs after loadingView_ clears, so viewDidLoad can call view() and get the loaded view.
    viewDidLoad();
  }
  return view_;
}

// A null view makes the next view() load again, running loadView and viewDidLoad a second time.
void ViewController::setView(ViewRef view) { view_ = std::move(view); }

void ViewController::loadView() { view_ = View::make(Rect({0, 0}, Device::screenBounds())); }

void ViewController::setTitle(std::string title) {
  // Copied here before the string is moved into the navigation item.
  title_ = title;
  navigationItem_.setTitle(std::move(title));
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
  Application& app = Application::shared();
  app.setStatusBarStyle(preferredStatusBarStyle());
  app.statusBarHidden = prefersStatusBarHidden();
}

unsigned ViewController::supportedInterfaceOrientations() const {
  return Device::profile().idiom == Idiom::Pad ? OrientationMask::All : OrientationMask::AllButUpsideDown;
}

Orientation ViewController::preferredInterfaceOrientationForPresentation() const {
  // Example: a mask of LandscapeLeft and LandscapeRight gives LandscapeRight, which is checked
  // first; a mask of zero falls through to Portrait.
  const unsigned allowed = supportedInterfaceOrientations();
  for (Orientation o : {Orientation::Portrait, Orientation::LandscapeRight, Orientation::LandscapeLeft,
                        Orientation::PortraitUpsideDown}) {
    if (allowed & orientationMask(o)) return o;
  }
  return Orientation::Portrait;
}

// A presented controller whose view is still to load has laid nothing out: it loads for
// the size the screen has by then.
void ViewController::viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) {
  // Only appearanceChildren hear it, and a presented controller whose view has not loaded is
  // skipped.
  for (auto& child : appearanceChildren()) child->viewWillTransitionToSize(size, coordinator);
  if (auto p = presented_; p && p->isViewLoaded()) p->viewWillTransitionToSize(size, coordinator);
}

void ViewController::willRotateToInterfaceOrientation(Orientation orientation, double duration) {
  for (auto& child : appearanceChildren()) child->willRotateToInterfaceOrientation(orientation, duration);
  if (auto p = presented_; p && p->isViewLoaded()) p->willRotateToInterfaceOrientation(orientation, duration);
}

void ViewController::didRotateFromInterfaceOrientation(Orientation fromOrientation) {
  for (auto& child : appearanceChildren()) child->didRotateFromInterfaceOrientation(fromOrientation);
  if (auto p = presented_; p && p->isViewLoaded()) p->didRotateFromInterfaceOrientation(fromOrientation);
}

// Walks up the parents until one presents, so a child reads its container's presentation.
ViewControllerRef ViewController::presentedViewController() const {
  if (presented_) return presented_;
  if (auto parent = parent_.lock()) return parent->presentedViewController();
  return nullptr;
}

// Walks the whole presented chain and keeps the last full-screen one. Example: self, then a sheet,
// then a full-screen controller gives the latter; self, then full screen, then a sheet gives the
// full-screen one.
ViewControllerRef ViewController::fullScreenTop() {
  ViewControllerRef top = shared_from_this();
  for (auto c = top->presented_; c; c = c->presented_) {
    if (isFullScreen(resolved(c->modalPresentationStyle))) top = c;
  }
  return top;
}

void ViewController::framePresentedViews(Window& window) {
  for (auto& child : children_) child->framePresentedViews(window);
  if (auto p = presented_) {
    // Only views shown in this window are reframed; the walk still goes on up the presented chain
    // with `p` as the presenter.
    if (p->isViewLoaded() && p->view()->window().get() == &window) {
      p->view()->setFrame(presentationFrame(resolved(p->modalPresentationStyle), *this, window));
    }
    p->framePresentedViews(window);
  }
}

ViewControllerRef ViewController::presentingViewController() const {
  if (auto p = presenting_.lock()) return p;
  if (auto parent = parent_.lock()) return parent->presentingViewController();
  return nullptr;
}

void ViewController::addChildViewController(const ViewControllerRef& child) {
  // Null, this controller and a controller already its child are ignored; any other child first
  // leaves its old parent.
  if (!child || child.get() == this || child->parentViewController().get() == this) return;
  child->removeFromParentViewController();
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  // Erasing from the parent's vector may drop the last strong reference while this method still
  // runs.
  auto keep = shared_from_this();
  std::erase(parent->children_, keep);
  parent_.reset();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  // With no navigation ancestor, a controller being popped still reports the one it is leaving.
  return leavingNavigation_.lock();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = shared_from_this();
  const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
  // A second begin in the same direction is ignored, so containers may call it freely.
  const bool already = appearing ? (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
                                 : (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared);
  if (already) return;
  appearance_ = target;
  appearanceAnimated_ = animated;
  if (appearing) {
    // Forces the view to load before viewWillAppear.
    view();
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
  for (auto& child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = shared_from_this();
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    // No transition is in progress, so the children are not told either.
    return;
  }
  for (auto& child : appearanceChildren()) child->endAppearanceTransition();
}

ViewControllerRef ViewController::presentationContextFor(ModalPresentationStyle style) {
  ViewControllerRef context = shared_from_this();
  // The search starts with this controller itself; with no controller defining a context, it falls
  // through to the outermost ancestor.
  if (inCurrentContext(style)) {
    for (auto c = context; c; c = c->parent_.lock()) {
      if (c->definesPresentationContext) return c;
    }
  }
  while (auto parent = context->parent_.lock()) context = parent;
  return context;
}

bool ViewController::refusesToPresent() {
  // Checks the caller and its ancestors, not the context found for the style. isViewLoaded is
  // tested first, so this never loads a view.
  if (!isViewLoaded() || !view()->window()) return true;
  for (auto c = shared_from_this(); c; c = c->parent_.lock()) {
    if (c->presentationPending_ || c->beingDismissed_ || c->dismissedThisTurn_) return true;
  }
  return false;
}

void ViewController::presentViewController(const ViewControllerRef& controller, bool animated, std::function<void()> completion) {
  if (!controller || controller.get() == this) return;
  const ModalPresentationStyle style = resolved(controller->modalPresentationStyle);
  auto self = presentationContextFor(style);
  // The checks run on the context: it may already present, or the controller may be presented
  // elsewhere or be a child.
  if (self->presented_ || controller->presenting_.lock() || controller->parentViewController()) {
    log(LogLevel::Warning, "ui", "refused a presentation: the presenter already presents, or the controller is in use");
    return;
  }
  if (refusesToPresent()) {
    log(LogLevel::Warning, "ui", "refused a presentation: the presenter is in no window, or a presentation or dismissal is in progress");
    return;
  }
  // Links are set at once so presentedViewController reads back immediately; presentationPending_
  // holds until the `did` half.
  self->presented_ = controller;
  controller->presenting_ = self;
  controller->presentationPending_ = true;
  queueTransition(
      [self, controller, style, animated] {
        // Decided when the transition starts: an earlier queued one may change it.
        const bool coversSelf = covers(style) && self->appearance_ == Appearance::Appeared;
        controller->coveredPresenter_ = coversSelf;
        // A controller that comes to cover the screen in an orientation it refuses turns
        // the screen before it loads; one that allows the orientation leaves it be.
        if (isFullScreen(style) && !(controller->supportedInterfaceOrientations() &
                                     orientationMask(Application::shared().statusBarOrientation()))) {
          if (auto window = self->view()->window()) window->followCoveringController();
        }
        ViewRef view = controller->view();
        // A sheet cuts off what its content draws above its top edge.
        if (isSheet(style)) view->setClipsToBounds(true);
        if (auto window = self->view()->window()) {
          view->setFrame(presentationFrame(style, *self, *window));
          window->addSubview(view);
          if (coversSelf) {
            // Remembers the window's child that holds the presenter, so dismissal can put it back.
            controller->coveredView_ = windowChildOf(self->view());
            controller->coveredWindow_ = window;
          }
        }
        if (coversSelf) self->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
      },
      [self, controller, style, completion = std::move(completion)] {
        // The covered content leaves the window only here, after both will-callbacks have run; it
        // stays when it is the presented view itself.
        if (auto covered = controller->coveredView_; covered && covered != controller->view()) covered->removeFromSuperview();
        // A sheet leaves the presenter in the window, but its editing ends as under a
        // covering presentation: its keyboard does not stay over the sheet.
        if (isSheet(style)) self->view()->endEditing(true);
        // The presenter ends an appearance transition only if the `will` half began one.
        if (controller->coveredPresenter_) self->endAppearanceTransition();
        controller->endAppearanceTransition();
        controller->presentationPending_ = false;
        if (completion) completion();
      });
}

void ViewController::dropPresentedChain(const std::vector<ViewControllerRef>& chain) {
  for (auto& c : chain) {
    // Each controller in the chain loses its presenter link and its dismissal flag first; the
    // forward links are cleared after.
    c->presenting_.reset();
    c->beingDismissed_ = false;
  }
  for (auto& c : chain) c->presented_.reset();
  if (!chain.empty() && presented_ == chain.front()) presented_.reset();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // As on the phone: a controller inside a container that presents (a screen of a
  // navigation stack that presented) dismisses that presentation.
  ViewControllerRef presenter;
  // The nearest controller, this one or an ancestor, that presents; failing that, the presenter of
  // this controller or its container.
  for (auto c = shared_from_this(); c && !presenter; c = c->parent_.lock()) {
    if (c->presented_) presenter = c;
  }
  if (!presenter) presenter = presentingViewController();
  if (!presenter || !presenter->presented_ || presenter->presented_->beingDismissed_) {
    // With nothing to dismiss the completion is still posted, never called inline.
    if (completion) RunLoop::main().post(std::move(completion));
    return;
  }
  // Presenting again must wait for a later turn (see presentViewController).
  for (auto& c : {shared_from_this(), presenter}) {
    // An already marked controller already has its clearing task posted. The task holds it weakly,
    // so it keeps nothing alive.
    if (std::exchange(c->dismissedThisTurn_, true)) continue;
    std::weak_ptr<ViewController> weak = c;
    RunLoop::main().post([weak] {
      if (auto c = weak.lock()) c->dismissedThisTurn_ = false;
    });
  }
  std::vector<ViewControllerRef> chain;  // bottom first
  // Every controller above the presenter is marked, so a second dismissal of the same chain falls
  // into the early return.
  for (auto c = presenter->presented_; c; c = c->presented_) {
    c->beingDismissed_ = true;
    chain.push_back(c);
  }
  ViewControllerRef bottom = chain.front();
  queueTransition(
      [presenter, chain, bottom, animated] {
        auto window = bottom->coveredWindow_.lock();
        // The covered content goes back behind everything, only if it left the window; moving
        // coveredView_ out clears the field.
        if (ViewRef covered = std::move(bottom->coveredView_); covered && window && !covered->superview()) window->insertSubview(covered, 0);
        // Will-disappear runs top down; the presenter gets will-appear only if the presentation
        // covered it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
        if (bottom->coveredPresenter_) presenter->beginAppearanceTransition(true, animated);
      },
      [presenter, chain, bottom, completion = std::move(completion)] {
        // Links drop before the did-callbacks, so presenting from inside them is possible.
        presenter->dropPresentedChain(chain);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          if ((*it)->isViewLoaded()) (*it)->view()->removeFromSuperview();
          (*it)->endAppearanceTransition();
        }
        // Reading and clearing the flag in one step leaves the bottom controller ready for a later
        // presentation.
        if (std::exchange(bottom->coveredPresenter_, false)) presenter->endAppearanceTransition();
        // The screen is the presenter's again, and so is its orientation.
        if (presenter->isViewLoaded()) {
          if (auto window = presenter->view()->window()) window->followCoveringController();
        }
        if (completion) completion();
      });
}

bool ViewController::isPresentedAsSheet() const {
  // False once the presenter is gone, whatever the style.
  return presenting_.lock() && isSheet(resolved(modalPresentationStyle));
}

}  // namespace platform
