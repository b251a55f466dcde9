/*
 * Checks the lifecycle rules of view controllers against what the phone does: the order of
 * appearance callbacks for navigation pushes, pops and stack replacements, when a back swipe may
 * begin, modal presentation and dismissal by style, when completions run, lazy view loading,
 * rotation callbacks, and which misuses throw or are refused with a warning. Each test builds
 * controllers with the fixture's make, shows them in the fixture window, acts, then drains the
 * main run loop with runIdle and compares the recorded Log with an expected list. Most tests run a
 * table of cases, each named with SCOPED_TRACE. Checks made before runIdle see only what the call
 * itself did, and checks made after it see what the queued turns did.
 */
#include "platform/ui/view_controller.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/foundation/device.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/view_controller_test_support.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {
using namespace testing_controllers;

// Starting from A on show, only the controller left on top loads and gets appearance calls;
// intermediate controllers stay silent.
TEST_F(ControllerTest, NavigationAppearanceOrder) {
  struct Case {
    const char* name;
    std::function<void(NavigationController&, ControllerTest&)> act;
    Log expected;
  };
  const std::vector<Case> cases = {
      {"push", [](auto& nav, auto& t) { nav.pushViewController(t.make("B"), true); },
       {"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear"}},
      {"unanimated intermediate push",
       [](auto& nav, auto& t) {
         // B is pushed and covered before any turn runs, so the expected log has no B entries at
         // all.
         nav.pushViewController(t.make("B"), false);
         nav.pushViewController(t.make("C"), true);
       },
       {"C load", "A willDisappear", "C willAppear", "A didDisappear", "C didAppear"}},
      {"stack replacement", [](auto& nav, auto& t) { nav.setViewControllers({t.make("D"), t.make("E")}, true); },
       {"E load", "A willDisappear", "E willAppear", "A didDisappear", "E didAppear"}},
      {"push then pop on one turn",
       [](auto& nav, auto& t) {
         // A push undone before the loop turns leaves nothing to animate, so the expected log is
         // empty and A gets no calls.
         nav.pushViewController(t.make("B"), true);
         nav.popViewController(true);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh stack, so no state carries over from the case before.
    auto nav = NavigationController::make(make("A"));
    show(nav);
    c.act(*nav, *this);
    // Placed between the call and runIdle, so whatever it checks reflects only the state the call
    // left before any turn ran.
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, c.expected);
  }
}

// Stack A, B, C; a pop leaves B on top, and a pop to root removes two and leaves A. In both cases
// only C and the new top get calls, because B was never on screen.
TEST_F(ControllerTest, PopAndPopToRootAppearanceOrder) {
  const std::pair<bool, Log> cases[] = {
      {false, {"C willDisappear", "B willAppear", "C didDisappear", "B didAppear"}},
      {true, {"C willDisappear", "A willAppear", "C didDisappear", "A didAppear"}},
  };
  for (const auto& [toRoot, expected] : cases) {
    SCOPED_TRACE(toRoot ? "pop to root" : "pop");
    auto nav = NavigationController::make(make("A"));
    show(nav);
    nav->pushViewController(make("B"), false);
    runIdle();
    auto top = make("C");
    // The weak pointer plus top.reset leave the stack as C's only holder, so expired() at the end
    // shows the stack let it go once the pop completed.
    std::weak_ptr<ViewController> c = top;
    nav->pushViewController(top, false);
    top.reset();
    runIdle();
    // Drops the pushes' entries so that only the pop's calls are compared.
    log.clear();
    // popViewController returns the popped controller or null, and popToRoot returns the list;
    // both are turned into a count, e.g. 1 for a pop and 2 for B and C.
    const std::size_t popped = toRoot ? nav->popToRootViewController(true).size() : (nav->popViewController(true) ? 1 : 0);
    EXPECT_EQ(popped, toRoot ? 2u : 1u);
    // The stack shrinks inside the call, while the callbacks wait for the loop.
    EXPECT_EQ(nav->viewControllers().size(), toRoot ? 1u : 2u);
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(c.expired()) << "the popped controller outlived its stack";
  }
  auto nav = NavigationController::make(make("A"));
  // A stack holding only its root returns null from a pop and keeps the root.
  EXPECT_EQ(nav->popViewController(true), nullptr) << "the root was popped";
}

// A back swipe probed at every turn from a stack change until it is completed: the phone
// lets none begin while the push or pop is queued or under way, so a screen the user has
// not yet seen arrive is never taken back; once it has arrived, the swipe works.
TEST_F(ControllerTest, ABackSwipeDoesNotBeginWhileAPushOrPopIsQueuedOrUnderWay) {
  struct Case {
    const char* name;
    std::function<void(NavigationController&, ControllerTest&)> act;
    // Base stack is A, B, X (3): a push makes 4, and a pop or a two-controller replacement makes
    // 2.
    std::size_t stackAfter;  // once the change has completed, before the swipe
  };
  const std::vector<Case> cases = {
      {"animated push", [](auto& nav, auto& t) { nav.pushViewController(t.make("C"), true); }, 4},
      {"unanimated push", [](auto& nav, auto& t) { nav.pushViewController(t.make("C"), false); }, 4},
      {"pop", [](auto& nav, auto&) { nav.popViewController(true); }, 2},
      {"stack replacement", [](auto& nav, auto& t) { nav.setViewControllers({t.make("D"), t.make("E")}, true); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nav = NavigationController::make(make("A"));
    show(nav);
    nav->pushViewController(make("B"), false);
    nav->pushViewController(make("X"), false);
    // Drains the setup pushes so that the probed change starts from an idle loop.
    runIdle();
    c.act(*nav, *this);
    int turns = 0;
    EXPECT_FALSE(nav->performBackSwipe()) << "a swipe began inside the call";
    // Each turn while more of the change is still to come.
    while (RunLoop::main().runOnce() && RunLoop::main().pendingWork() > 0) {
      ++turns;
      EXPECT_FALSE(nav->performBackSwipe()) << "a swipe began " << turns << " turns into the change";
    }
    EXPECT_GE(turns, 1) << "the change took no turn";
    ASSERT_EQ(nav->viewControllers().size(), c.stackAfter);
    // With 4 or 2 controllers there is one beneath the top, so the swipe is expected to begin now.
    EXPECT_EQ(nav->performBackSwipe(), c.stackAfter > 1) << "the swipe stays refused after the change";
    runIdle();
    // The completed swipe removes one controller, e.g. 4 to 3 or 2 to 1; max keeps the result at
    // least at the root.
    EXPECT_EQ(nav->viewControllers().size(), std::max<std::size_t>(c.stackAfter - 1, 1));
  }
}

// FullScreen and CurrentContext take A off screen and give it disappear calls; the Over styles
// leave A up, so only B logs. In each case "done" follows the last did-call.
TEST_F(ControllerTest, PresentationAndDismissalOrderByStyle) {
  struct Case {
    ModalPresentationStyle style;
    Log present, dismiss;
  };
  const Case cases[] = {
      {ModalPresentationStyle::FullScreen,
       {"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "done"},
       {"B willDisappear", "A willAppear", "B didDisappear", "A didAppear", "done"}},
      {ModalPresentationStyle::CurrentContext,
       {"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "done"},
       {"B willDisappear", "A willAppear", "B didDisappear", "A didAppear", "done"}},
      {ModalPresentationStyle::OverCurrentContext,
       {"B load", "B willAppear", "B didAppear", "done"},
       {"B willDisappear", "B didDisappear", "done"}},
      {ModalPresentationStyle::OverFullScreen,
       {"B load", "B willAppear", "B didAppear", "done"},
       {"B willDisappear", "B didDisappear", "done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    auto a = make("A");
    show(a);
    auto b = make("B");
    b->modalPresentationStyle = c.style;
    b->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
    a->presentViewController(b, true, [this] { log.push_back("done"); });
    // Both links are set inside the call, before any turn runs.
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), a);
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, c.present);
    // A covering presentation takes the presenter's view off the window.
    EXPECT_EQ(a->view()->window() == nullptr, c.present.size() == 6u);
    EXPECT_EQ(b->view()->window(), window);
    log.clear();
    b->dismissViewController(true, [this] { log.push_back("done"); });
    // The link survives the call and is cleared only after the queued turns, as checked after
    // runIdle.
    EXPECT_EQ(a->presentedViewController(), b) << "dropped before the dismissal ended";
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, c.dismiss);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->presentingViewController(), nullptr);
    EXPECT_EQ(a->view()->window(), window);
    // After dismissal, B's view is detached entirely, not just hidden.
    EXPECT_EQ(b->view()->superview(), nullptr);
    log.clear();
  }
}

// A child of a presented stack reports the stack's presenter as its own, and dismissing from it
// ends the whole stack. Only S2 and Host log, because S1 lies beneath S2.
TEST_F(ControllerTest, DismissingFromInsideAPresentedStackEndsIt) {
  auto host = make("Host");
  show(host);
  auto nav = NavigationController::make(make("S1"));
  nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
  host->presentViewController(nav, true);
  runIdle();
  nav->pushViewController(make("S2"), true);
  runIdle();
  EXPECT_EQ(nav->topViewController()->presentingViewController(), host);
  std::weak_ptr<NavigationController> weakNav = nav;
  log.clear();
  nav->topViewController()->dismissViewController(true, [this] { log.push_back("done"); });
  // Drops the test's reference so that expired() shows whether the presentation kept the stack
  // alive after its dismissal.
  nav.reset();
  runIdle();
  EXPECT_EQ(log, (Log{"S2 willDisappear", "Host willAppear", "S2 didDisappear", "Host didAppear", "done"}));
  EXPECT_TRUE(weakNav.expired()) << "the dismissed stack outlived its presentation";
}

// The phone's rule: a presentation stays in place until its dismissal has ended. While
// it leaves, its presenter still presents it and refuses another presentation, and a
// second dismissal finds nothing left to dismiss; the links are gone by the did-callbacks,
// so a presenter may present again from its viewDidAppear.
TEST_F(ControllerTest, APresentationStaysInPlaceUntilItsDismissalHasEnded) {
  // Runs the hooks after the recorded callback, so any entry a hook logs follows the callback's
  // own entry.
  struct Probe : Recorder {
    using Recorder::Recorder;
    std::function<void()> onDidAppear, onDidDisappear;
    void viewDidAppear(bool animated) override {
      Recorder::viewDidAppear(animated);
      if (onDidAppear) onDidAppear();
    }
    void viewDidDisappear(bool animated) override {
      Recorder::viewDidDisappear(animated);
      if (onDidDisappear) onDidDisappear();
    }
  };
  auto a = std::make_shared<Probe>("A", log);
  show(a);
  auto nav = NavigationController::make(make("S1"));
  nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
  a->presentViewController(nav, true);
  runIdle();
  log.clear();
  auto leaving = nav->topViewController();
  auto next = make("Next");
  next->modalPresentationStyle = ModalPresentationStyle::FullScreen;
  bool refusedWhileLeaving = false, secondDismissal = false, dismissed = false;
  int presentedFromDidAppear = 0;
  // Logs whether A still presents at its viewDidAppear, then presents Next from inside that
  // callback.
  a->onDidAppear = [&] {
    log.push_back(std::string("A sees ") + (a->presentedViewController() ? "a presentation" : "none"));
    a->presentViewController(next, false, [&] { ++presentedFromDidAppear; });
  };
  auto* probe = a.get();
  leaving->dismissViewController(true, [&] {
    dismissed = true;
    log.push_back("done");
  });
  // Leaves the presentation as the stack's holder; the loop below reads the stack through
  // leaving->navigationController().
  nav.reset();
  // Two turns into the dismissal, the presentation must still be linked, a new presentation must
  // be refused, and another dismissal must be accepted without adding calls.
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    ASSERT_EQ(probe->presentedViewController(), leaving->navigationController()) << "the presentation is gone while it leaves";
    EXPECT_EQ(leaving->presentingViewController(), a);
    ScopedLogCapture capture;
    auto other = make("Other");
    a->presentViewController(other, false);
    // A refusal shows as exactly one captured log entry, with Other's view never loaded.
    refusedWhileLeaving = capture.entries().size() == 1u && !other->isViewLoaded();
    EXPECT_TRUE(refusedWhileLeaving) << "presented over a presentation that is leaving";
    // The expected log has no entries from this call, but its completion still runs, as checked
    // after the loop.
    leaving->dismissViewController(false, [&] { secondDismissal = true; });
    RunLoop::main().runOnce();
  }
  runIdle();
  EXPECT_TRUE(secondDismissal) << "the second dismissal's completion";
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(leaving->presentingViewController(), nullptr);
  EXPECT_EQ(presentedFromDidAppear, 1) << "a presenter could not present from its viewDidAppear";
  EXPECT_EQ(a->presentedViewController(), next);
  // "A sees none" comes before "done": the links are cleared before the did-callbacks, and the
  // completion runs after them, followed by Next's presentation.
  EXPECT_EQ(log, (Log{"S1 willDisappear", "A willAppear", "S1 didDisappear", "A didAppear", "A sees none", "done", "Next load",
                      "A willDisappear", "Next willAppear", "A didDisappear", "Next didAppear"}));
}

// A refused presentation never runs its completion, while a dismissal with nothing left to dismiss
// still runs its own; neither completion runs inside the call.
TEST_F(ControllerTest, OneCompletionPerTransitionOnALaterTurn) {
  auto a = make("A");
  show(a);
  int presented = 0, refused = 0, dismissed = 0, nothing = 0;
  a->presentViewController(make("B"), true, [&] { ++presented; });
  a->presentViewController(make("C"), true, [&] { ++refused; });  // already presenting
  EXPECT_EQ(presented, 0);
  // One turn delivers the will-calls but not the completion.
  RunLoop::main().runOnce();
  EXPECT_EQ(presented, 0) << "completion ran with the will-calls";
  runIdle();
  EXPECT_EQ(presented, 1);
  // Called on the presenter, the dismissal ends the presentation it holds.
  a->dismissViewController(true, [&] { ++dismissed; });
  a->dismissViewController(true, [&] { ++nothing; });  // nothing left to dismiss
  EXPECT_EQ(dismissed + nothing, 0);
  runIdle();
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(nothing, 1);
}

// Nothing loads until view() is asked for; it then loads once, and setView(nullptr) makes the next
// view() load again. A controller without its own loadView gets a 375x667 view.
TEST_F(ControllerTest, ViewLoadsLazilyOnceAndCanBeReplaced) {
  struct Custom : Recorder {
    using Recorder::Recorder;
    void loadView() override { setView(View::make({0, 0, 10, 20})); }
  };
  auto c = std::make_shared<Custom>("C", log);
  EXPECT_FALSE(c->isViewLoaded());
  EXPECT_TRUE(log.empty());
  // This first view() call triggers loadView, giving the only "C load" up to here.
  EXPECT_EQ(c->view()->frame(), Rect(0, 0, 10, 20));
  c->view();
  EXPECT_EQ(log, Log{"C load"});
  c->setView(nullptr);
  c->view();
  EXPECT_EQ(log, (Log{"C load", "C load"}));
  EXPECT_EQ(make("D")->view()->frame(), Rect(0, 0, 375, 667));
}

// Changes to a stack that is not on screen log nothing; once the stack is shown, only its top C
// loads and appears, placed in the stack's own view.
TEST_F(ControllerTest, OffScreenStackChangesGiveNoAppearanceCalls) {
  auto nav = NavigationController::make(make("A"));
  nav->pushViewController(make("B"), false);
  nav->pushViewController(make("C"), true);
  runIdle();
  EXPECT_TRUE(log.empty());
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  runIdle();
  EXPECT_EQ(log, (Log{"C load", "C willAppear", "C didAppear"}));
  EXPECT_EQ(nav->topViewController()->view()->superview(), nav->view());
}

TEST_F(ControllerTest, RotationReachesScreensAndCompletesAfterTheDuration) {
  // Time moves only through advance, so the 0.4-second rotation can be checked just before and at
  // its end.
  RunLoop::main().useManualClock();
  struct Rotating : ViewController {
    Log& log;
    explicit Rotating(Log& l) : log(l) {}
    void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) override {
      log.push_back("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
      // The alongside block logs the screen as it is once turned, and the completion block marks
      // the end of the duration.
      coordinator.animateAlongsideTransition([this](auto&) { log.push_back("alongside on " + screen()); }, [this](auto&) { log.push_back("completed"); });
    }
    // Orientations are logged as their integer enum values, and durations by std::to_string.
    void willRotateToInterfaceOrientation(Orientation o, double d) override {
      log.push_back("willRotate " + std::to_string(int(o)) + " " + std::to_string(d) + " on " + screen());
    }
    void didRotateFromInterfaceOrientation(Orientation o) override { log.push_back("didRotate from " + std::to_string(int(o)) + " on " + screen()); }
    // The screen as the callbacks find it.
    static std::string screen() {
      const Size s = Device::screenBounds();
      return std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)) + (Application::shared().statusBarOrientation() == Orientation::Portrait ? " portrait" : " landscape");
    }
    unsigned supportedInterfaceOrientations() const override { return OrientationMask::Portrait | OrientationMask::LandscapeLeft; }
  };
  show(std::make_shared<Rotating>(log));
  // LandscapeRight is outside the mask, so rotate returns false and logs nothing.
  EXPECT_FALSE(window->rotate(Orientation::LandscapeRight, 0.4)) << "an unsupported orientation was taken";
  ASSERT_TRUE(window->rotate(Orientation::LandscapeLeft, 0.4));
  // "will" while the screen is still upright, then it turns, then the rest.
  const Log turned = {"size 667x375", "willRotate 4 0.400000 on 375x667 portrait", "alongside on 667x375 landscape"};
  EXPECT_EQ(log, turned);
  EXPECT_EQ(window->bounds().size, (Size{667, 375}));
  // At 0.39 s of 0.4 nothing more has run; the next 0.01 s delivers the completion and then
  // didRotate.
  RunLoop::main().advance(0.39);
  EXPECT_EQ(log.size(), 3u);
  RunLoop::main().advance(0.01);
  Log done = turned;
  done.insert(done.end(), {"completed", "didRotate from 1 on 667x375 landscape"});
  EXPECT_EQ(log, done);
  log.clear();
  // With zero duration, the will-calls and the alongside block run inside the call; the advance
  // lets the completion run before the test ends.
  ASSERT_TRUE(window->rotate(Orientation::Portrait, 0));
  EXPECT_EQ(log, (Log{"size 375x667", "willRotate 1 0.000000 on 667x375 landscape", "alongside on 375x667 portrait"}));
  RunLoop::main().advance(0.01);
}

// Each misuse must throw std::logic_error: pushing the same controller twice, pushing the root,
// pushing a navigation controller, and a table whose data source returns a null cell.
TEST_F(ControllerTest, RaisesWhereThePlatformRaises) {
  struct NoCells : TableViewDataSource {
    int numberOfRows(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override { return nullptr; }
  };
  struct Case {
    const char* what;
    std::function<void(ControllerTest&)> act;
  };
  const Case cases[] = {
      {"pushing the top again (a double tap on Next)",
       [](ControllerTest& t) {
         auto nav = NavigationController::make(t.make("A"));
         auto b = t.make("B");
         nav->pushViewController(b, true);
         // Same controller again while its first animated push is still queued.
         nav->pushViewController(b, true);
       }},
      {"pushing the root again",
       [](ControllerTest& t) {
         auto a = t.make("A");
         NavigationController::make(a)->pushViewController(a, false);
       }},
      {"pushing a navigation controller",
       [](ControllerTest& t) { NavigationController::make(t.make("A"))->pushViewController(NavigationController::make(t.make("B")), false); }},
      {"a data source that gives no cell",
       [](ControllerTest&) {
         auto source = std::make_shared<NoCells>();
         auto table = TableView::make({0, 0, 375, 400});
         table->dataSource = source;
         // Reload and layout run together inside the throwing case.
         table->reloadData();
         table->layoutIfNeeded();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.act(*this), std::logic_error);
  }
  // A controller on another stack is left where it is.
  auto other = NavigationController::make(make("X"));
  auto b = make("B");
  other->pushViewController(b, false);
  auto nav = NavigationController::make(make("A"));
  EXPECT_NO_THROW(nav->pushViewController(b, false));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(b->navigationController(), other);
}

// What a phone refuses shows nothing here: one warning, no completion, no calls.
TEST_F(ControllerTest, RefusesPresentationsThePlatformRefuses) {
  struct Case {
    const char* what;
    // Sets up, then returns the controller that tries to present.
    std::function<ViewControllerRef(ControllerTest&)> prepare;
  };
  const Case cases[] = {
      {"from a controller whose own presentation has not finished",
       [](ControllerTest& t) {
         auto b = t.make("B");
         t.window->rootViewController()->presentViewController(b, true);
         // Only the will-calls have run, so B is in the window but its presentation is not
         // finished.
         RunLoop::main().runOnce();  // the will-calls: its view is in the window, the transition goes on
         EXPECT_EQ(b->view()->window(), t.window);
         return b;
       }},
      {"from a child of a presented stack that is still coming in",
       [](ControllerTest& t) {
         auto child = t.make("S1");
         t.window->rootViewController()->presentViewController(NavigationController::make(child), true);
         RunLoop::main().runOnce();
         EXPECT_EQ(child->view()->window(), t.window);
         return child;
       }},
      {"on the same turn as a dismissal it started",
       [](ControllerTest& t) {
         auto root = t.window->rootViewController();
         root->presentViewController(t.make("B"), false);
         runIdle();
         // The dismissal is started without a turn passing before the next presentation is tried.
         root->dismissViewController(false);
         return root;
       }},
      {"from a controller whose view is in no window", [](ControllerTest& t) { return ViewControllerRef(t.make("Loose")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(make("Root"));
    auto presenter = c.prepare(*this);
    ScopedLogCapture capture;
    bool completed = false;
    auto shown = make("C");
    log.clear();
    presenter->presentViewController(shown, true, [&] { completed = true; });
    runIdle();
    EXPECT_EQ(capture.entries().size(), 1u);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(shown->isViewLoaded());
    EXPECT_EQ(shown->presentingViewController(), nullptr);
    // rfind at position 0 tests for a prefix, so any entry beginning with "C " fails.
    for (const std::string& line : log) EXPECT_EQ(line.rfind("C ", 0), std::string::npos) << line;
    // Once the turn is over and the presentation done, the same call goes through.
    presenter->presentViewController(shown, false, [&] { completed = true; });
    runIdle();
    // The retry succeeds only where the presenter's view is in a window, so for Loose completed
    // stays false.
    EXPECT_EQ(completed, presenter->view()->window() != nullptr);
  }
}


// Where the platform reports a state or an order, the same here.
TEST_F(ControllerTest, ReportsWhatThePlatformReports) {
  // Logs whether the controller still has its navigation controller during viewWillDisappear; out
  // must be set before the view can disappear. Its override skips the base class, so no "B
  // willDisappear" entry is recorded.
  struct NavAware : Recorder {
    using Recorder::Recorder;
    Log* out = nullptr;
    void viewWillDisappear(bool) override { out->push_back(std::string("willDisappear ") + (navigationController() ? "in nav" : "no nav")); }
  };
  // Supports whatever orientation mask it is given, so a case can mix portrait-only and
  // unrestricted screens.
  struct Turning : Recorder {
    unsigned mask;
    Turning(std::string name, Log& log, unsigned m) : Recorder(std::move(name), log), mask(m) {}
    unsigned supportedInterfaceOrientations() const override { return mask; }
  };
  const auto note = [](ControllerTest& t, std::string what) { t.log.push_back(std::move(what)); };
  // A, the root of a navigation controller on show, presents B full screen.
  const auto presentFromChild = [](ControllerTest& t) {
    auto a = t.make("A");
    auto nav = NavigationController::make(a);
    t.show(nav);
    auto b = t.make("B");
    b->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    a->presentViewController(b, false);
    runIdle();
    return std::tuple{a, nav, b};
  };
  struct Case {
    const char* what;
    std::function<void(ControllerTest&)> act;  // starts with nothing shown
    Log expected;
  };
  // Each case starts with nothing shown and compares every entry logged through its end, including
  // the notes it adds.
  const Case cases[] = {
      {"a popped controller keeps its navigation controller until the pop completes",
       [&](ControllerTest& t) {
         auto nav = NavigationController::make(t.make("A"));
         auto b = std::make_shared<NavAware>("B", t.log);
         b->out = &t.log;
         nav->pushViewController(b, false);
         t.show(nav);
         // The pop returns B at once, but B still reports its navigation controller in
         // willDisappear and loses it only after the pop completes.
         EXPECT_EQ(nav->popViewController(true), b);
         runIdle();
         note(t, b->navigationController() ? "after: in nav" : "after: no nav");
       },
       {"A load", "willDisappear in nav", "A willAppear", "B didDisappear", "A didAppear", "after: no nav"}},
      {"full screen from a child: the navigation controller presents, its top disappears, a push waits for the uncovering",
       [&](ControllerTest& t) {
         auto [a, nav, b] = presentFromChild(t);
         note(t, b->presentingViewController() == nav ? "presenter: nav" : "presenter: other");
         note(t, a->presentedViewController() == b && nav->presentedViewController() == b ? "presented: b" : "presented: other");
         // C is pushed under the full-screen B: it loads now but gets no appearance calls until B
         // is dismissed, and then C appears instead of A.
         nav->pushViewController(t.make("C"), true);
         runIdle();
         note(t, "uncover");
         b->dismissViewController(false);
         runIdle();
       },
       {"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "presenter: nav", "presented: b", "C load", "uncover",
        "B willDisappear", "C willAppear", "B didDisappear", "C didAppear"}},
      {"dismissal from a screen inside a navigation controller that presents ends that presentation",
       [&](ControllerTest& t) {
         auto [a, nav, b] = presentFromChild(t);
         note(t, "dismiss from A");
         // Called on A, not B; the presentation is still in place right after the call and is gone
         // once the turns have run, with "done" after A's didAppear.
         a->dismissViewController(false, [&t, &note] { note(t, "done"); });
         note(t, nav->presentedViewController() ? "still presented" : "nothing presented");
         runIdle();
         note(t, nav->presentedViewController() ? "still presented" : "nothing presented");
       },
       {"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "dismiss from A", "still presented",
        "B willDisappear", "A willAppear", "B didDisappear", "A didAppear", "done", "nothing presented"}},
      {"orientations are asked of the topmost full-screen presentation, and its view turns",
       [&](ControllerTest& t) {
         RunLoop::main().useManualClock();
         auto root = std::make_shared<Turning>("Root", t.log, OrientationMask::All);
         t.show(root);
         auto portraitOnly = std::make_shared<Turning>("P", t.log, OrientationMask::Portrait);
         portraitOnly->modalPresentationStyle = ModalPresentationStyle::FullScreen;
         root->presentViewController(portraitOnly, false);
         runIdle();
         t.log.clear();
         // P is portrait-only and covers the screen, so the turn is refused.
         note(t, t.window->rotate(Orientation::LandscapeLeft, 0) ? "turned under P" : "kept under P");
         auto sheet = std::make_shared<Turning>("S", t.log, OrientationMask::All);
         sheet->modalPresentationStyle = ModalPresentationStyle::PageSheet;
         // A page sheet does not cover the screen, so P still decides and the turn is refused
         // again.
         portraitOnly->presentViewController(sheet, false);
         runIdle();
         note(t, t.window->rotate(Orientation::LandscapeLeft, 0) ? "turned under a sheet" : "kept under a sheet");
         sheet->dismissViewController(false);
         runIdle();
         auto open = std::make_shared<Turning>("O", t.log, OrientationMask::All);
         open->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
         // O covers the screen over P and allows all orientations, so the turn is taken and both
         // O's and P's views become 667x375.
         portraitOnly->presentViewController(open, false);
         runIdle();
         note(t, t.window->rotate(Orientation::LandscapeLeft, 0) ? "turned under O" : "kept under O");
         const Rect f = open->view()->frame(), p = portraitOnly->view()->frame();
         note(t, "O " + std::to_string(int(f.width())) + "x" + std::to_string(int(f.height())) + ", P " + std::to_string(int(p.width())) + "x" +
                     std::to_string(int(p.height())));
         RunLoop::main().advance(0.01);
         // Turns back to portrait and lets both rotations complete, so later cases start upright.
         t.window->rotate(Orientation::Portrait, 0);
         RunLoop::main().advance(0.01);
       },
       {"kept under P", "S load", "S willAppear", "S didAppear", "kept under a sheet", "S willDisappear", "S didDisappear", "O load",
        "O willAppear", "O didAppear", "turned under O", "O 667x375, P 667x375"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    c.act(*this);
    EXPECT_EQ(log, c.expected);
    // Clears the window and drains the loop so that the next case starts with nothing shown.
    window->setRootViewController(nullptr);
    runIdle();
  }
}

}  // namespace
}  // namespace platform
