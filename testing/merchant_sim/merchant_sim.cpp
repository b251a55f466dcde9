/*
 * Runs the merchant simulator. start brings up one server, rewrites the port of the chosen demo
 * rows' hosts in the deployment profile to point at it, and routes the three simulator paths to
 * one handler. The handler answers from a copy of the current script, which script() replaces
 * under a shared mutex; targets reads back the recorded requests.
 */
#include "testing/merchant_sim/merchant_sim.hpp"

#include <utility>

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"

namespace qvtest {
namespace {

// The value of `name` in the raw query of a target ("" when absent).
std::string queryValue(const std::string& target, const std::string& name) {
  const auto question = target.find('?');
  if (question == std::string::npos) return "";
  std::size_t start = question + 1;
  // Walks the &-separated pairs; the first pair starting with "name=" wins and its value is
  // returned undecoded, so "?user=test&x=1" gives "test" for user.
  while (start <= target.size()) {
    auto end = target.find('&', start);
    if (end == std::string::npos) end = target.size();
    const std::string pair = target.substr(start, end - start);
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

// Strips a port: "host:8080" gives "host"; with no colon the whole text stays.
std::string hostName(const std::string& host) { return host.substr(0, host.find(':')); }

}  // namespace

std::string merchantTnFor(const std::string& path, const std::string& user) {
  if (path == "/sim/app.jsp") return user == "test" ? "201612150101" : "201612150102";
  if (path == "/sim/getacptn") return "201612150103";
  return "201612150104";
}

bool isMerchantTn(const std::string& tn) {
  using Order = std::pair<const char*, const char*>;
  // Only the four unscripted answers count; a tn set through script() is not recognised here.
  for (const auto& [path, user] : {Order{"/sim/app.jsp", "test"}, Order{"/sim/app.jsp", "admin"}, Order{"/sim/getacptn", ""}, Order{"/sim/gettn", ""}}) {
    if (tn == merchantTnFor(path, user)) return true;
  }
  return false;
}

std::unique_ptr<MerchantSimulator> MerchantSimulator::start(const std::vector<int>& rows, bool https, double lifetimeSeconds) {
  auto server = SandboxServer::start({.certificate = https ? "server" : "", .lifetimeSeconds = lifetimeSeconds});
  if (!server) return nullptr;
  std::unique_ptr<MerchantSimulator> sim(new MerchantSimulator());
  sim->server_ = std::move(server);

  platform::Json profile = platform::deployProfile();
  auto& table = profile["demo"]["rows"];
  for (int row : rows) {
    // Rows outside the table, and every row when the profile has no row table, are skipped without
    // notice.
    if (!table.is_array() || row < 0 || static_cast<std::size_t>(row) >= table.size()) continue;
    auto& entry = table[static_cast<std::size_t>(row)];
    const std::string host = hostName(platform::stringOr(entry, "host", "merchant.sandbox.qvpay.test"));
    entry["host"] = host + ":" + std::to_string(sim->server_->port());
  }
  platform::installDeployProfile(profile);

  // The handler owns shared copies of the mutex and script pointers, not the simulator itself.
  auto handler = [mutex = sim->mutex_, current = sim->script_](const RecordedRequest& request) {
    MerchantScript script;
    {
      std::lock_guard lock(*mutex);
      script = *current;
    }
    const std::string user = queryValue(request.target, "user");
    // Only app.jsp checks the user; getacptn and gettn answer whatever user is given.
    if (request.path == "/sim/app.jsp" && user != "test" && user != "admin") return Reply{.status = 404, .body = "no such user"};
    // A scripted tn replaces the answer on every path, and the delay applies under every fault.
    Reply reply{.status = 200, .body = script.tn.value_or(merchantTnFor(request.path, user)),
                .contentType = "text/plain; charset=utf-8", .delaySeconds = script.delaySeconds};
    switch (script.fault) {
      case MerchantFault::None:
        break;
      case MerchantFault::NotFound:
        reply.status = 404;
        reply.body = "<html><body>404 Not Found</body></html>";
        reply.contentType = "text/html";
        break;
      case MerchantFault::EmptyBody:
        reply.body.clear();
        break;
      case MerchantFault::Dropped:
        // Nothing of the body is sent after the headers.
        reply.dropAfter = 0;
        break;
    }
    return reply;
  };
  for (const char* path : {"/sim/app.jsp", "/sim/getacptn", "/sim/gettn"}) sim->server_->route("GET", path, handler);
  return sim;
}

void MerchantSimulator::script(MerchantScript script) {
  std::lock_guard lock(*mutex_);
  *script_ = std::move(script);
}

std::vector<std::string> MerchantSimulator::targets() const {
  std::vector<std::string> targets;
  for (const auto& request : server_->requests()) targets.push_back(request.target);
  return targets;
}

}  // namespace qvtest
