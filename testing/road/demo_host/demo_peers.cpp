/*
 * Starts and wires the set of sandbox peers declared in the header, and builds the strings the
 * road and the window print about them. start brings up every server first and gives up with null
 * if any did not start; only then does it install the payment app, point the plugin's
 * configuration server at the payment server's base URL, and load the plugin scenario into the
 * payment server. playPluginPayment can be called again to replay that scenario. answerWith and
 * answerByHand rescript only the two row configuration servers, never pluginConfig.
 */
#include "testing/road/demo_host/demo_peers.hpp"

#include <cstdio>
#include <utility>

#include "testing/payment_server/scenario_file.hpp"

namespace qvtest {

std::unique_ptr<DemoPeers> DemoPeers::start(Use use) {
  const bool byHand = use == Use::ByHand;
  // By hand every peer lives until stopped; on a walk the configuration servers and the cashier
  // site get 120 s and the simulators and the payment server get 300 s.
  const double shortLife = byHand ? kUntilStopped : 120, longLife = byHand ? kUntilStopped : 300;
  auto peers = std::make_unique<DemoPeers>();
  peers->config = ConfigServer::start("00", {.alsoModes = {"02"}, .lifetimeSeconds = shortLife});
  peers->devConfig = ConfigServer::start("99", {.alsoModes = {"98", "CF"}, .lifetimeSeconds = shortLife});
  // By hand the cashier page knows the orders the merchant simulator issues, as the
  // payment app does: the two roads answer an order alike.
  CashierScript cashier{.asksThePerson = byHand};
  // Only by hand is the cashier given isMerchantTn to recognize tns; on a walk it keeps its
  // default.
  if (byHand) cashier.knowsTn = isMerchantTn;
  peers->site = CashierSite::start("00", std::move(cashier), shortLife);
  // The rows' hosts (row 2 fetches from row 1's, row 9 from row 7's).
  peers->sims = MerchantSimulator::start({1, 3, 4, 5, 7, 8, 10, 11}, false, longLife);
  peers->secureSims = MerchantSimulator::start({6}, true, longLife);
  peers->pluginConfig = ConfigServer::start("01", {.lifetimeSeconds = shortLife});
  // Mode "01" selects key set 2, whose server key is A.
  peers->payment = PaymentServer::start({.keyName = "A", .lifetimeSeconds = longLife, .replaysForNewPayment = byHand, .answersThePayerAnywhere = byHand});
  // If any peer failed to start, the whole set is dropped and the peers already started are
  // released with it.
  if (!peers->config || !peers->devConfig || !peers->site || !peers->sims || !peers->secureSims || !peers->pluginConfig ||
      !peers->payment) {
    return nullptr;
  }
  peers->wallet = SimulatedPaymentApp::install();
  // This comes after the checks because it dereferences payment; the "jar" entry sends mode "01"
  // payments to this payment server.
  peers->pluginConfig->script(
      {.configs = platform::Json::array({{{"type", "jar"}, {"sort", "1"}, {"app_server", peers->payment->baseUrl()}}})});
  // A scenario that cannot be loaded also yields null, so a returned set is always ready for one
  // plugin payment.
  if (!peers->playPluginPayment()) return nullptr;
  return peers;
}

void DemoPeers::answerWith(const platform::Json& configs) {
  // Both row configuration servers get the same list, so rows of either mode are offered the same
  // choice.
  for (auto* server : {config.get(), devConfig.get()}) server->script({.configs = configs});
}

void DemoPeers::answerByHand(bool paymentApp) {
  using platform::Json;
  const Json app{{"type", "app"}, {"sort", "1"}, {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}};
  const Json wap{{"type", "wap"}, {"sort", "1"}, {"url", site->url("/cashier")}};
  // The array holds a single entry, so only one way to pay is offered.
  answerWith(Json::array({paymentApp ? app : wap}));
}

bool DemoPeers::playPluginPayment() {
  try {
    payment->play(loadScenario(scenarioPath(kPluginScenario)).steps);
    return true;
  } catch (const ScenarioError& error) {
    // The reason goes only to stderr; the caller just sees false.
    std::fprintf(stderr, "%s\n", error.what());
    return false;
  }
}

std::string DemoPeers::playing() const {
  // Joins the scenario name with the payment server's starts() count.
  return std::string("plugin scenario ") + kPluginScenario + ", payment " + std::to_string(payment->starts());
}

std::string DemoPeers::describe() const {
  return "configuration servers " + config->origin() + " (modes 00, 02) and " + devConfig->origin() +
         " (98, 99, CF), web cashier " + site->url("/") + ", merchant simulator of every row on port " +
         std::to_string(sims->server().port()) + " (row 6 over HTTPS on " + std::to_string(secureSims->server().port()) +
         "), payment app installed, plugin configuration " + pluginConfig->origin() +
         " and payment server " + payment->baseUrl() +
         " playing the scenario " + kPluginScenario;
}

}  // namespace qvtest
