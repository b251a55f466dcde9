// QVPayDemo in a window against the sandbox peers, for paying by hand: starts the peers,
// launches the app and shows it until the window is closed. Without a display it says so
// in one line and exits non-zero. The configuration server answers with the payment app
// first; F2 makes it answer with the web cashier page, F1 with the payment app again, so
// each way can be paid by hand. The peers live as long as the window; the payment app
// asks the person before it answers; the plugin's payment server starts its scenario
// again for each new payment (F3 does it by hand); the title says what the peers are
// playing.
#include <cstdio>
#include <memory>
#include <string>

#include "demo/app_delegate.hpp"
#include "demo/window/demo_window.hpp"
#include "platform/app/application.hpp"
#include "testing/merchant_sim/merchant_sim.hpp"
#include "testing/road/demo_host/demo_peers.hpp"

namespace {

// What the configuration server answers: the payment app, or the web cashier page.
void answerWith(qvtest::DemoPeers& peers, bool paymentApp) {
  peers.answerByHand(paymentApp);
  std::printf("QVPayDemo: payments now go to the %s (F1 payment app, F2 web cashier)\n",
              paymentApp ? "payment app" : "web cashier page");
}

}  // namespace

int main() {
  // The lines are read as they come, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string error;
  const auto display = qvpaydemo::DemoDisplay::open(error);
  if (!display) {
    std::fprintf(stderr, "QVPayDemo: no display to open a window on (%s); ./run demo walks it headless\n",
                 error.c_str());
    return 1;
  }
  auto peers = qvtest::DemoPeers::start(qvtest::DemoPeers::Use::ByHand);
  if (!peers) {
    std::fprintf(stderr, "QVPayDemo: the sandbox peers did not start\n");
    return 1;
  }
  std::printf("QVPayDemo: sandbox %s\n", peers->describe().c_str());
  answerWith(*peers, true);
  std::printf(
      "QVPayDemo: every row fetches its tn from the sandbox's merchant simulator. Row 4 (mode 01) pays\n"
      "  through the payment plugin: a new card, card number 4111111111111111, mobile 13800138000, SMS code\n"
      "  123456, PIN 707948; each new payment plays the scenario from its start (F3 does it by hand). The\n"
      "  other rows pay through the payment app, which asks before it answers; it knows the merchant\n"
      "  simulator's orders (row 0: type %s) and fails any other tn. Ctrl+R turns the phone, Escape hides\n"
      "  the keyboard, the wheel or a drag scrolls.\n",
      qvtest::merchantTnFor("/sim/getacptn", "").c_str());
  qvpaydemo::applyPackaging();
  auto app = std::make_shared<qvpaydemo::AppDelegate>();
  platform::Application::shared().launch(app);
  auto window = qvpaydemo::DemoWindow::open(app->window, error);
  if (!window) {
    std::fprintf(stderr, "QVPayDemo: no window (%s)\n", error.c_str());
    return 1;
  }
  peers->wallet->asksIn(app->window, qvtest::isMerchantTn);
  bool paymentApp = true;
  window->onFunctionKey = [&peers, &paymentApp](int key) {
    if (key == 1 || key == 2) answerWith(*peers, paymentApp = key == 1);
    if (key == 3 && peers->playPluginPayment()) {
      std::printf("QVPayDemo: the plugin's payment server plays its scenario from the start\n");
    }
  };
  window->title = [&peers, &paymentApp] {
    return std::string("QVPayDemo: ") + (paymentApp ? "payment app" : "web cashier") + " (F1/F2), " + peers->playing();
  };
  while (window->turn()) {
  }
  return 0;
}
