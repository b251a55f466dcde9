#pragma once
// The CPU time a thread spends in the harness's own work while it drives a payment: its
// looks at the screen (what the payer can tap, which view shows a text, whether a loading
// overlay is up) and its setup of the device, which the payer's own phone never spends.
// A benchmark takes it from the thread's CPU time to tell the kit's own.
//
//   { qvtest::HarnessCpu::Scope looking; ... walk the tree ... }
//   const double kit = threadCpu - qvtest::HarnessCpu::seconds();
//
// Reading the thread's CPU clock is a system call of a few microseconds, so scopes sit
// around whole looks, not around each view; a scope inside another reads no clock.
#include <ctime>

namespace qvtest {

class HarnessCpu {
 public:
  // CPU seconds the calling thread has used so far, harness and kit alike.
  static double threadSeconds() noexcept {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
  // CPU seconds the calling thread has spent in scopes so far.
  static double seconds() noexcept { return spent_; }
  // Outermost scopes so far on the calling thread: each read the clock twice.
  static long scopes() noexcept { return scopes_; }

  class Scope {
   public:
    Scope() noexcept {
      if (depth_++ == 0) {
        ++scopes_;
        start_ = threadSeconds();
      }
    }
    ~Scope() {
      if (--depth_ == 0) spent_ += threadSeconds() - start_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

 private:
  static inline thread_local double spent_ = 0;
  static inline thread_local double start_ = 0;
  static inline thread_local int depth_ = 0;
  static inline thread_local long scopes_ = 0;
};

}  // namespace qvtest
