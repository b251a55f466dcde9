// The result return: the host's result URL, the page's reports and the bank-app relay.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/qv_web_test_support.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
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
      {"paydemo://qvpayresult?code=%E6%88%90%E5%8A%9F+1", "成功 1", std::nullopt},
      {"paydemo://qvpayresult?code=100%", "100%", std::nullopt},  // no percent code: as it stands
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
    std::string code;  // what the host's block gets from that URL: the page's code
  };
  const auto result = [](std::string code) {
    return [code](QVPaymentControl& c, QVWebController&) { c.onWebPayResult(Json{{"resultCode", code}}); };
  };
  const Case cases[] = {
      {"empty code, number data", [](auto& c, auto&) { c.onWebPayResult(Json{{"resultCode", ""}, {"resultData", 5}}); },
       "paydemo://qvpayresult?code=fail&data=+", "fail"},
      {"success with data",
       [](auto& c, auto&) { c.onWebPayResult(Json{{"resultCode", "success"}, {"resultData", "{\"a\":1}"}}); },
       "paydemo://qvpayresult?code=success&data=%7B%22a%22%3A1%7D", "success"},
      // A page's code is a value, never more pairs.
      {"code with & = #", result("ok&data={}#x=1"), "paydemo://qvpayresult?code=ok%26data%3D%7B%7D%23x%3D1&data=+",
       "ok&data={}#x=1"},
      {"code with blanks", result("pay ok"), "paydemo://qvpayresult?code=pay+ok&data=+", "pay ok"},
      {"code in Chinese", result("成功"), "paydemo://qvpayresult?code=%E6%88%90%E5%8A%9F&data=+", "成功"},
      {"code with + and %", result("a+b%20"), "paydemo://qvpayresult?code=a%2Bb%2520&data=+", "a+b%20"},
      {"cancel", [](auto& c, auto& page) { c.onPayCancel(page); }, "paydemo://qvpayresult?code=cancel", "cancel"},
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
    // A cancel ends the page's payment as a result does.
    EXPECT_FALSE(QVWebController::pageActive()) << c.name;
    Received received;
    control->handlePaymentResult(history.back().url, recorder(received));
    EXPECT_EQ(received.code, c.code) << c.name;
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

// A "wcd" payment run by the dispatcher, played from the page's side through its bridge,
// with the host's URL handler passing every URL to the dispatcher with `hostBlock`.
class BankRelay : public ::testing::Test {
 public:
  static constexpr const char* kWcd = "https://wcd.sandbox.qvpay.test:9/pay";

  void SetUp() override {
    auto& application = platform::Application::shared();
    application.urlSchemes = {"paydemo"};
    application.queriesSchemes = {"qvbank", "silentbank"};
    auto host = std::make_shared<qvtest::HostAppDelegate>();
    host->handle = [this](const std::string& url) { control->handlePaymentResult(url, hostBlock); };
    application.launch(host);
    // A bank app that takes the payment and never comes back.
    platform::InstalledApps::install("com.example.silentbank", {"silentbank"});
  }

  // Starts a payment whose list holds one "wcd" page and waits until the page serves requests.
  std::shared_ptr<QVWebController> payByWcd(const std::string& tn) {
    control->startPay(tn, "paydemo", "98", screen.root);
    QVPaymentControlTestPeer::dispatchWithConfigs(*control, Json::array({Json{{"type", "wcd"}, {"url", kWcd}}}),
                                                  QVPaymentControlTestPeer::generation(*control));
    testing::settle();
    auto page = QVPaymentControlTestPeer::wcdWebVC(*control);
    EXPECT_TRUE(page) << "the wcd page was presented";
    if (page) {
      EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return testing::isSettled(*page); }, 10));
    }
    return page;
  }

  // The page launches a bank app; for one that comes back, waits for the relayed answer.
  std::size_t openBankApp(qvtest::PageDriver& driver, const std::string& address, bool returns) {
    const auto call = driver.callHandler("openBankApp", Json(address));
    if (returns) platform::RunLoop::main().runUntil([&] { return !driver.answers(call).empty(); }, 5);
    testing::settle();
    return call;
  }

  static Json relayAnswer(const std::string& code, const std::string& data) {
    return Json{{"code", "0"}, {"msg", "success"}, {"value", {{"code", code}, {"data", data}}}};
  }
  static std::vector<Json> parsedAnswers(const qvtest::PageDriver& driver, std::size_t call) {
    std::vector<Json> parsed;
    for (const auto& answer : driver.answers(call)) {
      parsed.push_back(answer.is_string() ? platform::parseJson(answer.get<std::string>()).value_or(Json()) : answer);
    }
    return parsed;
  }
  std::vector<std::string> openedResults() const {
    std::vector<std::string> urls;
    for (const auto& record : platform::Application::shared().openHistory()) {
      if (record.url.starts_with("paydemo://qvpayresult")) urls.push_back(record.url);
    }
    return urls;
  }

  platform::ViewController& host() { return *screen.root; }

  testing::HostScreen screen;
  std::shared_ptr<QVPaymentControl> control = QVPaymentControl::defaultControl();
  QVPaymentResultBlock hostBlock;
};

// The bank app's answer goes back to the page; the page's own result then reaches the
// host's kept block once, and the relay is over.
TEST_F(BankRelay, BankAnswerGoesToThePageAndThePageResultToTheKeptBlockOnce) {
  auto bank = qvtest::SimulatedBankApp::install("paydemo://x?code=0000&data=ok%21");
  auto page = payByWcd("T1");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isWCDPage);
  auto driver = testing::driverFor(*page, kWcd);
  Received received;
  hostBlock = recorder(received);

  const auto launch = openBankApp(driver, "qvbank://pay", true);
  EXPECT_EQ(bank->app->openedURLs(), std::vector<std::string>{"qvbank://pay"});
  EXPECT_EQ(parsedAnswers(driver, launch), std::vector<Json>{relayAnswer("0000", "ok%21")});
  EXPECT_EQ(received.calls, 0) << "the host block waits for the page";

  // A foreign URL while pending is relayed too, with empty pairs.
  control->handlePaymentResult("paydemo://other", recorder(received));
  EXPECT_EQ(parsedAnswers(driver, launch), (std::vector<Json>{relayAnswer("0000", "ok%21"), relayAnswer("", "")}));

  driver.callHandler("payResult", Json(R"({"resultCode":"success","resultData":"{}"})"));
  testing::settle();
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.code, "success");
  EXPECT_EQ(received.data, std::nullopt);
  EXPECT_TRUE(openedResults().empty()) << "no result URL besides the block";
  EXPECT_FALSE(page->payResultCallback) << "the page ended its relay";
  EXPECT_FALSE(QVWebController::pageActive());

  // Over: the payment has its one result; a second page result, even with the flag set
  // again, gives the host nothing, by block or by URL, and the page no answer.
  Received later;
  hostBlock = recorder(later);
  QVWebController::fl2 = true;
  const auto second = driver.callHandler("payResult", Json(R"({"resultCode":"fail"})"));
  testing::settle();
  EXPECT_EQ(driver.answers(second), std::vector<Json>{Json()});
  EXPECT_EQ(received.calls, 1) << "the kept block is called once";
  EXPECT_TRUE(openedResults().empty());
  EXPECT_EQ(later.calls, 0);
  EXPECT_EQ(parsedAnswers(driver, launch).size(), 2u);
}

// The page's code reaches the host as the page gave it, through the kept block of a
// bank-app payment or through the result URL.
TEST_F(BankRelay, TheHostGetsThePagesCodeAlikeWithOrWithoutTheRelay) {
  auto bank = qvtest::SimulatedBankApp::install("paydemo://x?code=0000");
  for (const bool relayed : {true, false}) {
    SCOPED_TRACE(relayed ? "relayed" : "result URL");
    if (host().presentedViewController()) host().dismissViewController(false);
    testing::settle();
    Received received;
    hostBlock = recorder(received);
    auto page = payByWcd("T1");
    ASSERT_TRUE(page);
    auto driver = testing::driverFor(*page, kWcd);
    if (relayed) openBankApp(driver, "qvbank://pay", true);
    driver.callHandler("payResult", Json(R"({"resultCode":"成功 ok"})"));
    platform::RunLoop::main().runUntil([&] { return received.calls > 0; }, 5);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.code, "成功 ok");
  }
}

// Payment 1's bank result is relayed and its block kept; its page is closed. Payment 2's
// bank app never comes back and its page reports success: that result is payment 2's.
TEST_F(BankRelay, AKeptBlockDoesNotOutliveItsPayment) {
  auto bank = qvtest::SimulatedBankApp::install("paydemo://qvpayresult?code=0000");
  Received first;
  hostBlock = recorder(first);
  auto page = payByWcd("T1");
  ASSERT_TRUE(page);
  auto driver = testing::driverFor(*page, kWcd);
  openBankApp(driver, "qvbank://pay", true);
  ASSERT_EQ(driver.answerCount(), 1u) << "relayed";
  host().dismissViewController(false);
  testing::settle();

  Received second;
  hostBlock = recorder(second);
  auto next = payByWcd("T2");
  ASSERT_TRUE(next);
  auto nextDriver = testing::driverFor(*next, kWcd);
  const auto launch = openBankApp(nextDriver, "silentbank://pay", false);
  ASSERT_TRUE(nextDriver.answers(launch).empty()) << "waiting for the bank app";
  nextDriver.callHandler("payResult", Json(R"({"resultCode":"success"})"));
  platform::RunLoop::main().runUntil([&] { return second.calls > 0; }, 5);

  EXPECT_EQ(first.calls, 0) << "payment 1's block stays silent";
  EXPECT_EQ(openedResults(), std::vector<std::string>{"paydemo://qvpayresult?code=success&data=+"});
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.code, "success");
}

// However a payment's page ends, the host block kept for it is released there and then.
TEST_F(BankRelay, TheKeptBlockGoesWhenItsPaymentEnds) {
  auto bank = qvtest::SimulatedBankApp::install("paydemo://x?code=0000");
  struct Case {
    const char* name;
    std::function<void(BankRelay&, QVWebController&, qvtest::PageDriver&)> end;
  };
  const Case cases[] = {
      {"page result", [](auto&, auto&, auto& driver) { driver.callHandler("payResult", Json(R"({"resultCode":"success"})")); }},
      {"page closes itself", [](auto&, auto&, auto& driver) { driver.callHandler("closePage"); }},
      {"host dismisses", [](auto& test, auto&, auto&) { test.host().dismissViewController(false); }},
      {"confirmed close",
       [](auto&, auto& page, auto&) {
         ASSERT_TRUE(platform::uitest::tap(page.backBtn));
         testing::settle();
         auto alert = std::dynamic_pointer_cast<platform::AlertController>(page.presentedViewController());
         ASSERT_TRUE(alert);
         auto confirm = alert->actions().at(1);
         confirm.handler(confirm);
       }},
      {"new payment", [](auto& test, auto&, auto&) { test.control->startPay("T9", "paydemo", "98", test.screen.root); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (host().presentedViewController()) host().dismissViewController(false);
    testing::settle();
    auto page = payByWcd("T1");
    ASSERT_TRUE(page);
    auto driver = testing::driverFor(*page, kWcd);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> kept = token;
    hostBlock = [token](const std::optional<std::string>&, const std::optional<Json>&) { ++*token; };
    openBankApp(driver, "qvbank://pay", true);
    hostBlock = nullptr;
    token.reset();
    ASSERT_FALSE(kept.expired()) << "kept while the bank-app payment is out";
    c.end(*this, *page, driver);
    testing::settle();
    EXPECT_TRUE(kept.expired());
  }
}

// The relay belongs to the document that asked for it. Once that document has gone (the
// page navigated), the bank app's URL is the payment's one result for the host, and the
// payer's close after it adds none; a document that asks again has the relay again.
TEST_F(BankRelay, ARelayEndsWithTheDocumentThatAskedForIt) {
  const std::string bankResult = "paydemo://qvpayresult?code=success&data=%7B%22a%22%3A1%7D";
  for (const bool asksAgain : {false, true}) {
    SCOPED_TRACE(asksAgain ? "the new document asks again" : "the document that asked has gone");
    if (host().presentedViewController()) host().dismissViewController(false);
    testing::settle();
    const auto before = openedResults().size();
    auto page = payByWcd("T1");
    ASSERT_TRUE(page);
    auto driver = testing::driverFor(*page, kWcd);
    Received received;
    hostBlock = recorder(received);
    const auto first = openBankApp(driver, "silentbank://pay", false);
    driver.navigate(std::string(kWcd) + "&step=2");
    const auto again = asksAgain ? openBankApp(driver, "silentbank://pay", false) : 0;
    control->handlePaymentResult(bankResult, hostBlock);
    testing::settle();
    EXPECT_TRUE(driver.answers(first).empty());
    if (asksAgain) {
      EXPECT_EQ(parsedAnswers(driver, again), std::vector<Json>{relayAnswer("success", "%7B%22a%22%3A1%7D")});
      EXPECT_EQ(received.calls, 0);
      driver.callHandler("payResult", Json(R"({"resultCode":"success"})"));
      testing::settle();
    } else {
      EXPECT_EQ(received.data, Json::parse(R"({"a":1})"));
      EXPECT_FALSE(page->payResultCallback);
      EXPECT_FALSE(QVWebController::pageActive());
    }
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.code, "success");
    // The payer closes: there is no payment left to cancel.
    ASSERT_TRUE(platform::uitest::tap(page->backBtn));
    testing::settle();
    EXPECT_FALSE(host().presentedViewController());
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(openedResults().size(), before);
  }
}

TEST(QVPaymentResultTest, PendingPageResultWithoutHostBlockOpensTheResultURL) {
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  control->startPay("T1", "paydemo", "98", host.root);
  QVPaymentControlTestPeer::dispatchWithConfigs(
      *control, Json::array({Json{{"type", "wcd"}, {"url", "https://wcd.sandbox.qvpay.test/pay"}}}),
      QVPaymentControlTestPeer::generation(*control));
  testing::settle();
  auto page = QVPaymentControlTestPeer::wcdWebVC(*control);
  ASSERT_TRUE(page);
  page->payResultCallback = [](const std::string&) {};
  control->onWebPayResult(Json{{"resultCode", "success"}});
  ASSERT_FALSE(platform::Application::shared().openHistory().empty());
  EXPECT_EQ(platform::Application::shared().openHistory().back().url, "paydemo://qvpayresult?code=success&data=+");
}

// Without a plugin the page stays on show, told "没有SDK", with its bank-app payment
// still out; its result later reaches the host, once.
TEST_F(BankRelay, SdkPayWithoutAPluginLeavesThePageToGiveTheResult) {
  auto bank = qvtest::SimulatedBankApp::install("paydemo://x?code=0000");
  auto page = payByWcd("T1");
  ASSERT_TRUE(page);
  auto driver = testing::driverFor(*page, kWcd);
  Received received;
  hostBlock = recorder(received);
  openBankApp(driver, "qvbank://pay", true);
  const auto sdk = driver.callHandler("payBySDK");
  testing::settle();
  EXPECT_EQ(driver.answers(sdk), std::vector<Json>{Json(R"({"code":"1","msg":"没有SDK"})")});
  auto container = std::dynamic_pointer_cast<QVNavigationController>(host().presentedViewController());
  ASSERT_TRUE(container) << "the page was removed";
  EXPECT_EQ(container->topViewController(), page);
  EXPECT_TRUE(page->payResultCallback) << "the bank-app payment is still out";

  driver.callHandler("payResult", Json(R"({"resultCode":"success"})"));
  testing::settle();
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.code, "success");
}

}  // namespace
}  // namespace paycontrol
