/*
 * Tests the payment record: a fresh record has no transaction fields and a zero rotation size, and
 * its network mode is read from the device's reachability at each call rather than stored once. A
 * status number maps onto a mode, the device facts form a ten-member object of texts, and
 * sharedData hands out one record whose fields keep their last values.
 */
#include "paycontrol/support/qv_payment_data.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/device.hpp"

namespace paycontrol {
namespace {

using platform::Device;
using platform::Reachability;

TEST(QVPaymentDataTest, StartsEmptyAndFollowsReachabilityWithoutOutsideCalls) {
  Device::profile().reachability = Reachability::None;
  QVPaymentData data;
  EXPECT_FALSE(data.tn());
  EXPECT_FALSE(data.mode());
  EXPECT_FALSE(data.schemeURL());
  EXPECT_FALSE(data.appServer());
  EXPECT_EQ(data.toRotationSize().width, 0);
  EXPECT_EQ(data.toRotationSize().height, 0);
  EXPECT_EQ(data.networkMode(), "none");
  EXPECT_EQ(data.deviceInfo()["network_mode"], "none");

  // There is no update call on the record between these steps; the mode changes only because the
  // device's reachability did.
  Device::setReachability(Reachability::WiFi);
  EXPECT_EQ(data.networkMode(), "wifi");
  EXPECT_EQ(data.deviceInfo()["network_mode"], "wifi");
  Device::setReachability(Reachability::WWAN);
  EXPECT_EQ(data.networkMode(), "wwan");
  Device::setReachability(Reachability::None);
  EXPECT_EQ(data.networkMode(), "none");
}

TEST(QVPaymentDataTest, StatusOutsideTheKnownOnesMeansNoNetwork) {
  QVPaymentData data;
  // Only 1 and 2 are known statuses; 0, 3 and -1 all fall back to "none", and each update replaces
  // the previous mode.
  const std::pair<int, const char*> cases[] = {{1, "wifi"}, {0, "none"}, {2, "wwan"}, {3, "none"}, {-1, "none"}};
  for (const auto& [status, expected] : cases) {
    data.updateNetworkMode(status);
    EXPECT_EQ(data.networkMode(), expected) << status;
  }
}

TEST(QVPaymentDataTest, DeviceInfoHoldsTheTenFactsAsTexts) {
  auto& p = Device::profile();
  p.modelIdentifier = "iPhone10,3";
  p.systemVersion = "12.4";
  p.screenSize = {375, 812};
  p.scale = 3;
  p.orientation = platform::Orientation::LandscapeLeft;  // the bounds follow the orientation
  p.timeZone = "Europe/Paris";
  p.modifiedSystem = true;
  p.preferredLanguages = {"fr-FR", "en-US"};
  p.reachability = Reachability::WWAN;

  // Resolution traced: 375 x 812 points at scale 3 give 1125 x 2436 pixels, and landscape swaps
  // the bounds, so the text is 2436x1125. "root" is "1" because modifiedSystem is set, and
  // "locale" takes only the first preferred language.
  platform::Json info = QVPaymentData().deviceInfo();
  platform::Json expected = {{"terminal_version", "3.3.6"}, {"terminal_resolution", "2436x1125"},
                             {"os_name", "iOS"},            {"os_version", "12.4"},
                             {"device_model", "iPhone10,3"}, {"time_zone", "Europe/Paris"},
                             {"root", "1"},                 {"locale", "fr-FR"},
                             {"has_sdk", "0"},              {"network_mode", "wwan"}};
  EXPECT_EQ(info, expected);
}

TEST(QVPaymentDataTest, AbsentDeviceFactIsTheEmptyText) {
  Device::profile().preferredLanguages.clear();
  Device::profile().modelIdentifier.clear();
  platform::Json info = QVPaymentData().deviceInfo();
  // Cleared facts still give all ten members, as empty texts rather than missing ones.
  EXPECT_EQ(info.size(), 10u);
  EXPECT_EQ(info["locale"], "");
  EXPECT_EQ(info["device_model"], "");
  EXPECT_EQ(info["root"], "0");
  EXPECT_EQ(info["terminal_resolution"], "750x1334");
}

TEST(QVPaymentDataTest, SharedRecordIsOneAndKeepsTheLastValues) {
  auto shared = QVPaymentData::sharedData();
  // The same pointer comes back on every call; the second setTn replaces the first, while
  // appServer, set once, stays.
  EXPECT_EQ(shared, QVPaymentData::sharedData());
  shared->setTn("201");
  shared->setAppServer("server-a");
  shared->setTn("202");
  EXPECT_EQ(QVPaymentData::sharedData()->tn(), "202");
  EXPECT_EQ(QVPaymentData::sharedData()->appServer(), "server-a");
}

}  // namespace
}  // namespace paycontrol
