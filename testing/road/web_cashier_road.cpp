// The web cashier road: the configuration list offers the "wap" page, the dispatcher
// presents the web cashier, the sandbox site's scripts use the page handlers over the
// bridge and report the payment, and the result URL brings the code to the host.
#include "paycontrol/qv_payment_control.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/window.hpp"
#include "testing/cashier_site/cashier_site.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_app/payment_app.hpp"
#include "testing/road/payment_host.hpp"

namespace {

using paycontrol::QVNavigationController;
using paycontrol::QVPaymentControl;
using paycontrol::QVWebController;
using platform::Json;
using platform::RunLoop;

std::shared_ptr<QVWebController> presentedPage(const platform::ViewControllerRef& root) {
  auto container = std::dynamic_pointer_cast<QVNavigationController>(root->presentedViewController());
  return container ? std::dynamic_pointer_cast<QVWebController>(container->viewControllers().front()) : nullptr;
}

bool subPageLoaded(const platform::ViewControllerRef& root) {
  auto container = std::dynamic_pointer_cast<QVNavigationController>(root->presentedViewController());
  auto stack = container ? container->viewControllers() : std::vector<platform::ViewControllerRef>{};
  auto sub = stack.size() == 2 ? std::dynamic_pointer_cast<QVWebController>(stack[1]) : nullptr;
  return sub && sub->webView && !sub->webView->isLoading();
}

bool walk(road::Printer& out) {
  const std::string mode = "00";
  auto site = qvtest::CashierSite::start(mode);
  auto server = qvtest::ConfigServer::start(mode);
  if (!site || !server) return false;
  server->script({.configs = Json::array({Json{{"type", "wap"}, {"sort", "1"}, {"url", site->url("/cashier")}}})});
  out.step("configuration server on " + server->origin() + " offers one \"wap\" page");
  out.step("web cashier site on " + site->url("/"));

  road::PaymentHost host(out, [](const std::string& url) { return url.substr(0, url.find("&data=")) + "&data=..."; });
  platform::Application::shared().queriesSchemes = {"qvbank"};
  // An installed bank app for the page's check of bank apps.
  auto bank = qvtest::SimulatedBankApp::install("paydemo://qvpayresult?code=0000", "qvbank");
  const std::string tn = "201612150002";
  if (!host.startPay(out, tn, mode)) return false;
  const auto& root = host.root;
  RunLoop::main().runUntil([&] { return presentedPage(root) != nullptr; }, 15);
  auto page = presentedPage(root);
  if (!page) return false;
  out.step("dispatcher picked \"wap\": web cashier presented");
  // The presented page joins the window on a later turn.
  RunLoop::main().runUntil([&] { return page->isViewLoaded() && page->view()->window(); }, 5);
  road::picture(out, "web cashier presented");
  out.detail("start page " + page->startPage.substr(0, page->startPage.find("?s=")) + "?s=<enciphered tn>");

  // The site closes the cashier half a second after its result; its sub page has loaded by then.
  RunLoop::main().runUntil([&] { return host.code.has_value() && subPageLoaded(root); }, 20);
  road::picture(out, "web cashier sub page");
  for (int i = 0; i < 200 && root->presentedViewController(); ++i) {
    RunLoop::main().advance(0.05);
    RunLoop::main().runOnce(0.01);
  }
  platform::dispatch::waitForBackgroundIdle(5);
  const auto deciphered = site->decipheredS();
  out.detail(std::string("site deciphered s: ") + (deciphered.size() == 1 && deciphered[0] == tn ? "the payment's tn" : "NO MATCH"));
  if (const auto& data = host.data; data && data->is_object()) {
    const std::string agent = platform::stringOr(*data, "agent");
    out.detail("page's user agent ends with \"" + agent.substr(agent.rfind(' ') + 1) + "\"");
    out.detail("page saw: visits " + platform::toJsonText((*data)["visits"]) + ", sub page " +
               platform::toJsonText((*data)["subPage"]) + ", bank apps " + platform::toJsonText((*data)["banks"]) +
               ", back control hidden " + platform::toJsonText((*data)["back"]));
  }
  out.step("result code: " + host.code.value_or("(none)") + (root->presentedViewController() ? "" : ", page closed"));
  road::picture(out, "host after the web cashier");
  QVPaymentControl::destory();
  return host.code == "success" && deciphered == std::vector<std::string>{tn};
}

const bool registered = road::add({"web cashier", 35, walk});

}  // namespace
