/*
 * Builds the endpoint table by server mode from the deployment profile's "plugin" section and
 * takes the current mode's row as the service URL; only service type 2 fills the table. A host
 * server base makes every row that base plus the JSON path, and modes whose endpoint is stored
 * enciphered go through the shared profile-text cache. Server-domain checks match a host against
 * the section's pattern list.
 */
#include "plugin/protocol/qv_service_url.hpp"

#include <strings.h>

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"
#include "plugin/protocol/qv_profile_texts.hpp"

namespace {

constexpr std::string_view kPath = "/app/mobile/json";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool matchesPattern(std::string_view host, std::string_view pattern) {
  if (pattern.starts_with("*.")) {
    std::string_view suffix = pattern.substr(1);  // ".domain"
    // For "*.b.c" the suffix is ".b.c": "a.b.c" matches, but the bare "b.c" does not, since the
    // host must be longer than the suffix.
    return host.size() > suffix.size() && equalsIgnoringCase(host.substr(host.size() - suffix.size()), suffix);
  }
  return equalsIgnoringCase(host, pattern);
}

}  // namespace

QVServiceURL::QVServiceURL(std::string_view mode, long serviceType, const std::optional<std::string>& server)
    : _mode(mode), urlSource_(creataSourceByServiceType(serviceType, server)) {
  if (auto row = urlSource_.find(_mode.text()); row != urlSource_.end())
    _serviceURL = platform::net::Url::parse(row->second);
}

std::map<std::string, std::string> QVServiceURL::creataSourceByServiceType(long serviceType,
                                                                           const std::optional<std::string>& server) {
  std::map<std::string, std::string> table;
  if (serviceType != 2) return table;
  const platform::Json* endpoints = platform::objectMember(platform::deploySection("plugin"), "endpoints");
  if (!endpoints) return table;
  for (const auto& [mode, value] : endpoints->items()) {
    if (server) {
      table[mode] = *server + std::string(kPath);
    } else if (value.is_string()) {
      // The second production endpoint is stored enciphered.
      auto text = platform::DeployMode(mode).hasEncipheredEndpoint() ? decryptURL(value.get_ref<const std::string&>())
                                                                     : value.get<std::string>();
      // An enciphered value that does not decipher leaves the mode without a row, so curURL is
      // invalid for that mode.
      if (text) table[mode] = *text;
    }
  }
  return table;
}

std::optional<std::string> QVServiceURL::decryptURL(std::string_view hex) {
  return qvprofile::decipheredText(hex);
}

std::string QVServiceURL::productionBase() { return platform::stringOr(platform::deploySection("plugin"), "serverBase"); }

bool isServerDomain(std::string_view host) {
  const platform::Json* patterns = platform::arrayMember(platform::deploySection("plugin"), "serverDomains");
  if (!patterns) return false;
  for (const auto& pattern : *patterns) {
    if (pattern.is_string() && matchesPattern(host, pattern.get_ref<const std::string&>())) return true;
  }
  return false;
}
