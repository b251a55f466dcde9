/*
 * Keeps one process-wide sandbox root, taken at first use from QV_SANDBOX_ROOT when it is set and
 * non-empty, or else a new temporary folder. Each open creates the bundle, caches, documents and
 * preferences folders under the root. The temporary flag lets removeTemporaryRoot delete only a
 * folder made here, never a root given by the environment.
 */
#include "platform/storage/sandbox.hpp"

#include <cstdlib>
#include <stdexcept>

#include "platform/storage/files.hpp"
#include "platform/storage/user_defaults.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {
fs::path makeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "qvpay-sandbox-XXXXXX").string();
  // mkdtemp rewrites the trailing X's in place, so the buffer must be writable, and it creates the
  // uniquely named folder.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a sandbox folder");
  return pattern;
}
}  // namespace

AppSandbox& AppSandbox::current() {
  static AppSandbox* sandbox = [] {
    auto* s = new AppSandbox();
    const char* root = std::getenv("QV_SANDBOX_ROOT");
    if (root && *root) {
      s->open(root, false);
    } else {
      s->open(makeTemporaryFolder(), true);
    }
    return s;
  }();
  return *sandbox;
}

void AppSandbox::open(fs::path root, bool temporary) {
  root_ = std::move(root);
  temporary_ = temporary;
  bundleIdentifier_.reset();
  for (const auto& dir : {mainBundle(), cachesDirectory(), documentsDirectory(), preferencesDirectory()}) {
    createDirectories(dir);
  }
}

void AppSandbox::useFreshTemporaryRoot() {
  removeTemporaryRoot();
  current().open(makeTemporaryFolder(), true);
  UserDefaults::standard().reload();
}

void AppSandbox::removeTemporaryRoot() {
  AppSandbox& s = current();
  if (!s.temporary_ || s.root_.empty()) return;
  std::error_code ec;
  fs::remove_all(s.root_, ec);
  s.root_.clear();
  s.temporary_ = false;
}

}  // namespace platform
