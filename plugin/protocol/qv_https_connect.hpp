#pragma once
// Posts one enciphered request of the plugin protocol and hands the reply body, or a
// failure reason, to its delegate: session headers, a 60-second timer, every status but
// 200 a failure, and the server-trust rule (host within the deployment's server domains,
// then the platform's evaluation). Plain HTTP only in the development modes "99" and
// "CF" (DeployMode::allowsPlainHttp); elsewhere a plain-HTTP endpoint fails as a network
// error and nothing is sent. One request at a time; a second post cancels the first.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"
#include "plugin/protocol/qv_service_url.hpp"

class QVHttpsConnectDelegate {
 public:
  virtual ~QVHttpsConnectDelegate() = default;
  virtual void httpsRecvDataFinished(const platform::net::Bytes& data) = 0;
  // The HTTP status in decimal, or the network-error text (string 12002).
  virtual void httpsConnectFailed(const std::string& reason) = 0;
};

// What the transport reads from the session model.
struct QVHttpsSession {
  std::string mode;
  std::optional<std::string> server{};   // the host's server base address
  std::optional<std::string> sessionId{};  // read at every post
  bool validUrlIndex = false;
  std::string networkErrorText;          // string 12002
};

class QVHttpsConnect : public std::enable_shared_from_this<QVHttpsConnect> {
 public:
  static constexpr double kTimeout = 60.0;
  using SessionSource = std::function<QVHttpsSession()>;

  // The endpoint table is built now, from the session as it is at this moment.
  static std::shared_ptr<QVHttpsConnect> create(SessionSource session);
  ~QVHttpsConnect();

  void postMessage(const std::string& hexBody);
  // Stops the request in flight; the delegate hears nothing of it.
  void cancelConnection();
  static void releaseInstance() {}

  std::weak_ptr<QVHttpsConnectDelegate> delegate;
  const QVServiceURL& serviceURL() const { return _serviceURL; }
  bool isFinished() const { return mFinished; }

 private:
  class ConnectionDelegate;
  QVHttpsConnect(SessionSource session, QVServiceURL serviceURL);

  void stopTimer();
  void stopConnection();
  void handleTimeOut();
  // Ends the request (connection and timer stopped) and only then tells the delegate.
  void finishWith(std::function<void(QVHttpsConnectDelegate&)> report);
  void didReceiveResponse(const platform::net::UrlResponse& response);
  void didReceiveData(const platform::net::Bytes& data);
  void didFinishLoading();
  void didFail();
  void willSendRequestForAuthenticationChallenge(platform::net::AuthenticationChallenge& challenge);

  SessionSource session_;
  QVServiceURL _serviceURL;
  platform::net::Bytes mRecvData;
  std::shared_ptr<platform::net::UrlConnection> mURLConnection;
  platform::TimerRef mTimeOut;
  bool mFinished = true;
  std::uint64_t request_ = 0;  // counts posts, so a stale callback is recognised
  std::string networkErrorText_;
};
