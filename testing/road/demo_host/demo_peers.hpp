#pragma once
// The sandbox peers the demo host pays against: the configuration server and the web
// cashier site of mode "00" (which also answers mode "02", under its own key set), a
// configuration server for the development modes "98", "99" and "CF", the merchant
// simulator of every row (row 6's over HTTPS), the simulated payment app, installed, and
// for row 4's environment (mode "01") a configuration server that answers "jar" with the
// plugin's payment server, which plays the scenario file of a new card paid with an SMS
// code and the PIN, from the order screen to the result. The demo road and the demo
// window start the same set.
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
  std::unique_ptr<ConfigServer> devConfig;  // modes "98", "99", "CF"
  std::unique_ptr<MerchantSimulator> sims;
  std::unique_ptr<MerchantSimulator> secureSims;  // row 6 fetches over HTTPS
  std::shared_ptr<SimulatedPaymentApp> wallet;
  std::unique_ptr<ConfigServer> pluginConfig;  // mode "01"
  std::unique_ptr<PaymentServer> payment;

  // Every row's configuration server but the plugin's answers with `configs`.
  void answerWith(const platform::Json& configs);
  // For paying by hand: they answer with the payment app (its "qvpaysdk://" scheme), or
  // with the web cashier page of `site`.
  void answerByHand(bool paymentApp);

  // The scenario file the payment server plays for the plugin (testing/scenarios).
  static constexpr const char* kPluginScenario = "new-card-sms";
  // Plays that scenario from its start, for one payment through the plugin; false (and
  // why, on stderr) when the file cannot be read.
  bool playPluginPayment();

  // For a walk, the peers stop by themselves after their test time-outs. For a person
  // paying by hand (the demo window) they live until they are destroyed, and the payment
  // server plays its scenario again for each new payment.
  enum class Use { Walk, ByHand };
  // None when a server cannot start.
  static std::unique_ptr<DemoPeers> start(Use use = Use::Walk);
  // One line naming where each peer listens.
  std::string describe() const;
  // What the payment server is playing, for the window's title: the scenario and which
  // payment of it.
  std::string playing() const;
};

}  // namespace qvtest
