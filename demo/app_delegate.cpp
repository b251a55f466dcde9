/*
 * Sets up the demo host. applyPackaging gives the shared application and the sandbox the bundle
 * identifier and the URL schemes. didFinishLaunching links the pay plugin and puts the environment
 * screen in a navigation controller on a new key window. openURL passes every URL to the payment
 * control with a static block that shows the result code in a toast.
 */
#include "demo/app_delegate.hpp"

#include "demo/qv_pay_plugin_link.hpp"
#include "demo/view_controller.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "plugin/views/qv_toast.hpp"

namespace qvpaydemo {

namespace {
constexpr const char* kBundleIdentifier = "com.example.paydemo";
}  // namespace

void applyPackaging() {
  auto& application = platform::Application::shared();
  application.bundleIdentifier = kBundleIdentifier;
  application.urlSchemes = {kHostScheme};
  application.queriesSchemes = {"qvpaysdk", "qvpaywallet"};
  platform::AppSandbox::current().setBundleIdentifier(kBundleIdentifier);
}

bool AppDelegate::didFinishLaunching() {
  linkPayPlugin();
  auto screen = ViewController::make();
  // Only a weak reference is kept; the navigation controller holds the screen, and rootScreen()
  // yields null once it is gone.
  screen_ = screen;
  window = platform::Window::make();
  window->setRootViewController(std::make_shared<platform::NavigationController>(screen));
  window->makeKeyAndVisible();
  return true;
}

void AppDelegate::willEnterForeground() { platform::NotificationCenter::defaultCenter().post(kUpdateTitleNotification); }

// The source application is ignored, and every URL is reported as handled.
bool AppDelegate::openURL(const std::string& url, const std::string&) {
  paycontrol::QVPaymentControl::defaultControl()->handlePaymentResult(url, &AppDelegate::paymentResultToast);
  return true;
}

void AppDelegate::paymentResultToast(const std::optional<std::string>& code, const std::optional<platform::Json>&) {
  // The block is static, so it reaches the window through the shared application's delegate. It
  // does nothing if there is no delegate or window, and a missing code shows as empty text.
  auto delegate = platform::Application::shared().delegate();
  if (!delegate || !delegate->window) return;
  // A tap leaves it up for its time: a second tap on the kit's last button must not take
  // away the only place the result shows.
  QVToast::initWithStayMessage(code.value_or(""), delegate->window)->show();
}

}  // namespace qvpaydemo
