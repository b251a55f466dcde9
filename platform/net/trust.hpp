#pragma once
// Server-trust evaluation against the platform's trust store: the system's anchors plus
// the PEM certificates listed in the deployment profile's platform "trustAnchors".
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/net/url_connection.hpp"

namespace platform::net {

// `chain` holds DER certificates, the server's own first. The host is a DNS name or a
// numeric address; it must be named by a subject-alt-name of the leaf certificate (a
// common name alone names no host).
TrustResult evaluateServerTrust(const std::vector<Bytes>& chain, std::string_view host);

}  // namespace platform::net
