#pragma once
// Waits on the manual clock for a condition that work from other threads (sockets, page
// scripts) brings about: each round waits a little real time for posted work, then moves
// the clock a step, so transitions and short delays end too. True once the condition
// holds; the clock moves at most `clockLimit` seconds.
#include <functional>

#include "platform/foundation/run_loop.hpp"

namespace qvtest {

inline bool awaitOnManualClock(const std::function<bool()>& condition, double clockLimit = 5) {
  for (double moved = 0; moved <= clockLimit; moved += 0.05) {
    if (platform::RunLoop::main().runUntil(condition, 0.02)) return true;
    platform::RunLoop::main().advance(0.05);
  }
  return condition();
}

}  // namespace qvtest
