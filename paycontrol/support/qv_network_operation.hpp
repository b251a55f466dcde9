#pragma once
// One HTTP request of the payment control; its outcome goes to two blocks. An operation
// lives while its connection runs (the connection holds its delegate) and while its
// creator keeps it; it runs once. Start operations on the main thread: every callback and
// block arrives there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/url_connection.hpp"

namespace paycontrol {

class QVNetworkOperation : public platform::net::UrlConnectionDelegate,
                           public std::enable_shared_from_this<QVNetworkOperation> {
 public:
  using Bytes = platform::net::Bytes;
  using SuccessBlock = std::function<void(QVNetworkOperation&, const Bytes& body)>;
  // The platform's error, or for a scan fetch answered with a non-success status an
  // error whose numericCode() is that HTTP status.
  using FailBlock = std::function<void(QVNetworkOperation&, const platform::net::UrlError& error)>;

  // POST of the device facts, "tn" and "v" "1.1" as JSON. Any answer, whatever its
  // status, reaches the success block; the check of its content is the caller's.
  static std::shared_ptr<QVNetworkOperation> getConfig(std::string_view url, std::string_view encTn);
  // GET of a configuration file; a non-success status fails with that status as code.
  static std::shared_ptr<QVNetworkOperation> getScanConfig(std::string_view url);
  // Reports a launched payment app: POST of the device facts, "tn", the launched scheme
  // or universal-link prefix and "v".
  static std::shared_ptr<QVNetworkOperation> sendCallApp(std::string_view url, std::string_view encTn,
                                                         const std::optional<std::string>& schema,
                                                         const std::optional<std::string>& universalLink);

  // Set right after the factory returns: no callback runs before the next turn.
  void setCompletionBlockWithSuccess(SuccessBlock success, FailBlock failure);

  // The running request, absent once it ended; cancelling it ends the operation silently.
  const std::shared_ptr<platform::net::UrlConnection>& connection() const { return connection_; }
  const std::optional<platform::net::UrlResponse>& response() const { return response_; }

  void didReceiveResponse(platform::net::UrlConnection&, const platform::net::UrlResponse& response) override;
  void didReceiveData(platform::net::UrlConnection&, const Bytes& data) override;
  void didFinishLoading(platform::net::UrlConnection&) override;
  void didFailWithError(platform::net::UrlConnection&, const platform::net::UrlError& error) override;
  // Every challenge gets the platform's default handling.
  std::shared_ptr<const platform::net::TrustPolicy> trustPolicy() const override {
    return platform::net::TrustPolicy::defaultHandling();
  }

  // Use the factories.
  explicit QVNetworkOperation(bool statusIsFailure) : statusIsFailure_(statusIsFailure) {}

 private:
  static std::shared_ptr<QVNetworkOperation> start(platform::net::UrlRequest request, bool statusIsFailure);
  void finish(const std::function<void()>& report);

  bool statusIsFailure_;
  std::shared_ptr<platform::net::UrlConnection> connection_;
  std::optional<platform::net::UrlResponse> response_;
  Bytes mutableData;
  SuccessBlock successBlock;
  FailBlock failBlock;
};

}  // namespace paycontrol
