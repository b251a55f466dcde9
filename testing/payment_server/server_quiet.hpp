#pragma once
// Waiting until the sandbox payment server has heard everything a session sends.
//
// A request leaves on a connection's worker thread and reaches the server some real time
// later, so "nothing more was sent" checked right after a step of the manual clock can
// never fail. A check that something was NOT sent, or a harness that starts counting a
// new session's requests, waits here first.
#include "testing/payment_server/payment_server.hpp"

namespace qvtest {

struct QuietWait {
  double quietSeconds = 0.3;  // real time with no new request reaching the server
  double limitSeconds = 10;   // real time at most, whatever the session keeps sending
};

// Runs the main loop until the session is quiet: no posted work, no connection running,
// no transfer left on a worker (a cancelled one may still be sending), and nothing new
// reaching the server for `quietSeconds` of real time. On the manual
// clock the clock is first moved on by `clockSeconds`, so that timers due by then send
// theirs.
void untilServerQuiet(const PaymentServer& server, double clockSeconds = 0, QuietWait wait = {});

}  // namespace qvtest
