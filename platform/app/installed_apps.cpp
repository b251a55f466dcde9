/*
 * Keeps a process-wide list of simulated installed apps and picks which one a URL reaches. Lookups
 * scan the list in install order, so the earliest installed claimant wins. Universal links are
 * tried across every app before any scheme is. openBack hands a URL to the shared Application as
 * coming from this app.
 */
#include "platform/app/installed_apps.hpp"

#include <algorithm>
#include <cctype>

#include "platform/app/application.hpp"

namespace platform {
namespace {
// Function-local static, so it is built on first use whatever the static initialisation order.
std::vector<std::shared_ptr<InstalledApp>>& registry() {
  static std::vector<std::shared_ptr<InstalledApp>> apps;
  return apps;
}

std::string lower(std::string text) {
  // Cast through unsigned char because tolower on a negative char is undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}
}  // namespace

bool InstalledApp::claimsScheme(const std::string& lowerScheme) const {
  // The argument is compared as given, so callers must pass it already lower-cased; the app's own
  // schemes are lowered on each call.
  return std::any_of(schemes_.begin(), schemes_.end(), [&](const std::string& s) { return lower(s) == lowerScheme; });
}

bool InstalledApp::claimsUniversalLink(const std::string& url) const {
  if (!isWebScheme(urlScheme(url))) return false;
  return std::any_of(universalLinks_.begin(), universalLinks_.end(),
                     [&](const std::string& prefix) { return !prefix.empty() && url.starts_with(prefix); });
}

void InstalledApp::openBack(const std::string& url) const { Application::shared().deliverURL(url, bundleIdentifier_); }

std::shared_ptr<InstalledApp> InstalledApps::install(std::string bundleIdentifier, std::vector<std::string> schemes,
                                                     std::vector<std::string> universalLinks) {
  // Replacing removes the old entry first, so a reinstalled app moves to the end and loses its
  // earlier priority.
  uninstall(bundleIdentifier);
  auto app = std::make_shared<InstalledApp>(std::move(bundleIdentifier), std::move(schemes), std::move(universalLinks));
  registry().push_back(app);
  return app;
}

void InstalledApps::uninstall(const std::string& bundleIdentifier) {
  std::erase_if(registry(), [&](const auto& app) { return app->bundleIdentifier() == bundleIdentifier; });
}

std::shared_ptr<InstalledApp> InstalledApps::find(const std::string& bundleIdentifier) {
  for (const auto& app : registry()) {
    if (app->bundleIdentifier() == bundleIdentifier) return app;
  }
  return nullptr;
}

std::shared_ptr<InstalledApp> InstalledApps::appForURL(const std::string& url, bool universalOnly) {
  for (const auto& app : registry()) {
    if (app->claimsUniversalLink(url)) return app;
  }
  // Universal-only opens stop before scheme matching.
  if (universalOnly) return nullptr;
  const std::string scheme = urlScheme(url);
  for (const auto& app : registry()) {
    if (app->claimsScheme(scheme)) return app;
  }
  return nullptr;
}

void InstalledApps::reset() { registry().clear(); }

}  // namespace platform
