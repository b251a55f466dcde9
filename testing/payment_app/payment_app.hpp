#pragma once
// The simulated payment app and bank app in the installed-apps registry. The payment app
// claims the payment app's schemes and universal links, unscrambles the launch key,
// deciphers "paydata" (OpenSSL) and, on a later turn, opens the host's result URL
// "<scheme>://qvpayresult?code=...&data=...". The bank app opens a scripted URL back into
// the host.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/json.hpp"

namespace platform {
class View;
class Window;
}  // namespace platform

namespace qvtest {

struct PaymentAppLaunch {
  std::string url;
  std::optional<std::string> key;         // the unscrambled launch key
  std::optional<platform::Json> payload;  // the deciphered payload
};

class SimulatedPaymentApp : public std::enable_shared_from_this<SimulatedPaymentApp> {
 public:
  static std::shared_ptr<SimulatedPaymentApp> install(std::string bundleIdentifier = "com.qvpay.wallet",
                                                      std::vector<std::string> schemes = {"qvpaysdk"},
                                                      std::vector<std::string> universalLinks = {});
  std::vector<PaymentAppLaunch> launches;
  // What the app answers the host with; no answer while `answers` is false.
  bool answers = true;
  std::string resultCode = "success";
  std::optional<std::string> resultData{};  // a JSON text
  std::shared_ptr<platform::InstalledApp> app;

  // With a person at the screen (the demo window) the app has a face: before it answers
  // it asks, in a small screen of its own over `window`, whether to pay, cancel or fail,
  // and answers "success", "cancel" or "fail" as chosen. A tn that `knowsTn` does not
  // know (an empty one among them) fails at once, as a real payment app refuses an order
  // it cannot find. Without a window the app answers by its script above.
  void asksIn(std::shared_ptr<platform::Window> window, std::function<bool(const std::string& tn)> knowsTn);
  // The asking screen while it shows (its buttons read "支付", "取消" and "失败").
  std::shared_ptr<platform::View> askingScreen() const { return asking_; }

 private:
  void ask(const std::string& tn, std::string answerTo);
  std::weak_ptr<platform::Window> window_;
  std::function<bool(const std::string&)> knowsTn_;
  std::shared_ptr<platform::View> asking_;
};

// The payment app's side of the launch-key scramble and the payload cipher.
std::optional<std::string> unscrambleLaunchKey(const std::string& scrambled);
std::optional<std::string> decipherPaydata(const std::string& hex, const std::string& key);

class SimulatedBankApp {
 public:
  static std::shared_ptr<SimulatedBankApp> install(std::string returnURL, std::string scheme = "qvbank");
  std::string returnURL;
  std::shared_ptr<platform::InstalledApp> app;
};

// The host app's delegate as the apps above reach it: every URL opened into the host
// goes to `handle`.
struct HostAppDelegate : platform::ApplicationDelegate {
  std::function<void(const std::string&)> handle;
  bool openURL(const std::string& url, const std::string&) override {
    if (handle) handle(url);
    return true;
  }
};

}  // namespace qvtest
