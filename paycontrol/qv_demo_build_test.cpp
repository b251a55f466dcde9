// The dispatcher as the demo host's build runs it: the 0.3 s decision with the built-in
// list opening the plugin, the install prompt, the scheme-only launch, the plugin's
// result and gate, the payment-app query and the signed content without the rules.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/qv_plugin_entry.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_app/payment_app.hpp"

namespace paycontrol {
namespace {

using platform::Application;
using platform::Json;
using platform::RunLoop;

// The plugin entry as the test sees it: every open call, and whether the gate let the
// tn through, as the real entry checks it.
struct RecordingPluginEntry : QVPayPluginEntry {
  // One record per open call. The arguments and the gate state are captured at call time, because
  // later results clear the gate.
  struct Call {
    std::optional<std::string> tn, mode, server;
    std::shared_ptr<platform::ViewController> viewController;
    std::weak_ptr<QVPayPluginDelegate> delegate;
    bool gatePassed;
  };
  std::vector<Call> calls;
  bool open(const std::optional<std::string>& tn, const std::optional<std::string>& mode,
            const std::shared_ptr<platform::ViewController>& viewController, std::weak_ptr<QVPayPluginDelegate> delegate,
            const std::optional<std::string>& server) override {
    calls.push_back({tn, mode, server, viewController, delegate, qvgate::gatePasses(tn)});
    // The recorded gate result is returned, so a refused tn reaches the dispatcher as a failed
    // open.
    return calls.back().gatePassed;
  }
};

// The wap page address and the download address that the install prompt opens; the tests compare
// opened URLs against them.
const char* kWap = "https://wap.sandbox.qvpay.test/cashier";
const char* kDownload = "https://apps.sandbox.qvpay.test:18450/app/qvpay";

class DemoBuild : public ::testing::Test {
 protected:
  // The bundle identifier lets localCacheKey build a key, so the cache tests can write and read.
  // The manual clock makes timers fire only through RunLoop::main().advance.
  void SetUp() override {
    platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
    Application::shared().urlSchemes = {"paydemo"};
    Application::shared().queriesSchemes = {"qvpaysdk", "qvpaywallet", "otherpay"};
    setPayPluginEntry(entry);
    RunLoop::main().useManualClock();
  }
  // The entry is unregistered so that later tests record nothing through it.
  void TearDown() override { setPayPluginEntry(nullptr); }

  // Null when nothing is presented, or when what is presented is not a navigation controller
  // topped by a web controller.
  std::shared_ptr<QVWebController> presentedPage() const {
    auto container = std::dynamic_pointer_cast<QVNavigationController>(host.root->presentedViewController());
    return container ? std::dynamic_pointer_cast<QVWebController>(container->topViewController()) : nullptr;
  }
  std::vector<std::string> openedURLs() const {
    std::vector<std::string> urls;
    for (const auto& record : Application::shared().openHistory()) urls.push_back(record.url);
    return urls;
  }
  // Starts a payment in a mode without a configuration server and walks `list` at once.
  void walk(const Json& list, const std::string& tn = "T1") {
    control->startPay(tn, "paydemo", "98", host.root);
    // Passing the payment's current generation ties the list to the payment just started.
    QVPaymentControlTestPeer::dispatchWithConfigs(*control, list, QVPaymentControlTestPeer::generation(*control));
    testing::settle();
  }

  testing::HostScreen host;
  std::shared_ptr<RecordingPluginEntry> entry = std::make_shared<RecordingPluginEntry>();
  std::shared_ptr<QVPaymentControl> control = QVPaymentControl::defaultControl();
};

TEST_F(DemoBuild, BuiltInListWithoutPaymentAppOpensThePluginAfterAThirdOfASecond) {
  control->startPay("T1", "paydemo", "", host.root);
  EXPECT_TRUE(qvgate::gatePasses("T1")) << "the start sets the gate from the tn";
  // 0.29 s and then 0.01 s pin the decision to exactly 0.3 s: nothing at 0.29 and one call once
  // 0.30 has passed.
  RunLoop::main().advance(0.29);
  testing::settle();
  EXPECT_TRUE(entry->calls.empty()) << "decided before 0.3 s";
  RunLoop::main().advance(0.01);
  testing::settle();
  ASSERT_EQ(entry->calls.size(), 1u);
  const auto& call = entry->calls[0];
  EXPECT_EQ(call.tn, "T1");
  EXPECT_EQ(call.mode, "");
  EXPECT_EQ(call.viewController, host.root);
  // The control itself is the plugin's delegate, compared as a raw pointer.
  EXPECT_EQ(call.delegate.lock().get(), static_cast<QVPayPluginDelegate*>(control.get()));
  EXPECT_TRUE(call.gatePassed);
  EXPECT_TRUE(openedURLs().empty()) << "no payment app was tried by URL";
  EXPECT_FALSE(control->alertShowed()) << "the built-in list does not ask to install";
}

TEST_F(DemoBuild, InstallPromptDecidesBetweenThePageAndTheDownload) {
  // The app entry needs an install and names only qvpaysdk. After Application::reset the test sets
  // the URL schemes and no queried schemes, so that app counts as missing and the prompt appears
  // ahead of the wap fallback.
  const Json list = Json::array({Json{{"type", "app"},
                                      {"sort", "1"},
                                      {"need_install", "true"},
                                      {"install_msg", "请安装支付控件"},
                                      {"url", kDownload},
                                      {"package_info", Json::array({Json{{"schema", "qvpaysdk://"}}})}},
                                 Json{{"type", "wap"}, {"sort", "2"}, {"url", kWap}}});
  struct Case {
    const char* tap;
    bool page;
    bool download;
  };
  // The first button gives the page and no download; the second opens the download address and no
  // page.
  for (const Case& c : {Case{"取消", true, false}, Case{"确定", false, true}}) {
    SCOPED_TRACE(c.tap);
    Application::reset();
    Application::shared().urlSchemes = {"paydemo"};
    host.window->makeKeyAndVisible();
    walk(list);
    EXPECT_FALSE(presentedPage()) << "the prompt comes first";
    auto prompt = platform::uitest::findFirst<platform::AlertView>(host.window);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), "提示");
    EXPECT_EQ(prompt->message(), "请安装支付控件");
    EXPECT_EQ(prompt->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(prompt->buttonTitleAtIndex(1), "确定");
    EXPECT_TRUE(control->alertShowed());
    ASSERT_TRUE(platform::uitest::tap(platform::uitest::findByText(prompt, c.tap)));
    testing::settle();
    EXPECT_FALSE(control->alertShowed());
    EXPECT_EQ(presentedPage() != nullptr, c.page);
    EXPECT_EQ(openedURLs(), c.download ? std::vector<std::string>{kDownload} : std::vector<std::string>{});
    // Dismissed so that the next case starts with nothing presented.
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    testing::settle();
  }
}

TEST_F(DemoBuild, NeedInstallIsReadAsATruthValue) {
  struct Case {
    Json value;
    bool prompt;
  };
  // Counted true: "true", " Yes" with a leading space, "9", JSON true and 1. Counted false:
  // "false", "0", "no", "" and, through Json(), a member left out.
  const Case cases[] = {{"true", true}, {" Yes", true},  {"9", true},     {true, true},  {1, true},
                        {"false", false}, {"0", false}, {"no", false}, {"", false}, {Json(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // The empty package_info means no app can be launched, so the walk always reaches the prompt
    // or the wap entry.
    Json app = {{"type", "app"}, {"url", kDownload}, {"package_info", Json::array()}};
    if (!c.value.is_null()) app["need_install"] = c.value;
    walk(Json::array({app, Json{{"type", "wap"}, {"url", kWap}}}));
    EXPECT_EQ(control->alertShowed(), c.prompt);
    EXPECT_EQ(presentedPage() == nullptr, c.prompt) << "without a prompt the page opens at once";
    // Button 0 closes the prompt and, as the install test shows, opens the page, which is
    // dismissed below.
    if (auto prompt = platform::uitest::findFirst<platform::AlertView>(host.window)) prompt->clickButtonAtIndex(0);
    testing::settle();
    if (host.root->presentedViewController()) host.root->dismissViewController(false);
    testing::settle();
  }
}

TEST_F(DemoBuild, PaymentAppIsLaunchedByItsSchemeOnly) {
  auto app = qvtest::SimulatedPaymentApp::install("com.qvpay.wallet", {"qvpaysdk"},
                                                  {"https://wallet.sandbox.qvpay.test/pay/"});
  app->answers = false;
  // The trailing "jar" entry is never reached, because the walk ends at the app launch.
  walk(Json::array({Json{{"type", "app"},
                         {"app_server", "https://app.sandbox.qvpay.test"},
                         {"package_info", Json::array({Json{{"universal", "https://wallet.sandbox.qvpay.test/pay/"},
                                                            {"schema", "qvpaysdk://"}}})}},
                    Json{{"type", "jar"}}}),
       "T7");
  const auto& history = Application::shared().openHistory();
  ASSERT_EQ(history.size(), 1u) << "one plain open, no universal link, no report";
  EXPECT_FALSE(history[0].universalLinksOnly);
  EXPECT_TRUE(history[0].url.starts_with("qvpaysdk://qvpay?paydata="));
  ASSERT_EQ(app->launches.size(), 1u);
  EXPECT_EQ(app->launches[0].payload,
            (Json{{"tn", "T7"}, {"scheme", "paydemo"}, {"mode", "98"}, {"server", "https://app.sandbox.qvpay.test"}}));
  EXPECT_TRUE(entry->calls.empty()) << "the walk ends at the launch";
}

TEST_F(DemoBuild, PluginResultOpensTheHostsResultURLAndClearsTheGate) {
  struct Case {
    Json result;
    const char* url;
  };
  // An empty or missing code becomes "fail". Non-string or missing data gives "data=+". Data is
  // form-encoded, so a space becomes "+" and "&" becomes "%26".
  const Case cases[] = {
      {{{"code", "success"}, {"data", "abc"}}, "paydemo://qvpayresult?code=success&data=abc"},
      {{{"code", "cancel"}, {"data", ""}}, "paydemo://qvpayresult?code=cancel&data="},
      {{{"code", ""}, {"data", 5}}, "paydemo://qvpayresult?code=fail&data=+"},
      {Json::object(), "paydemo://qvpayresult?code=fail&data=+"},
      {{{"code", "fail"}, {"data", "a b&c"}}, "paydemo://qvpayresult?code=fail&data=a+b%26c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Application::reset();
    control->startPay("T1", "paydemo", "", host.root);
    ASSERT_TRUE(qvgate::gatePasses("T1"));
    control->QVPayPluginResult(c.result);
    // The result clears the gate digest, and the host's result URL is the only URL opened.
    EXPECT_FALSE(qvgate::dispatcherLaunchDigest());
    EXPECT_EQ(openedURLs(), std::vector<std::string>{c.url});
  }
}

TEST_F(DemoBuild, AbsentTnSchemeOrModeCrashNothingAndNeverPassTheGate) {
  control->startPay("T1", "paydemo", "", host.root);
  // Absent values and an empty view controller replace the earlier payment's record: tn, scheme
  // and mode all become absent.
  control->startPay(std::nullopt, std::nullopt, std::nullopt, {});
  EXPECT_FALSE(qvgate::dispatcherLaunchDigest()) << "the earlier payment's token is gone";
  auto data = QVPaymentData::sharedData();
  EXPECT_FALSE(data->tn());
  EXPECT_FALSE(data->schemeURL());
  EXPECT_FALSE(data->mode());
  RunLoop::main().advance(0.3);
  testing::settle();
  // The plugin still opens after 0.3 s, but with no tn, so the gate refuses it.
  ASSERT_EQ(entry->calls.size(), 1u);
  EXPECT_FALSE(entry->calls[0].tn);
  EXPECT_FALSE(entry->calls[0].gatePassed);
  control->QVPayPluginResult(Json{{"code", "fail"}});
  // With no scheme the result URL starts at "://".
  EXPECT_EQ(openedURLs(), std::vector<std::string>{"://qvpayresult?code=fail&data=+"}) << "no scheme, no crash";
  // The launch payload with nothing in the record.
  Application::shared().queriesSchemes = {"qvpaysdk"};
  auto app = qvtest::SimulatedPaymentApp::install();
  app->answers = false;
  control->launchPaymentAppWithSchema("qvpaysdk://");
  testing::settle();
  ASSERT_EQ(app->launches.size(), 1u);
  // With an empty record the payload holds empty strings and no "server" member.
  EXPECT_EQ(app->launches[0].payload, (Json{{"tn", ""}, {"scheme", ""}, {"mode", ""}}));
}

TEST_F(DemoBuild, PaymentAppQueryReadsOnlyTheLocalList) {
  EXPECT_FALSE(control->isPaymentAppInstalled()) << "built-in list, nothing installed";
  platform::InstalledApps::install("com.example.otherpay", {"otherpay"});
  EXPECT_FALSE(control->isPaymentAppInstalled()) << "the built-in list does not name otherpay";
  auto sdk = qvtest::SimulatedPaymentApp::install();
  EXPECT_TRUE(control->isPaymentAppInstalled());
  platform::InstalledApps::uninstall("com.qvpay.wallet");

  // A verified cache that names otherpay, read after a payment of its key set.
  QVPaymentData::sharedData()->setMode("00");
  const Json cached = Json::array({Json{{"type", "app"}, {"package_info", Json::array({Json{{"schema", "otherpay://"}}})}}});
  auto answer = platform::parseJson(qvtest::ConfigServer::answerFor({.configs = cached}, "T0", 4));
  ASSERT_TRUE(answer);
  (*answer)["tn"] = "T0";
  (*answer)["mode"] = "00";
  ASSERT_TRUE(writeConfigCache(QVPaymentControlTestPeer::paymentConfigPath(), *answer));
  EXPECT_TRUE(control->isPaymentAppInstalled());
  // The answer comes from the cache alone and no configuration request is started.
  EXPECT_FALSE(QVPaymentControlTestPeer::configOperation(*control)) << "no request";
}

TEST_F(DemoBuild, SignedContentLeavesTheRulesOut) {
  const Json list = Json::array({Json{{"type", "wap"}, {"url", kWap}}});
  // signedWithRules decides only whether the server's signature covers the rules; the stored
  // answer carries the rules text either way.
  auto cache = [&](bool signedWithRules) {
    auto answer = platform::parseJson(qvtest::ConfigServer::answerFor(
        {.configs = list, .centerRulesConf = signedWithRules ? std::optional<std::string>("rules") : std::nullopt}, "T0",
        4));
    (*answer)["centerRulesConf"] = "cnVsZXM=";  // "rules"
    (*answer)["tn"] = "T0";
    (*answer)["mode"] = "00";
    return writeConfigCache(QVPaymentControlTestPeer::paymentConfigPath(), *answer);
  };
  QVPaymentData::sharedData()->setMode("00");
  ASSERT_TRUE(cache(false));
  // In this build signedContent leaves the rules out, so a signature over configs and tn verifies
  // and the cached list is used.
  EXPECT_EQ(QVPaymentControlTestPeer::localPaymentConfigs(*control), list) << "configs + tn verifies";
  ASSERT_TRUE(cache(true));
  // A signature that also covers the rules does not match here, so the cached list is not used.
  EXPECT_NE(QVPaymentControlTestPeer::localPaymentConfigs(*control), list) << "a signature over the rules does not";
}

}  // namespace
}  // namespace paycontrol
