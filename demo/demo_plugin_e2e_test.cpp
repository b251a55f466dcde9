// The demo host paying through the payment plugin: a typed tn in production, no payment
// app and a configuration origin of the test's own that answers 404 (never the profile's
// fixed port, where anything might listen), so the built-in list's "jar" opens the plugin
// 0.3 s after the start; the plugin reaches its order screen against the sandbox payment server
// and the payer's Cancel comes back to the host as a result toast.
#include <gtest/gtest.h>

#include "demo/demo_test_support.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/screens/qv_init_view_controller.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_toast.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_server/payment_scenarios.hpp"
#include "testing/support/await_on_manual_clock.hpp"

namespace qvpaydemo {
namespace {

using platform::Json;
using platform::RunLoop;
using platform::uitest::findByText;
using platform::uitest::tap;

bool waitFor(const std::function<bool()>& condition) { return qvtest::awaitOnManualClock(condition); }

TEST(DemoPluginE2E, ATypedTnPaysThroughThePluginToItsOrderScreenAndTheCancelComesBackAsAToast) {
  auto server = qvtest::PaymentServer::start();
  ASSERT_TRUE(server);
  std::string origin;
  auto configuration = qvtest::startConfOriginServer("00", "server", origin);
  ASSERT_TRUE(configuration);
  // The production endpoint of the plugin is this server, its configuration origin the 404 one.
  Json profile = platform::deployProfile();
  const Json before = profile;
  profile["plugin"]["endpoints"]["00"] = server->endpoint();
  profile["paycontrol"]["confOrigins"]["00"] = origin;
  platform::installDeployProfile(profile);
  struct PutBack {
    Json profile;
    ~PutBack() { platform::installDeployProfile(std::move(profile)); }
  } putBack{before};
  server->play({{.command = "init",
                 .reply = qvtest::initReply({{"title", "Order 42"},
                                             {"init_button", {{"label", "Next"}}},
                                             {"input_info", Json::array({{{"type", "pan"}, {"name", "pan"}, {"label", "Card"}}})}})}});
  RunLoop::main().useManualClock();
  testing::LaunchedDemo demo;
  ASSERT_TRUE(tap(demo.screen->tnText));
  ASSERT_TRUE(platform::uitest::typeText("201612150042"));
  ASSERT_TRUE(tap(findByText(demo.screen->view(), "生产验证")));
  // Real time for the configuration request to arrive; the clock stands still meanwhile.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return configuration->requestCount() == 1; }, 5))
      << "the configuration request went elsewhere than the test's own origin";
  RunLoop::main().advance(0.29);
  EXPECT_FALSE(demo.screen->presentedViewController()) << "the local decision waits 0.3 s";
  RunLoop::main().advance(0.01);
  auto nav = std::dynamic_pointer_cast<QVNavController>(demo.screen->presentedViewController());
  ASSERT_TRUE(nav) << "the plugin opens over the host's screen";
  EXPECT_TRUE(std::dynamic_pointer_cast<QVInitViewController>(nav->topViewController()));

  ASSERT_TRUE(waitFor([&] { return !server->seen().empty(); }));
  const auto init = server->seen().front();
  EXPECT_EQ(init.fault, "");
  EXPECT_EQ(init.envelope->at("params").value("tn", ""), "201612150042");
  EXPECT_EQ(init.envelope->at("params").value("calll_stack", ""),
            "QVPayPlugin callStack5\nQVPayPlugin open:m:v:d:s:a:la:lo:\nQVPayPlugin open:m:v:d:s:a:\n"
            "QVPayPlugin open:m:v:d:s:\nQVPaymentControl openPluginFromViewController:\n");
  std::shared_ptr<QVOrderInfoViewController> order;
  ASSERT_TRUE(waitFor([&] {
    order = std::dynamic_pointer_cast<QVOrderInfoViewController>(nav->topViewController());
    return order && order->appearance() == platform::ViewController::Appearance::Appeared;
  }));
  EXPECT_EQ(order->area(), QVOrderInfoViewController::Area::NewCard);
  EXPECT_TRUE(findByText(order->view(), "Order 42"));

  auto bar = platform::uitest::findFirst<QVNavigationBar>(order->view());
  ASSERT_TRUE(bar && bar->leftButton());
  ASSERT_TRUE(tap(bar->leftButton()));
  ASSERT_TRUE(waitFor([&] { return order->alertView() && order->alertView()->okButton(); }));
  ASSERT_TRUE(tap(order->alertView()->okButton()));
  ASSERT_TRUE(waitFor([&] {
    auto toasts = platform::uitest::findAll<QVToast>(demo.app->window);
    return !toasts.empty() && toasts.back()->titleLabel()->text() == "cancel";
  }));
  EXPECT_FALSE(demo.screen->presentedViewController());
  EXPECT_FALSE(qvgate::dispatcherLaunchDigest()) << "the result clears the gate";
  const auto& opened = platform::Application::shared().openHistory();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back().url, "paydemo://qvpayresult?code=cancel&data=");
}

}  // namespace
}  // namespace qvpaydemo
