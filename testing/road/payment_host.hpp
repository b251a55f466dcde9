#pragma once
// The host app of the payment-control roads: launched, with a shown window and a root
// screen to present over. Every URL opened into it goes to the dispatcher, and the
// result the dispatcher hands back is kept.
#include <functional>
#include <optional>
#include <string>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/window.hpp"
#include "testing/payment_app/payment_app.hpp"
#include "testing/road/road.hpp"

namespace road {

class PaymentHost {
 public:
  // `describe` gives the printed form of a URL the host receives.
  PaymentHost(Printer& out, std::function<std::string(const std::string&)> describe) {
    platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
    auto& application = platform::Application::shared();
    application.urlSchemes = {"paydemo"};
    // A plain white host screen, so the pictures show the kit's screens over it.
    root->view()->setBackgroundColor(platform::Color::whiteColor());
    app->window = platform::Window::make();
    app->window->setRootViewController(root);
    app->window->makeKeyAndVisible();
    application.launch(app);
    app->handle = [this, &out, describe = std::move(describe)](const std::string& url) {
      out.step("host received " + describe(url));
      paycontrol::QVPaymentControl::defaultControl()->handlePaymentResult(url, [this](const auto& c, const auto& d) {
        code = c;
        data = d;
      });
    };
  }

  // Starts a payment on the manual clock, so the 0.8 s local decision waits until the
  // configuration answer is in. False when no request went out.
  bool startPay(Printer& out, const std::string& tn, const std::string& mode) {
    platform::RunLoop::main().useManualClock();
    out.step("startPay(tn " + tn + ", scheme paydemo, mode " + mode + ")");
    auto control = paycontrol::QVPaymentControl::defaultControl();
    control->startPay(tn, "paydemo", mode, root);
    return paycontrol::QVPaymentControlTestPeer::configOperation(*control) != nullptr;
  }

  std::shared_ptr<qvtest::HostAppDelegate> app = std::make_shared<qvtest::HostAppDelegate>();
  platform::ViewControllerRef root = platform::ViewController::make();
  std::optional<std::string> code;
  std::optional<platform::Json> data;
};

}  // namespace road
