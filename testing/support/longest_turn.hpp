#pragma once
// Runs main-loop turns until a condition holds and measures the longest of them in real
// time: how long the main thread was held at once. Waiting for work is not a turn.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/run_loop.hpp"

namespace qvtest {

struct TurnWatch {
  bool reached = false;       // the condition held within the limit
  double longestSeconds = 0;  // the longest turn that ran
};

inline TurnWatch watchTurnsUntil(const std::function<bool()>& condition, double limitSeconds) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  TurnWatch watch;
  const auto start = Clock::now();
  while (!(watch.reached = condition())) {
    if (seconds(Clock::now() - start) > limitSeconds) break;
    const auto before = Clock::now();
    const bool ran = platform::RunLoop::main().runOnce(0);
    if (ran) {
      watch.longestSeconds = std::max(watch.longestSeconds, seconds(Clock::now() - before));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return watch;
}

// How long `act` holds the thread, in seconds of real time: a person's tap is a turn of
// the main thread of its own.
inline double secondsTaken(const std::function<void()>& act) {
  const auto before = std::chrono::steady_clock::now();
  act();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
}

}  // namespace qvtest
