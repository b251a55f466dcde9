#pragma once
// The worker threads of the platform's URL connections. Transfers run on reused threads:
// starting a thread for every connection took longer than a loopback request itself.
// Each running transfer still has a thread of its own, since a trust challenge blocks it
// until the delegate answers on the main thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::net {

class TransferThreads {
 public:
  // Any thread: runs the job on an idle thread, else on a new one.
  void run(std::function<void()> job);

  // Jobs not yet run or still running: a request a cancelled connection had started
  // may still be going out on one of them.
  std::size_t inFlight();

  // Raised at process exit: running transfers stop at their next progress report, and
  // exit waits (briefly) for them, so no worker is inside curl or the profile while the
  // process tears down its statics and libraries.
  static inline std::atomic<bool> exiting{false};
  void drainAtExit();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting for a job
  std::size_t busy_ = 0;  // threads running a job
};

// Never destroyed (idle threads wait on it); drains at exit.
TransferThreads& transferThreads();

}  // namespace platform::net
