#include "platform/net/host_map.hpp"

#include <arpa/inet.h>

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"

namespace platform::net {

bool isLoopbackAddress(std::string_view address) {
  // A host name is no address: an IPv4 one is digits and dots only, an IPv6 one has a
  // colon. Most hosts asked about are names, and need no copy to learn that.
  if (address.find(':') == std::string_view::npos &&
      address.find_first_not_of("0123456789.") != std::string_view::npos)
    return false;
  std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<std::string> loopbackAddressFor(std::string_view host) {
  if (isLoopbackAddress(host)) return std::string(host);
  if (host == "localhost") return "127.0.0.1";
  const Json* member = platform::member(deployProfile(), "sandboxDomain");
  if (!member || !member->is_string()) return std::nullopt;
  const std::string& domain = member->get_ref<const std::string&>();
  if (!domain.empty() && (host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                                             host[host.size() - domain.size() - 1] == '.')))
    return "127.0.0.1";
  return std::nullopt;
}

}  // namespace platform::net
