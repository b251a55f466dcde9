#pragma once
// The demo host's merchant simulator on the loopback fixture: one server per simulator
// host of the demo's environment table. A GET of "/sim/app.jsp?user=test" or
// "?user=admin", "/sim/getacptn" or "/sim/gettn" answers a tn as the whole body (UTF-8,
// no newline); any other path or user gets 404. A script replaces the answer with a
// fault: 404, an empty body, a delay before the answer, or a connection dropped after
// the headers.
//
//   auto sim = qvtest::MerchantSimulator::start({4});   // serves row 4's host
//   sim->script({.tn = "201612150004"});
//
// start() points the host of every given row at the server in the deployment profile in
// force (the host name stays, the port becomes the server's), so the demo's rows reach
// it. Row 6 fetches over HTTPS; give `https` for its host.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fixture/sandbox_server.hpp"

namespace qvtest {

enum class MerchantFault { None, NotFound, EmptyBody, Dropped };

struct MerchantScript {
  // The tn to answer; absent: a tn of its own per path (merchantTnFor).
  std::optional<std::string> tn{};
  MerchantFault fault = MerchantFault::None;
  double delaySeconds = 0;
};

// The tn the simulator answers for a path and user when nothing is scripted.
std::string merchantTnFor(const std::string& path, const std::string& user);
// Whether a tn is one of those (the orders the sandbox's payment app knows).
bool isMerchantTn(const std::string& tn);

class MerchantSimulator {
 public:
  // It stops by itself after `lifetimeSeconds` (as ServerOptions).
  static std::unique_ptr<MerchantSimulator> start(const std::vector<int>& rows, bool https = false, double lifetimeSeconds = 300);
  void script(MerchantScript script);
  SandboxServer& server() { return *server_; }
  // The request targets (path and query) in order.
  std::vector<std::string> targets() const;

 private:
  MerchantSimulator() = default;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<MerchantScript> script_ = std::make_shared<MerchantScript>();
  // Last, so it stops before the script it reads goes away.
  std::unique_ptr<SandboxServer> server_;
};

}  // namespace qvtest
