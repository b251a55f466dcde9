// Discovery against the sandbox scan and direct-app file servers: the blocks a run calls
// for each cache state and server answer, the files asked for, the scan cache refresh,
// and the time-out that silences a late answer.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/support/server_key_holder.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "testing/config_server/config_file_server.hpp"

namespace paycontrol {
namespace {

using platform::Json;
using platform::RunLoop;
using qvtest::ConfigFault;
using qvtest::ConfigFileKind;
using qvtest::ConfigFileServer;
using qvtest::FileAnswer;

// Builds a one-entry list of type "app" whose single package gives a schema and an abbreviation,
// the shape from which an installed package's abbreviation is reported; SetUp installs and
// declares both schemes used below, so either list reports one app.
Json appList(const char* schema, const char* abbreviation) {
  return Json::array({Json{{"type", "app"},
                           {"sort", "1"},
                           {"package_info", Json::array({Json{{"schema", schema}, {"appEnAbbr", abbreviation}}})}}});
}

// The two lists differ only in scheme and abbreviation, so "succ SDK" shows that the cache
// answered and "succ WALLET" shows that the server's list answered.
const Json kCachedList = appList("qvpaysdk://", "SDK");
const Json kServerList = appList("qvpaywallet://", "WALLET");
// The merchant's UTF-8 bytes in hex: 'a' 'b' 'c' are 0x61 0x62 0x63, giving "616263".
const std::string kMerchantFile = "616263.json";  // "abc"
// The one name asked for when there is no merchant, or after the merchant file is missing,
// whatever the mode.
const std::string kFallbackFile = "conf_mode_04.json";

class DiscoveryE2E : public ::testing::Test {
 protected:
  // The manual clock means time-outs fire only through advance(). "qvother" is declared here so
  // the scan test can later install an app with that scheme and see it counted.
  void SetUp() override {
    platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
    RunLoop::main().useManualClock();
    platform::Application::shared().queriesSchemes = {"qvpaysdk", "qvpaywallet", "qvother"};
    platform::InstalledApps::install("com.qvpay.sdk", {"qvpaysdk"});
    platform::InstalledApps::install("com.qvpay.wallet", {"qvpaywallet"});
  }

  // Turns each block into one string, "succ" plus the apps or "fail code message", so a case
  // checks the order and count of every block with one vector comparison.
  void getDirectApps(const std::optional<std::string>& mode, const std::optional<std::string>& merchant) {
    control->getDirectApps(
        mode, merchant,
        [this](const std::vector<std::string>& apps) {
          std::string call = "succ";
          for (const auto& app : apps) call += " " + app;
          calls.push_back(call);
        },
        [this](const std::string& code, const std::string& message) { calls.push_back("fail " + code + " " + message); });
  }

  // Real time until no request of the run is running, then the posted blocks.
  void awaitRequests() {
    // Waits until neither the merchant operation nor the default operation holds a live
    // connection. An operation that is set but has no connection counts as finished. The wait
    // gives up after 15 s.
    RunLoop::main().runUntil(
        [&] {
          for (const auto* operation : {&QVPaymentControlTestPeer::directAppMerchantOperation(*control),
                                        &QVPaymentControlTestPeer::directAppDefaultOperation(*control)}) {
            if (*operation && (*operation)->connection()) return false;
          }
          return true;
        },
        15);
    testing::settle();
  }

  // Replaced in each case of the first test after destory(), so that a run from an earlier case
  // cannot report into a later one.
  std::shared_ptr<QVPaymentControl> control = QVPaymentControl::defaultControl();
  std::vector<std::string> calls;
};

TEST_F(DiscoveryE2E, DirectAppRunsReportByCacheAndAnswer) {
  // Each value selects what the switch below has the server serve for mode "00".
  enum class Answer { Good, FallbackGood, ServerError, Never, BadSignature, Dropped, FallbackMissing };
  // A correctly signed answer carrying kServerList and rules; Good and FallbackGood differ only in
  // the file that receives it.
  const FileAnswer good{.script = {.configs = kServerList, .centerRulesConf = "rules"}};
  struct Case {
    const char* name;
    bool cached;
    Answer answer;
    std::vector<std::string> calls;
    // Whether kServerList, and not an older cache or nothing, is read back from the direct-app
    // cache once the run has ended.
    bool serverListCached;
  };
  // Without a cache, only the server reports: one succ or one fail. With a valid cache, "succ SDK"
  // comes first. A server failure then adds a fail, a good answer only refreshes the cache, and an
  // answer that never comes adds nothing.
  const Case cases[] = {
      {"absent, good", false, Answer::Good, {"succ WALLET"}, true},
      {"absent, 404 then fallback", false, Answer::FallbackGood, {"succ WALLET"}, true},
      {"absent, 500", false, Answer::ServerError, {"fail 02 network error"}, false},
      {"absent, never", false, Answer::Never, {"fail 02 network error"}, false},
      {"absent, bad signature", false, Answer::BadSignature, {"fail 03 unknown error"}, false},
      {"absent, dropped", false, Answer::Dropped, {"fail 02 network error"}, false},
      {"absent, fallback missing too", false, Answer::FallbackMissing, {"fail 02 network error"}, false},
      {"valid, good", true, Answer::Good, {"succ SDK"}, true},
      {"valid, 404 then fallback", true, Answer::FallbackGood, {"succ SDK"}, true},
      {"valid, 500", true, Answer::ServerError, {"succ SDK", "fail 02 network error"}, false},
      {"valid, never", true, Answer::Never, {"succ SDK"}, false},
      {"valid, bad signature", true, Answer::BadSignature, {"succ SDK", "fail 03 unknown error"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dispatcher: nothing of the previous case's run can report into this one.
    QVPaymentControl::destory();
    control = QVPaymentControl::defaultControl();
    calls.clear();
    // The cache is removed for every case and primed again only for the "valid" cases, under mode
    // "00" with rules, so what the run reads matches the case.
    std::filesystem::remove(QVPaymentControlTestPeer::directAppConfigPath());
    if (c.cached) {
      ASSERT_TRUE(
          testing::primeDiscoveryCache(QVPaymentControlTestPeer::directAppConfigPath(), kCachedList, "00", "rules"));
    }
    auto server = ConfigFileServer::start("00");
    ASSERT_TRUE(server);
    // FallbackGood serves only the fallback file, so the merchant file is missing. FallbackMissing
    // serves nothing, so both files are missing.
    switch (c.answer) {
      case Answer::Good: server->serve(ConfigFileKind::DirectApp, kMerchantFile, good); break;
      case Answer::FallbackGood: server->serve(ConfigFileKind::DirectApp, kFallbackFile, good); break;
      case Answer::ServerError: server->serve(ConfigFileKind::DirectApp, kMerchantFile, {.status = 500}); break;
      case Answer::Never:
        server->serve(ConfigFileKind::DirectApp, kMerchantFile, {.script = {.configs = kServerList, .never = true}});
        break;
      case Answer::BadSignature:
        server->serve(ConfigFileKind::DirectApp, kMerchantFile,
                      {.script = {.configs = kServerList, .fault = ConfigFault::WrongKeySet}});
        break;
      case Answer::Dropped:
        server->serve(ConfigFileKind::DirectApp, kMerchantFile, {.script = {.configs = kServerList}, .dropped = true});
        break;
      case Answer::FallbackMissing: break;
    }

    getDirectApps("00", "abc");
    // A run that is never answered is checked just before and just after 5 s. At 4.9 s, only the
    // cache's "succ SDK" may have come (cases with no cache have nothing). The last 0.1 s reaches
    // the time-out.
    if (c.answer == Answer::Never) {
      ASSERT_TRUE(testing::awaitRequests(server->server(), 1));
      RunLoop::main().advance(4.9);
      testing::settle();
      // The expected prefix is one entry ("succ SDK") with a cache and zero without one.
      EXPECT_EQ(calls, std::vector<std::string>(c.calls.begin(), c.calls.begin() + (c.cached ? 1 : 0)));
      RunLoop::main().advance(0.1);
      testing::settle();
    } else {
      awaitRequests();
    }
    RunLoop::main().advance(10);  // a time-out after the end would show here
    testing::settle();
    EXPECT_EQ(calls, c.calls);

    // Only the two fallback answers cause a second request, for the fallback file, after the
    // merchant file.
    const bool viaFallback = c.answer == Answer::FallbackGood || c.answer == Answer::FallbackMissing;
    std::vector<std::string> paths{ConfigFileServer::path(ConfigFileKind::DirectApp, kMerchantFile)};
    if (viaFallback) paths.push_back(ConfigFileServer::path(ConfigFileKind::DirectApp, kFallbackFile));
    // Exactly one request per file and in this order, so a failing answer is never retried.
    EXPECT_EQ(server->paths(), paths);
    // Read back under the run's mode "00". Only an accepted answer replaces the cache; otherwise a
    // primed list stays, or nothing is there.
    const auto local = QVPaymentControlTestPeer::getDirectAppLocalConfig(*control, "00");
    if (c.serverListCached) {
      EXPECT_EQ(local, kServerList) << "accepted with its rules when read back";
    } else if (c.cached) {
      EXPECT_EQ(local, kCachedList);
    } else {
      EXPECT_FALSE(local);
    }
  }
}

// The merchant information's UTF-8 bytes in hex name the file; without it, or when the
// merchant file is missing, every mode falls back to the same file name.
TEST_F(DiscoveryE2E, FileNamesAndFallbackPerMode) {
  struct Case {
    ConfigFileKind kind;
    std::optional<std::string> mode;
    std::optional<std::string> merchant;
    std::string servedFile;
    // The request paths expected in order; servedFile is the only file the server has.
    std::vector<std::string> files;
  };
  // A served merchant file ends the asking at one request. A missing one leads to the fallback
  // file. "商户" names an uppercase-hex file. A blank merchant or no merchant asks only the
  // fallback, and the scan kind follows the same naming.
  const Case cases[] = {
      {ConfigFileKind::DirectApp, "00", "abc", kMerchantFile, {kMerchantFile}},
      {ConfigFileKind::DirectApp, "01", "abc", kFallbackFile, {kMerchantFile, kFallbackFile}},
      {ConfigFileKind::DirectApp, "99", "abc", kFallbackFile, {kMerchantFile, kFallbackFile}},
      {ConfigFileKind::DirectApp, "01", "商户", "E59586E688B7.json", {"E59586E688B7.json"}},
      {ConfigFileKind::DirectApp, "99", " ", kFallbackFile, {kFallbackFile}},
      {ConfigFileKind::DirectApp, std::nullopt, std::nullopt, kFallbackFile, {kFallbackFile}},
      {ConfigFileKind::Scan, "01", "abc", kFallbackFile, {kMerchantFile, kFallbackFile}},
      {ConfigFileKind::Scan, "", std::nullopt, kFallbackFile, {kFallbackFile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.value_or("(none)") + " " + c.merchant.value_or("(none)"));
    calls.clear();
    // Both caches are removed so each case has to ask the server rather than answer from a file
    // left by an earlier case.
    std::filesystem::remove(QVPaymentControlTestPeer::directAppConfigPath());
    std::filesystem::remove(QVPaymentControlTestPeer::scanConfigPath());
    // A payment's key set is in force; discovery must leave it so.
    QVCodecUtil().selectServerKeyForMode("95");
    // With no mode or an empty one, the server is started for "00", where this case expects the
    // run to go.
    auto server = ConfigFileServer::start(c.mode.value_or("").empty() ? "00" : *c.mode);
    ASSERT_TRUE(server);
    server->serve(c.kind, c.servedFile, {.script = {.configs = kServerList}});

    if (c.kind == ConfigFileKind::DirectApp) {
      getDirectApps(c.mode, c.merchant);
      awaitRequests();
      EXPECT_EQ(calls, std::vector<std::string>{"succ WALLET"}) << "signed under the mode's key set";
    } else {
      // The call answers at once from the local list. The refresh writes the scan cache later, so
      // the test waits for the file and reads it back under the same mode the server was started
      // for.
      control->isPaymentAppInstalled(c.mode, c.merchant);
      ASSERT_TRUE(
          RunLoop::main().runUntil([] { return platform::fileExists(QVPaymentControlTestPeer::scanConfigPath()); },
                                   15));
      EXPECT_EQ(QVPaymentControlTestPeer::getAppScanLocalConfig(*control, c.mode.value_or("").empty() ? "00" : *c.mode),
                kServerList);
    }
    std::vector<std::string> paths;
    for (const auto& file : c.files) paths.push_back(ConfigFileServer::path(c.kind, file));
    EXPECT_EQ(server->paths(), paths);
    // Key set 4 is the one selected for "95" above; discovery under other modes must not leave its
    // own set in force.
    EXPECT_EQ(ServerKeyHolder::instance().keySet(), 4);
  }
}

TEST_F(DiscoveryE2E, ScanAnswersFromTheLocalListAndRefreshesItSilently) {
  auto server = ConfigFileServer::start("00");
  ASSERT_TRUE(server);
  // Every call below uses mode "00" and merchant "abc", so each refresh asks this one path.
  const std::string merchantPath = ConfigFileServer::path(ConfigFileKind::Scan, kMerchantFile);
  // Waits until the server has seen `count` requests, then runs 0.5 s of real time so the client
  // can handle the last answer.
  auto awaitPaths = [&](std::size_t count) {
    ASSERT_TRUE(testing::awaitRequests(server->server(), count));
    RunLoop::main().runUntil([] { return false; }, 0.5);  // the answer's handling
  };

  // No cache: the default list names the installed app; the refresh fails silently.
  server->serve(ConfigFileKind::Scan, kMerchantFile, {.status = 500});
  // The answer comes from the default list before any refresh, and the 500 leaves no scan cache
  // file.
  EXPECT_TRUE(control->isPaymentAppInstalled("00", "abc"));
  awaitPaths(1);
  EXPECT_FALSE(platform::fileExists(QVPaymentControlTestPeer::scanConfigPath()));

  // An answer that does not verify is not kept either.
  server->serve(ConfigFileKind::Scan, kMerchantFile,
                {.script = {.configs = appList("qvother://", "OTHER"), .fault = ConfigFault::WrongKeySet}});
  EXPECT_TRUE(control->isPaymentAppInstalled("00", "abc"));
  awaitPaths(2);
  EXPECT_FALSE(platform::fileExists(QVPaymentControlTestPeer::scanConfigPath()));

  // A verified answer serves the next call: its only app is not installed.
  server->serve(ConfigFileKind::Scan, kMerchantFile, {.script = {.configs = appList("qvother://", "OTHER")}});
  // Still true: this answer comes from the default list, because the verified list is written only
  // afterwards, as the wait for the file shows.
  EXPECT_TRUE(control->isPaymentAppInstalled("00", "abc"));
  ASSERT_TRUE(
      RunLoop::main().runUntil([] { return platform::fileExists(QVPaymentControlTestPeer::scanConfigPath()); }, 15));
  // The cached list names only a "qvother" app, which is not yet installed.
  EXPECT_FALSE(control->isPaymentAppInstalled("00", "abc"));
  platform::InstalledApps::install("com.qvpay.other", {"qvother"});
  EXPECT_TRUE(control->isPaymentAppInstalled("00", "abc"));
  // Five calls made five requests, one each, so every call refreshes, whatever it answered.
  awaitPaths(5);
  EXPECT_EQ(server->paths(), std::vector<std::string>(5, merchantPath));
}

TEST_F(DiscoveryE2E, LateAnswerAfterTheTimeOutIsNeitherReportedNorDelivered) {
  auto server = ConfigFileServer::start("00");
  ASSERT_TRUE(server);
  // About 40 chunks 0.2 s apart: the whole answer would take some 8 s.
  server->serve(ConfigFileKind::DirectApp, kMerchantFile,
                {.script = {.configs = kServerList, .centerRulesConf = "rules"}, .trickleSeconds = 0.2});
  getDirectApps("00", "abc");
  // The request must reach the server first; otherwise the 5 s advance could run before any data
  // is sent.
  ASSERT_TRUE(testing::awaitRequests(server->server(), 1));
  // The 5 s time-out fires while the answer is still trickling in, and it reports the single
  // network error.
  RunLoop::main().advance(5.0);
  testing::settle();
  EXPECT_EQ(calls, std::vector<std::string>{"fail 02 network error"});
  EXPECT_FALSE(QVPaymentControlTestPeer::directAppMerchantOperation(*control))
      << "the request is cancelled and forgotten";

  // The server notices the client has gone at its next chunk and stops writing.
  RunLoop::main().runUntil([] { return false; }, 1.0);
  const auto stopped = server->server().deliveries().at(0);
  RunLoop::main().runUntil([] { return false; }, 0.6);
  const auto later = server->server().deliveries().at(0);
  EXPECT_FALSE(later.complete);
  EXPECT_EQ(later.chunkedBytes, stopped.chunkedBytes);
  // Neither the cut answer nor the time-out adds a block, and nothing is cached.
  EXPECT_EQ(calls, std::vector<std::string>{"fail 02 network error"});
  EXPECT_FALSE(QVPaymentControlTestPeer::getDirectAppLocalConfig(*control, "00"));
}

}  // namespace
}  // namespace paycontrol
