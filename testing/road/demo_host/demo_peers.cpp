#include "testing/road/demo_host/demo_peers.hpp"

#include <cstdio>

#include "testing/payment_server/scenario_file.hpp"

namespace qvtest {

std::unique_ptr<DemoPeers> DemoPeers::start(Use use) {
  const bool byHand = use == Use::ByHand;
  const double shortLife = byHand ? kUntilStopped : 120, longLife = byHand ? kUntilStopped : 300;
  auto peers = std::make_unique<DemoPeers>();
  peers->config = ConfigServer::start("00", {.lifetimeSeconds = shortLife});
  peers->site = CashierSite::start("00", {}, shortLife);
  peers->sims = MerchantSimulator::start({3, 4}, false, longLife);
  peers->pluginConfig = ConfigServer::start("01", {.lifetimeSeconds = shortLife});
  // Mode "01" selects key set 2, whose server key is A.
  peers->payment = PaymentServer::start({.keyName = "A", .lifetimeSeconds = longLife, .replaysForNewPayment = byHand});
  if (!peers->config || !peers->site || !peers->sims || !peers->pluginConfig || !peers->payment) return nullptr;
  peers->wallet = SimulatedPaymentApp::install();
  peers->pluginConfig->script(
      {.configs = platform::Json::array({{{"type", "jar"}, {"sort", "1"}, {"app_server", peers->payment->baseUrl()}}})});
  if (!peers->playPluginPayment()) return nullptr;
  return peers;
}

bool DemoPeers::playPluginPayment() {
  try {
    payment->play(loadScenario(scenarioPath(kPluginScenario)).steps);
    return true;
  } catch (const ScenarioError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return false;
  }
}

std::string DemoPeers::playing() const {
  return std::string("plugin scenario ") + kPluginScenario + ", payment " + std::to_string(payment->starts());
}

std::string DemoPeers::describe() const {
  return "configuration server " + config->origin() + ", web cashier " + site->url("/") + ", merchant simulator on port " +
         std::to_string(sims->server().port()) + ", payment app installed, plugin configuration " + pluginConfig->origin() +
         " and payment server " + payment->baseUrl() +
         " playing the scenario " + kPluginScenario;
}

}  // namespace qvtest
