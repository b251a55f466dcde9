// Discovery without sockets: which packages count as installed apps, the local scan list,
// and what a run that a new call cancels is told.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"

namespace paycontrol {
namespace {

using platform::Json;
using platform::RunLoop;

Json package(const char* schema, std::optional<const char*> abbreviation) {
  Json p = {{"schema", schema}};
  if (abbreviation) p["appEnAbbr"] = *abbreviation;
  return p;
}

Json appConfig(Json packages, const char* sort = "1") {
  return Json{{"type", "app"}, {"sort", sort}, {"package_info", std::move(packages)}};
}

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
    RunLoop::main().useManualClock();
    auto& application = platform::Application::shared();
    application.queriesSchemes = {"qvpaysdk", "qvpaywallet", "qvbank", "qvplain"};
    platform::InstalledApps::install("com.qvpay.sdk", {"qvpaysdk"});
    platform::InstalledApps::install("com.qvpay.wallet", {"qvpaywallet"});
    platform::InstalledApps::install("com.qvpay.plain", {"qvplain"});
    platform::InstalledApps::install("com.qvpay.undeclared", {"qvundeclared"});
  }
  std::shared_ptr<QVPaymentControl> control = QVPaymentControl::defaultControl();
};

TEST_F(DiscoveryTest, InstalledAppsInListOrder) {
  // Package order, not "sort"; configurations of other types and unopenable schemes
  // contribute nothing, nor does an installed package without an abbreviation.
  const Json list = Json::array({
      Json{{"type", "wap"}, {"package_info", Json::array({package("qvpaysdk://", "WAP")})}},
      appConfig(Json::array({package("qvpaywallet://", "WALLET"), package("qvbank://", "BANK"),
                             package("qvplain://", std::nullopt), package("qvundeclared://", "HIDDEN")}),
                "9"),
      appConfig(Json::array({package("qvpaysdk://", "SDK"), Json{{"schema", 7}, {"appEnAbbr", "BADSCHEMA"}}}), "1"),
      appConfig(Json::object()),
  });
  EXPECT_EQ(QVPaymentControlTestPeer::getDirectAppsFrom(list), (std::vector<std::string>{"WALLET", "SDK"}));
  EXPECT_TRUE(
      QVPaymentControlTestPeer::getDirectAppsFrom(Json::array({appConfig(Json::array({package("qvbank://", "BANK")}))}))
          .empty());
  EXPECT_TRUE(QVPaymentControlTestPeer::getDirectAppsFrom(Json::object()).empty());
}

TEST_F(DiscoveryTest, LocalScanListIsTheCacheOrTheDefault) {
  const Json defaultList = QVPaymentControlTestPeer::getAppScanLocalConfig(*control, "00");
  ASSERT_TRUE(defaultList.is_array());
  ASSERT_FALSE(defaultList.empty());
  EXPECT_EQ(defaultList[0]["type"], "app");

  const Json cachedList = Json::array({appConfig(Json::array({package("qvplain://", "PLAIN")}))});
  ASSERT_TRUE(testing::primeDiscoveryCache(QVPaymentControlTestPeer::scanConfigPath(), cachedList, "01", "rules"));
  EXPECT_EQ(QVPaymentControlTestPeer::getAppScanLocalConfig(*control, "01"), cachedList);
  // Signed under the key set of "01" but stored as "00": checked under set 4, it fails.
  ASSERT_TRUE(
      testing::primeDiscoveryCache(QVPaymentControlTestPeer::scanConfigPath(), cachedList, "00", "rules", "01"));
  EXPECT_EQ(QVPaymentControlTestPeer::getAppScanLocalConfig(*control, "00"), defaultList);
  EXPECT_FALSE(QVPaymentControlTestPeer::getDirectAppLocalConfig(*control, "00"))
      << "no direct-app cache, and no default for it";
}

// Either cache serves only a run of the trust it was written for (the same key set and
// the same endpoint trust), checked under that run's own key.
TEST_F(DiscoveryTest, CachesServeOnlyARunOfTheirOwnTrust) {
  const Json defaultScanList = QVPaymentControlTestPeer::getAppScanLocalConfig(*control, "00");
  const Json cachedList = Json::array({appConfig(Json::array({package("qvplain://", "PLAIN")}))});
  ASSERT_NE(cachedList, defaultScanList);
  struct Case {
    const char* storedMode;
    const char* signedForMode;
    const char* runMode;
    bool served;
  };
  const Case cases[] = {
      {"00", "00", "00", true},  {"95", "95", "00", true},
      {"02", "02", "02", true},  {"CF", "CF", "99", true},
      {"99", "99", "98", true},  {"99", "99", "00", false},  // a development list over plain HTTP for a production run
      {"01", "01", "00", false}, {"99", "99", "02", false},  // the key set of "02", but not its trust
      {"CF", "CF", "02", false}, {"02", "02", "99", false},
      {"00", "00", "01", false}, {"99", "00", "00", false},  // stored as another mode than the one it was signed for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("written by ") + c.storedMode + " for a run of " + c.runMode);
    for (const auto& path :
         {QVPaymentControlTestPeer::scanConfigPath(), QVPaymentControlTestPeer::directAppConfigPath()}) {
      ASSERT_TRUE(testing::primeDiscoveryCache(path, cachedList, c.storedMode, std::nullopt, c.signedForMode));
    }
    EXPECT_EQ(QVPaymentControlTestPeer::getAppScanLocalConfig(*control, c.runMode),
              c.served ? cachedList : defaultScanList);
    EXPECT_EQ(QVPaymentControlTestPeer::getDirectAppLocalConfig(*control, c.runMode),
              c.served ? std::optional<Json>(cachedList) : std::nullopt);
  }

  // Through the host's call: a development mode's list answers nothing for "00" (and
  // the built-in list names no app installed here). Both answers come from the cache
  // before any refresh can land.
  ASSERT_TRUE(testing::primeDiscoveryCache(QVPaymentControlTestPeer::scanConfigPath(), cachedList, "99"));
  platform::Application::shared().queriesSchemes = {"qvplain"};
  EXPECT_FALSE(control->isPaymentAppInstalled("00", std::nullopt));
  EXPECT_TRUE(control->isPaymentAppInstalled("99", std::nullopt)) << "the cache still serves its own trust";
  testing::settle();
}

// A mode without file servers fails every request at once, so each run ends on its own
// "network error" unless a newer call cancels it first.
TEST_F(DiscoveryTest, CancelledRunThatWasNotAnsweredGetsOneUnknownError) {
  std::vector<std::string> calls;
  auto succ = [&](const char* run) {
    return [&calls, run](const std::vector<std::string>& apps) {
      calls.push_back(std::string(run) + " succ " + std::to_string(apps.size()));
    };
  };
  auto fail = [&](const char* run) {
    return [&calls, run](const std::string& code, const std::string& message) {
      calls.push_back(std::string(run) + " fail " + code + " " + message);
    };
  };
  control->getDirectApps("03", "abc", succ("first"), fail("first"));
  control->getDirectApps("03", std::nullopt, succ("second"), fail("second"));
  EXPECT_TRUE(calls.empty()) << "blocks run on the main queue, never inside the call";
  RunLoop::main().runUntil([&] { return calls.size() >= 2; }, 5);
  RunLoop::main().advance(10);
  EXPECT_EQ(calls, (std::vector<std::string>{"first fail 03 unknown error", "second fail 02 network error"}));

  // A run already answered from the local list is told nothing more when cancelled.
  calls.clear();
  ASSERT_TRUE(testing::primeDiscoveryCache(QVPaymentControlTestPeer::directAppConfigPath(),
                                           Json::array({appConfig(Json::array({package("qvpaysdk://", "SDK")}))}),
                                           "03"));
  control->getDirectApps("03", "abc", succ("third"), fail("third"));
  control->getDirectApps("03", "abc", succ("fourth"), nullptr);
  RunLoop::main().runUntil([&] { return calls.size() >= 2; }, 5);
  RunLoop::main().advance(10);
  EXPECT_EQ(calls, (std::vector<std::string>{"third succ 1", "fourth succ 1"}));
}

}  // namespace
}  // namespace paycontrol
