#pragma once
// The payment control's process-wide record of the payment in progress, and the device
// facts that the configuration request and the web cashier page send.
//
// Threads: the dispatcher writes the record on the main thread when a payment starts,
// while the path choice of the previous payment may still read it (and write
// `appServer`) on its background queue. Every text property is therefore guarded by one
// mutex: getters return a copy taken under the lock and setters replace the value under
// it, so a reader sees either the old or the new value, never a torn one. A walk that
// overlaps a new start can still mix values of two payments across separate reads; the
// dispatcher serves one payment at a time.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/geometry.hpp"
#include "platform/foundation/notification_center.hpp"

namespace platform {
class ViewController;
}

namespace paycontrol {

// Reachability statuses as the monitor reports them.
enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class QVPaymentData {
 public:
  // The process-wide record, created on first use; it lives for the process.
  static std::shared_ptr<QVPaymentData> sharedData();

  // A record of its own (initCommon): observes reachability changes from the start and
  // takes networkMode from the current status at once.
  QVPaymentData();
  QVPaymentData(const QVPaymentData&) = delete;
  QVPaymentData& operator=(const QVPaymentData&) = delete;

  std::optional<std::string> schemeURL() const { return get(schemeURL_); }
  void setSchemeURL(std::optional<std::string> value) { set(schemeURL_, std::move(value)); }
  std::optional<std::string> tn() const { return get(tn_); }
  void setTn(std::optional<std::string> value) { set(tn_, std::move(value)); }
  std::optional<std::string> mode() const { return get(mode_); }
  void setMode(std::optional<std::string> value) { set(mode_, std::move(value)); }
  std::optional<std::string> networkMode() const { return get(networkMode_); }
  void setNetworkMode(std::optional<std::string> value) { set(networkMode_, std::move(value)); }
  std::optional<std::string> appServer() const { return get(appServer_); }
  void setAppServer(std::optional<std::string> value) { set(appServer_, std::move(value)); }
  std::optional<std::string> jarServer() const { return get(jarServer_); }
  void setJarServer(std::optional<std::string> value) { set(jarServer_, std::move(value)); }

  // Not owned: the host's controller over which pages are presented.
  std::weak_ptr<platform::ViewController> viewController() const;
  void setViewController(std::weak_ptr<platform::ViewController> controller);

  platform::Size toRotationSize() const;
  void setToRotationSize(platform::Size size);

  void reachabilityChanged(const platform::Notification& notification);
  // 0 "none", 1 "wifi", 2 "wwan"; any other value "none".
  void updateNetworkMode(int status);

  // A new dictionary of the ten device facts on every call; every value is a text.
  platform::Json deviceInfo() const;

 private:
  std::optional<std::string> get(const std::optional<std::string>& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  void set(std::optional<std::string>& field, std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    field = std::move(value);
  }

  mutable std::mutex mutex_;
  std::optional<std::string> schemeURL_;
  std::optional<std::string> tn_;
  std::optional<std::string> mode_;
  std::weak_ptr<platform::ViewController> viewController_;
  platform::Observation internetReachability;
  std::optional<std::string> networkMode_;
  std::optional<std::string> appServer_;
  std::optional<std::string> jarServer_;
  platform::Size toRotationSize_{0, 0};
};

// The platform's device facts, as texts.
struct QVSysInfoUtil {
  static std::string systemVersion();
  static std::string machineType();
  // "%.0fx%.0f": the main screen's bounds in pixels (points times the scale).
  static std::string systemResolution();
  static std::string timeZone();
  // "1" when the device shows signs of modified system software, else "0".
  static std::string systemType();
  // The first preferred language; the empty text when the list is empty.
  static std::string systemLanguage();
};

}  // namespace paycontrol
