#pragma once
// The application object (the phone platform's shared application and its delegate):
// URL opening with options and a completion, the plain open, the can-open query, the
// status bar and the key window. Other apps live in the installed-apps registry
// (installed_apps.hpp); URLs in the host's own schemes come back to the host delegate.
//
// Open outcomes, as the platform decides them:
// - universal-links-only: succeeds only for an http(s) URL under a universal-link prefix
//   that an installed app claims and that app accepts; anything else (a scheme URL, an
//   unclaimed web address) fails and nothing opens.
// - otherwise, in this order: a URL in one of the host's own schemes is delivered to the
//   host delegate's openURL (source application: the host's bundle identifier); an app
//   claiming a universal-link prefix or the URL's scheme gets it (success as it says);
//   an unclaimed http(s) URL opens in the browser (success); anything else fails.
// - deliveries (to the host or an app) run on a later turn, never inside the open call;
//   the completion of the optioned open also runs on a later turn, once.
// - canOpenURL answers for the scheme only: web addresses and the host's own schemes
//   always; another scheme only when the host declared it among its queried schemes
//   (queriesSchemes) and an installed app claims it.
//   Choice where the platform is silent: scheme comparison ignores letter case.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/device.hpp"
#include "platform/foundation/geometry.hpp"

namespace platform {

class Window;

// The platform's status-bar styles and their numbers.
enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

// The application delegate protocol. `window` is the host's main window, owned here.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunching() { return true; }
  virtual void willEnterForeground() {}
  virtual void didEnterBackground() {}
  // application:openURL:sourceApplication:annotation:
  virtual bool openURL(const std::string& url, const std::string& sourceApplication) {
    (void)url;
    (void)sourceApplication;
    return false;
  }
  std::shared_ptr<Window> window;
};

struct OpenUrlOptions {
  bool universalLinksOnly = false;  // UIApplicationOpenURLOptionUniversalLinksOnly
};

class Application {
 public:
  static Application& shared();
  // Tests start with no delegate, default status bar, no declared schemes, and an empty
  // open history that is kept.
  static void reset();

  // UIApplicationMain: keeps the delegate for the life of the app and launches it.
  bool launch(std::shared_ptr<ApplicationDelegate> delegate);
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  // Calls the delegate, posts kApplicationDidEnterBackgroundNotification and suspends
  // the main run loop's timers (the app is suspended; see run_loop.hpp).
  void enterBackground();
  // Resumes the timers, calls the delegate and posts
  // kApplicationWillEnterForegroundNotification.
  void enterForeground();

  // The host's bundle facts: its identifier, its own URL schemes and the schemes it
  // declares for canOpenURL queries.
  std::string bundleIdentifier = "com.example.host";
  std::vector<std::string> urlSchemes;
  std::vector<std::string> queriesSchemes;

  void openURL(const std::string& url, const OpenUrlOptions& options, std::function<void(bool success)> completion);
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  // Every open request in order, with its outcome, kept only while a test asks for it
  // (every test case of the suite does, and Application::reset() starts keeping it): an
  // app that opens addresses all day keeps none. Stopping drops what was kept.
  struct OpenRecord {
    std::string url;
    bool universalLinksOnly;
    bool success;
    std::string openedIn;  // bundle identifier of the app, "browser", or empty
  };
  const std::vector<OpenRecord>& openHistory() const { return history_; }
  void keepOpenHistory(bool keep);

  // Another app opens `url` into the host: the delegate's openURL runs on a later turn.
  void deliverURL(const std::string& url, const std::string& sourceApplication);

  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false);
  bool statusBarHidden = false;
  // Full screen width, as high as the top safe-area inset; empty while hidden.
  Rect statusBarFrame() const;
  // The interface orientation; it is the device profile's, so screen bounds follow it.
  Orientation statusBarOrientation() const;
  void setStatusBarOrientation(Orientation orientation);

  // Whether a (lowercase) scheme is one of `urlSchemes`, the app's own.
  bool isOwnScheme(const std::string& scheme) const;

  // The key window (made key by Window::makeKeyAndVisible), held weakly.
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

 private:
  Application() = default;
  bool open(const std::string& url, bool universalOnly);

  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<OpenRecord> history_;
  bool keepHistory_ = false;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  std::weak_ptr<Window> keyWindow_;
};

inline constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";

// The scheme of a URL text in lower case ("" when it has none).
std::string urlScheme(const std::string& url);
// Whether a lower-case scheme is one a web page loads ("http", "https").
bool isWebScheme(const std::string& scheme);

}  // namespace platform
