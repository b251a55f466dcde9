// The demo as its window serves a person, headless on the manual clock: the peers of the
// window, a payment through row 4 made twice, ten minutes on, without playing the
// scenario again by hand, and the payment app that asks before it answers and fails an
// order it does not know. Every tap lands on a point of the screen, keys included.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/demo_by_hand.hpp"
#include "demo/demo_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/system_keyboard.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "testing/merchant_sim/merchant_sim.hpp"
#include "testing/road/demo_host/demo_peers.hpp"
#include "testing/support/await_on_manual_clock.hpp"

namespace qvpaydemo::testing {
namespace {

using platform::RunLoop;

class ByHandDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().useManualClock();
    peers = qvtest::DemoPeers::start(qvtest::DemoPeers::Use::ByHand);
    ASSERT_TRUE(peers);
    demo = std::make_unique<LaunchedDemo>();
    payer.window = demo->app->window;
    // As the window takes a click: the system keyboard's keys first.
    payer.tapAt = [this](platform::Point at) {
      return platform::SystemKeyboard::tap(*demo->app->window, at) || platform::uitest::tapAt(demo->app->window, at) != nullptr;
    };
    // The clock moves only while no configuration request is out: a person's clock would
    // not run 0.8 s ahead of the server's answer.
    payer.wait = [](const std::function<bool()>& condition) {
      auto control = paycontrol::QVPaymentControl::defaultControl();
      auto requestOut = [&] { return control->configOperation() && control->configOperation()->connection(); };
      for (double moved = 0; moved <= 30; moved += 0.05) {
        if (RunLoop::main().runUntil([&] { return condition() || requestOut(); }, 0.02) && condition()) return true;
        if (requestOut()) {
          RunLoop::main().runUntil([&] { return !requestOut(); }, 10);
          continue;
        }
        RunLoop::main().advance(0.05);
      }
      return condition();
    };
  }
  void TearDown() override {
    // The last toast goes before the next case.
    RunLoop::main().advance(3);
    settle();
  }

  // Types on the system keyboard, key by key where each shows.
  void typeOnSystemKeyboard(const std::string& text) {
    auto field = std::dynamic_pointer_cast<platform::TextField>(platform::View::currentFirstResponder());
    ASSERT_TRUE(field);
    for (char c : text) {
      const auto keys = platform::SystemKeyboard::keys(platform::SystemKeyboard::area(*demo->app->window, *field), *field);
      auto key = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.label == std::string(1, c); });
      ASSERT_NE(key, keys.end()) << c;
      ASSERT_TRUE(payer.tapAt({key->frame.midX(), key->frame.midY()}));
    }
  }

  std::string paidWithTheApp(const std::string& tn, const char* choice) {
    demo->screen->tnText->setText("");
    if (auto fault = payer.tapText("请在此处输入正式环境tn"); !fault.empty()) return fault;
    typeOnSystemKeyboard(tn);
    const std::string before = toastText(*demo->app->window);
    if (auto fault = payer.tapText("生产验证"); !fault.empty()) return fault;
    if (choice) {
      if (!payer.wait([&] { return peers->wallet->askingScreen() != nullptr; })) return "the payment app did not ask";
      if (auto fault = payer.tapText(choice); !fault.empty()) return fault;
    }
    std::string toast;
    payer.wait([&] { return !(toast = toastText(*demo->app->window)).empty() && toast != before; });
    RunLoop::main().advance(3);  // the toast goes
    settle();
    return toast;
  }

  std::unique_ptr<qvtest::DemoPeers> peers;
  std::unique_ptr<LaunchedDemo> demo;
  ByHand payer;
};

TEST_F(ByHandDemo, Row4PaysTwiceTenMinutesOnWithoutTheScenarioPlayedAgainByHand) {
  for (int payment = 1; payment <= 2; ++payment) {
    RunLoop::main().advance(600);
    ASSERT_EQ(payer.payRow4(), "") << "payment " << payment;
    RunLoop::main().advance(3);
    settle();
    EXPECT_EQ(peers->payment->starts(), static_cast<std::size_t>(payment)) << "the new payment's init plays the scenario again";
  }
  std::vector<std::string> refused;
  for (const auto& request : peers->payment->seen()) {
    if (!request.fault.empty()) refused.push_back(request.command() + ": " + request.fault);
  }
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_TRUE(peers->payment->finished());
}

TEST_F(ByHandDemo, ThePaymentAppAsksBeforeItAnswersAndFailsAnOrderItDoesNotKnow) {
  using platform::Json;
  peers->config->script({.configs = Json::array({Json{{"type", "app"}, {"sort", "1"}, {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}}})});
  const std::string known = qvtest::merchantTnFor("/sim/getacptn", "");
  peers->wallet->asksIn(demo->app->window, [&](const std::string& tn) { return tn == known; });

  EXPECT_EQ(paidWithTheApp(known, "取消"), "cancel");
  EXPECT_EQ(peers->wallet->askingScreen(), nullptr) << "the app's screen stays after its answer";
  EXPECT_EQ(paidWithTheApp("123456", nullptr), "fail") << "an order the app does not know";
  EXPECT_EQ(peers->wallet->askingScreen(), nullptr) << "the app asked about an order it does not know";
  EXPECT_EQ(paidWithTheApp(known, "支付"), "success");
  EXPECT_EQ(peers->wallet->launches.size(), 3u);
}

}  // namespace
}  // namespace qvpaydemo::testing
