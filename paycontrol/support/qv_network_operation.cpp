/*
 * Runs one HTTP request through the platform's URL connection and reports its outcome to a success
 * or failure block. The factories build the request and hand it to start, which makes the
 * operation the connection's delegate and starts the connection. The delegate callbacks collect
 * the body and end in finish, which runs one block and drops the connection. The flag each factory
 * passes decides whether a non-success status is a failure (scan fetch) or reaches the success
 * block with its body (configuration and launch report).
 */
#include "paycontrol/support/qv_network_operation.hpp"

#include "paycontrol/support/qv_payment_data.hpp"

namespace paycontrol {

namespace net = platform::net;

namespace {

// Every POST carries the object as UTF-8 JSON text. The URL is parsed as given; an empty one still
// yields a request, which later fails.
net::UrlRequest jsonPost(std::string_view url, platform::Json body) {
  net::UrlRequest request(net::Url::parse(url));
  request.method = "POST";
  request.headers["Content-Type"] = "application/json;charset=UTF-8";
  request.setBody(platform::toJsonText(body));
  return request;
}

// Starts from a fresh copy of the shared record's device facts, so their order is kept and "tn",
// then any "schema", "universal" and "v", follow.
platform::Json factsWithTn(std::string_view encTn) {
  platform::Json body = QVPaymentData::sharedData()->deviceInfo();
  body["tn"] = std::string(encTn);
  return body;
}

}  // namespace

// connection_ holds the connection, and the connection holds the operation as its delegate, so the
// pair keeps itself alive until finish resets connection_.
std::shared_ptr<QVNetworkOperation> QVNetworkOperation::start(net::UrlRequest request, bool statusIsFailure) {
  auto operation = std::make_shared<QVNetworkOperation>(statusIsFailure);
  operation->connection_ = net::UrlConnection::create(std::move(request), operation);
  operation->connection_->start();
  return operation;
}

// With false, an answer of any HTTP status reaches the success block.
std::shared_ptr<QVNetworkOperation> QVNetworkOperation::getConfig(std::string_view url, std::string_view encTn) {
  platform::Json body = factsWithTn(encTn);
  body["v"] = "1.1";
  return start(jsonPost(url, std::move(body)), false);
}

// A plain GET with no body. With true, a status outside 200–299 becomes a failure.
std::shared_ptr<QVNetworkOperation> QVNetworkOperation::getScanConfig(std::string_view url) {
  return start(net::UrlRequest(net::Url::parse(url)), true);
}

// schema and universal are added only when present, so the server sees no member at all for an
// absent one.
std::shared_ptr<QVNetworkOperation> QVNetworkOperation::sendCallApp(std::string_view url, std::string_view encTn,
                                                                    const std::optional<std::string>& schema,
                                                                    const std::optional<std::string>& universalLink) {
  platform::Json body = factsWithTn(encTn);
  if (schema) body["schema"] = *schema;
  if (universalLink) body["universal"] = *universalLink;
  body["v"] = "1.1";
  return start(jsonPost(url, std::move(body)), false);
}

void QVNetworkOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailBlock failure) {
  successBlock = std::move(success);
  failBlock = std::move(failure);
}

// Emptying the buffer here means bytes collect only after the latest response.
void QVNetworkOperation::didReceiveResponse(net::UrlConnection& connection, const net::UrlResponse& response) {
  response_ = response;
  // The announced length is only the server's word: the body grows as bytes arrive.
  mutableData.clear();
  // For a scan fetch the connection is cancelled at once, and the error's code is the status
  // itself; for example a 404 reaches the failure block as code 404.
  if (statusIsFailure_ && (response.statusCode < 200 || response.statusCode >= 300)) {
    connection.cancel();
    net::UrlError error{static_cast<net::UrlErrorCode>(response.statusCode),
                        "HTTP status " + std::to_string(response.statusCode)};
    finish([&] {
      if (failBlock) failBlock(*this, error);
    });
  }
}

// A large or chunked body arrives over several calls and is appended in order.
void QVNetworkOperation::didReceiveData(net::UrlConnection&, const Bytes& data) {
  mutableData.insert(mutableData.end(), data.begin(), data.end());
}

void QVNetworkOperation::didFinishLoading(net::UrlConnection&) {
  finish([&] {
    if (successBlock) successBlock(*this, mutableData);
  });
}

void QVNetworkOperation::didFailWithError(net::UrlConnection&, const net::UrlError& error) {
  finish([&] {
    if (failBlock) failBlock(*this, error);
  });
}

// connection_ is reset only after the block, so the block still sees connection(); afterwards it
// is empty, which the tests check.
void QVNetworkOperation::finish(const std::function<void()>& report) {
  // A block may drop the creator's last reference; the operation outlives the call.
  auto self = shared_from_this();
  report();
  connection_.reset();
}

}  // namespace paycontrol
