#pragma once
// Kept-alive connections, inside the platform's URL connection. Each stays with the curl
// handle that opened it (curl keeps a handle's connections across transfers and across
// curl_easy_reset), and idle handles wait here by origin (scheme, host, port and the
// address it maps to) and, over TLS, by the trust owner whose challenge accepted the
// server in the connection's handshake: a delegate's trust policy, or the delegate itself
// when it names none. A request takes an idle handle of its own origin and owner, so it
// rides the connection that handle keeps (one at most) without a trust question of its
// own, and a request of another owner opens and decides its own; a handle is used by one
// worker at a time, since libcurl 7.88 does not support one connection cache shared by
// concurrently running threads.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace platform::net {

// Who accepted a TLS connection's server. Empty for plain HTTP, where no trust is asked.
using TrustOwner = std::weak_ptr<const void>;

struct PooledHandle {
  CURL* curl = nullptr;
  std::string origin;
  TrustOwner owner;
  void* transfer = nullptr;  // the transfer running on it: whom its TLS callbacks ask
  int socket = -1;           // the socket of the connection it keeps (the last one opened)
  std::chrono::steady_clock::time_point idleSince{};
  ~PooledHandle();
};

class ConnectionPool {
 public:
  // An idle handle of this origin and owner, else a new one (none when curl has no handle).
  std::unique_ptr<PooledHandle> take(const std::string& origin, const TrustOwner& owner);
  // Back from a transfer: kept until it is stale, its owner gone, or room is needed.
  void give(std::unique_ptr<PooledHandle> handle);
  void closeIdle();

 private:
  using Handles = std::vector<std::unique_ptr<PooledHandle>>;
  static constexpr std::size_t kPerOrigin = 4;
  static constexpr std::size_t kTotal = 16;
  static constexpr auto kIdleLife = std::chrono::seconds(60);

  // Caller holds the lock. The handles no request can take any more, for the caller to
  // close outside the lock.
  Handles dropUnusable();

  std::mutex mutex_;
  std::deque<std::unique_ptr<PooledHandle>> idle_;  // oldest first
};

// Never destroyed: no TLS teardown at exit.
ConnectionPool& connectionPool();

}  // namespace platform::net
