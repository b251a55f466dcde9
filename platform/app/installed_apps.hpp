#pragma once
// The other apps installed on the simulated phone (what the platform's URL opening
// reaches). A simulated app claims URL schemes and universal-link prefixes, says whether
// an open succeeds, records what it was opened with and can open a URL back into the host.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class InstalledApp {
 public:
  InstalledApp(std::string bundleIdentifier, std::vector<std::string> schemes, std::vector<std::string> universalLinks)
      : bundleIdentifier_(std::move(bundleIdentifier)), schemes_(std::move(schemes)), universalLinks_(std::move(universalLinks)) {}

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  bool claimsScheme(const std::string& lowerScheme) const;
  bool claimsUniversalLink(const std::string& url) const;

  // Whether the next opens succeed (a broken or refusing app answers false).
  bool acceptsOpen = true;
  // Runs on a later turn for every successful open, with the URL.
  std::function<void(InstalledApp& app, const std::string& url)> onOpen;
  const std::vector<std::string>& openedURLs() const { return opened_; }

  // Opens `url` in the host app (delivered to the host delegate on a later turn).
  void openBack(const std::string& url) const;

 private:
  friend class Application;
  std::string bundleIdentifier_;
  std::vector<std::string> schemes_;
  std::vector<std::string> universalLinks_;
  std::vector<std::string> opened_;
};

class InstalledApps {
 public:
  // Installs (or replaces) the app with this bundle identifier.
  static std::shared_ptr<InstalledApp> install(std::string bundleIdentifier, std::vector<std::string> schemes,
                                               std::vector<std::string> universalLinks = {});
  static void uninstall(const std::string& bundleIdentifier);
  static std::shared_ptr<InstalledApp> find(const std::string& bundleIdentifier);
  // The app that a universal link or (universalOnly false) a scheme reaches; first
  // installed wins.
  static std::shared_ptr<InstalledApp> appForURL(const std::string& url, bool universalOnly);
  static void reset();
};

}  // namespace platform
