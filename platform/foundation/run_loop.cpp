#include "platform/foundation/run_loop.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {
// Times on the loop's clock are kept in whole microseconds, so that sums that are equal
// in decimal (0.7 + 0.1 and 0 + 0.8) name the same instant and keep scheduling order.
double quantize(double seconds) { return std::round(seconds * 1e6) / 1e6; }
}  // namespace

struct RunLoop::Impl {
  mutable std::mutex mutex;
  std::condition_variable wake;
  // Posted work in FIFO order. A turn swaps it out whole; the emptied buffer of the
  // last turn is kept in `spare`, so that a turn allocates nothing for its batch.
  std::vector<std::function<void()>> posted;
  std::vector<std::function<void()>> spare;
  // Keyed by (due time, scheduling order) so equal due times keep their order.
  std::map<std::pair<double, std::uint64_t>, TimerRef> timers;
  std::uint64_t nextSeq = 1;
  // Replaced whole on every change, so a turn takes its snapshot by one reference.
  using Hooks = std::vector<std::pair<std::uint64_t, std::function<void()>>>;
  std::shared_ptr<const Hooks> turnEndHooks = std::make_shared<const Hooks>();
  std::uint64_t nextHookId = 1;
  std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  bool manual = false;
  double manualNow = 0;
  double manualStartNow = 0;
  WallClock::time_point manualWallStart;
  bool stopRequested = false;
  bool suspended = false;  // the app is in the background: no timer fires
  std::thread::id mainThread = std::this_thread::get_id();

  double realNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
  }
  double nowLocked() const { return manual ? manualNow : realNow(); }
  // The first timer that may fire, or none while the timers are suspended.
  std::map<std::pair<double, std::uint64_t>, TimerRef>::iterator firstValidTimer() {
    if (suspended) return timers.end();
    return std::find_if(timers.begin(), timers.end(), [](const auto& e) { return e.second->valid_; });
  }
};

void Timer::invalidate() {
  valid_ = false;
  fn_ = nullptr;
}

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // never destroyed: background threads may still post
  return *loop;
}

RunLoop::RunLoop() : impl_(std::make_shared<Impl>()) {}

void RunLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->posted.push_back(std::move(work));
  }
  impl_->wake.notify_all();
}

TimerRef RunLoop::after(double seconds, std::function<void()> fn) { return schedule(seconds, false, std::move(fn)); }

TimerRef RunLoop::every(double seconds, std::function<void()> fn) {
  return schedule(std::max(seconds, 0.001), true, std::move(fn));
}

TimerRef RunLoop::schedule(double seconds, bool repeats, std::function<void()> fn) {
  seconds = std::max(seconds, 0.0);
  TimerRef timer(new Timer(seconds, repeats, std::move(fn)));
  {
    std::lock_guard lock(impl_->mutex);
    timer->due_ = quantize(impl_->nowLocked() + seconds);
    timer->seq_ = impl_->nextSeq++;
    impl_->timers.emplace(std::make_pair(timer->due_, timer->seq_), timer);
  }
  impl_->wake.notify_all();
  return timer;
}

// Fires, in order, the timers due at `at` that were scheduled before the turn began.
bool RunLoop::fireDueTimers(double at, std::uint64_t seqLimit) {
  bool fired = false;
  for (;;) {
    TimerRef timer;
    {
      std::lock_guard lock(impl_->mutex);
      if (impl_->suspended) return fired;
      // Invalid timers are dropped lazily; stop at the first one not yet due.
      for (auto i = impl_->timers.begin(); i != impl_->timers.end() && !i->second->valid_;) {
        i = impl_->timers.erase(i);
      }
      auto first = impl_->timers.end();
      for (auto i = impl_->timers.begin(); i != impl_->timers.end(); ++i) {
        if (i->first.first > at) break;
        if (i->second->valid_ && i->first.second < seqLimit) {
          first = i;
          break;
        }
      }
      if (first == impl_->timers.end()) return fired;
      timer = first->second;
      impl_->timers.erase(first);
      if (timer->repeats_) {
        // A late fire keeps the timer's schedule: the fires it missed are dropped and
        // the next one comes at the next multiple of the interval from its start.
        double next = timer->due_ + timer->interval_;
        if (next <= at) next += std::floor((at - next) / timer->interval_ + 1) * timer->interval_;
        next = quantize(next);
        if (next <= at) next = quantize(next + timer->interval_);
        timer->due_ = next;
        impl_->timers.emplace(std::make_pair(timer->due_, timer->seq_), timer);
      } else {
        timer->valid_ = false;
      }
    }
    fired = true;
    auto fn = timer->repeats_ ? timer->fn_ : std::move(timer->fn_);
    if (fn) fn();
  }
}

bool RunLoop::runOnce(double maxWaitSeconds) {
  std::vector<std::function<void()>> batch;
  double at;
  std::uint64_t seqLimit;
  {
    std::unique_lock lock(impl_->mutex);
    auto hasWork = [&] {
      if (!impl_->posted.empty()) return true;
      auto due = impl_->firstValidTimer();
      return due != impl_->timers.end() && due->first.first <= impl_->nowLocked();
    };
    if (maxWaitSeconds > 0 && !hasWork()) {
      auto deadline = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(maxWaitSeconds));
      while (!hasWork() && !impl_->stopRequested) {
        auto until = deadline;
        if (!impl_->manual) {
          auto due = impl_->firstValidTimer();
          if (due != impl_->timers.end()) {
            auto timerAt = impl_->origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(due->first.first));
            until = std::min(until, timerAt);
          }
        }
        if (impl_->wake.wait_until(lock, until) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
          break;
        }
      }
    }
    batch.swap(impl_->spare);  // empty; a turn nested in this one finds no spare and starts bare
    batch.swap(impl_->posted);
    at = impl_->nowLocked();
    seqLimit = impl_->nextSeq;
  }
  bool ran = !batch.empty();
  for (auto& work : batch) {
    if (work) work();
  }
  ran = fireDueTimers(at, seqLimit) || ran;
  std::shared_ptr<const Impl::Hooks> hooks;
  {
    std::lock_guard lock(impl_->mutex);
    hooks = impl_->turnEndHooks;
  }
  for (auto& [id, hook] : *hooks) hook();
  // The work's functions, and what they hold, are released at the end of the turn, in order.
  batch.clear();
  {
    std::lock_guard lock(impl_->mutex);
    if (batch.capacity() > impl_->spare.capacity()) batch.swap(impl_->spare);
  }
  return ran;
}

void RunLoop::run() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = false;
  }
  for (;;) {
    {
      std::lock_guard lock(impl_->mutex);
      if (impl_->stopRequested) break;
    }
    bool ran = runOnce(isManualClock() ? 0 : 0.25);
    if (!ran && isManualClock() && pendingWork() == 0) break;
  }
}

void RunLoop::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
  }
  impl_->wake.notify_all();
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double limitSeconds) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(limitSeconds, 0.0));
  while (!predicate()) {
    auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return predicate();
    runOnce(std::min(left, 0.05));
  }
  return true;
}

void RunLoop::runFor(double seconds) {
  if (isManualClock()) {
    advance(seconds);
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
  for (;;) {
    auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    runOnce(std::min(left, 0.05));
  }
}

double RunLoop::now() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->nowLocked();
}

WallClock::time_point RunLoop::wallNow() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->manual) return WallClock::now();
  // The manual clock moves on a microsecond grid; a difference of two binary seconds can
  // fall a hair short of it, which truncation would turn into the second before.
  auto elapsed = std::chrono::duration<double>(impl_->manualNow - impl_->manualStartNow);
  return impl_->manualWallStart + std::chrono::round<std::chrono::microseconds>(elapsed);
}

void RunLoop::useManualClock(WallClock::time_point wallStart) {
  std::lock_guard lock(impl_->mutex);
  impl_->manualNow = quantize(impl_->nowLocked());
  impl_->manualStartNow = impl_->manualNow;
  impl_->manualWallStart = wallStart;
  impl_->manual = true;
}

void RunLoop::useRealClock() {
  std::lock_guard lock(impl_->mutex);
  impl_->manual = false;
}

bool RunLoop::isManualClock() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->manual;
}

void RunLoop::advance(double seconds) {
  constexpr int kMaxTurns = 1'000'000;  // a self-reposting loop cannot hang the test
  auto drain = [&] {
    for (int i = 0; i < kMaxTurns && pendingWork() > 0; ++i) runOnce(0);
  };
  double target;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->manual) return;
    target = quantize(impl_->manualNow + std::max(seconds, 0.0));
  }
  drain();
  for (int i = 0; i < kMaxTurns; ++i) {
    {
      std::lock_guard lock(impl_->mutex);
      auto due = impl_->firstValidTimer();
      if (due == impl_->timers.end() || due->first.first > target) break;
      impl_->manualNow = std::max(impl_->manualNow, due->first.first);
    }
    runOnce(0);
    drain();
  }
  {
    std::lock_guard lock(impl_->mutex);
    impl_->manualNow = target;
  }
  // Time passing is a turn even when nothing was posted or due, so the end-of-turn
  // hooks run: a view marked for layout meanwhile is laid out, as on a device.
  runOnce(0);
  drain();
}

std::uint64_t RunLoop::addTurnEndHook(std::function<void()> hook) {
  std::lock_guard lock(impl_->mutex);
  std::uint64_t id = impl_->nextHookId++;
  auto hooks = std::make_shared<Impl::Hooks>(*impl_->turnEndHooks);
  hooks->emplace_back(id, std::move(hook));
  impl_->turnEndHooks = std::move(hooks);
  return id;
}

void RunLoop::removeTurnEndHook(std::uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  auto hooks = std::make_shared<Impl::Hooks>(*impl_->turnEndHooks);
  std::erase_if(*hooks, [id](const auto& entry) { return entry.first == id; });
  impl_->turnEndHooks = std::move(hooks);
}

void RunLoop::suspendTimers() {
  std::lock_guard lock(impl_->mutex);
  impl_->suspended = true;
}

void RunLoop::resumeTimers() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->suspended = false;
  }
  impl_->wake.notify_all();
}

bool RunLoop::timersSuspended() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->suspended;
}

bool RunLoop::isMainThread() const { return std::this_thread::get_id() == impl_->mainThread; }

void RunLoop::reset() {
  std::map<std::pair<double, std::uint64_t>, TimerRef> timers;
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard lock(impl_->mutex);
    timers.swap(impl_->timers);
    posted.swap(impl_->posted);
    impl_->manual = false;
    impl_->stopRequested = false;
    impl_->suspended = false;
  }
  for (auto& [key, timer] : timers) timer->invalidate();
}

std::size_t RunLoop::pendingWork() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->posted.size();
}

std::optional<double> RunLoop::nextTimerDue() const {
  std::lock_guard lock(impl_->mutex);
  auto due = impl_->firstValidTimer();
  return due == impl_->timers.end() ? std::nullopt : std::optional(due->first.first);
}

std::size_t RunLoop::pendingTimers() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<std::size_t>(std::count_if(impl_->timers.begin(), impl_->timers.end(),
                                                [](const auto& e) { return e.second->valid_; }));
}

}  // namespace platform
