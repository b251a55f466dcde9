/*
 * Implements the shared application. open() decides each URL request in the order own scheme,
 * claiming installed app, then browser, records it while history is kept, and posts any delivery
 * to the main run loop for a later turn. canOpenURL applies the scheme-only rules. Schemes are
 * compared after urlScheme validates and lowers them, and background and foreground transitions
 * pair delegate calls, notifications and timer suspension.
 */
#include "platform/app/application.hpp"

#include <algorithm>
#include <cctype>

#include "platform/app/installed_apps.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/window.hpp"

namespace platform {
bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

namespace {
// Each declared scheme goes through urlScheme with ":" appended, so "QVPay" matches "qvpay" and a
// malformed declaration becomes "".
bool containsScheme(const std::vector<std::string>& schemes, const std::string& lowerScheme) {
  return std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) { return urlScheme(s + ":") == lowerScheme; });
}
}  // namespace

std::string urlScheme(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                     std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

Application& Application::shared() {
  static Application app;
  return app;
}

// History keeping is switched on here, although a freshly built object starts with it off.
void Application::reset() {
  Application& app = shared();
  app.delegate_.reset();
  app.history_.clear();
  app.keepHistory_ = true;
  app.setStatusBarStyle(StatusBarStyle::Default);
  app.statusBarHidden = false;
  app.setKeyWindow(nullptr);
  app.bundleIdentifier = "com.example.host";
  app.urlSchemes.clear();
  app.queriesSchemes.clear();
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
  return delegate_ ? delegate_->didFinishLaunching() : false;
}

// The delegate is called first, then observers, and only then do the timers stop, so both still
// run with live timers.
void Application::enterBackground() {
  if (auto d = delegate_) d->didEnterBackground();
  NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
  // The app asks for no background time, so the system suspends it right away.
  RunLoop::main().suspendTimers();
}

void Application::enterForeground() {
  // Timers resume before the delegate and observers hear of the return.
  RunLoop::main().resumeTimers();
  if (auto d = delegate_) d->willEnterForeground();
  NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
}

namespace {
// Another app comes to the front: the host's editing ends and its keyboard goes, so that
// neither shows over the other app nor takes the keys meant for it.
void hostLeavesTheFront() {
  if (auto window = Application::shared().keyWindow()) window->endEditing(true);
}
}  // namespace

std::shared_ptr<Window> Application::keyWindow() const { return Window::keyWindow(); }

void Application::setKeyWindow(const std::shared_ptr<Window>& window) { Window::setKeyWindow(window); }

bool Application::isOwnScheme(const std::string& scheme) const { return !scheme.empty() && containsScheme(urlSchemes, scheme); }

bool Application::open(const std::string& url, bool universalOnly) {
  const std::string scheme = urlScheme(url);
  // Starts as a failure with no target; only the branches below set success.
  OpenRecord record{url, universalOnly, false, {}};
  // Universal-links-only requests skip the own-scheme and browser branches, leaving only an
  // installed app's claim.
  if (!universalOnly && isOwnScheme(scheme)) {
    deliverURL(url, bundleIdentifier);
    record.success = true;
    record.openedIn = bundleIdentifier;
  } else if (auto app = InstalledApps::appForURL(url, universalOnly)) {
    record.success = app->acceptsOpen;
    if (record.success) {
      record.openedIn = app->bundleIdentifier();
      // The captured pointer keeps the app alive until the posted delivery runs; an app that
      // refuses gets nothing posted.
      RunLoop::main().post([app, url] {
        hostLeavesTheFront();
        app->opened_.push_back(url);
        if (app->onOpen) app->onOpen(*app, url);
      });
    }
  } else if (!universalOnly && isWebScheme(scheme)) {
    record.success = true;
    record.openedIn = "browser";
    RunLoop::main().post(hostLeavesTheFront);
  }
  // Failures are recorded too, with an empty openedIn.
  if (keepHistory_) history_.push_back(record);
  return record.success;
}

void Application::keepOpenHistory(bool keep) {
  keepHistory_ = keep;
  if (!keep) history_.clear();
}

void Application::openURL(const std::string& url, const OpenUrlOptions& options, std::function<void(bool)> completion) {
  const bool success = open(url, options.universalLinksOnly);
  // Posted whatever the outcome, so a given completion runs once, never inside this call.
  if (completion) RunLoop::main().post([completion = std::move(completion), success] { completion(success); });
}

bool Application::openURL(const std::string& url) { return open(url, false); }

bool Application::canOpenURL(const std::string& url) const {
  const std::string scheme = urlScheme(url);
  if (scheme.empty()) return false;
  if (isWebScheme(scheme) || isOwnScheme(scheme)) return true;
  return containsScheme(queriesSchemes, scheme) && InstalledApps::appForURL(scheme + "://", false) != nullptr;
}

void Application::deliverURL(const std::string& url, const std::string& sourceApplication) {
  RunLoop::main().post([url, sourceApplication] {
    // The delegate is looked up when the post runs, so one set after deliverURL still receives the
    // URL; with none, the URL is dropped.
    if (auto d = Application::shared().delegate_) d->openURL(url, sourceApplication);
  });
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) { StatusBar::shared().style = style; }

Rect Application::statusBarFrame() const { return StatusBar::shared().frame(); }

Orientation Application::statusBarOrientation() const { return Device::profile().orientation; }

// Writing the device profile's orientation moves the screen bounds with it.
void Application::setStatusBarOrientation(Orientation orientation) { Device::profile().orientation = orientation; }

}  // namespace platform
