#pragma once
// The app sandbox: one root folder holding the main bundle's resources, the caches and
// the documents (and the preferences behind the user defaults). Tests get a fresh
// temporary root per case; the demo uses $QV_SANDBOX_ROOT or a temporary root.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class AppSandbox {
 public:
  static AppSandbox& current();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path mainBundle() const { return root_ / "MainBundle"; }
  std::filesystem::path cachesDirectory() const { return root_ / "Library" / "Caches"; }
  std::filesystem::path documentsDirectory() const { return root_ / "Documents"; }
  std::filesystem::path preferencesDirectory() const { return root_ / "Library" / "Preferences"; }

  // The main bundle's identifier; absent for a bundle that declares none.
  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  void setBundleIdentifier(std::optional<std::string> identifier) { bundleIdentifier_ = std::move(identifier); }

  // Testing seam: a fresh temporary root (the previous temporary root is removed), no
  // bundle identifier, user defaults forgotten.
  static void useFreshTemporaryRoot();
  // Testing seam: removes the temporary root, if one is in use.
  static void removeTemporaryRoot();

 private:
  AppSandbox() = default;
  void open(std::filesystem::path root, bool temporary);
  std::filesystem::path root_;
  bool temporary_ = false;
  std::optional<std::string> bundleIdentifier_;
};

}  // namespace platform
