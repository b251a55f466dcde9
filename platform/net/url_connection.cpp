#include "platform/net/url_connection.hpp"
#include "platform/net/connection_ends.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <strings.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/host_map.hpp"
#include "platform/net/trust.hpp"

namespace platform::net {

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The answer of one challenge, shared by the main-thread challenge object and the worker
// that waits for it.
struct AuthenticationChallenge::Answer {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ChallengeDisposition> value;
  bool abandoned = false;  // the connection ended: nobody waits any more

  void set(ChallengeDisposition d) {
    std::lock_guard lock(mutex);
    if (!value) value = d;
    changed.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mutex);
    abandoned = true;
    changed.notify_all();
  }
  std::optional<ChallengeDisposition> wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return value || abandoned; });
    return abandoned ? std::nullopt : value;
  }
};

AuthenticationChallenge::AuthenticationChallenge(AuthenticationMethod method, std::string host, std::uint16_t port,
                                                 TrustResult result, std::shared_ptr<Answer> answer)
    : method_(method), host_(std::move(host)), port_(port), result_(result),
      answer_(answer ? std::move(answer) : std::make_shared<Answer>()) {}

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
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Kept-alive connections. Each stays with the curl handle that opened it (curl keeps a
// handle's connections across transfers and across curl_easy_reset), and idle handles wait
// here by origin: scheme, host, port and the address it maps to. A request takes an idle
// handle of its own origin, so it rides the connection that handle keeps (one at most),
// and a handle is used by one worker at a time; libcurl 7.88 does not support one
// connection cache shared by concurrently running threads. A TLS connection lives on
// only after its handshake accepted the server (a refused handshake closes it), and each
// later request on it is challenged again with the chain that handshake showed, before
// it is sent: whoever accepted the server once, a kept connection carries only requests
// whose own delegate accepts it too.
struct PooledHandle {
  CURL* curl = nullptr;
  std::string origin;
  void* transfer = nullptr;  // the transfer running on it: whom its TLS callbacks ask
  std::vector<Bytes> chain;  // the certificates of the TLS connection it keeps
  int socket = -1;           // that connection's socket (the last one opened)
  std::chrono::steady_clock::time_point idleSince{};
  ~PooledHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

class ConnectionPool {
  using Handles = std::vector<std::unique_ptr<PooledHandle>>;

 public:
  std::unique_ptr<PooledHandle> take(const std::string& origin) {
    std::unique_ptr<PooledHandle> found;
    Handles stale;  // closed outside the lock
    {
      std::lock_guard lock(mutex_);
      stale = dropStale();
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if ((*it)->origin != origin) continue;
        found = std::move(*it);
        idle_.erase(std::next(it).base());
        break;
      }
    }
    if (found) return found;
    auto fresh = std::make_unique<PooledHandle>();
    fresh->curl = curl_easy_init();
    if (!fresh->curl) return nullptr;
    fresh->origin = origin;
    return fresh;
  }

  void give(std::unique_ptr<PooledHandle> handle) {
    handle->transfer = nullptr;
    handle->idleSince = std::chrono::steady_clock::now();
    const std::string origin = handle->origin;
    Handles surplus;  // declared before the lock: closed outside it
    std::lock_guard lock(mutex_);
    surplus = dropStale();
    idle_.push_back(std::move(handle));
    auto sameOrigin = [&](const auto& h) { return h->origin == origin; };
    auto victim = idle_.end();
    if (static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), sameOrigin)) > kPerOrigin)
      victim = std::find_if(idle_.begin(), idle_.end(), sameOrigin);
    else if (idle_.size() > kTotal)
      victim = idle_.begin();
    if (victim != idle_.end()) {
      surplus.push_back(std::move(*victim));
      idle_.erase(victim);
    }
  }

  void closeIdle() {
    std::deque<std::unique_ptr<PooledHandle>> closing;  // closed outside the lock
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }

 private:
  static constexpr std::size_t kPerOrigin = 4;
  static constexpr std::size_t kTotal = 16;
  static constexpr auto kIdleLife = std::chrono::seconds(60);

  // Caller holds the lock.
  Handles dropStale() {
    Handles stale;
    auto now = std::chrono::steady_clock::now();
    while (!idle_.empty() && now - idle_.front()->idleSince > kIdleLife) {
      stale.push_back(std::move(idle_.front()));
      idle_.pop_front();
    }
    return stale;
  }

  std::mutex mutex_;
  std::deque<std::unique_ptr<PooledHandle>> idle_;  // oldest first
};

ConnectionPool& connectionPool() {
  static auto* pool = new ConnectionPool();  // never destroyed: no TLS teardown at exit
  return *pool;
}

// Transfers run on reused worker threads: starting a thread for every connection took
// longer than a loopback request itself. Each running transfer still has a thread of its
// own, since a trust challenge blocks it until the delegate answers on the main thread.
class TransferThreads {
 public:
  void run(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() <= idle_) {
      lock.unlock();
      wake_.notify_one();
      return;
    }
    lock.unlock();
    std::thread([this] { work(); }).detach();
  }

  // At process exit: running transfers stop at their next progress report, and exit
  // waits (briefly) for them, so no worker is inside curl or the profile while the
  // process tears down its statics and libraries.
  // Jobs not yet run or still running: a request a cancelled connection had started
  // may still be going out on one of them.
  std::size_t inFlight() {
    std::lock_guard lock(mutex_);
    return busy_ + jobs_.size();
  }

  static inline std::atomic<bool> exiting{false};
  void drainAtExit() {
    exiting = true;
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(2), [&] { return busy_ == 0 && jobs_.empty(); });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool got = wake_.wait_for(lock, std::chrono::seconds(30), [&] { return !jobs_.empty(); });
      --idle_;
      if (!got) return;  // nothing to do for a while: the thread goes
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
      lock.unlock();
      if (!exiting) job();
      job = nullptr;
      lock.lock();
      --busy_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting for a job
  std::size_t busy_ = 0;  // threads running a job
};

TransferThreads& transferThreads() {
  static auto* threads = [] {
    auto* t = new TransferThreads();  // never destroyed: idle threads wait on it
    std::atexit([] { transferThreads().drainAtExit(); });
    return t;
  }();
  return *threads;
}

// Whether the peer sent anything (data, its close, a reset) on a socket.
bool peerHasSpoken(int socket) {
  if (socket < 0) return false;
  pollfd entry{socket, POLLIN | POLLRDHUP, 0};
  return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Methods that a client may repeat on its own (HTTP's idempotent ones): the same request
// twice has the effect of one.
bool isIdempotent(std::string_view method) {
  for (std::string_view m : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"})
    if (method == m) return true;
  return false;
}

UrlError errorFor(CURLcode code) {
  std::string text = curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_CONNECT: return {UrlErrorCode::CannotConnectToHost, "Could not connect to the server: " + text};
    case CURLE_COULDNT_RESOLVE_HOST: return {UrlErrorCode::CannotFindHost, "A server with the specified hostname could not be found."};
    case CURLE_OPERATION_TIMEDOUT: return {UrlErrorCode::TimedOut, "The request timed out."};
    case CURLE_UNSUPPORTED_PROTOCOL: return {UrlErrorCode::UnsupportedUrl, "unsupported URL"};
    case CURLE_URL_MALFORMAT: return {UrlErrorCode::BadUrl, "bad URL"};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return {UrlErrorCode::NetworkConnectionLost, "The network connection was lost: " + text};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return {UrlErrorCode::SecureConnectionFailed, "An SSL error has occurred: " + text};
    default: return {UrlErrorCode::Unknown, text};
  }
}

}  // namespace

// The worker side of one connection. The worker thread owns the curl handle; the main
// thread only raises `aborted`.
struct UrlConnection::Transfer {
  std::weak_ptr<UrlConnection> owner;
  UrlRequest request;
  std::string address;  // where the host map sends the request's host
  std::atomic<bool> aborted{false};
  std::mutex mutex;
  std::shared_ptr<AuthenticationChallenge::Answer> pending;  // guarded by mutex
  std::optional<UrlError> refusal;                           // worker only: why the server was refused
  bool wentOnWithoutCertificate = false;                     // worker only
  PooledHandle* pooled = nullptr;                            // worker only: the handle it runs on
  bool handshook = false;      // worker only: a TLS handshake of this transfer showed the server
  bool sent = false;           // worker only: the request went out on a connection
  bool repeatStopped = false;  // worker only: libcurl's own second sending of it was stopped
  bool opened = false;         // worker only: this transfer opened a connection of its own
  bool keptWasClosing = false;  // worker only: the kept connection was ending before it was used

  // Headers of the response being read; a 1xx block is replaced by the final one.
  UrlResponse response;
  std::int64_t bodyBytes = 0;  // of the final response

  // Callbacks for the main thread not yet posted (worker only). Each post wakes the main
  // thread, and a small reply comes in one read: its headers, its body and its end then
  // go in one post, so the main thread wakes once for them. Anything else goes at curl's
  // next progress report, right after the read that brought it.
  std::vector<Callback> held;
  void hold(Callback callback) { held.push_back(std::move(callback)); }
  void flush() {
    if (held.empty()) return;
    if (auto self = owner.lock()) self->deliver(std::move(held));
    held.clear();
  }
  // Whether the body has come whole, so that only the transfer's end is still to come.
  bool wholeBodyCame() const {
    return response.statusCode >= 200 && response.expectedContentLength >= 0 && bodyBytes >= response.expectedContentLength;
  }

  void abort() {
    aborted = true;
    std::lock_guard lock(mutex);
    if (pending) pending->abandon();
  }

  // Worker: asks the delegate on the main thread and waits for its answer (the main loop
  // keeps running). Nothing when the connection ended meanwhile.
  std::optional<ChallengeDisposition> ask(AuthenticationMethod method, TrustResult result) {
    auto answer = std::make_shared<AuthenticationChallenge::Answer>();
    {
      std::lock_guard lock(mutex);
      if (aborted) return std::nullopt;
      pending = answer;
    }
    if (owner.expired()) return std::nullopt;
    const Url& url = request.url;
    hold([answer, method, result, host = url.host(), port = url.port()](UrlConnection& c, UrlConnectionDelegate& d) {
      d.willSendRequestForAuthenticationChallenge(c, std::make_shared<AuthenticationChallenge>(method, host, port, result, answer));
    });
    flush();
    auto disposition = answer->wait();
    std::lock_guard lock(mutex);
    pending.reset();
    return disposition;
  }

  // Worker: the server-trust challenge of this request for a chain; false (and the
  // reason kept) when the server is refused.
  bool trusts(const std::vector<Bytes>& chain) {
    TrustResult result = evaluateServerTrust(chain, request.url.host());
    auto disposition = ask(AuthenticationMethod::ServerTrust, result);
    if (disposition == ChallengeDisposition::UseCredential ||
        (disposition == ChallengeDisposition::PerformDefaultHandling &&
         (result == TrustResult::Proceed || result == TrustResult::Unspecified)))
      return true;
    refusal = disposition == ChallengeDisposition::Cancel
                  ? UrlError{UrlErrorCode::UserCancelledAuthentication, "The server's certificate challenge was cancelled."}
                  : UrlError{UrlErrorCode::ServerCertificateUntrusted,
                             "The certificate for this server is invalid for \"" + request.url.host() + "\"."};
    return false;
  }

  // Worker: whether the request may go out on the connection libcurl has ready for it.
  // libcurl sends a request once more, on a new connection, when a kept one gave no reply
  // byte: for a request that is not idempotent the server may have acted on the first,
  // so that second sending is stopped and the lost reply is the failure it is.
  // A kept connection that has something to read before the request went out is being
  // closed by the server (an idle HTTP connection is never spoken to): a request that
  // must not go twice waits for a new connection instead of being lost on it.
  bool maySend() {
    if (sent && !isIdempotent(request.method)) {
      repeatStopped = true;
      return false;
    }
    if (!opened && !isIdempotent(request.method) && peerHasSpoken(pooled->socket)) {
      keptWasClosing = true;
      return false;
    }
    if (request.url.isHttps() && !handshook && !trusts(pooled->chain)) return false;
    sent = true;
    return true;
  }

  // Worker: the whole transfer, on a handle of the pool, to its end posted to the main
  // thread.
  void run();
  // The steps of run(), each setting the handle up for its part. The lists returned are
  // the caller's to free once the transfer is done.
  curl_slist* aimAtLoopback(CURL* curl);
  curl_slist* describeRequest(CURL* curl);
  // The reply's headers and body, the last word on sending, and the progress reports.
  void followTransfer(CURL* curl);
  void decideTrustInHandshake(CURL* curl);
  CURLcode perform(CURL* curl);
  void report(CURLcode code);
  static std::size_t headerLine(char* data, std::size_t, std::size_t n, void* arg);
  static int verifyServer(X509_STORE_CTX* ctx, void* arg);
  static int clientCertificate(SSL* ssl, X509**, EVP_PKEY**);
};

int UrlConnection::Transfer::verifyServer(X509_STORE_CTX* ctx, void* arg) {
  // The connection may outlive the transfer that opened it: ask the one running now.
  auto* handle = static_cast<PooledHandle*>(arg);
  auto* t = static_cast<Transfer*>(handle->transfer);
  if (!t) return 0;
  t->handshook = true;
  std::vector<Bytes> chain;
  auto addDer = [&](X509* cert) {
    int n = i2d_X509(cert, nullptr);
    if (n <= 0) return;
    Bytes der(static_cast<std::size_t>(n));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    chain.push_back(std::move(der));
  };
  if (X509* leaf = X509_STORE_CTX_get0_cert(ctx)) addDer(leaf);
  if (STACK_OF(X509)* rest = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(rest); ++i) {
      X509* cert = sk_X509_value(rest, i);
      if (i == 0 && X509_cmp(cert, X509_STORE_CTX_get0_cert(ctx)) == 0) continue;
      addDer(cert);
    }
  }
  if (t->trusts(chain)) {
    handle->chain = std::move(chain);
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
  }
  X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

int UrlConnection::Transfer::clientCertificate(SSL* ssl, X509**, EVP_PKEY**) {
  auto* t = static_cast<Transfer*>(static_cast<PooledHandle*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)))->transfer);
  if (!t) return -1;
  auto disposition = t->ask(AuthenticationMethod::ClientCertificate, TrustResult::OtherFailure);
  if (disposition && disposition != ChallengeDisposition::Cancel) {
    t->wentOnWithoutCertificate = true;
    return 0;
  }
  t->refusal = UrlError{UrlErrorCode::UserCancelledAuthentication, "The client certificate challenge was cancelled."};
  return -1;  // stops the handshake
}

void UrlConnection::Transfer::run() {
  const Url& url = request.url;
  auto handle = connectionPool().take(url.scheme() + "://" + url.host() + ":" + std::to_string(url.port()) + "@" + address);
  if (!handle) return;
  CURL* curl = handle->curl;
  curl_easy_reset(curl);  // keeps the handle's connections
  handle->transfer = this;
  pooled = handle.get();
  curl_slist* resolve = aimAtLoopback(curl);
  curl_slist* headers = describeRequest(curl);
  followTransfer(curl);
  if (url.isHttps()) decideTrustInHandshake(curl);
  const CURLcode code = perform(curl);
  connectionPool().give(std::move(handle));
  curl_slist_free_all(headers);
  curl_slist_free_all(resolve);
  if (aborted) return;
  report(code);
}

curl_slist* UrlConnection::Transfer::aimAtLoopback(CURL* curl) {
  const Url& url = request.url;
  // One kept connection a handle: the chain it keeps is that connection's.
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.absoluteString().c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never through a proxy from the environment
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);

  // The host map, and a last guard: a socket to anywhere but loopback is never opened.
  curl_slist* resolve = nullptr;
  if (address != url.host()) {
    std::string entry = url.host() + ":" + std::to_string(url.port()) + ":" + address;
    resolve = curl_slist_append(resolve, entry.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  }
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION,
                   +[](void* arg, curlsocktype, curl_sockaddr* a) -> curl_socket_t {
                     // A new connection after the request went out would only carry it again.
                     auto* t = static_cast<Transfer*>(arg);
                     if (t->sent && !isIdempotent(t->request.method)) {
                       t->repeatStopped = true;
                       return CURL_SOCKET_BAD;
                     }
                     bool loopback = (a->family == AF_INET &&
                                      (ntohl(reinterpret_cast<sockaddr_in*>(&a->addr)->sin_addr.s_addr) >> 24) == 127) ||
                                     (a->family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(&a->addr)->sin6_addr));
                     if (!loopback) return CURL_SOCKET_BAD;
                     t->opened = true;
                     return t->pooled->socket = socket(a->family, a->socktype, a->protocol);
                   });
  return resolve;
}

curl_slist* UrlConnection::Transfer::describeRequest(CURL* curl) {
  // Exactly the caller's headers: curl's own Accept, Expect and form Content-Type go.
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
  for (const char* name : {"Accept", "Expect", "Content-Type"})
    if (!request.headers.contains(name)) headers = curl_slist_append(headers, (std::string(name) + ":").c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const std::string& method = request.method;
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || !request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  return headers;
}

std::size_t UrlConnection::Transfer::headerLine(char* data, std::size_t, std::size_t n, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->response = UrlResponse{t->request.url, 0, -1, {}};
    auto space = line.find(' ');
    if (space != std::string_view::npos)
      t->response.statusCode = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
  } else if (!line.empty()) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    auto& slot = t->response.headers[name];
    slot = slot.empty() ? std::string(value) : slot + ", " + std::string(value);
  } else if (t->response.statusCode >= 200) {
    if (auto length = t->response.headers.find("Content-Length"); length != t->response.headers.end()) {
      char* end = nullptr;
      long long v = std::strtoll(length->second.c_str(), &end, 10);
      if (end && *end == '\0' && v >= 0) t->response.expectedContentLength = v;
    }
    t->bodyBytes = 0;
    t->hold([r = t->response](UrlConnection& c, UrlConnectionDelegate& d) {
      c.noteActivity();
      d.didReceiveResponse(c, r);
    });
  }
  return t->aborted ? 0 : n;
}

void UrlConnection::Transfer::followTransfer(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::headerLine);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* arg) -> size_t {
    auto* t = static_cast<Transfer*>(arg);
    if (t->aborted) return 0;
    t->bodyBytes += static_cast<std::int64_t>(n);
    t->hold([bytes = Bytes(data, data + n)](UrlConnection& c, UrlConnectionDelegate& d) {
      c.noteActivity();
      d.didReceiveData(c, bytes);
    });
    return n;
  });
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, +[](void* arg, char*, char*, int, int) -> int {
    return static_cast<Transfer*>(arg)->maySend() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  });
  // Lets an abort stop a transfer that waits on a silent server.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, +[](void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
    auto* t = static_cast<Transfer*>(arg);
    if (t->aborted || TransferThreads::exiting) return 1;
    if (!t->wholeBodyCame()) t->flush();
    return 0;
  });
}

void UrlConnection::Transfer::decideTrustInHandshake(CURL* curl) {
  // Trust is decided by our own evaluation and the delegate's answer, inside the
  // handshake, so no request byte leaves before the server is accepted.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  // A resumed session would skip the certificate, and with it the evaluation, on a
  // new connection.
  curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, pooled);
  curl_easy_setopt(
      curl, CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* sslctx, void* arg) -> CURLcode {
        auto* ctx = static_cast<SSL_CTX*>(sslctx);
        SSL_CTX_set_app_data(ctx, arg);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, &Transfer::verifyServer, arg);
        SSL_CTX_set_client_cert_cb(ctx, &Transfer::clientCertificate);
        return CURLE_OK;
      });
}

CURLcode UrlConnection::Transfer::perform(CURL* curl) {
  CURLcode code = curl_easy_perform(curl);
  if (keptWasClosing && !aborted) {
    // Nothing went out on it: the request goes, once, on a new connection.
    keptWasClosing = false;
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    code = curl_easy_perform(curl);
  }
  return code;
}

void UrlConnection::Transfer::report(CURLcode code) {
  if (code == CURLE_OK) {
    hold([](UrlConnection& c, UrlConnectionDelegate& d) {
      c.end();
      d.didFinishLoading(c);
    });
  } else {
    UrlError error = repeatStopped ? UrlError{UrlErrorCode::NetworkConnectionLost,
                                              "The network connection was lost before the reply came; the request is not sent again."}
                     : refusal                  ? *refusal
                     : wentOnWithoutCertificate ? UrlError{UrlErrorCode::ClientCertificateRequired,
                                                           "The server requires a client certificate."}
                                                : errorFor(code);
    hold([error](UrlConnection& c, UrlConnectionDelegate& d) {
      c.end();
      d.didFailWithError(c, error);
    });
  }
  flush();
}

std::shared_ptr<UrlConnection> UrlConnection::create(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate) {
  return std::shared_ptr<UrlConnection>(new UrlConnection(std::move(request), std::move(delegate)));
}

UrlConnection::UrlConnection(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate)
    : request_(std::move(request)), delegate_(std::move(delegate)) {}

UrlConnection::~UrlConnection() {
  if (transfer_) transfer_->abort();
}

void UrlConnection::deliver(std::vector<Callback> callbacks) {
  RunLoop::main().post([self = shared_from_this(), callbacks = std::move(callbacks)] {
    for (const Callback& callback : callbacks) {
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
  selfWhileRunning_ = shared_from_this();
  if (!delegate_) delegate_ = std::make_shared<UrlConnectionDelegate>();
  const Url& url = request_.url;
  if (!url.isValid()) return fail({UrlErrorCode::BadUrl, "bad URL"});
  auto address = loopbackAddressFor(url.host());
  if (!address)
    return fail({UrlErrorCode::CannotFindHost, "The sandbox reaches loopback hosts only: \"" + url.host() + "\" is refused."});

  initCurlOnce();
  noteActivity();
  armTimeout(request_.timeoutInterval);
  transfer_ = std::make_shared<Transfer>();
  transfer_->owner = weak_from_this();
  transfer_->request = request_;
  transfer_->address = std::move(*address);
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
  timeout_ = RunLoop::main().after(seconds, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || self->state_ != State::Running) return;
    double idle = RunLoop::main().now() - self->lastActivity_;
    double left = self->request_.timeoutInterval - idle;
    if (left > 1e-9) return self->armTimeout(left);
    auto delegate = self->delegate_;
    self->end();
    delegate->didFailWithError(*self, {UrlErrorCode::TimedOut, "The request timed out."});
  });
}

}  // namespace platform::net
