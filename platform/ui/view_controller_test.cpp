#include "platform/ui/view_controller.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

using Log = std::vector<std::string>;

class Recorder : public ViewController {
 public:
  Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_.push_back(name_ + " load"); }
  void viewWillAppear(bool) override { log_.push_back(name_ + " willAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }

 private:
  std::string name_;
  Log& log_;
};

void runIdle() {
  while (RunLoop::main().runOnce()) {
  }
}

class ControllerTest : public ::testing::Test {
  public:
  std::shared_ptr<Recorder> make(const std::string& name) { return std::make_shared<Recorder>(name, log); }
  // Shows `root` in a key window and forgets what that logged.
  void show(const ViewControllerRef& root) {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    runIdle();
    log.clear();
  }
  // Nothing may happen inside the call; the will-calls come on the next turn.
  void expectNothingYet() { EXPECT_TRUE(log.empty()) << "appearance calls inside the call: " << log.front(); }

  Log log;
  std::shared_ptr<Window> window = Window::make();
};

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
         nav.pushViewController(t.make("B"), false);
         nav.pushViewController(t.make("C"), true);
       },
       {"C load", "A willDisappear", "C willAppear", "A didDisappear", "C didAppear"}},
      {"stack replacement", [](auto& nav, auto& t) { nav.setViewControllers({t.make("D"), t.make("E")}, true); },
       {"E load", "A willDisappear", "E willAppear", "A didDisappear", "E didAppear"}},
      {"push then pop on one turn",
       [](auto& nav, auto& t) {
         nav.pushViewController(t.make("B"), true);
         nav.popViewController(true);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nav = NavigationController::make(make("A"));
    show(nav);
    c.act(*nav, *this);
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, c.expected);
  }
}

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
    std::weak_ptr<ViewController> c = top;
    nav->pushViewController(top, false);
    top.reset();
    runIdle();
    log.clear();
    const std::size_t popped = toRoot ? nav->popToRootViewController(true).size() : (nav->popViewController(true) ? 1 : 0);
    EXPECT_EQ(popped, toRoot ? 2u : 1u);
    EXPECT_EQ(nav->viewControllers().size(), toRoot ? 1u : 2u);
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(c.expired()) << "the popped controller outlived its stack";
  }
  auto nav = NavigationController::make(make("A"));
  EXPECT_EQ(nav->popViewController(true), nullptr) << "the root was popped";
}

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
    EXPECT_EQ(a->presentedViewController(), nullptr);
    expectNothingYet();
    runIdle();
    EXPECT_EQ(log, c.dismiss);
    EXPECT_EQ(a->view()->window(), window);
    EXPECT_EQ(b->view()->superview(), nullptr);
    log.clear();
  }
}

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
  nav.reset();
  runIdle();
  EXPECT_EQ(log, (Log{"S2 willDisappear", "Host willAppear", "S2 didDisappear", "Host didAppear", "done"}));
  EXPECT_TRUE(weakNav.expired()) << "the dismissed stack outlived its presentation";
}

TEST_F(ControllerTest, OneCompletionPerTransitionOnALaterTurn) {
  auto a = make("A");
  show(a);
  int presented = 0, refused = 0, dismissed = 0, nothing = 0;
  a->presentViewController(make("B"), true, [&] { ++presented; });
  a->presentViewController(make("C"), true, [&] { ++refused; });  // already presenting
  EXPECT_EQ(presented, 0);
  RunLoop::main().runOnce();
  EXPECT_EQ(presented, 0) << "completion ran with the will-calls";
  runIdle();
  EXPECT_EQ(presented, 1);
  a->dismissViewController(true, [&] { ++dismissed; });
  a->dismissViewController(true, [&] { ++nothing; });  // nothing left to dismiss
  EXPECT_EQ(dismissed + nothing, 0);
  runIdle();
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(nothing, 1);
}

TEST_F(ControllerTest, ViewLoadsLazilyOnceAndCanBeReplaced) {
  struct Custom : Recorder {
    using Recorder::Recorder;
    void loadView() override { setView(View::make({0, 0, 10, 20})); }
  };
  auto c = std::make_shared<Custom>("C", log);
  EXPECT_FALSE(c->isViewLoaded());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(c->view()->frame(), Rect(0, 0, 10, 20));
  c->view();
  EXPECT_EQ(log, Log{"C load"});
  c->setView(nullptr);
  c->view();
  EXPECT_EQ(log, (Log{"C load", "C load"}));
  EXPECT_EQ(make("D")->view()->frame(), Rect(0, 0, 375, 667));
}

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
  RunLoop::main().useManualClock();
  struct Rotating : ViewController {
    Log& log;
    explicit Rotating(Log& l) : log(l) {}
    void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator) override {
      log.push_back("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
      coordinator.animateAlongsideTransition([this](auto&) { log.push_back("alongside"); }, [this](auto&) { log.push_back("completed"); });
    }
    void willRotateToInterfaceOrientation(Orientation o, double d) override {
      log.push_back("willRotate " + std::to_string(int(o)) + " " + std::to_string(d));
    }
    void didRotateFromInterfaceOrientation(Orientation o) override { log.push_back("didRotate from " + std::to_string(int(o))); }
    unsigned supportedInterfaceOrientations() const override { return OrientationMask::Portrait | OrientationMask::LandscapeLeft; }
  };
  show(std::make_shared<Rotating>(log));
  EXPECT_FALSE(window->rotate(Orientation::LandscapeRight, 0.4)) << "an unsupported orientation was taken";
  ASSERT_TRUE(window->rotate(Orientation::LandscapeLeft, 0.4));
  EXPECT_EQ(log, (Log{"size 667x375", "willRotate 4 0.400000", "alongside"}));
  EXPECT_EQ(window->bounds().size, (Size{667, 375}));
  RunLoop::main().advance(0.39);
  EXPECT_EQ(log.size(), 3u);
  RunLoop::main().advance(0.01);
  EXPECT_EQ(log, (Log{"size 667x375", "willRotate 4 0.400000", "alongside", "completed", "didRotate from 1"}));
}

}  // namespace
}  // namespace platform
