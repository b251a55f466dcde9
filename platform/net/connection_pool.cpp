/*
 * Pools idle curl handles by origin and trust owner, so that a later request can reuse the
 * connection a handle keeps. `take` hands out the newest matching idle handle, or else a fresh
 * one. `give` returns a handle and evicts one when a cap is passed. Every handle that leaves the
 * list is moved into a container that outlives the lock, so `curl_easy_cleanup` runs only after
 * the mutex is released.
 */
#include "platform/net/connection_pool.hpp"

#include <algorithm>

namespace platform::net {

namespace {

// Owner equivalence: true for two weak pointers sharing one control block, even after it expired,
// and for two empty ones.
bool sameOwner(const TrustOwner& a, const TrustOwner& b) { return !a.owner_before(b) && !b.owner_before(a); }

}  // namespace

PooledHandle::~PooledHandle() {
  if (curl) curl_easy_cleanup(curl);
}

std::unique_ptr<PooledHandle> ConnectionPool::take(const std::string& origin, const TrustOwner& owner) {
  std::unique_ptr<PooledHandle> found;
  // Destroyed at return, after the inner block has released the lock.
  Handles unusable;  // closed outside the lock
  {
    std::lock_guard lock(mutex_);
    unusable = dropUnusable();
    // Searches from the newest end, so the most recently returned handle is reused first.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if ((*it)->origin != origin || !sameOwner((*it)->owner, owner)) continue;
      found = std::move(*it);
      // `std::next(it).base()` is the forward iterator to the element `it` points at.
      idle_.erase(std::next(it).base());
      break;
    }
  }
  if (found) return found;
  auto fresh = std::make_unique<PooledHandle>();
  fresh->curl = curl_easy_init();
  if (!fresh->curl) return nullptr;
  fresh->origin = origin;
  fresh->owner = owner;
  return fresh;
}

void ConnectionPool::give(std::unique_ptr<PooledHandle> handle) {
  handle->transfer = nullptr;
  handle->idleSince = std::chrono::steady_clock::now();
  const std::string origin = handle->origin;
  // Locals are destroyed in reverse order, so `surplus` outlives `lock` and its handles close
  // unlocked.
  Handles surplus;  // declared before the lock: closed outside it
  std::lock_guard lock(mutex_);
  surplus = dropUnusable();
  idle_.push_back(std::move(handle));
  auto sameOrigin = [&](const auto& h) { return h->origin == origin; };
  auto victim = idle_.end();
  // The per-origin cap is checked first: a fifth handle of one origin evicts that origin's oldest.
  // Otherwise, passing the total of 16 evicts the oldest handle overall.
  if (static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), sameOrigin)) > kPerOrigin)
    victim = std::find_if(idle_.begin(), idle_.end(), sameOrigin);
  else if (idle_.size() > kTotal) victim = idle_.begin();
  if (victim != idle_.end()) {
    surplus.push_back(std::move(*victim));
    idle_.erase(victim);
  }
}

void ConnectionPool::closeIdle() {
  std::deque<std::unique_ptr<PooledHandle>> closing;  // closed outside the lock
  std::lock_guard lock(mutex_);
  closing.swap(idle_);
}

ConnectionPool::Handles ConnectionPool::dropUnusable() {
  // Idle too long, or kept for an owner that is gone (a delegate of its own that ended):
  // no request can ride it any more.
  Handles dropped;
  const auto now = std::chrono::steady_clock::now();
  // An empty owner marks plain HTTP. It is compared first because an empty weak pointer also
  // reports `expired()`.
  const TrustOwner none;
  for (auto it = idle_.begin(); it != idle_.end();) {
    const bool orphan = !sameOwner((*it)->owner, none) && (*it)->owner.expired();
    if (now - (*it)->idleSince > kIdleLife || orphan) {
      dropped.push_back(std::move(*it));
      it = idle_.erase(it);
    } else {
      ++it;
    }
  }
  return dropped;
}

ConnectionPool& connectionPool() {
  static auto* pool = new ConnectionPool();
  return *pool;
}

}  // namespace platform::net
