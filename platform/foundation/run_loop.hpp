#pragma once
// The main run loop and its clock (the phone platform's main run loop, timers and
// delayed performs). Everything the kit does runs on turns of this loop.
//
// - post() is thread-safe and always runs the work on a later turn, in FIFO order.
// - A turn runs the work that was posted before it began, then the due timers in
//   due-time order (equal due times in scheduling order), then the end-of-turn hooks
//   (the UI's layout pass).
// - The clock is real (monotonic) or manual. With the manual clock time moves only
//   through advance(): due timers fire in time order, with the posted work they cause
//   run in between, so delays and time-outs are exact and instant in tests.
// - While the app is suspended in the background (the application suspends and resumes
//   the loop's timers) no timer fires and time goes on. Once resumed, each timer that
//   came due meanwhile fires once, on the next turn: a repeating one once however many
//   intervals passed, then on its own schedule, as any late fire. Posted work still runs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>

namespace platform {

using WallClock = std::chrono::system_clock;

class RunLoop;

// A scheduled timer (NSTimer). The run loop keeps it while it is valid; invalidate()
// guarantees it never fires again and releases its function. Timers are main-thread
// objects: schedule and invalidate them on the loop's thread.
class Timer {
 public:
  void invalidate();
  bool isValid() const { return valid_; }
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }
  double fireTime() const { return due_; }

 private:
  friend class RunLoop;
  Timer(double interval, bool repeats, std::function<void()> fn) : interval_(interval), repeats_(repeats), fn_(std::move(fn)) {}
  double interval_;
  bool repeats_;
  std::function<void()> fn_;
  bool valid_ = true;
  double due_ = 0;
  std::uint64_t seq_ = 0;
};
using TimerRef = std::shared_ptr<Timer>;

class RunLoop {
 public:
  static RunLoop& main();

  // Thread-safe. The work runs on a later turn of the loop, never inside post().
  void post(std::function<void()> work);

  // Timers. The function runs on the loop after `seconds` (clamped at 0), once or
  // every `seconds` (a repeating interval below 1 ms is raised to 1 ms).
  TimerRef after(double seconds, std::function<void()> fn);
  TimerRef every(double seconds, std::function<void()> fn);
  // A timer whose target is held weakly: it fires only while the target lives, and
  // invalidates itself once the target is gone.
  template <class T>
  TimerRef scheduleWeak(double seconds, bool repeats, const std::shared_ptr<T>& target, std::function<void(T&)> fn) {
    auto self = std::make_shared<std::weak_ptr<Timer>>();
    auto body = [weak = std::weak_ptr<T>(target), self, fn = std::move(fn)] {
      if (auto t = weak.lock()) {
        fn(*t);
      } else if (auto timer = self->lock()) {
        timer->invalidate();
      }
    };
    TimerRef timer = repeats ? every(seconds, std::move(body)) : after(seconds, std::move(body));
    *self = timer;
    return timer;
  }

  // Runs one turn; waits up to `maxWaitSeconds` of real time for work when there is
  // none. Returns whether anything ran.
  bool runOnce(double maxWaitSeconds = 0);
  // Runs turns until stop() (real clock) or until nothing is left to do in the
  // manual clock's present.
  void run();
  void stop();
  // Runs turns until the predicate holds. The limit is measured on the loop's clock
  // with the real clock; with the manual clock time does not move here, and the limit
  // bounds the real time spent waiting for work posted from other threads.
  bool runUntil(const std::function<bool()>& predicate, double limitSeconds);
  // Runs turns for the given time: with the manual clock this is advance().
  void runFor(double seconds);

  // Time in seconds on the loop's clock (monotonic), and the wall-clock time.
  double now() const;
  WallClock::time_point wallNow() const;

  // Manual clock. `wallStart` is the wall-clock time at the present moment.
  void useManualClock(WallClock::time_point wallStart = WallClock::now());
  void useRealClock();
  bool isManualClock() const;
  // Manual clock only: moves time forward, firing due timers in time order and running
  // the posted work between them; ends with the work due at the target time and at
  // least one turn (so the end-of-turn hooks run even when nothing was due).
  void advance(double seconds);

  // Hooks that run at the end of every turn (the UI's layout pass). They belong to the
  // platform's layers and outlive reset(); a test that adds one removes it by its id.
  std::uint64_t addTurnEndHook(std::function<void()> hook);
  void removeTurnEndHook(std::uint64_t id);

  // The app leaving for the background and coming back (see above).
  void suspendTimers();
  void resumeTimers();
  bool timersSuspended() const;

  bool isMainThread() const;
  // Drops all posted work and timers, real clock again, timers resumed (tests start clean).
  void reset();
  // Number of posted items and valid timers waiting (for tests and idle checks).
  std::size_t pendingWork() const;
  std::size_t pendingTimers() const;
  // When the first timer that may fire is due on the loop's clock; none while there is no
  // such timer or the timers are suspended.
  std::optional<double> nextTimerDue() const;

 private:
  RunLoop();
  struct Impl;
  TimerRef schedule(double seconds, bool repeats, std::function<void()> fn);
  bool fireDueTimers(double at, std::uint64_t seqLimit);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
