#include "platform/net/transfer.hpp"

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/net/response_head.hpp"
#include "platform/net/transfer_threads.hpp"
#include "platform/net/trust.hpp"

namespace platform::net {

void AuthenticationChallenge::Answer::set(ChallengeDisposition d) {
  std::lock_guard lock(mutex);
  if (!value) value = d;
  changed.notify_all();
}

void AuthenticationChallenge::Answer::abandon() {
  std::lock_guard lock(mutex);
  abandoned = true;
  changed.notify_all();
}

std::optional<ChallengeDisposition> AuthenticationChallenge::Answer::wait() {
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return value || abandoned; });
  return abandoned ? std::nullopt : value;
}

namespace {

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
    case CURLE_COULDNT_RESOLVE_HOST:
      return {UrlErrorCode::CannotFindHost, "A server with the specified hostname could not be found."};
    case CURLE_OPERATION_TIMEDOUT: return {UrlErrorCode::TimedOut, "The request timed out."};
    case CURLE_UNSUPPORTED_PROTOCOL: return {UrlErrorCode::UnsupportedUrl, "unsupported URL"};
    case CURLE_URL_MALFORMAT: return {UrlErrorCode::BadUrl, "bad URL"};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return {UrlErrorCode::NetworkConnectionLost, "The network connection was lost: " + text};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return {UrlErrorCode::SecureConnectionFailed, "An SSL error has occurred: " + text};
    default: return {UrlErrorCode::Unknown, text};
  }
}

// The server's chain as the handshake showed it, DER, its own certificate first.
std::vector<Bytes> shownChain(X509_STORE_CTX* ctx) {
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
  return chain;
}

}  // namespace

void UrlConnection::Transfer::flush() {
  if (held.empty()) return;
  if (auto self = owner.lock()) self->deliver(std::move(held));
  held.clear();
}

void UrlConnection::Transfer::abort() {
  aborted = true;
  std::lock_guard lock(mutex);
  if (pending) pending->abandon();
}

std::optional<ChallengeDisposition> UrlConnection::Transfer::ask(AuthenticationMethod method, TrustResult result) {
  auto answer = std::make_shared<AuthenticationChallenge::Answer>();
  {
    std::lock_guard lock(mutex);
    if (aborted) return std::nullopt;
    pending = answer;
  }
  if (owner.expired()) return std::nullopt;
  const Url& url = request.url;
  hold([answer, method, result, host = url.host(), port = url.port()](UrlConnection& c, UrlConnectionDelegate& d) {
    d.willSendRequestForAuthenticationChallenge(c, std::make_shared<AuthenticationChallenge>(method, host, port, result,
                                                                                             answer));
  });
  flush();
  auto disposition = answer->wait();
  std::lock_guard lock(mutex);
  pending.reset();
  return disposition;
}

bool UrlConnection::Transfer::trusts(const std::vector<Bytes>& chain) {
  TrustResult result = evaluateServerTrust(chain, request.url.host());
  auto disposition = ask(AuthenticationMethod::ServerTrust, result);
  if (disposition == ChallengeDisposition::UseCredential ||
      (disposition == ChallengeDisposition::PerformDefaultHandling &&
       (result == TrustResult::Proceed || result == TrustResult::Unspecified)))
    return true;
  refusal =
      disposition == ChallengeDisposition::Cancel
          ? UrlError{UrlErrorCode::UserCancelledAuthentication, "The server's certificate challenge was cancelled."}
          : UrlError{UrlErrorCode::ServerCertificateUntrusted,
                     "The certificate for this server is invalid for \"" + request.url.host() + "\"."};
  return false;
}

// libcurl sends a request once more, on a new connection, when a kept one gave no reply
// byte: for a request that is not idempotent the server may have acted on the first, so
// that second sending is stopped and the lost reply is the failure it is. A kept
// connection that has something to read before the request went out is being closed by
// the server (an idle HTTP connection is never spoken to): a request that must not go
// twice waits for a new connection instead of being lost on it. Trust needs no question
// here: a TLS connection of this handle was accepted in its handshake by this request's
// own trust owner (the pool hands a handle to no other).
bool UrlConnection::Transfer::maySend() {
  if (sent && !isIdempotent(request.method)) {
    repeatStopped = true;
    return false;
  }
  if (!opened && !isIdempotent(request.method) && peerHasSpoken(pooled->socket)) {
    keptWasClosing = true;
    return false;
  }
  sent = true;
  return true;
}

// The connection may outlive the transfer that opened it: the one running on the handle
// now is the one in whose handshake the server shows itself.
int UrlConnection::Transfer::verifyServer(X509_STORE_CTX* ctx, void* arg) {
  auto* t = static_cast<Transfer*>(static_cast<PooledHandle*>(arg)->transfer);
  if (t && t->trusts(shownChain(ctx))) {
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
  }
  X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;  // fails the handshake: the refused connection is closed, never kept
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
  auto handle =
      connectionPool().take(url.scheme() + "://" + url.host() + ":" + std::to_string(url.port()) + "@" + address,
                            trustOwner);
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
  // One kept connection a handle: the trust owner it is kept for is that connection's.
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
  curl_easy_setopt(
      curl, CURLOPT_OPENSOCKETFUNCTION, +[](void* arg, curlsocktype, curl_sockaddr* a) -> curl_socket_t {
        // A new connection after the request went out would only carry it again.
        auto* t = static_cast<Transfer*>(arg);
        if (t->sent && !isIdempotent(t->request.method)) {
          t->repeatStopped = true;
          return CURL_SOCKET_BAD;
        }
        bool loopback =
            (a->family == AF_INET && (ntohl(reinterpret_cast<sockaddr_in*>(&a->addr)->sin_addr.s_addr) >> 24) == 127) ||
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
  if (readHeadLine(std::string_view(data, n), t->request.url, t->response)) {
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
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* arg) -> size_t {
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
  curl_easy_setopt(
      curl, CURLOPT_PREREQFUNCTION, +[](void* arg, char*, char*, int, int) -> int {
        return static_cast<Transfer*>(arg)->maySend() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
      });
  // Lets an abort stop a transfer that waits on a silent server.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION, +[](void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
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
    UrlError error =
        repeatStopped
            ? UrlError{UrlErrorCode::NetworkConnectionLost,
                       "The network connection was lost before the reply came; the request is not sent again."}
        : refusal ? *refusal
        : wentOnWithoutCertificate
            ? UrlError{UrlErrorCode::ClientCertificateRequired, "The server requires a client certificate."}
            : errorFor(code);
    hold([error](UrlConnection& c, UrlConnectionDelegate& d) {
      c.end();
      d.didFailWithError(c, error);
    });
  }
  flush();
}

}  // namespace platform::net
