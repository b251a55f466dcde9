#pragma once
// The demo host's application delegate. Its window shows a navigation controller with
// the environment screen (the app's main interface). Every URL opened into the app goes
// to the payment control, and the result code it gives back shows in a toast.
#include <memory>
#include <optional>
#include <string>

#include "platform/app/application.hpp"
#include "platform/foundation/json.hpp"

namespace qvpaydemo {

class ViewController;

// The app's packaging (what its bundle declares): the bundle identifier, its own URL
// scheme "paydemo", and the payment apps' schemes it may ask about.
void applyPackaging();

class AppDelegate : public platform::ApplicationDelegate {
 public:
  bool didFinishLaunching() override;
  void willEnterForeground() override;
  bool openURL(const std::string& url, const std::string& sourceApplication) override;

  // The payment control's result block: the code in a toast that taps do not take away,
  // the data ignored.
  static void paymentResultToast(const std::optional<std::string>& code, const std::optional<platform::Json>& data);

  // The environment screen of the main interface.
  std::shared_ptr<ViewController> rootScreen() const { return screen_.lock(); }

 private:
  std::weak_ptr<ViewController> screen_;
};

}  // namespace qvpaydemo
