/*
 * Gives a one-call fetch: a private delegate gathers the status, headers and body of a connection
 * into a FetchResult and passes it to the completion once, when the load finishes or fails.
 */
#include "platform/net/fetch.hpp"

#include <algorithm>

namespace platform::net {
namespace {

// The announced length sizes the buffer only up to this much, so a server cannot make
// us allocate by announcing a huge body.
constexpr std::int64_t kReserveCap = 1 << 20;

class FetchDelegate : public UrlConnectionDelegate {
 public:
  explicit FetchDelegate(std::function<void(FetchResult)> completion) : completion_(std::move(completion)) {}

  void didReceiveResponse(UrlConnection&, const UrlResponse& response) override {
    result_.status = response.statusCode;
    result_.headers = response.headers;
    // Each response starts the body afresh.
    result_.body.clear();
    // An unknown length of −1 reserves nothing, and an announced 5 MB reserves only 1 MiB.
    if (response.expectedContentLength > 0)
      result_.body.reserve(static_cast<std::size_t>(std::min(response.expectedContentLength, kReserveCap)));
  }
  void didReceiveData(UrlConnection&, const Bytes& data) override { result_.body.insert(result_.body.end(), data.begin(), data.end()); }
  void didFinishLoading(UrlConnection&) override { completion_(std::move(result_)); }
  void didFailWithError(UrlConnection&, const UrlError& error) override {
    // A failure discards any status, headers or body received so far.
    completion_(FetchResult{error, 0, {}, {}});
  }
  std::shared_ptr<const TrustPolicy> trustPolicy() const override { return TrustPolicy::defaultHandling(); }

 private:
  std::function<void(FetchResult)> completion_;
  FetchResult result_;
};

}  // namespace

std::shared_ptr<UrlConnection> fetch(UrlRequest request, std::function<void(FetchResult)> completion) {
  // The connection is handed its delegate through a shared pointer, and it is started before it is
  // returned to the caller.
  auto connection = UrlConnection::create(std::move(request), std::make_shared<FetchDelegate>(std::move(completion)));
  connection->start();
  return connection;
}

}  // namespace platform::net
