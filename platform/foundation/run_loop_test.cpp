#include "platform/foundation/run_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch.hpp"

using platform::RunLoop;

TEST(RunLoop, PostedWorkNeverRunsInsidePostAndKeepsOrder) {
  auto& loop = RunLoop::main();
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });
    order.push_back(2);
  });
  EXPECT_TRUE(order.empty());
  loop.runOnce();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));  // the inner post waits for a later turn
  loop.runOnce();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, ManualClockFiresTimersInTimeOrderWithPostedWorkBetween) {
  auto& loop = RunLoop::main();
  loop.useManualClock();
  std::vector<std::string> log;
  auto late = loop.after(0.8, [&] { log.push_back("0.8"); });
  auto first = loop.after(0.3, [&] {
    log.push_back("0.3");
    loop.post([&] { log.push_back("posted"); });
  });
  auto same1 = loop.after(0.5, [&] { log.push_back("0.5a"); });
  auto same2 = loop.after(0.5, [&] { log.push_back("0.5b"); });
  auto never = loop.after(0.4, [&] { log.push_back("never"); });
  never->invalidate();
  loop.advance(0.79);
  EXPECT_EQ(log, (std::vector<std::string>{"0.3", "posted", "0.5a", "0.5b"}));
  loop.advance(0.01);
  EXPECT_EQ(log.back(), "0.8");
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(RunLoop, RepeatingTimerAndWeakTarget) {
  auto& loop = RunLoop::main();
  loop.useManualClock();
  auto target = std::make_shared<int>(0);
  auto timer = loop.scheduleWeak<int>(1.0, true, target, [](int& n) { ++n; });
  loop.advance(3.5);
  EXPECT_EQ(*target, 3);
  target.reset();
  loop.advance(2);
  EXPECT_FALSE(timer->isValid());
}

TEST(RunLoop, BackgroundPostWakesRunUntil) {
  auto& loop = RunLoop::main();
  std::atomic<bool> done = false;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.post([&] { done = true; });
  });
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 5));
  worker.join();
}

TEST(Dispatch, SemaphoreSignalledFromMainUnblocksWorker) {
  platform::dispatch::Semaphore sem(0);
  std::atomic<int> stage = 0;
  platform::dispatch::globalAsync([&] {
    platform::dispatch::mainAsync([&] { sem.signal(); });
    sem.wait();
    stage = 1;
  });
  EXPECT_TRUE(platform::dispatch::waitForBackgroundIdle(5));
  EXPECT_EQ(stage.load(), 1);
}

TEST(RunLoop, EqualDueTimesReachedByDifferentSumsKeepSchedulingOrder) {
  auto& loop = RunLoop::main();
  loop.useManualClock();
  std::vector<std::string> log;
  auto first = loop.after(0.8, [&] { log.push_back("first"); });
  loop.advance(0.7);
  auto second = loop.after(0.1, [&] { log.push_back("second"); });  // 0.7 + 0.1 is not 0.8 in binary
  EXPECT_EQ(second->fireTime(), first->fireTime());
  loop.advance(0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(RunLoop, TimerWorkScheduledDuringATurnWaitsForALaterTurn) {
  auto& loop = RunLoop::main();
  loop.useManualClock();
  std::vector<std::string> log;
  int turns = 0;
  auto hook = loop.addTurnEndHook([&] { ++turns; });
  platform::TimerRef inner;
  auto outer = loop.after(0, [&] {
    log.push_back("outer");
    inner = loop.after(0, [&] { log.push_back("inner"); });
  });
  loop.runOnce();
  EXPECT_EQ(log, std::vector<std::string>{"outer"});
  EXPECT_EQ(turns, 1);  // the hook ran at the end of that turn
  loop.runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(turns, 2);
  loop.removeTurnEndHook(hook);  // a later test must not call into this one's locals
  loop.runOnce();
  EXPECT_EQ(turns, 2);
}

TEST(RunLoop, AdvancingTheClockEndsATurnEvenWithNothingDue) {
  // The layout pass hangs on the end of a turn: a view marked while nothing is posted
  // or due must still be laid out once time moves on.
  auto& loop = RunLoop::main();
  loop.useManualClock();
  loop.advance(1);
  int turns = 0;
  auto hook = loop.addTurnEndHook([&] { ++turns; });
  for (double seconds : {0.5, 0.0}) {
    const int before = turns;
    loop.advance(seconds);
    EXPECT_GE(turns, before + 1) << seconds;
  }
  loop.removeTurnEndHook(hook);
}

TEST(RunLoop, RepeatingTimerInvalidatedByItselfStops) {
  auto& loop = RunLoop::main();
  loop.useManualClock();
  int fired = 0;
  platform::TimerRef timer;
  timer = loop.every(0.5, [&] {
    if (++fired == 2) timer->invalidate();
  });
  loop.runFor(5);  // with the manual clock this advances time
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(RunLoop, RunUntilGivesUpAtTheLimitAndTimersFireOnTheRealClock) {
  auto& loop = RunLoop::main();
  bool fired = false;
  auto timer = loop.after(0.02, [&] { fired = true; });
  EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(loop.runUntil([] { return false; }, 0.05));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(Dispatch, WaitForBackgroundIdleWaitsForEveryQueuedItem) {
  std::atomic<int> done = 0;
  for (int i = 0; i < 20; ++i) {
    platform::dispatch::globalAsync([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++done;
    });
  }
  EXPECT_TRUE(platform::dispatch::waitForBackgroundIdle(5));
  EXPECT_EQ(done.load(), 20);
  platform::dispatch::Semaphore sem(0);
  EXPECT_FALSE(sem.waitFor(0.01));
  sem.signal();
  EXPECT_TRUE(sem.waitFor(0.01));
}

TEST(RunLoop, LateRepeatingTimerKeepsItsOriginalScheduleOnTheRealClock) {
  auto& loop = RunLoop::main();
  loop.reset();
  const double start = loop.now();
  std::vector<double> fires;
  auto timer = loop.every(0.2, [&] { fires.push_back(loop.now() - start); });
  // The loop is busy past two and a half intervals: the missed fires are dropped, the
  // late one runs at once and the next keeps to the 0.2 grid (0.6, not 0.5 + 0.2).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  loop.runUntil([&] { return fires.size() >= 2; }, 2);
  timer->invalidate();
  ASSERT_EQ(fires.size(), 2u);
  EXPECT_GE(fires[0], 0.5);
  EXPECT_GE(fires[1], 0.6 - 1e-3);
  EXPECT_LT(fires[1], 0.68) << "the schedule moved with the late fire";
}

TEST(RunLoop, ManualWallClockStaysOnTheMicrosecondsItWasAdvancedBy) {
  // The loop's seconds are binary fractions; the wall clock must not lose the
  // nanosecond that a difference of them can drop, or a date read at a whole second
  // (a year's first second) would still show the second before.
  auto& loop = RunLoop::main();
  const auto start = platform::WallClock::time_point{} + std::chrono::hours(24 * 365 * 50);
  loop.useManualClock(start);
  for (int second = 1; second <= 2000; ++second) {
    loop.advance(second % 2 ? 1 : 0.999999);
    loop.advance(second % 2 ? 0 : 0.000001);
    ASSERT_EQ(loop.wallNow() - start, std::chrono::seconds(second)) << "after " << second << " s";
  }
}
