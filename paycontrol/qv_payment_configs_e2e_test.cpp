// The dispatcher against the sandbox configuration server and the simulated payment app:
// the race between the verified answer and the local decision, the cache, the walk with
// its launch attempts and report, and the payload round trip.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_app/payment_app.hpp"

namespace paycontrol {
namespace {

using platform::Application;
using platform::Json;
using platform::RunLoop;
using qvtest::ConfigFault;

// A walked wap entry presents a page whose start address begins with this address followed by
// "?s=".
const char* kWap = "https://wap.sandbox.qvpay.test/cashier";

// A server list with no app entries, so walking it opens no URL. The built-in list instead makes
// two launch attempts, which tells the two lists apart.
Json wapList() { return Json::array({Json{{"type", "wap"}, {"sort", "1"}, {"url", kWap}}}); }

// Null when nothing is presented over the host root, or when the presented controller is not a
// navigation controller with a web page on top.
std::shared_ptr<QVWebController> presentedPage(const testing::HostScreen& host) {
  auto container = std::dynamic_pointer_cast<QVNavigationController>(host.root->presentedViewController());
  return container ? std::dynamic_pointer_cast<QVWebController>(container->topViewController()) : nullptr;
}

// Counts the opened URLs that have the launch shape "…qvpay?paydata=…". Each match adds 1 through
// the bool-to-number conversion.
std::size_t launchAttempts() {
  std::size_t n = 0;
  for (const auto& record : Application::shared().openHistory()) n += record.url.find("qvpay?paydata=") != std::string::npos;
  return n;
}

// Waits in real time until the configuration answer has been handled.
void awaitAnswer(QVPaymentControl& control) {
  // Asserts that a configuration request exists, waits up to 15 s of real time until its
  // connection is gone, then settles so the blocks its handler posted run.
  ASSERT_TRUE(QVPaymentControlTestPeer::configOperation(control));
  RunLoop::main().runUntil([&] { return !QVPaymentControlTestPeer::configOperation(control)->connection(); }, 15);
  testing::settle();
}

class PaymentControlE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
    // "paydemo" is the host scheme that every startPay call below passes.
    Application::shared().urlSchemes = {"paydemo"};
    // With a manual clock, the 0.8 s local decision happens only when a test advances it.
    RunLoop::main().useManualClock();
  }
  testing::HostScreen host;
  std::shared_ptr<QVPaymentControl> control = QVPaymentControl::defaultControl();
};

TEST_F(PaymentControlE2E, AnswerTimeAndSignatureDecideTheListAndTheCache) {
  // Before: the answer is handled before the clock reaches 0.8 s. After: the server delays 0.3 s
  // of real time, and the clock is advanced first. Never: no answer.
  enum class When { Before, After, Never };
  struct Case {
    const char* name;
    When when;
    ConfigFault fault;
    bool serverListWalked;
    bool cached;
  };
  // Only a valid answer handled before 0.8 s is walked. A valid late answer is still cached, but
  // the built-in list has already been walked. Every ConfigFault leaves the walk and the cache as
  // with no answer.
  const Case cases[] = {
      {"valid before 0.8 s", When::Before, ConfigFault::None, true, true},
      {"valid after 0.8 s", When::After, ConfigFault::None, false, true},
      {"never", When::Never, ConfigFault::None, false, false},
      {"wrong tn before", When::Before, ConfigFault::WrongTn, false, false},
      {"wrong tn after", When::After, ConfigFault::WrongTn, false, false},
      {"wrong key set", When::Before, ConfigFault::WrongKeySet, false, false},
      {"changed configs", When::Before, ConfigFault::ChangedConfigs, false, false},
      {"bad base64", When::Before, ConfigFault::BadBase64, false, false},
      {"html error page", When::Before, ConfigFault::HtmlErrorPage, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset clears openHistory, so launchAttempts counts only this case's opens.
    platform::Application::reset();
    Application::shared().urlSchemes = {"paydemo"};
    std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    testing::settle();
    auto server = qvtest::ConfigServer::start("00");
    ASSERT_TRUE(server);
    // An answer meant to come late still takes a little real time, so the local decision is first.
    server->script({.configs = wapList(),
                    .centerRulesConf = "rules",
                    .delaySeconds = c.when == When::After ? 0.3 : 0,
                    .never = c.when == When::Never,
                    .fault = c.fault});

    // The tn is "TN-" plus the first five characters of the case name, e.g. "TN-valid" or
    // "TN-never". It is checked below, deciphered by the server.
    control->startPay("TN-" + std::string(c.name).substr(0, 5), "paydemo", "00", host.root);
    // For Before, the answer lands and is walked before the clock moves. For After, the clock
    // moves first so the local decision runs, and then the late answer is awaited.
    if (c.when == When::Before) awaitAnswer(*control);
    RunLoop::main().advance(0.8);
    testing::settle();
    if (c.when == When::After) awaitAnswer(*control);

    auto page = presentedPage(host);
    EXPECT_EQ(page != nullptr, c.serverListWalked);
    EXPECT_EQ(launchAttempts(), c.serverListWalked ? 0u : 2u) << "the default list tries its two apps";
    if (page) {
      EXPECT_EQ(page->startPage.rfind(std::string(kWap) + "?s=", 0), 0u);
    }
    EXPECT_EQ(platform::fileExists(QVPaymentControlTestPeer::paymentConfigPath()), c.cached);
    // A request that is never answered may still be on its way to the server.
    RunLoop::main().runUntil([&] { return !server->decipheredTns().empty(); }, 15);
    // Every case, whatever the answer, sends one request whose enciphered tn the server can read.
    EXPECT_EQ(server->decipheredTns(), std::vector<std::string>{"TN-" + std::string(c.name).substr(0, 5)});
    server->server().stop();
  }
}

// The production and test origins are HTTPS: a server whose certificate the platform
// does not trust gets no request, and the local decision follows at 0.8 s.
TEST_F(PaymentControlE2E, UntrustedConfigurationServerLeavesTheDecisionToTheLocalList) {
  struct Case {
    const char* mode;
    const char* certificate;
    const char* origin;  // the deployment's host name of the mode, over HTTPS
    bool trusted;
  } cases[] = {
      {"00", "server", "https://conf.sandbox.qvpay.test:", true},
      {"01", "server", "https://test.sandbox.qvpay.test:", true},
      {"95", "server", "https://127.0.0.1:", true},
      {"00", "untrusted", "https://conf.sandbox.qvpay.test:", false},
      {"95", "expired", "https://127.0.0.1:", false},
      {"01", "wrong-host", "https://test.sandbox.qvpay.test:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.certificate);
    platform::Application::reset();
    Application::shared().urlSchemes = {"paydemo"};
    std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    testing::settle();
    auto server = qvtest::ConfigServer::start(c.mode, {.certificate = c.certificate});
    ASSERT_TRUE(server);
    server->script({.configs = wapList()});
    // Confirms that the mode's base URL starts with the expected HTTPS origin. value_or("") makes
    // a missing URL fail the check instead of throwing.
    EXPECT_EQ(QVEnv::baseURL(c.mode).value_or("").rfind(c.origin, 0), 0u) << QVEnv::baseURL(c.mode).value_or("");

    control->startPay("TN-TRUST", "paydemo", c.mode, host.root);
    awaitAnswer(*control);
    // An untrusted certificate stops the request before the server counts it, yet the operation
    // still ends, so awaitAnswer returns.
    EXPECT_EQ(server->server().requestCount(), c.trusted ? 1u : 0u);
    EXPECT_EQ(platform::fileExists(QVPaymentControlTestPeer::paymentConfigPath()), c.trusted);
    // A trusted answer is walked as soon as it is handled, before the 0.8 s decision.
    EXPECT_EQ(presentedPage(host) != nullptr, c.trusted) << "the server's list is walked at once";
    RunLoop::main().advance(0.8);
    testing::settle();
    EXPECT_EQ(presentedPage(host) != nullptr, c.trusted);
    // Untrusted cases fall back at 0.8 s to the built-in list's two launch attempts; trusted cases
    // make none.
    EXPECT_EQ(launchAttempts(), c.trusted ? 0u : 2u) << "the default list tries its two apps";
    server->server().stop();
  }
}

// A cache written in mode "01" (key set 2) does not steer a payment in mode "00" (key set
// 4): the built-in list serves, as without a cache, and the payment's own request still
// goes under set 4. The same cache serves the next payment of mode "01".
TEST_F(PaymentControlE2E, ACacheOfAnotherKeySetLeavesTheBuiltInList) {
  auto test = qvtest::ConfigServer::start("01");
  test->script({.configs = wapList()});
  // The first payment writes a cache under mode "01".
  control->startPay("TN-ONE", "paydemo", "01", host.root);
  awaitAnswer(*control);
  ASSERT_TRUE(platform::fileExists(QVPaymentControlTestPeer::paymentConfigPath()));
  host.root->dismissViewController(false);
  testing::settle();

  auto production = qvtest::ConfigServer::start("00");
  // Never answering leaves the 0.8 s local decision as the only one.
  production->script({.configs = Json::array(), .never = true});
  control->startPay("TN-TWO", "paydemo", "00", host.root);
  RunLoop::main().advance(0.8);
  testing::settle();
  EXPECT_FALSE(presentedPage(host)) << "the cached list of mode 01 was used";
  EXPECT_EQ(launchAttempts(), 2u) << "the default list tries its two apps";
  // The request still goes out under the payment's own mode, and the server can decipher its tn.
  ASSERT_TRUE(testing::awaitRequests(production->server(), 1));
  EXPECT_EQ(production->decipheredTns(), std::vector<std::string>{"TN-TWO"}) << "request under set 4";

  // The second payment's answer is not awaited; the mode "01" server now never answers, so the
  // page below can only come from the cache written by the first payment.
  test->script({.configs = Json::array(), .never = true});
  control->startPay("TN-THREE", "paydemo", "01", host.root);
  RunLoop::main().advance(0.8);
  testing::settle();
  EXPECT_TRUE(presentedPage(host)) << "the cache of mode 01 serves mode 01";
}

// opens holds the expected URL prefixes in order; page is the expected prefix of the presented
// page's address, or none when no page should appear.
struct WalkCase {
  const char* name;
  std::string version;
  bool appClaimsUniversal;
  Json configs;
  std::vector<std::pair<std::string, bool>> opens;  // URL prefix and universal-links-only, in order
  std::optional<Json> report;                        // schema / universal of the launch report
  std::optional<std::string> page;                   // presented page address prefix
};

TEST_F(PaymentControlE2E, WalkTriesPackagesInOrderAndReports) {
  const std::string universal = "https://wallet.sandbox.qvpay.test/pay/";
  const Json app = Json{{"type", "app"},
                        {"sort", "1"},
                        {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}, {"universal", universal}, {"sort", "2"}},
                                                      Json{{"schema", "qvmissing://"}, {"sort", "1"}}})}};
  const Json wap = Json{{"type", "wap"}, {"sort", "2"}, {"url", kWap}};
  const Json missingApp = Json{{"type", "app"},
                               {"package_info", Json::array({Json{{"schema", "qvnone1://"}}, Json{{"schema", "qvnone2://"}}})}};
  const WalkCase cases[] = {
      {"9.3 scheme only", "9.3", true, Json::array({app, wap}),
       {{"qvmissing://qvpay?", false}, {"qvpaysdk://qvpay?", false}}, Json{{"schema", "qvpaysdk://"}}, std::nullopt},
      {"10.0 universal link", "10.0", true, Json::array({app, wap}),
       {{"qvmissing://qvpay?", false}, {universal + "qvpay?", true}}, Json{{"universal", universal}}, std::nullopt},
      {"10.1 unclaimed universal link", "10.1", false, Json::array({app, wap}),
       {{"qvmissing://qvpay?", false}, {universal + "qvpay?", true}, {"qvpaysdk://qvpay?", false}},
       Json{{"schema", "qvpaysdk://"}}, std::nullopt},
      {"two missing apps then wap", "13.0", true, Json::array({missingApp, wap}),
       {{"qvnone1://qvpay?", false}, {"qvnone2://qvpay?", false}}, std::nullopt, std::string(kWap) + "?s="},
      {"jar skipped", "13.0", true, Json::array({Json{{"type", "jar"}, {"sort", "100"}}, Json{{"type", "wap"}, {"sort", "200"}, {"url", kWap}}}),
       {}, std::nullopt, std::string(kWap) + "?s="},
      {"link without url on 10.0", "10.0", true, Json::array({Json{{"type", "link"}}}), {}, std::nullopt,
       QVWalletDownLoadUrl()},
      {"link without url on 10.1", "10.1", true, Json::array({Json{{"type", "link"}}}), {}, std::nullopt,
       QVWalletDownLoadCNUrl()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Application::reset();
    platform::InstalledApps::reset();
    Application::shared().urlSchemes = {"paydemo"};
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    testing::settle();
    platform::Device::profile().systemVersion = c.version;
    auto server = qvtest::ConfigServer::start("00");
    // The server never answers, so only dispatchWithConfigs decides the walk; the server still
    // receives the launch report.
    server->script({.never = true});
    auto wallet = qvtest::SimulatedPaymentApp::install(
        "com.qvpay.wallet", {"qvpaysdk"}, c.appClaimsUniversal ? std::vector<std::string>{universal} : std::vector<std::string>{});
    // The simulated app does not answer back, so only the open attempts and the report are
    // checked.
    wallet->answers = false;

    control->startPay("TN-WALK", "paydemo", "00", host.root);
    // Walks the case's list directly, passing the control's current generation from the peer.
    QVPaymentControlTestPeer::dispatchWithConfigs(*control, c.configs, QVPaymentControlTestPeer::generation(*control));
    testing::settle();

    const auto& history = Application::shared().openHistory();
    ASSERT_EQ(history.size(), c.opens.size());
    for (std::size_t i = 0; i < c.opens.size(); ++i) {
      EXPECT_EQ(history[i].url.rfind(c.opens[i].first, 0), 0u) << history[i].url;
      EXPECT_EQ(history[i].universalLinksOnly, c.opens[i].second) << history[i].url;
      // Only the last open succeeds, and only in cases that expect a report; every earlier open
      // fails.
      EXPECT_EQ(history[i].success, i + 1 == c.opens.size() && c.report.has_value()) << history[i].url;
    }
    if (c.report) {
      // Two requests: the configuration request and the launch report.
      ASSERT_TRUE(testing::awaitRequests(server->server(), 2));
      const auto reports = server->callAppReports();
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0]["tn"], "TN-WALK");
      EXPECT_EQ(platform::stringMember(reports[0], "schema"), platform::stringMember(*c.report, "schema"));
      EXPECT_EQ(platform::stringMember(reports[0], "universal"), platform::stringMember(*c.report, "universal"));
    }
    auto page = presentedPage(host);
    EXPECT_EQ(page != nullptr, c.page.has_value());
    if (page && c.page) {
      EXPECT_EQ(page->startPage.rfind(*c.page, 0), 0u) << page->startPage;
    }
    // The page flag matches: pageActive() is true exactly when a page is expected.
    EXPECT_EQ(QVWebController::pageActive(), c.page.has_value());
    server->server().stop();
  }
}

// The payment app deciphers the payload and answers through the host's result URL.
TEST_F(PaymentControlE2E, PayloadRoundTripThroughTheSimulatedApp) {
  struct Case {
    std::optional<std::string> appServer;
    std::size_t members;
  };
  // With app_server absent, the payload has 3 members (tn, scheme, mode). An empty or set
  // app_server adds "server", making 4.
  for (const Case& c : {Case{std::nullopt, 3}, Case{"", 4}, Case{"https://app.sandbox.qvpay.test", 4}}) {
    SCOPED_TRACE(c.appServer.value_or("(absent)"));
    platform::Application::reset();
    platform::InstalledApps::reset();
    // Cleared so an app server from the previous case cannot reach this payload.
    QVPaymentData::sharedData()->setAppServer(std::nullopt);
    Application::shared().urlSchemes = {"paydemo"};
    std::optional<std::string> code;
    std::optional<Json> data;
    auto delegate = std::make_shared<qvtest::HostAppDelegate>();
    // The host app hands the result URL to handlePaymentResult; its block stores the code and data
    // the test checks.
    delegate->handle = [&](const std::string& url) {
      control->handlePaymentResult(url, [&](const auto& c2, const auto& d2) {
        code = c2;
        data = d2;
      });
    };
    Application::shared().launch(delegate);
    auto wallet = qvtest::SimulatedPaymentApp::install();
    wallet->resultData = R"({"orderId":"42"})";

    Json app = Json{{"type", "app"}, {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}};
    if (c.appServer) app["app_server"] = *c.appServer;
    // An empty mode, which the payload carries as "" below.
    control->startPay("TN-PAYLOAD", "paydemo", "", host.root);
    QVPaymentControlTestPeer::dispatchWithConfigs(*control, Json::array({app}),
                                                  QVPaymentControlTestPeer::generation(*control));
    testing::settle();
    // Waits up to 5 s of real time for the simulated app's answer to come back through the host.
    RunLoop::main().runUntil([&] { return code.has_value(); }, 5);

    ASSERT_EQ(wallet->launches.size(), 1u);
    const auto& launch = wallet->launches[0];
    const std::string url = launch.url;
    ASSERT_EQ(url.rfind("qvpaysdk://qvpay?paydata=", 0), 0u);
    const std::size_t s = url.find("&s=");
    ASSERT_NE(s, std::string::npos);
    // Twenty characters follow "&s=", and the paydata between the prefix and "&s=" has a length
    // that is a multiple of 16.
    EXPECT_EQ(url.size() - s - 3, 20u);
    EXPECT_EQ((s - std::string("qvpaysdk://qvpay?paydata=").size()) % 16, 0u);
    ASSERT_TRUE(launch.key);
    EXPECT_EQ(launch.key->size(), 16u);
    ASSERT_TRUE(launch.payload);
    EXPECT_EQ(launch.payload->size(), c.members);
    EXPECT_EQ((*launch.payload)["tn"], "TN-PAYLOAD");
    EXPECT_EQ((*launch.payload)["scheme"], "paydemo");
    EXPECT_EQ((*launch.payload)["mode"], "");
    if (c.appServer) {
      EXPECT_EQ((*launch.payload)["server"], *c.appServer);
    }
    // The app's resultData comes back as success with the same JSON object.
    EXPECT_EQ(code, "success");
    EXPECT_EQ(data, (Json{{"orderId", "42"}}));
  }
}

}  // namespace
}  // namespace paycontrol
