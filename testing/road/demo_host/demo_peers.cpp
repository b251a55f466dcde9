#include "testing/road/demo_host/demo_peers.hpp"

namespace qvtest {

std::unique_ptr<DemoPeers> DemoPeers::start() {
  auto peers = std::make_unique<DemoPeers>();
  peers->config = ConfigServer::start("00");
  peers->site = CashierSite::start("00");
  peers->sims = MerchantSimulator::start({3, 4});
  peers->pluginConfig = ConfigServer::start("01");
  // Mode "01" selects key set 2, whose server key is A.
  peers->payment = PaymentServer::start({.keyName = "A", .lifetimeSeconds = 300});
  if (!peers->config || !peers->site || !peers->sims || !peers->pluginConfig || !peers->payment) return nullptr;
  peers->wallet = SimulatedPaymentApp::install();
  peers->pluginConfig->script(
      {.configs = platform::Json::array({{{"type", "jar"}, {"sort", "1"}, {"app_server", peers->payment->baseUrl()}}})});
  peers->playPluginStart();
  return peers;
}

void DemoPeers::playPluginStart() {
  using platform::Json;
  // No session id: every opening starts a session of its own with its own key.
  const Json init = {{"resp", "00"},
                     {"msg", ""},
                     {"params",
                      {{"title", "订单支付"},
                       {"init_button", {{"label", "下一步"}}},
                       {"order", Json::array({{{"label", "订单金额"}, {"value", "12.00元"}}, {{"label", "商户名称"}, {"value", "沙箱商户"}}})},
                       {"input_info", Json::array({{{"type", "pan"}, {"name", "pan"}, {"label", "卡号"}, {"placeholder", "请输入银行卡号"}}})}}}};
  payment->play({{.command = "init", .reply = init, .times = 1000}});
}

std::string DemoPeers::describe() const {
  return "configuration server " + config->origin() + ", web cashier " + site->url("/") + ", merchant simulator on port " +
         std::to_string(sims->server().port()) + ", payment app installed, plugin configuration " + pluginConfig->origin() +
         " and payment server " + payment->baseUrl();
}

}  // namespace qvtest
