// The payment-control road: a payment fetches its signed configuration list from the
// sandbox configuration server, launches the simulated payment app, and the app's result
// URL comes back to the host as a result code.
#include <filesystem>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/window.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_app/payment_app.hpp"
#include "testing/road/payment_host.hpp"

namespace {

using platform::Json;
using platform::RunLoop;

// Text longer than keep (72 by default) becomes its first keep characters plus "...", so a
// 100-character URL prints as 72 characters and "..."; shorter text is returned unchanged.
std::string shortened(const std::string& text, std::size_t keep = 72) {
  return text.size() <= keep ? text : text.substr(0, keep) + "...";
}

bool walk(road::Printer& out) {
  using paycontrol::QVPaymentControl;
  using paycontrol::QVPaymentControlTestPeer;
  const std::string mode = "00";
  auto server = qvtest::ConfigServer::start(mode);
  if (!server) return false;
  const Json configs = Json::array(
      {Json{{"type", "app"},
            {"sort", "1"},
            {"app_server", "https://app.sandbox.qvpay.test"},
            {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}, {"sort", "1"}}})}},
       Json{{"type", "wap"}, {"sort", "2"}, {"url", "https://wap.sandbox.qvpay.test/cashier"}}});
  server->script({.configs = configs, .centerRulesConf = "{\"rules\":[]}"});
  out.step("configuration server on " + server->origin() + " (mode " + mode + ", key set " +
           std::to_string(qvtest::keySetForMode(mode)) + ")");

  road::PaymentHost host(out, [](const std::string& url) { return shortened(url); });
  auto wallet = qvtest::SimulatedPaymentApp::install();
  // The data the simulated payment app is given to hand back with its result.
  wallet->resultData = R"({"orderId":"20261215001"})";

  auto control = QVPaymentControl::defaultControl();
  road::picture(out, "host before paying");
  // startPay switches to the manual clock, so no deadline passes while the configuration request
  // runs; false means no request went out.
  if (!host.startPay(out, "201612150001", mode)) return false;
  // Waits for the configuration request's connection to end, then four turns of the loop let its
  // completion run before the cache file is checked.
  RunLoop::main().runUntil([&] { return !QVPaymentControlTestPeer::configOperation(*control)->connection(); }, 15);
  for (int i = 0; i < 4; ++i) RunLoop::main().runOnce();
  // A cached configuration file is taken as the sign that the signed answer was verified and
  // stored.
  const bool verified = platform::fileExists(QVPaymentControlTestPeer::paymentConfigPath());
  out.step(std::string("configuration fetched: ") + (verified ? "signature verified, answer cached" : "NOT verified"));
  out.detail("server saw tn " + (server->decipheredTns().empty() ? "(none)" : server->decipheredTns()[0]));
  // Moves the manual clock past the 0.8 s local decision, so the payment app can be launched.
  RunLoop::main().advance(0.8);

  RunLoop::main().runUntil([&] { return !wallet->launches.empty(); }, 10);
  if (wallet->launches.empty()) return false;
  const auto& launch = wallet->launches[0];
  out.step("payment app launched: " + shortened(launch.url));
  if (launch.payload) out.detail("app deciphered payload " + platform::toJsonText(*launch.payload));
  // Two requests are expected: the configuration fetch and the launch report.
  RunLoop::main().runUntil([&] { return server->server().requestCount() >= 2; }, 5);  // the report is HTTPS too
  out.detail("launch reports received: " + std::to_string(server->callAppReports().size()));

  RunLoop::main().runUntil([&] { return host.code.has_value(); }, 10);
  // Background work is drained before the code is printed and the picture is taken.
  platform::dispatch::waitForBackgroundIdle(5);
  out.step("result code: " + host.code.value_or("(none)") +
           (host.data ? ", data " + platform::toJsonText(*host.data) : ""));
  road::picture(out, "host after the app's result");
  // Tears down the shared control, so later roads do not reuse this road's control.
  QVPaymentControl::destory();
  // The road passes only when the configuration was verified and the host got "success".
  return verified && host.code == "success";
}

// Order 30 puts this road ahead of roads with a higher order, such as the demo host's 70, because
// main stable-sorts by order.
const bool registered = road::add({"payment control", 30, walk});

}  // namespace
