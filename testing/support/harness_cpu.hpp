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
// around whole looks, not around each view; a scope inside another reads no clock. A
// run timed on the wall clock turns the meter off (`Off`), so that its clock reads are
// not part of the time it takes.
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
  // Whether the calling thread is inside a counted scope: the harness's own work.
  static bool inScope() noexcept { return depth_ > 0; }

  // While one lives, scopes on the calling thread read no clock and count nothing.
  class Off {
   public:
    Off() noexcept : was_(on_) { on_ = false; }
    ~Off() { on_ = was_; }
    Off(const Off&) = delete;
    Off& operator=(const Off&) = delete;

   private:
    bool was_;
  };

  class Scope {
   public:
    Scope() noexcept {
      if (!on_) return;
      if (depth_++ == 0) {
        ++scopes_;
        start_ = threadSeconds();
      }
    }
    ~Scope() {
      if (counted_ && --depth_ == 0) spent_ += threadSeconds() - start_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    bool counted_ = on_;  // an Off made inside the scope leaves its close counted
  };

 private:
  static inline thread_local double spent_ = 0;
  static inline thread_local double start_ = 0;
  static inline thread_local int depth_ = 0;
  static inline thread_local long scopes_ = 0;
  static inline thread_local bool on_ = true;
};

}  // namespace qvtest
