/*
 * Sends a hex body to the endpoint that the session's mode and server select, with a timeout on
 * the main run loop, and reports one outcome to its delegate. Each post gets a new request number;
 * ConnectionDelegate forwards connection callbacks only while the transport is alive, unfinished
 * and still on that request, so callbacks from a cancelled earlier request are dropped. A non-200
 * status, a finished body, a failure, a timeout and an unsendable endpoint all end in finishWith,
 * which stops the connection and the timer, frees the buffer and calls the delegate. Server trust
 * is accepted only for configured server domains whose evaluation passes.
 */
#include "plugin/protocol/qv_https_connect.hpp"

#include "platform/foundation/log.hpp"
#include "plugin/protocol/request_codec.hpp"

using platform::net::AuthenticationChallenge;
using platform::net::AuthenticationMethod;
using platform::net::Bytes;
using platform::net::TrustResult;
using platform::net::UrlConnection;
using platform::net::UrlError;
using platform::net::UrlResponse;

// The URL connection's delegate; it holds the transport weakly, so a released service
// object takes its transport with it even while a transfer runs.
class QVHttpsConnect::ConnectionDelegate : public platform::net::UrlConnectionDelegate {
 public:
  ConnectionDelegate(std::weak_ptr<QVHttpsConnect> owner, std::uint64_t request) : owner_(std::move(owner)), request_(request) {}

  void didReceiveResponse(UrlConnection&, const UrlResponse& response) override {
    if (auto o = live()) o->didReceiveResponse(response);
  }
  void didReceiveData(UrlConnection&, const Bytes& data) override {
    if (auto o = live()) o->didReceiveData(data);
  }
  void didFinishLoading(UrlConnection&) override {
    if (auto o = live()) o->didFinishLoading();
  }
  void didFailWithError(UrlConnection&, const UrlError&) override {
    if (auto o = live()) o->didFail();
  }
  // Every transport answers server trust by the same rule (the configured server domains
  // and the evaluation): their connections serve one another.
  std::shared_ptr<const platform::net::TrustPolicy> trustPolicy() const override {
    static const auto policy =
        std::make_shared<const platform::net::TrustPolicy>(platform::net::TrustPolicy{"plugin server domains"});
    return policy;
  }
  void willSendRequestForAuthenticationChallenge(UrlConnection&, std::shared_ptr<AuthenticationChallenge> challenge) override {
    if (auto o = live()) {
      o->willSendRequestForAuthenticationChallenge(*challenge);
    } else {
      // A stale or released transport cancels the challenge rather than leaving it unanswered.
      challenge->cancel();
    }
  }

 private:
  // Returns the transport only when it still exists, has not finished and is still on the request
  // this delegate was made for.
  std::shared_ptr<QVHttpsConnect> live() const {
    auto o = owner_.lock();
    return o && !o->mFinished && o->request_ == request_ ? o : nullptr;
  }
  std::weak_ptr<QVHttpsConnect> owner_;
  std::uint64_t request_;
};

// The session source is called here to choose the endpoint table; each post calls it again for the
// current facts.
std::shared_ptr<QVHttpsConnect> QVHttpsConnect::create(SessionSource session) {
  QVHttpsSession facts = session();
  QVServiceURL table(facts.mode, 2, facts.server);
  return std::shared_ptr<QVHttpsConnect>(new QVHttpsConnect(std::move(session), std::move(table)));
}

QVHttpsConnect::QVHttpsConnect(SessionSource session, QVServiceURL serviceURL)
    : session_(std::move(session)), _serviceURL(std::move(serviceURL)) {}

// Stops the timer and cancels any running connection, so no callback targets a destroyed object.
QVHttpsConnect::~QVHttpsConnect() {
  stopTimer();
  stopConnection();
}

void QVHttpsConnect::postMessage(const std::string& hexBody) {
  // Stops the previous request's timer and connection; this sets mFinished, which is cleared again
  // just below.
  cancelConnection();
  const QVHttpsSession facts = session_();
  networkErrorText_ = facts.networkErrorText;
  mFinished = false;
  // A new number: callbacks still arriving from the previous connection carry the old one and are
  // ignored by live.
  const std::uint64_t request = ++request_;
  mTimeOut = platform::RunLoop::main().scheduleWeak<QVHttpsConnect>(kTimeout, false, shared_from_this(),
                                                                    [](QVHttpsConnect& self) { self.handleTimeOut(); });
  // The protocol carries the session in its headers: outside the development modes it
  // runs over TLS only, whatever server address the host names.
  const bool plainAllowed = _serviceURL.mode().allowsPlainHttp();
  // Sendable only with a valid endpoint that uses HTTPS, or uses plain HTTP in a mode that allows
  // it.
  const bool sendable = _serviceURL.curURL().isValid() && (_serviceURL.curURL().isHttps() || plainAllowed);
  if (!sendable) {
    // A mode without an endpoint, or a plain-HTTP server where TLS is due, cannot send:
    // report it as a network failure, on a later turn like every other outcome, instead
    // of waiting for the timer.
    platform::logError("plugin", _serviceURL.curURL().isValid()
                                     ? "plain HTTP refused for mode " + _serviceURL.mode().text()
                                     : "no endpoint for mode " + _serviceURL.mode().text());
    // Checks the same conditions as live, so a post or cancel made before this turn suppresses the
    // stale failure.
    platform::RunLoop::main().post([weak = weak_from_this(), request] {
      auto self = weak.lock();
      if (self && !self->mFinished && self->request_ == request) self->didFail();
    });
    return;
  }

  platform::net::UrlRequest urlRequest(_serviceURL.curURL());
  urlRequest.method = "POST";
  urlRequest.setBody(hexBody);
  // Sends sid when the session has one; otherwise sends the wrapped session key and a magic number
  // chosen by validUrlIndex if the codec exists and wraps one; otherwise neither header.
  if (facts.sessionId) {
    urlRequest.headers["sid"] = *facts.sessionId;
  } else if (auto wrapped = RequestCodec::exists() ? RequestCodec::instance()->wrapSessionKey() : std::nullopt) {
    urlRequest.headers["secret"] = *wrapped;
    urlRequest.headers["magic_number"] = facts.validUrlIndex ? "20150423" : "20131120";
  }
  mURLConnection = UrlConnection::create(std::move(urlRequest), std::make_shared<ConnectionDelegate>(weak_from_this(), request));
  mURLConnection->start();
}

void QVHttpsConnect::cancelConnection() {
  stopTimer();
  stopConnection();
}

void QVHttpsConnect::stopTimer() {
  if (mTimeOut) mTimeOut->invalidate();
  mTimeOut.reset();
}

void QVHttpsConnect::stopConnection() {
  // Set before cancel, so any callback raised during the cancel is dropped by live.
  mFinished = true;
  if (mURLConnection) mURLConnection->cancel();
  mURLConnection.reset();
}

void QVHttpsConnect::finishWith(std::function<void(QVHttpsConnectDelegate&)> report) {
  // The report may drop the last outside reference to this transport; the local shared_ptr keeps
  // its members valid until finishWith returns.
  auto keepAlive = shared_from_this();
  stopConnection();
  stopTimer();
  // Swapping with an empty vector frees the buffer's storage, not just its contents.
  Bytes().swap(mRecvData);
  if (auto d = delegate.lock()) report(*d);
}

void QVHttpsConnect::handleTimeOut() {
  // A timer that fires after finishing, or when no connection was started, does nothing; an
  // unsendable post reports through its posted failure alone.
  if (mFinished || !mURLConnection) return;
  didFail();
}

void QVHttpsConnect::didReceiveResponse(const UrlResponse& response) {
  // Any status other than 200 ends the request at once with the status as the reason; a 200 starts
  // the body empty.
  if (response.statusCode != 200) {
    std::string status = std::to_string(response.statusCode);
    finishWith([status](QVHttpsConnectDelegate& d) { d.httpsConnectFailed(status); });
    return;
  }
  mRecvData.clear();
}

void QVHttpsConnect::didReceiveData(const Bytes& data) { mRecvData.insert(mRecvData.end(), data.begin(), data.end()); }

void QVHttpsConnect::didFinishLoading() {
  // Moved out first because finishWith frees mRecvData; capturing by reference holds because the
  // report runs before finishWith returns.
  Bytes body = std::move(mRecvData);
  finishWith([&body](QVHttpsConnectDelegate& d) { d.httpsRecvDataFinished(body); });
}

void QVHttpsConnect::didFail() {
  // The error text was copied at post time, so the reason stays fixed even if the session changes.
  std::string reason = networkErrorText_;
  finishWith([reason](QVHttpsConnectDelegate& d) { d.httpsConnectFailed(reason); });
}

void QVHttpsConnect::willSendRequestForAuthenticationChallenge(AuthenticationChallenge& challenge) {
  if (challenge.method() != AuthenticationMethod::ServerTrust) {
    challenge.performDefaultHandling();
    return;
  }
  const TrustResult result = challenge.evaluationResult();
  // Accepted only when the host is a server domain and the evaluation is Proceed or Unspecified;
  // any other result, even for a configured domain, cancels.
  if (isServerDomain(challenge.host()) && (result == TrustResult::Proceed || result == TrustResult::Unspecified)) {
    challenge.useCredential();
  } else {
    platform::logError("plugin", "server trust refused for " + challenge.host());
    challenge.cancel();
  }
}
