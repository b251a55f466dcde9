// Animations on the manual clock: what is applied at once, what completes when, and how
// nested and interrupted ones take their duration.
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/view.hpp"

namespace platform {
namespace {

// Logs only finished stops, each with the clock time at which it arrived.
struct StopRecorder : AnimationDelegate {
  std::vector<std::pair<std::string, double>> stops;
  void animationDidStop(const std::string& name, bool finished) override {
    if (finished) stops.push_back({name, RunLoop::main().now()});
  }
};

TEST(Animations, ApplyAtOnceAndCompleteOnTheClock) {
  RunLoop::main().useManualClock();
  Animations::clearRecorded();
  double start = RunLoop::main().now();
  auto view = View::make();
  std::vector<double> done;
  // Delay 0.1 plus duration 0.3 completes at 0.4; the alpha change is already applied when animate
  // returns.
  Animations::animate(0.3, 0.1, CurveEaseIn, [&] { view->setAlpha(0); }, [&](bool) { done.push_back(RunLoop::main().now() - start); });
  // Duration 0 completes on the next turn, at elapsed time 0.
  Animations::animate(0, [] {}, [&](bool) { done.push_back(RunLoop::main().now() - start); });
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_TRUE(done.empty());  // never inside the call
  auto delegate = std::make_shared<StopRecorder>();
  Animations::beginAnimations("keyboard");
  Animations::setAnimationDuration(0.25);
  Animations::setAnimationDelegate(delegate);
  Animations::commitAnimations();
  // At 0.39 only the zero-duration block has completed; the named animation has stopped at 0.25.
  RunLoop::main().advance(0.39);
  EXPECT_EQ(done, (std::vector<double>{0}));
  RunLoop::main().advance(0.01);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_NEAR(done[1], 0.4, 1e-9);
  ASSERT_EQ(delegate->stops.size(), 1u);
  EXPECT_NEAR(delegate->stops[0].second - start, 0.25, 1e-9);
  // Three records: the two blocks, then the named animation at commit.
  ASSERT_EQ(Animations::recorded().size(), 3u);
  EXPECT_EQ(Animations::recorded()[0].curve, AnimationCurve::EaseIn);
  EXPECT_EQ(Animations::recorded()[2].name, "keyboard");
}

TEST(Animations, InheritedDurationOnlyWhileTheChangesAreMade) {
  std::vector<double> seen;
  EXPECT_EQ(Animations::inheritedAnimationDuration(), 0);
  Animations::animate(0.25, [&] {
    seen.push_back(Animations::inheritedAnimationDuration());
    // The inner block overrides the duration, so 0.5 is seen inside it, and the outer 0.25 is seen
    // again after it returns.
    Animations::animate(0.5, 0, OverrideInheritedDuration, [&] { seen.push_back(Animations::inheritedAnimationDuration()); });
    seen.push_back(Animations::inheritedAnimationDuration());
  });
  Animations::beginAnimations("named");
  Animations::setAnimationDuration(0.4);
  // Between begin and commit the open named animation counts, with the 0.4 just set.
  seen.push_back(Animations::inheritedAnimationDuration());
  Animations::commitAnimations();
  seen.push_back(Animations::inheritedAnimationDuration());
  EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 0.25, 0.4, 0}));
}

TEST(Animations, ANestedAnimationTakesTheOuterDurationAndCurveUnlessTold) {
  RunLoop::main().useManualClock();
  struct Case {
    const char* what;
    std::function<void(const std::function<void()>&)> outer;  // runs the nested start inside an outer animation
    unsigned nestedOptions;
    double duration;
    AnimationCurve curve;
  } cases[] = {
      {"inside a block", [](auto& nested) { Animations::animate(0.25, 0, CurveLinear, nested); }, CurveEaseIn, 0.25, AnimationCurve::Linear},
      {"inside a named animation",
       [](auto& nested) {
         // The nested block inherits the named animation's 0.4 and EaseOut, not the default 0.2.
         Animations::beginAnimations("keyboard");
         Animations::setAnimationDuration(0.4);
         Animations::setAnimationCurve(AnimationCurve::EaseOut);
         nested();
         Animations::commitAnimations();
       },
       0, 0.4, AnimationCurve::EaseOut},
      {"its own duration when it overrides it", [](auto& nested) { Animations::animate(0.25, 0, CurveLinear, nested); },
       OverrideInheritedDuration | CurveEaseIn, 0.5, AnimationCurve::Linear},
      {"its own curve when it overrides it", [](auto& nested) { Animations::animate(0.25, 0, CurveLinear, nested); },
       OverrideInheritedCurve | CurveEaseIn, 0.25, AnimationCurve::EaseIn},
      {"not nested: its own", [](auto& nested) { nested(); }, CurveEaseIn, 0.5, AnimationCurve::EaseIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animations::clearRecorded();
    const double start = RunLoop::main().now();
    std::vector<double> done;
    double seenInside = -1;
    c.outer([&] {
      Animations::animate(0.5, 0, c.nestedOptions, [&] { seenInside = Animations::inheritedAnimationDuration(); },
                          [&](bool) { done.push_back(RunLoop::main().now() - start); });
    });
    const auto& recorded = Animations::recorded();
    // The nested block is the unnamed record carrying the case's options; the outer block's
    // options differ, and named records have names.
    auto nested = std::find_if(recorded.begin(), recorded.end(), [&](const AnimationRecord& r) { return r.name.empty() && r.options == c.nestedOptions; });
    ASSERT_NE(nested, recorded.end());
    EXPECT_EQ(nested->duration, c.duration);
    EXPECT_EQ(nested->curve, c.curve);
    EXPECT_EQ(seenInside, c.duration);
    // Nothing completes 0.01 before the expected duration, and exactly one completion arrives at
    // it.
    RunLoop::main().advance(c.duration - 0.01);
    EXPECT_TRUE(done.empty()) << "completed before its duration";
    RunLoop::main().advance(0.01);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NEAR(done[0], c.duration, 1e-9);
    // Moves past any remaining timers before the next case.
    RunLoop::main().advance(1);
  }
}

// An app animates all day: unless a test asks for the records, none is kept, and the
// animations still run and complete as they do when recorded.
TEST(Animations, KeepNoRecordUnlessATestAsksForThem) {
  RunLoop::main().useManualClock();
  // With records off, 50 blocks and 50 named animations must still schedule their ends.
  Animations::keepRecords(false);
  auto delegate = std::make_shared<StopRecorder>();
  int completed = 0;
  for (int i = 0; i < 50; ++i) {
    Animations::animate(0.1, [] {}, [&](bool) { ++completed; });
    Animations::beginAnimations("keyboard");
    Animations::setAnimationDelegate(delegate);
    Animations::commitAnimations();
  }
  EXPECT_TRUE(Animations::recorded().empty()) << Animations::recorded().size() << " records kept for nobody";
  // One second covers both the 0.1 blocks and the named animations' default 0.2.
  RunLoop::main().advance(1);
  EXPECT_EQ(completed, 50);
  EXPECT_EQ(delegate->stops.size(), 50u);
  Animations::keepRecords(true);
  Animations::animate(0.1, [] {});
  EXPECT_EQ(Animations::recorded().size(), 1u);
  Animations::keepRecords(false);
  EXPECT_TRUE(Animations::recorded().empty()) << "kept after the test stopped asking";
  RunLoop::main().advance(1);
}

TEST(Animations, InterruptedOnesCompleteUnfinishedOnALaterTurnAndOnlyOnce) {
  RunLoop::main().useManualClock();
  std::vector<std::pair<std::string, bool>> ends;
  Animations::animate(0.25, [] {}, [&](bool finished) { ends.push_back({"block", finished}); });
  struct AllStops : AnimationDelegate {
    std::vector<std::pair<std::string, bool>>* ends;
    void animationDidStop(const std::string& name, bool finished) override { ends->push_back({name, finished}); }
  };
  auto stops = std::make_shared<AllStops>();
  stops->ends = &ends;
  Animations::beginAnimations("named");
  Animations::setAnimationDuration(0.25);
  Animations::setAnimationDelegate(stops);
  Animations::commitAnimations();
  RunLoop::main().advance(0.1);
  // At 0.1 both are mid-way; the interrupt cancels their timers and posts finished = false for
  // each.
  Animations::interruptRunning();
  EXPECT_TRUE(ends.empty());  // never inside the call
  // The posted ends run in the order the animations started.
  RunLoop::main().advance(0.01);
  EXPECT_EQ(ends, (std::vector<std::pair<std::string, bool>>{{"block", false}, {"named", false}}));
  // Past 0.25 the cancelled timers do not fire, so no finished = true follows.
  RunLoop::main().advance(1);
  EXPECT_EQ(ends.size(), 2u);  // the cut-short ones do not end again

  // An animation that has ended is not cut short later; one started after runs to its end.
  ends.clear();
  Animations::animate(0.1, [] {}, [&](bool finished) { ends.push_back({"short", finished}); });
  // The short block has already ended, so its timer is no longer valid and the interrupt skips it;
  // the block started after it is untouched.
  RunLoop::main().advance(0.2);
  Animations::interruptRunning();
  Animations::animate(0.1, [] {}, [&](bool finished) { ends.push_back({"after", finished}); });
  RunLoop::main().advance(0.2);
  EXPECT_EQ(ends, (std::vector<std::pair<std::string, bool>>{{"short", true}, {"after", true}}));
}

}  // namespace
}  // namespace platform
