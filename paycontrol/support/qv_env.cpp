/*
 * Builds the configuration service's endpoints. A mode is mapped through DeployMode to the name of
 * its origin, that origin is read from the deployment's paycontrol section, and a fixed path is
 * appended; the four public functions differ only in that path.
 */
#include "paycontrol/support/qv_env.hpp"

#include "platform/foundation/deploy_mode.hpp"
#include "platform/foundation/profile.hpp"

namespace paycontrol {

namespace {

// Gives absent for the empty mode, for a deployment without confOrigins, for a name with no entry,
// and for an empty entry. DeployMode::configOrigin is where "02" is led to the entry of "00".
std::optional<std::string> endpoint(std::string_view text, std::string_view path) {
  if (text.empty()) return std::nullopt;
  const platform::DeployMode mode(text);
  const platform::Json* origins = platform::objectMember(platform::deploySection("paycontrol"), "confOrigins");
  if (!origins) return std::nullopt;
  std::optional<std::string> origin = platform::stringMember(*origins, mode.configOrigin());
  if (!origin || origin->empty()) return std::nullopt;
  return *origin + std::string(path);
}

}  // namespace

std::optional<std::string> QVEnv::baseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/conf"); }
std::optional<std::string> QVEnv::scanBaseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/scan"); }
std::optional<std::string> QVEnv::directAppBaseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/directapp"); }
std::optional<std::string> QVEnv::callAppBaseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/callapp"); }

}  // namespace paycontrol
