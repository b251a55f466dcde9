// The result return: the host's result URL, the page's reports and the bank-app relay.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "testing/payment_app/payment_app.hpp"

namespace paycontrol {
namespace {

using platform::Json;

struct Received {
  int calls = 0;
  std::optional<std::string> code;
  std::optional<Json> data;
};

QVPaymentResultBlock recorder(Received& received) {
  return [&received](const std::optional<std::string>& code, const std::optional<Json>& data) {
    ++received.calls;
    received.code = code;
    received.data = data;
  };
}

TEST(QVPaymentResultTest, ResultURLGivesCodeAndData) {
  struct Case {
    const char* url;
    std::optional<std::string> code;
    std::optional<Json> data;
  };
  const Case cases[] = {
      {"paydemo://qvpayresult?code=success&data=%7B%22a%22%3A1%7D", "success", Json{{"a", 1}}},
      {"paydemo://qvpayresult?code=cancel", "cancel", std::nullopt},
      {"paydemo://qvpayresult?data=%7B%7D&code=fail", std::nullopt, std::nullopt},
      {"paydemo://qvpayresult?code=success&data=+", "success", std::nullopt},
      {"paydemo://qvpayresult?code=fail&data=abc", "fail", std::nullopt},
      {"paydemo://qvpayresult?code=a=b", "b", std::nullopt},
      {"paydemo://qvpayresult?code=ok&data=%5B1%2C2%5D", "ok", Json::array({1, 2})},
      {"paydemo://qvpayresult?code=ok&data=%22x%22", "ok", Json("x")},
      {"paydemo://qvpayresult?code=ok&data=%ZZ", "ok", std::nullopt},
      {"paydemo://qvpayresult?code=x&data=1&extra=2", std::nullopt, std::nullopt},
      {"paydemo://qvpayresult?other=1&data=%7B%7D", std::nullopt, Json::object()},
      {"paydemo://qvpayresult", std::nullopt, std::nullopt},
  };
  auto control = QVPaymentControl::defaultControl();
  for (const auto& c : cases) {
    Received received;
    control->handlePaymentResult(c.url, recorder(received));
    EXPECT_EQ(received.calls, 1) << c.url;
    EXPECT_EQ(received.code, c.code) << c.url;
    EXPECT_EQ(received.data, c.data) << c.url;
  }
}

TEST(QVPaymentResultTest, PageResultsOpenTheHostsResultURL) {
  struct Case {
    const char* name;
    std::function<void(QVPaymentControl&, QVWebController&)> report;
    std::string opened;
  };
  const Case cases[] = {
      {"empty code, number data", [](auto& c, auto&) { c.onWebPayResult(Json{{"resultCode", ""}, {"resultData", 5}}); },
       "paydemo://qvpayresult?code=fail&data=+"},
      {"success with data",
       [](auto& c, auto&) { c.onWebPayResult(Json{{"resultCode", "success"}, {"resultData", "{\"a\":1}"}}); },
       "paydemo://qvpayresult?code=success&data=%7B%22a%22%3A1%7D"},
      // A page's code is a value, never more pairs.
      {"code with & = #",
       [](auto& c, auto&) { c.onWebPayResult(Json{{"resultCode", "ok&data={}#x=1"}}); },
       "paydemo://qvpayresult?code=ok%26data%3D%7B%7D%23x%3D1&data=+"},
      {"cancel", [](auto& c, auto& page) { c.onPayCancel(page); }, "paydemo://qvpayresult?code=cancel"},
  };
  platform::Application::shared().urlSchemes = {"paydemo"};
  auto control = QVPaymentControl::defaultControl();
  QVPaymentData::sharedData()->setSchemeURL("paydemo");
  auto page = QVWebController::make();
  for (const auto& c : cases) {
    QVWebController::fl2 = true;
    const std::size_t before = platform::Application::shared().openHistory().size();
    c.report(*control, *page);
    const auto& history = platform::Application::shared().openHistory();
    ASSERT_EQ(history.size(), before + 1) << c.name;
    EXPECT_EQ(history.back().url, c.opened) << c.name;
    EXPECT_EQ(QVWebController::pageActive(), c.name == std::string("cancel")) << c.name;
    // The host really gets it back as one code.
    Received received;
    control->handlePaymentResult(history.back().url, recorder(received));
    EXPECT_TRUE(received.code && !received.code->empty()) << c.name;
  }
}

TEST(QVPaymentResultTest, ResultURLBelowSystemTenUsesThePlainOpen) {
  platform::Device::profile().systemVersion = "9.3";
  QVPaymentData::sharedData()->setSchemeURL("paydemo");
  platform::Application::shared().urlSchemes = {"paydemo"};
  QVPaymentControl::defaultControl()->onWebPayResult(Json{{"resultCode", "success"}});
  ASSERT_EQ(platform::Application::shared().openHistory().size(), 1u);
  EXPECT_TRUE(platform::Application::shared().openHistory()[0].success);
}

// A "wcd" page started a bank app; its answer goes back to the page, and the page's final
// result reaches the host's block once.
TEST(QVPaymentResultTest, BankAppResultIsRelayedToThePendingPage) {
  testing::HostScreen host;
  platform::Application::shared().urlSchemes = {"paydemo"};
  platform::Application::shared().queriesSchemes = {"qvbank"};
  auto bank = qvtest::SimulatedBankApp::install("paydemo://x?code=0000&data=ok%21");
  auto control = QVPaymentControl::defaultControl();
  control->startPay("T1", "paydemo", "98", host.root);
  control->dispatchWithConfigs(Json::array({Json{{"type", "wcd"}, {"url", "https://wcd.sandbox.qvpay.test/pay"}}}),
                               control->generation());
  testing::settle();
  auto page = control->wcdWebVC();
  ASSERT_TRUE(page) << "the wcd page was presented";
  EXPECT_TRUE(page->isWCDPage);
  EXPECT_TRUE(QVWebController::pageActive());

  std::vector<std::string> answers;
  page->payResultCallback = [&answers](const std::string& answer) { answers.push_back(answer); };
  Received received;
  auto delegate = std::make_shared<qvtest::HostAppDelegate>();
  delegate->handle = [&](const std::string& url) { control->handlePaymentResult(url, recorder(received)); };
  platform::Application::shared().launch(delegate);

  ASSERT_TRUE(platform::Application::shared().openURL("qvbank://pay"));
  platform::RunLoop::main().runUntil([&] { return !answers.empty(); }, 5);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(platform::parseJson(answers[0]),
            (Json{{"code", "0"}, {"msg", "success"}, {"value", {{"code", "0000"}, {"data", "ok%21"}}}}));
  EXPECT_EQ(received.calls, 0) << "the host block waits for the page";

  // A foreign URL while pending is relayed too, with empty pairs.
  control->handlePaymentResult("paydemo://other", recorder(received));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(platform::parseJson(answers[1]),
            (Json{{"code", "0"}, {"msg", "success"}, {"value", {{"code", ""}, {"data", ""}}}}));

  const std::size_t opened = platform::Application::shared().openHistory().size();
  control->onWebPayResult(Json{{"resultCode", "success"}, {"resultData", "{}"}});
  page->payResultCallback = nullptr;  // the page clears it after reporting
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.code, "success");
  EXPECT_EQ(received.data, std::nullopt);
  EXPECT_EQ(platform::Application::shared().openHistory().size(), opened) << "no result URL besides the block";
  EXPECT_FALSE(QVWebController::pageActive());
  control->onWebPayResult(Json{{"resultCode", "success"}});
  EXPECT_EQ(received.calls, 1) << "the kept block is called once";
}

TEST(QVPaymentResultTest, PendingPageResultWithoutHostBlockOpensTheResultURL) {
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  control->startPay("T1", "paydemo", "98", host.root);
  control->dispatchWithConfigs(Json::array({Json{{"type", "wcd"}, {"url", "https://wcd.sandbox.qvpay.test/pay"}}}),
                               control->generation());
  testing::settle();
  auto page = control->wcdWebVC();
  ASSERT_TRUE(page);
  page->payResultCallback = [](const std::string&) {};
  control->onWebPayResult(Json{{"resultCode", "success"}});
  ASSERT_FALSE(platform::Application::shared().openHistory().empty());
  EXPECT_EQ(platform::Application::shared().openHistory().back().url, "paydemo://qvpayresult?code=success&data=+");
}

TEST(QVPaymentResultTest, SdkPayDismissesThePageAndOffersNoPlugin) {
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  control->startPay("T1", "paydemo", "98", host.root);
  control->dispatchWithConfigs(Json::array({Json{{"type", "link"}, {"url", "https://dl.sandbox.qvpay.test/x"}}}),
                               control->generation());
  testing::settle();
  ASSERT_TRUE(host.root->presentedViewController());
  auto page = QVWebController::make();
  EXPECT_FALSE(control->onSDKPay(*page));
  testing::settle();
  EXPECT_FALSE(host.root->presentedViewController());
}

}  // namespace
}  // namespace paycontrol
