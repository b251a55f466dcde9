// The payment-control road: a payment fetches its signed configuration list from the
// sandbox configuration server, launches the simulated payment app, and the app's result
// URL comes back to the host as a result code.
#include <filesystem>

#include "paycontrol/qv_payment_control.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/window.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_app/payment_app.hpp"
#include "testing/road/road.hpp"

namespace {

using platform::Json;
using platform::RunLoop;

struct Host : platform::ApplicationDelegate {
  std::function<void(const std::string&)> handle;
  bool openURL(const std::string& url, const std::string&) override {
    if (handle) handle(url);
    return true;
  }
};

std::string shortened(const std::string& text, std::size_t keep = 72) {
  return text.size() <= keep ? text : text.substr(0, keep) + "...";
}

bool walk(road::Printer& out) {
  using paycontrol::QVPaymentControl;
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

  platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
  auto& application = platform::Application::shared();
  application.urlSchemes = {"paydemo"};
  auto host = std::make_shared<Host>();
  host->window = platform::Window::make();
  auto root = platform::ViewController::make();
  host->window->setRootViewController(root);
  host->window->makeKeyAndVisible();
  application.launch(host);
  auto wallet = qvtest::SimulatedPaymentApp::install();
  wallet->resultData = R"({"orderId":"20261215001"})";

  std::optional<std::string> code;
  std::optional<Json> data;
  auto control = QVPaymentControl::defaultControl();
  host->handle = [&](const std::string& url) {
    out.step("host received " + shortened(url));
    control->handlePaymentResult(url, [&](const auto& c, const auto& d) {
      code = c;
      data = d;
    });
  };

  // The manual clock makes the 0.8 s local decision wait until the answer is in.
  RunLoop::main().useManualClock();
  const std::string tn = "201612150001";
  out.step("startPay(tn " + tn + ", scheme paydemo, mode " + mode + ")");
  control->startPay(tn, "paydemo", mode, root);
  if (!control->configOperation()) return false;
  RunLoop::main().runUntil([&] { return !control->configOperation()->connection(); }, 15);
  for (int i = 0; i < 4; ++i) RunLoop::main().runOnce();
  const bool verified = platform::fileExists(QVPaymentControl::paymentConfigPath());
  out.step(std::string("configuration fetched: ") + (verified ? "signature verified, answer cached" : "NOT verified"));
  out.detail("server saw tn " + (server->decipheredTns().empty() ? "(none)" : server->decipheredTns()[0]));
  RunLoop::main().advance(0.8);

  RunLoop::main().runUntil([&] { return !wallet->launches.empty(); }, 10);
  if (wallet->launches.empty()) return false;
  const auto& launch = wallet->launches[0];
  out.step("payment app launched: " + shortened(launch.url));
  if (launch.payload) out.detail("app deciphered payload " + platform::toJsonText(*launch.payload));
  server->server().waitForRequests(2, 5);
  out.detail("launch reports received: " + std::to_string(server->callAppReports().size()));

  RunLoop::main().runUntil([&] { return code.has_value(); }, 10);
  platform::dispatch::waitForBackgroundIdle(5);
  out.step("result code: " + code.value_or("(none)") + (data ? ", data " + platform::toJsonText(*data) : ""));
  QVPaymentControl::destory();
  return verified && code == "success";
}

const bool registered = road::add({"payment control", 30, walk});

}  // namespace
