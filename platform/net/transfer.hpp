#pragma once
// The worker side of one URL connection, inside the platform: the transfer that libcurl
// runs on a handle of the connection pool, its trust and client-certificate questions to
// the delegate, and the rule that a request that is not idempotent goes out once.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <openssl/types.h>

#include "platform/net/connection_pool.hpp"
#include "platform/net/url_connection.hpp"

namespace platform::net {

// The answer of one challenge, shared by the main-thread challenge object and the worker
// that waits for it.
struct AuthenticationChallenge::Answer {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ChallengeDisposition> value;
  bool abandoned = false;  // the connection ended: nobody waits any more

  void set(ChallengeDisposition d);
  void abandon();
  // Nothing when abandoned.
  std::optional<ChallengeDisposition> wait();
};

// The worker thread owns the curl handle; the main thread only raises `aborted`.
struct UrlConnection::Transfer {
  std::weak_ptr<UrlConnection> owner;
  UrlRequest request;
  std::string address;    // where the host map sends the request's host
  TrustOwner trustOwner;  // over TLS: whose trust decision its connection serves
  std::atomic<bool> aborted{false};
  std::mutex mutex;
  std::shared_ptr<AuthenticationChallenge::Answer> pending;  // guarded by mutex
  std::optional<UrlError> refusal;                           // worker only: why the server was refused
  bool wentOnWithoutCertificate = false;                     // worker only
  PooledHandle* pooled = nullptr;                            // worker only: the handle it runs on
  bool sent = false;                                         // worker only: the request went out on a connection
  bool repeatStopped = false;   // worker only: libcurl's own second sending of it was stopped
  bool opened = false;          // worker only: this transfer opened a connection of its own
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
  void flush();
  // Whether the body has come whole, so that only the transfer's end is still to come.
  bool wholeBodyCame() const {
    return response.statusCode >= 200 && response.expectedContentLength >= 0 &&
           bodyBytes >= response.expectedContentLength;
  }

  // Main thread.
  void abort();

  // Worker: asks the delegate on the main thread and waits for its answer (the main loop
  // keeps running). Nothing when the connection ended meanwhile.
  std::optional<ChallengeDisposition> ask(AuthenticationMethod method, TrustResult result);
  // Worker: the server-trust challenge of this request for a chain; false (and the
  // reason kept) when the server is refused.
  bool trusts(const std::vector<Bytes>& chain);
  // Worker: whether the request may go out on the connection libcurl has ready for it.
  bool maySend();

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

}  // namespace platform::net
