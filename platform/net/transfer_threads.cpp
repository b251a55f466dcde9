/*
 * Hands each job to a waiting worker when enough are idle, else to a new detached thread; workers
 * leave after 30 idle seconds, and exit waits at most two seconds for queued and running jobs to
 * finish.
 */
#include "platform/net/transfer_threads.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform::net {

void TransferThreads::run(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  // When queued jobs are no more than the idle workers, one of them will take this job, so no
  // thread is started.
  if (jobs_.size() <= idle_) {
    lock.unlock();
    wake_.notify_one();
    return;
  }
  lock.unlock();
  std::thread([this] { work(); }).detach();
}

std::size_t TransferThreads::inFlight() {
  std::lock_guard lock(mutex_);
  return busy_ + jobs_.size();
}

void TransferThreads::drainAtExit() {
  exiting = true;
  std::unique_lock lock(mutex_);
  done_.wait_for(lock, std::chrono::seconds(2), [&] { return busy_ == 0 && jobs_.empty(); });
}

void TransferThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool got = wake_.wait_for(lock, std::chrono::seconds(30), [&] { return !jobs_.empty(); });
    --idle_;
    if (!got) return;  // nothing to do for a while: the thread goes
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    ++busy_;
    lock.unlock();
    // Once exiting is raised, queued jobs are dropped unrun.
    if (!exiting) job();
    job = nullptr;
    lock.lock();
    --busy_;
    done_.notify_all();
  }
}

TransferThreads& transferThreads() {
  static auto* threads = [] {
    auto* t = new TransferThreads();
    std::atexit([] { transferThreads().drainAtExit(); });
    return t;
  }();
  return *threads;
}

}  // namespace platform::net
