/*
 * Serves the deployment profile as JSON: a profile installed through installDeployProfile takes
 * precedence until resetDeployProfile, and otherwise the compiled-in text is used, parsed once on
 * first use and an empty object when parsing fails.
 */
#include "platform/foundation/profile.hpp"

#include <memory>
#include <mutex>

#include "deploy/generated_profile.hpp"

namespace platform {
namespace {
std::mutex g_profileMutex;
std::unique_ptr<Json>& installed() {
  static std::unique_ptr<Json> p;
  return p;
}
const Json& compiledIn() {
  static const Json profile = parseJson(deploy::generated::kProfileJson).value_or(Json::object());
  return profile;
}
}  // namespace

const Json& deployProfile() {
  std::lock_guard lock(g_profileMutex);
  return installed() ? *installed() : compiledIn();
}

const Json& deploySection(std::string_view name) {
  static const Json empty = Json::object();
  const Json* section = objectMember(deployProfile(), name);
  // A profile without that member yields one shared static empty object rather than a null
  // reference.
  return section ? *section : empty;
}

void installDeployProfile(Json profile) {
  std::lock_guard lock(g_profileMutex);
  installed() = std::make_unique<Json>(std::move(profile));
}

void resetDeployProfile() {
  std::lock_guard lock(g_profileMutex);
  installed().reset();
}

}  // namespace platform
