/*
 * Exposes QVPaymentControl's private steps to test code through static forwarders. A forwarder
 * takes the control by reference when its step belongs to an instance, and takes no control when
 * the step is static. The peer keeps no state of its own, so every call acts directly on the
 * control a test passes in. The tests start a "wcd" payment with startPay, pass its list to
 * dispatchWithConfigs with the control's own generation(), and then read the presented page back
 * through wcdWebVC.
 */
#pragma once
// The dispatcher's internal steps, for tests, fuzz targets and the harness alone: each
// forwards to the private step of the same name, so a test drives one step without a
// whole payment and the product's header shows only what a host calls.
#include "paycontrol/qv_payment_control.hpp"

namespace paycontrol {

class QVPaymentControlTestPeer {
 public:
  using Bytes = QVNetworkOperation::Bytes;
  using Control = QVPaymentControl;

  static platform::Json localPaymentConfigs(Control& c) { return c.localPaymentConfigs(); }
  static platform::Json defaultPaymentConfigs() { return Control::defaultPaymentConfigs(); }
  static void fetchRemotePaymentConfigs(Control& c) { c.fetchRemotePaymentConfigs(); }
  // The generation is forwarded untouched. The tests pass generation(c) read just after startPay,
  // so the list is dispatched for the payment they have just started.
  static void dispatchWithConfigs(Control& c, const platform::Json& configs, std::uint64_t generation) {
    c.dispatchWithConfigs(configs, generation);
  }
  static void handleConfigAnswer(Control& c, const Bytes& body) { c.handleConfigAnswer(body); }
  static std::optional<std::string> localCacheKey() { return Control::localCacheKey(); }
  static std::filesystem::path paymentConfigPath() { return Control::paymentConfigPath(); }
  static platform::Json sortedBySort(const platform::Json& list) { return Control::sortedBySort(list); }
  static std::int64_t sortValue(const platform::Json& item) { return Control::sortValue(item); }
  static const std::shared_ptr<QVNetworkOperation>& configOperation(const Control& c) { return c.configOperation(); }
  static std::uint64_t generation(const Control& c) { return c.generation(); }

#if !QV_PAYCONTROL_DEMO
  // These forwarders exist only when QV_PAYCONTROL_DEMO is zero or undefined, since an undefined
  // name counts as zero in #if.
  static std::shared_ptr<QVWebController> wcdWebVC(const Control& c) { return c.wcdWebVC(); }
  static platform::Json getAppScanLocalConfig(Control& c, const std::string& mode) {
    return c.getAppScanLocalConfig(mode);
  }
  static std::optional<platform::Json> getDirectAppLocalConfig(Control& c, const std::string& mode) {
    return c.getDirectAppLocalConfig(mode);
  }
  static std::vector<std::string> getDirectAppsFrom(const platform::Json& list) {
    return Control::getDirectAppsFrom(list);
  }
  static std::filesystem::path scanConfigPath() { return Control::scanConfigPath(); }
  static std::filesystem::path directAppConfigPath() { return Control::directAppConfigPath(); }
  static const std::shared_ptr<QVNetworkOperation>& directAppMerchantOperation(const Control& c) {
    return c.directAppMerchantOperation();
  }
  static const std::shared_ptr<QVNetworkOperation>& directAppDefaultOperation(const Control& c) {
    return c.directAppDefaultOperation();
  }
  // The body and mode reach the private handler unchanged, so a test can feed an answer without
  // running a network operation.
  static void handleScanConfigResult(Control& c, const Bytes& body, const std::string& mode) {
    c.handleScanConfigResult(body, mode);
  }
  static void handleDirectAppAnswer(Control& c, const Bytes& body, const std::string& mode) {
    c.handleDirectAppAnswer(body, mode);
  }
#endif
};

}  // namespace paycontrol
