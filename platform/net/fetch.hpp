#pragma once
// A one-call form for callers that only want the status and the body:
//   fetch(request, [](FetchResult r) { ... });   // completion on the main loop, later turn
// The kit's own transports use UrlConnection and its delegate instead.
#include <functional>
#include <optional>

#include "platform/net/url_connection.hpp"

namespace platform::net {

struct FetchResult {
  std::optional<UrlError> error;  // set when the transfer failed; then status is 0
  int status = 0;
  Headers headers;
  Bytes body;

  std::string text() const { return {body.begin(), body.end()}; }
};

// Returns the running connection (cancel() it to drop the completion).
std::shared_ptr<UrlConnection> fetch(UrlRequest request, std::function<void(FetchResult)> completion);

}  // namespace platform::net
