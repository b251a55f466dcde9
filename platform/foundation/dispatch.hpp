#pragma once
// Dispatch queues and semaphores (the phone platform's main queue, global background
// queue and counting semaphores).
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::dispatch {

// Runs the work on a later turn of the main run loop.
void mainAsync(std::function<void()> work);
// Runs the work on the global background queue (a small thread pool).
void globalAsync(std::function<void()> work);
// Test helper: waits (real time) until the background queue has no queued or running
// work, running main-loop turns meanwhile so work that waits on the main thread can
// finish. Returns false when the limit passed first.
bool waitForBackgroundIdle(double limitSeconds = 10);

class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  void signal();
  void wait();
  // Waits at most `seconds` of real time; false when it timed out.
  bool waitFor(double seconds);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace platform::dispatch
