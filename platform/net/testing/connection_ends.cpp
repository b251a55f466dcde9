#include "platform/net/testing/connection_ends.hpp"

#include "platform/net/url_connection.hpp"

namespace platform::net {

namespace {
std::size_t endedConnections = 0;

// Set as the program starts, so that the count holds every end of the process.
const bool counting = [] {
  UrlConnection::setEndObserver([] { ++endedConnections; });
  return true;
}();
}  // namespace

std::size_t endedConnectionCount() {
  static_cast<void>(counting);
  return endedConnections;
}

}  // namespace platform::net
