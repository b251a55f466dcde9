#include "testing/road/demo_host/demo_peers.hpp"

namespace qvtest {

std::unique_ptr<DemoPeers> DemoPeers::start() {
  auto peers = std::make_unique<DemoPeers>();
  peers->config = ConfigServer::start("00");
  peers->site = CashierSite::start("00");
  peers->sims = MerchantSimulator::start({3, 4});
  if (!peers->config || !peers->site || !peers->sims) return nullptr;
  peers->wallet = SimulatedPaymentApp::install();
  return peers;
}

std::string DemoPeers::describe() const {
  return "configuration server " + config->origin() + ", web cashier " + site->url("/") + ", merchant simulator on port " +
         std::to_string(sims->server().port()) + ", payment app installed";
}

}  // namespace qvtest
