#include "paycontrol/support/qv_env.hpp"

#include "platform/foundation/profile.hpp"

namespace paycontrol {

namespace {

std::optional<std::string> endpoint(std::string_view mode, std::string_view path) {
  if (mode.empty()) return std::nullopt;
  // "02" is a production mode of its own only for the choice of the server key.
  if (mode == "02") mode = "00";
  const platform::Json* origins = platform::objectMember(platform::deploySection("paycontrol"), "confOrigins");
  if (!origins) return std::nullopt;
  std::optional<std::string> origin = platform::stringMember(*origins, mode);
  if (!origin || origin->empty()) return std::nullopt;
  return *origin + std::string(path);
}

}  // namespace

std::optional<std::string> QVEnv::baseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/conf"); }
std::optional<std::string> QVEnv::scanBaseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/scan"); }
std::optional<std::string> QVEnv::directAppBaseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/directapp"); }
std::optional<std::string> QVEnv::callAppBaseURL(std::string_view mode) { return endpoint(mode, "/app/mobile/callapp"); }

}  // namespace paycontrol
