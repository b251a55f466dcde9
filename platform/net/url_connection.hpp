#pragma once
// URL requests and connections (the phone platform's URL connection and its delegate).
//
//   auto connection = UrlConnection::create(request, delegate);  // not yet started
//   connection->start();
//
// Every delegate callback arrives on the main run loop on a later turn, never inside
// start(); after cancel() none arrives. A running connection keeps itself and its
// delegate alive until it ends. Connections are kept alive and reused by later requests
// to the same scheme, host name and port; over TLS, only by requests of the same trust
// policy (see TrustPolicy). A TLS connection's server is decided once, in its handshake,
// before any byte of the request that opened it is sent: the delegate is handed the
// server-trust challenge there, and a connection whose server was refused is closed,
// never kept. A request that is not idempotent (POST, PATCH, ...) is sent once: when its
// connection is lost before any reply byte it fails with NetworkConnectionLost rather
// than go again on a new connection (an idempotent one may be sent once more then).
// Transfers run on a worker thread (libcurl); time-outs run on the main loop's clock.
// Only hosts in 127.0.0.0/8, "localhost" and names under the deployment's sandbox domain
// (mapped to 127.0.0.1) can be reached.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url.hpp"

namespace platform::net {

using Bytes = std::vector<std::uint8_t>;

// Header names compare case-insensitively.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::map<std::string, std::string, HeaderNameLess>;

struct UrlRequest {
  static constexpr double kDefaultTimeout = 60.0;

  UrlRequest() = default;
  explicit UrlRequest(Url u) : url(std::move(u)) {}

  Url url;
  std::string method = "GET";
  Headers headers;  // sent exactly as given; nothing is added beyond Host and Content-Length
  Bytes body;
  // Seconds without any progress before the request fails with TimedOut.
  double timeoutInterval = kDefaultTimeout;

  void setBody(std::string_view text) { body.assign(text.begin(), text.end()); }
};

struct UrlResponse {
  Url url;
  int statusCode = 0;
  // The announced body length, or -1. Only a hint: a body may be longer or shorter.
  std::int64_t expectedContentLength = -1;
  Headers headers;
};

// Error codes as the phone platform numbers them.
enum class UrlErrorCode : int {
  Unknown = -1,
  Cancelled = -999,
  BadUrl = -1000,
  TimedOut = -1001,
  UnsupportedUrl = -1002,
  CannotFindHost = -1003,
  CannotConnectToHost = -1004,
  NetworkConnectionLost = -1005,
  UserCancelledAuthentication = -1012,
  SecureConnectionFailed = -1200,
  ServerCertificateUntrusted = -1202,
  ClientCertificateRequired = -1206,
};

struct UrlError {
  UrlErrorCode code = UrlErrorCode::Unknown;
  std::string description;
  int numericCode() const { return static_cast<int>(code); }
};

enum class AuthenticationMethod { ServerTrust, ClientCertificate, Other };

// The outcome of evaluating a server's chain for the request host against the
// platform's trust store (the system's anchors plus the deployment's).
enum class TrustResult { Proceed, Unspecified, Deny, OtherFailure };

enum class ChallengeDisposition { UseCredential, Cancel, PerformDefaultHandling };

// One authentication challenge. Answer it exactly once, on the main thread, now or on a
// later turn; the transfer waits meanwhile. A challenge dropped without an answer is
// cancelled.
class AuthenticationChallenge {
 public:
  struct Answer;
  // Without an answer channel (a challenge made by a test) the answer is only kept,
  // for disposition().
  AuthenticationChallenge(AuthenticationMethod method, std::string host, std::uint16_t port, TrustResult result,
                          std::shared_ptr<Answer> answer);
  ~AuthenticationChallenge();
  AuthenticationChallenge(const AuthenticationChallenge&) = delete;
  AuthenticationChallenge& operator=(const AuthenticationChallenge&) = delete;

  AuthenticationMethod method() const { return method_; }
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  // Server trust only: the result of the evaluation (OtherFailure for other methods).
  TrustResult evaluationResult() const { return result_; }

  // Server trust: accept the server whatever the evaluation said. Client certificate:
  // go on without one (the platform has no client identities).
  void useCredential() { answer(ChallengeDisposition::UseCredential); }
  // Fails the connection with UserCancelledAuthentication.
  void cancel() { answer(ChallengeDisposition::Cancel); }
  // Server trust: accept exactly what the evaluation accepts (Proceed, Unspecified).
  // Client certificate: go on without one (a server that insists fails the connection
  // with ClientCertificateRequired).
  void performDefaultHandling() { answer(ChallengeDisposition::PerformDefaultHandling); }
  bool isAnswered() const;
  std::optional<ChallengeDisposition> disposition() const;  // the first answer

 private:
  void answer(ChallengeDisposition disposition);
  AuthenticationMethod method_;
  std::string host_;
  std::uint16_t port_;
  TrustResult result_;
  std::shared_ptr<Answer> answer_;
};

// A way of answering server-trust challenges that delegates share, as the connections of
// one session of the phone platform share its delegate. A TLS connection is kept for the
// policy whose challenge accepted its server in the handshake, and carries later requests
// of delegates of that same policy without asking again; a request of another policy
// opens a connection of its own and is asked in its handshake. A delegate that names no
// policy is one of its own: its connections serve it alone.
struct TrustPolicy {
  std::string name;  // what the policy is, for whoever reads a log or a test

  // The policy of delegates that answer every server-trust challenge with default
  // handling: what the evaluation accepts.
  static std::shared_ptr<const TrustPolicy> defaultHandling();
};

class UrlConnection;

class UrlConnectionDelegate {
 public:
  virtual ~UrlConnectionDelegate() = default;
  virtual void didReceiveResponse(UrlConnection&, const UrlResponse&) {}
  virtual void didReceiveData(UrlConnection&, const Bytes&) {}
  virtual void didFinishLoading(UrlConnection&) {}
  virtual void didFailWithError(UrlConnection&, const UrlError&) {}
  // The default answers with the platform's default handling.
  virtual void willSendRequestForAuthenticationChallenge(UrlConnection&, std::shared_ptr<AuthenticationChallenge> challenge) {
    challenge->performDefaultHandling();
  }
  // Read once, when a connection starts. A delegate that names a policy answers every
  // server-trust challenge as each other delegate of that policy would: a connection it
  // accepted may carry their requests unasked, and theirs its own. None: only this delegate's.
  virtual std::shared_ptr<const TrustPolicy> trustPolicy() const { return nullptr; }
};

class UrlConnection : public std::enable_shared_from_this<UrlConnection> {
 public:
  static std::shared_ptr<UrlConnection> create(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate);
  ~UrlConnection();

  // Main thread. Starts the transfer once; later calls do nothing.
  void start();
  // Main thread. Stops the transfer; no callback arrives afterwards.
  void cancel();

  const UrlRequest& originalRequest() const { return request_; }
  bool isRunning() const { return state_ == State::Running; }
  // Main thread. How many connections are started and not yet ended: a callback of each
  // may still arrive (tests wait on it before they move a manual clock).
  static std::size_t runningCount();
  // Any thread. How many transfers are still on a worker thread, those of ended
  // connections included: a request a cancelled connection had begun to send may still
  // be going out until its transfer notices the cancel.
  static std::size_t transfersInFlight();
  // Any thread. Closes every kept-alive connection no transfer is using, as resetting the
  // platform's shared session does; the next request to an origin connects afresh.
  static void closeIdleConnections();

 private:
  struct Transfer;
  enum class State { Created, Running, Ended };
  UrlConnection(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate);
  using Callback = std::function<void(UrlConnection&, UrlConnectionDelegate&)>;
  // Runs delegate callbacks on the main thread, in order and in one turn, each unless the
  // connection ended meanwhile.
  void deliver(std::vector<Callback> callbacks);
  void end();
  void fail(UrlError error);
  void armTimeout(double seconds);
  void noteActivity();

  UrlRequest request_;
  std::shared_ptr<UrlConnectionDelegate> delegate_;
  std::shared_ptr<UrlConnection> selfWhileRunning_;
  std::shared_ptr<Transfer> transfer_;
  TimerRef timeout_;
  double lastActivity_ = 0;
  State state_ = State::Created;
};

}  // namespace platform::net
