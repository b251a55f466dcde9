#pragma once
// The sandbox peers the demo host pays against: the configuration server and the web
// cashier site of mode "00", the merchant simulator of rows 3 and 4, the simulated
// payment app, installed, and for row 4's environment (mode "01") a configuration server
// that answers "jar" with the plugin's payment server, which plays the start of a
// payment up to the order screen. The demo road and the demo window start the same set.
#include <memory>
#include <string>

#include "testing/cashier_site/cashier_site.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/merchant_sim/merchant_sim.hpp"
#include "testing/payment_app/payment_app.hpp"
#include "testing/payment_server/payment_server.hpp"

namespace qvtest {

struct DemoPeers {
  std::unique_ptr<ConfigServer> config;
  std::unique_ptr<CashierSite> site;
  std::unique_ptr<MerchantSimulator> sims;
  std::shared_ptr<SimulatedPaymentApp> wallet;
  std::unique_ptr<ConfigServer> pluginConfig;  // mode "01"
  std::unique_ptr<PaymentServer> payment;

  // What the payment server plays for every opening of the plugin: an init whose order
  // screen offers a new card.
  void playPluginStart();

  // None when a server cannot start.
  static std::unique_ptr<DemoPeers> start();
  // One line naming where each peer listens.
  std::string describe() const;
};

}  // namespace qvtest
