#pragma once
// The plugin's endpoint table by server mode, from the deployment profile's "plugin"
// section; a server base address given by the host replaces every row.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/deploy_mode.hpp"
#include "platform/net/url.hpp"

class QVServiceURL {
 public:
  // `server` is the host's server base address (the session model's mServer), if any.
  QVServiceURL(std::string_view mode, long serviceType, const std::optional<std::string>& server = std::nullopt);

  // The endpoint of the mode; an invalid URL when the table has no row for it.
  const platform::net::Url& curURL() const { return _serviceURL; }
  const platform::DeployMode& mode() const { return _mode; }
  const std::map<std::string, std::string>& urlSource() const { return urlSource_; }

  static std::map<std::string, std::string> creataSourceByServiceType(long serviceType,
                                                                       const std::optional<std::string>& server);
  static std::optional<std::string> decryptURL(std::string_view hex);
  // The production server's base address (scheme, host and port), a deployment setting.
  static std::string productionBase();

 private:
  platform::net::Url _serviceURL;
  platform::DeployMode _mode;
  std::map<std::string, std::string> urlSource_;
};

// Whether the host lies within one of the deployment's server-domain patterns ("*."
// matches any subdomain), compared without regard to case.
bool isServerDomain(std::string_view host);
