/*
 * Implements the shared payment record and the device facts. sharedData builds the record once per
 * process. Its constructor subscribes to reachability notifications and sets networkMode from the
 * device's current status, and each later notification recomputes it the same way. deviceInfo
 * reads every fact anew on each call through QVSysInfoUtil, which takes each one from the
 * platform's device profile or screen.
 */
#include "paycontrol/support/qv_payment_data.hpp"

#include <cstdio>

#include "platform/foundation/device.hpp"

namespace paycontrol {

namespace {
// Sent as "terminal_version" in every device-facts dictionary.
constexpr const char* kTerminalVersion = "3.3.6";
}

// A function-local static: it is created on the first call, its initialization is thread-safe
// under the language rules, and it is kept until static destruction.
std::shared_ptr<QVPaymentData> QVPaymentData::sharedData() {
  static const std::shared_ptr<QVPaymentData> shared = std::make_shared<QVPaymentData>();
  return shared;
}

QVPaymentData::QVPaymentData() {
  // The token lives in the record, so the observer never outlives it.
  internetReachability =
      platform::NotificationCenter::defaultCenter().addObserver(platform::kReachabilityChangedNotification,
                                                                [this](const platform::Notification& notification) {
                                                                  reachabilityChanged(notification);
                                                                });
  // Without this call, networkMode would stay absent until the first change, and deviceInfo would
  // send the empty text.
  updateNetworkMode(static_cast<int>(platform::Device::profile().reachability));
}

// Returns a copy of the weak pointer taken under the lock; callers must lock it themselves to
// reach the controller.
std::weak_ptr<platform::ViewController> QVPaymentData::viewController() const {
  std::lock_guard lock(mutex_);
  return viewController_;
}

void QVPaymentData::setViewController(std::weak_ptr<platform::ViewController> controller) {
  std::lock_guard lock(mutex_);
  viewController_ = std::move(controller);
}

platform::Size QVPaymentData::toRotationSize() const {
  std::lock_guard lock(mutex_);
  return toRotationSize_;
}

void QVPaymentData::setToRotationSize(platform::Size size) {
  std::lock_guard lock(mutex_);
  toRotationSize_ = size;
}

void QVPaymentData::reachabilityChanged(const platform::Notification&) {
  // The platform has one monitor; its current status is the device's.
  updateNetworkMode(static_cast<int>(platform::Device::profile().reachability));
}

// Any status other than WiFi or WWAN gives "none", including NotReachable and out-of-range values.
// Casting an int to this enum is valid because its underlying type is int.
void QVPaymentData::updateNetworkMode(int status) {
  switch (static_cast<NetworkStatus>(status)) {
    case NetworkStatus::ReachableViaWiFi:
      setNetworkMode("wifi");
      break;
    case NetworkStatus::ReachableViaWWAN:
      setNetworkMode("wwan");
      break;
    default:
      setNetworkMode("none");
  }
}

// Keys go in a fixed order, which the configuration request keeps. "os_name" is always "iOS", and
// "has_sdk" is always "0".
platform::Json QVPaymentData::deviceInfo() const {
  platform::Json info = platform::Json::object();
  info["terminal_version"] = kTerminalVersion;
  info["terminal_resolution"] = QVSysInfoUtil::systemResolution();
  info["os_name"] = "iOS";
  info["os_version"] = QVSysInfoUtil::systemVersion();
  info["device_model"] = QVSysInfoUtil::machineType();
  info["time_zone"] = QVSysInfoUtil::timeZone();
  info["root"] = QVSysInfoUtil::systemType();
  info["locale"] = QVSysInfoUtil::systemLanguage();
  info["has_sdk"] = "0";
  info["network_mode"] = networkMode().value_or("");
  return info;
}

std::string QVSysInfoUtil::systemVersion() { return platform::Device::profile().systemVersion; }

std::string QVSysInfoUtil::machineType() { return platform::Device::profile().modelIdentifier; }

// Example: bounds of 390 by 844 points at scale 3 give "1170x2532". %.0f rounds any fractional
// pixel count.
std::string QVSysInfoUtil::systemResolution() {
  platform::Size bounds = platform::Device::screenBounds();
  double scale = platform::Device::profile().scale;
  char text[64];
  std::snprintf(text, sizeof text, "%.0fx%.0f", bounds.width * scale, bounds.height * scale);
  return text;
}

std::string QVSysInfoUtil::timeZone() { return platform::Device::profile().timeZone; }

std::string QVSysInfoUtil::systemType() { return platform::Device::profile().modifiedSystem ? "1" : "0"; }

// Only the first preferred language is sent; the rest of the list is ignored.
std::string QVSysInfoUtil::systemLanguage() {
  const auto& languages = platform::Device::profile().preferredLanguages;
  return languages.empty() ? std::string() : languages.front();
}

}  // namespace paycontrol
