/*
 * Waits until a session is quiet. The main loop first runs until no connection, worker transfer or
 * posted work remains; on the manual clock it then advances the clock and runs to idle again.
 * Last, real-time quiet windows repeat until one passes with no new request at the server, or the
 * limit ends the wait.
 */
#include "testing/payment_server/server_quiet.hpp"

#include <algorithm>
#include <chrono>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"

namespace qvtest {

void untilServerQuiet(const PaymentServer& server, double clockSeconds, QuietWait wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(wait.limitSeconds);
  const auto left = [&] { return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count()); };
  auto& loop = platform::RunLoop::main();
  const auto idle = [&loop] {
    using platform::net::UrlConnection;
    return UrlConnection::runningCount() == 0 && UrlConnection::transfersInFlight() == 0 && loop.pendingWork() == 0;
  };
  loop.runUntil(idle, left());
  if (clockSeconds > 0 && loop.isManualClock()) {
    loop.advance(clockSeconds);
    loop.runUntil(idle, left());
  }
  while (left() > 0) {
    const auto heard = server.seenCount();
    // A new request heard during the window starts another window.
    loop.runUntil([] { return false; }, std::min(wait.quietSeconds, left()));
    loop.runUntil(idle, left());
    if (server.seenCount() == heard) return;
  }
}

}  // namespace qvtest
