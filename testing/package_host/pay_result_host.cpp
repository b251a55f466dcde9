// A merchant's app reduced to its result road: it launches with the host's scheme, opens
// the result URL given on the command line as the payment app opens it on that scheme,
// and prints what the payment control reads from it, one line:
//   code=<code or (none)> data=<JSON or (none)>
// Built with QV_HOST_LINKS_PLUGIN it links the demo build of the payment control with the
// plugin, hands the plugin's entry to the payment control as the demo host does, and
// first prints whether the entry accepts an open that lacks the payment control's gate.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "paycontrol/qv_payment_control.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

#if QV_HOST_LINKS_PLUGIN
#include "paycontrol/qv_plugin_entry.hpp"
#include "plugin/entry/qv_pay_plugin.hpp"
#endif

namespace {

constexpr const char* kScheme = "packagehost";
constexpr const char* kBundleIdentifier = "com.example.packagehost";

#if QV_HOST_LINKS_PLUGIN
class PluginEntry : public paycontrol::QVPayPluginEntry {
 public:
  bool open(const std::optional<std::string>& tn, const std::optional<std::string>& mode,
            const std::shared_ptr<platform::ViewController>& viewController,
            std::weak_ptr<QVPayPluginDelegate> delegate, const std::optional<std::string>& server) override {
    return QVPayPlugin::open(tn, mode, viewController, delegate, server);
  }
};

class IgnoredResult : public QVPayPluginDelegate {
 public:
  void QVPayPluginResult(const platform::Json&) override {}
};
#endif

class HostDelegate : public platform::ApplicationDelegate {
 public:
  bool didFinishLaunching() override {
    window = platform::Window::make();
    root_ = platform::ViewController::make();
    window->setRootViewController(root_);
    window->makeKeyAndVisible();
#if QV_HOST_LINKS_PLUGIN
    paycontrol::setPayPluginEntry(std::make_shared<PluginEntry>());
    auto delegate = std::make_shared<IgnoredResult>();
    const bool opened = paycontrol::payPluginEntry()->open("201712171200001", "01", root_, delegate, std::nullopt);
    std::cout << "plugin open without the gate: " << (opened ? "accepted" : "refused") << "\n";
#endif
    return true;
  }

  bool openURL(const std::string& url, const std::string&) override {
    paycontrol::QVPaymentControl::defaultControl()->handlePaymentResult(
        url, [this](const std::optional<std::string>& code, const std::optional<platform::Json>& data) {
          std::cout << "code=" << code.value_or("(none)") << " data=" << (data ? platform::toJsonText(*data) : "(none)")
                    << std::endl;
          ++results;
        });
    return true;
  }

  int results = 0;

 private:
  std::shared_ptr<platform::ViewController> root_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <result URL on the scheme " << kScheme << ">\n";
    return 2;
  }
  auto& application = platform::Application::shared();
  application.bundleIdentifier = kBundleIdentifier;
  application.urlSchemes = {kScheme};
  platform::AppSandbox::current().setBundleIdentifier(kBundleIdentifier);
  auto delegate = std::make_shared<HostDelegate>();
  if (!application.launch(delegate)) return 1;
  if (!application.openURL(argv[1])) {
    std::cerr << "the platform would not open " << argv[1] << "\n";
    return 1;
  }
  platform::RunLoop::main().runUntil([&] { return delegate->results > 0; }, 5);
  return delegate->results == 1 ? 0 : 1;
}
