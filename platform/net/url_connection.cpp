/*
 * Runs a UrlConnection's life on the main run loop. start() checks the URL and its loopback
 * address, arms an inactivity timer and hands a Transfer to the worker threads, which reports back
 * through the connection's weak owner. deliver() posts delegate callbacks to the main loop and
 * drops them once the connection has ended. end() is the one way out: it aborts the transfer,
 * stops the timer, drops the delegate and releases the self-reference that kept a running
 * connection alive. Counters of running and ended connections are plain variables, read and
 * written on the main thread.
 */
#include "platform/net/url_connection.hpp"

#include <strings.h>

#include <mutex>

#include "platform/net/connection_ends.hpp"
#include "platform/net/host_map.hpp"
#include "platform/net/transfer.hpp"
#include "platform/net/transfer_threads.hpp"

namespace platform::net {

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  // strcasecmp makes "Content-Length" and "content-length" one map key.
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::shared_ptr<const TrustPolicy> TrustPolicy::defaultHandling() {
  // A function-local static, built once on first use, so every call returns the same object.
  static const auto policy = std::make_shared<const TrustPolicy>(TrustPolicy{"default handling"});
  return policy;
}

AuthenticationChallenge::AuthenticationChallenge(AuthenticationMethod method, std::string host, std::uint16_t port,
                                                 TrustResult result, std::shared_ptr<Answer> answer)
    : method_(method), host_(std::move(host)), port_(port), result_(result),
      answer_(answer ? std::move(answer) : std::make_shared<Answer>()) {}

// A challenge dropped unanswered is thereby cancelled, so a transfer waiting on it is not left
// waiting.
AuthenticationChallenge::~AuthenticationChallenge() { answer(ChallengeDisposition::Cancel); }

void AuthenticationChallenge::answer(ChallengeDisposition disposition) { answer_->set(disposition); }

bool AuthenticationChallenge::isAnswered() const { return disposition().has_value(); }

std::optional<ChallengeDisposition> AuthenticationChallenge::disposition() const {
  std::lock_guard lock(answer_->mutex);
  return answer_->value;
}

namespace {

void initCurlOnce() {
  static std::once_flag once;
  // curl_global_init runs once per process, before the first transfer.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whose trust decision a TLS connection serves: the delegate's policy, else the delegate
// alone.
TrustOwner trustOwnerOf(const std::shared_ptr<UrlConnectionDelegate>& delegate) {
  if (auto policy = delegate->trustPolicy()) return policy;
  return delegate;
}

}  // namespace

std::shared_ptr<UrlConnection> UrlConnection::create(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate) {
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<UrlConnection>(new UrlConnection(std::move(request), std::move(delegate)));
}

UrlConnection::UrlConnection(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate)
    : request_(std::move(request)), delegate_(std::move(delegate)) {}

UrlConnection::~UrlConnection() {
  if (transfer_) transfer_->abort();
}

void UrlConnection::deliver(std::vector<Callback> callbacks) {
  // The lambda holds a strong reference, so the connection outlives the post even if the caller
  // drops it.
  RunLoop::main().post([self = shared_from_this(), callbacks = std::move(callbacks)] {
    for (const Callback& callback : callbacks) {
      // Return rather than continue: once a callback ends the connection, the rest of the batch is
      // skipped.
      if (self->state_ != State::Running) return;
      auto delegate = self->delegate_;  // alive across the call even if it ends the connection
      callback(*self, *delegate);
    }
  });
}

namespace {
std::size_t runningConnections = 0;
std::size_t endedConnections = 0;
}

std::size_t UrlConnection::runningCount() { return runningConnections; }

std::size_t endedConnectionCount() { return endedConnections; }

std::size_t UrlConnection::transfersInFlight() { return transferThreads().inFlight(); }

void UrlConnection::closeIdleConnections() { connectionPool().closeIdle(); }

void UrlConnection::start() {
  if (state_ != State::Created) return;
  state_ = State::Running;
  ++runningConnections;
  // Keeps a started connection alive when the caller keeps no reference.
  selfWhileRunning_ = shared_from_this();
  if (!delegate_) delegate_ = std::make_shared<UrlConnectionDelegate>();
  const Url& url = request_.url;
  // fail() posts through deliver(), so even this error arrives on a later turn, never inside
  // start().
  if (!url.isValid()) return fail({UrlErrorCode::BadUrl, "bad URL"});
  auto address = loopbackAddressFor(url.host());
  if (!address)
    return fail({UrlErrorCode::CannotFindHost, "The sandbox reaches loopback hosts only: \"" + url.host() + "\" is refused."});

  initCurlOnce();
  noteActivity();
  armTimeout(request_.timeoutInterval);
  transfer_ = std::make_shared<Transfer>();
  // A weak owner, so the worker-side transfer never keeps the connection alive.
  transfer_->owner = weak_from_this();
  transfer_->request = request_;
  transfer_->address = std::move(*address);
  if (url.isHttps()) transfer_->trustOwner = trustOwnerOf(delegate_);
  transferThreads().run([transfer = transfer_] { transfer->run(); });
}

void UrlConnection::fail(UrlError error) {
  deliver({[error = std::move(error)](UrlConnection& c, UrlConnectionDelegate& d) {
    c.end();
    d.didFailWithError(c, error);
  }});
}

void UrlConnection::cancel() {
  if (state_ == State::Ended) return;
  end();
}

void UrlConnection::end() {
  // Counters move only on the Running-to-Ended step, so cancelling an unstarted connection changes
  // neither.
  if (state_ == State::Running) {
    --runningConnections;
    ++endedConnections;
  }
  state_ = State::Ended;
  if (transfer_) transfer_->abort();
  if (timeout_) timeout_->invalidate();
  timeout_.reset();
  delegate_.reset();
  auto keep = std::move(selfWhileRunning_);  // released when this call returns
}

void UrlConnection::noteActivity() { lastActivity_ = RunLoop::main().now(); }

// The time-out counts from the last sign of progress, as the platform's request time-out does.
void UrlConnection::armTimeout(double seconds) {
  // Captures weakly so the pending timer does not keep an ended or dropped connection alive.
  timeout_ = RunLoop::main().after(seconds, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || self->state_ != State::Running) return;
    double idle = RunLoop::main().now() - self->lastActivity_;
    double left = self->request_.timeoutInterval - idle;
    // E.g. interval 60, last progress 45 s after arming: idle 15, left 45, so the timer re-arms
    // for 45 s; the 1e-9 margin absorbs float rounding.
    if (left > 1e-9) return self->armTimeout(left);
    // Copied first because end() resets delegate_.
    auto delegate = self->delegate_;
    self->end();
    delegate->didFailWithError(*self, {UrlErrorCode::TimedOut, "The request timed out."});
  });
}

}  // namespace platform::net
