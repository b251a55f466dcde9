#pragma once
// The sandbox's host map: where a host name may connect. Nothing leaves the loopback
// range: names under the deployment's "sandboxDomain" and "localhost" go to 127.0.0.1,
// loopback addresses stay as they are, and every other host is refused.
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// The loopback address to connect to for `host`, or nothing when the host is refused.
std::optional<std::string> loopbackAddressFor(std::string_view host);

// Whether a numeric IPv4/IPv6 address lies in 127.0.0.0/8 or is ::1.
bool isLoopbackAddress(std::string_view address);

}  // namespace platform::net
