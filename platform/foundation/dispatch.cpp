/*
 * Background work goes to one lazily created pool of four detached threads that share a
 * mutex-guarded FIFO queue, and main-thread work goes to the main run loop. busy_ counts work that
 * has been submitted but has not yet returned; waitForBackgroundIdle polls it while it turns the
 * main loop. Semaphore is a counting semaphore built on a mutex and a condition variable.
 */
#include "platform/foundation/dispatch.hpp"

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.hpp"

namespace platform::dispatch {
namespace {

class ThreadPool {
 public:
  static ThreadPool& global() {
    // Never deleted, so the detached workers never touch a destroyed mutex or queue.
    static ThreadPool* pool = new ThreadPool(4);  // lives for the process, like the platform's
    return *pool;
  }
  void submit(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      // Counted under the same lock as the push, so idle() stays false from submit until the work
      // returns, including while the work waits in the queue.
      ++busy_;
    }
    cv_.notify_one();
  }
  bool idle() {
    std::lock_guard lock(mutex_);
    return busy_ == 0;
  }

 private:
  explicit ThreadPool(int threads) {
    for (int i = 0; i < threads; ++i) std::thread([this] { loop(); }).detach();
  }
  void loop() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // Workers sleep until work arrives and never leave this loop.
        cv_.wait(lock, [&] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
      std::lock_guard lock(mutex_);
      // Decremented only after the work has returned, so running work counts as busy.
      --busy_;
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  int busy_ = 0;
};

}  // namespace

void mainAsync(std::function<void()> work) { RunLoop::main().post(std::move(work)); }

void globalAsync(std::function<void()> work) { ThreadPool::global().submit(std::move(work)); }

bool waitForBackgroundIdle(double limitSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (!ThreadPool::global().idle()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Turning the main loop for up to 5 ms per pass lets background work that waits on main-thread
    // work finish. Without it, such a job would keep busy_ above zero until the deadline.
    RunLoop::main().runOnce(0.005);
  }
  return true;
}

void Semaphore::signal() {
  {
    std::lock_guard lock(mutex_);
    ++value_;
  }
  cv_.notify_one();
}

void Semaphore::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return value_ > 0; });
  --value_;
}

bool Semaphore::waitFor(double seconds) {
  std::unique_lock lock(mutex_);
  // The predicate form returns false only when time ran out with value_ still 0, and value_ is
  // left untouched then.
  if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return value_ > 0; })) return false;
  --value_;
  return true;
}

}  // namespace platform::dispatch
