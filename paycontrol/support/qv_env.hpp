#pragma once
// The configuration service's endpoints by server mode. The origins (scheme, host and
// port of each mode) are deployment settings; modes without one have no endpoint.
#include <optional>
#include <string>
#include <string_view>

namespace paycontrol {

struct QVEnv {
  // The configuration endpoint "<origin>/app/mobile/conf"; "02" shares the endpoint of
  // "00". Absent for the empty mode and for modes without an origin.
  static std::optional<std::string> baseURL(std::string_view mode);
  // Base addresses of the scan and direct-app files (the caller appends "/" and a file
  // name) and the address of the launch report, on the same origin.
  static std::optional<std::string> scanBaseURL(std::string_view mode);
  static std::optional<std::string> directAppBaseURL(std::string_view mode);
  static std::optional<std::string> callAppBaseURL(std::string_view mode);
};

}  // namespace paycontrol
