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
