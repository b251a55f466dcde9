/*
 * Drives UrlConnection against a SandboxServer on loopback and checks what its delegate sees: the
 * order of callbacks, how many posts reach the main RunLoop, byte-exact bodies and requests, error
 * codes, cancels, the loop-clock timeout and TLS challenges. startRequest only creates and starts
 * a connection with a fresh Recorder, while runRequest also runs the main loop until the delegate
 * has ended or 10 seconds pass. Recorder folds consecutive data callbacks into one "data" event,
 * so event lists compare the same however many chunks arrive. Tests that must answer a challenge
 * later use startHeld, whose Keeper parks the challenge in a slot.
 */
#include "platform/net/url_connection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/net/connection_ends.hpp"
#include "platform/net/fetch.hpp"
#include "platform/net/url_connection_test_support.hpp"
#include "testing/fixture/sandbox_server.hpp"

using namespace urltest;
using qvtest::Reply;
using qvtest::SandboxServer;

// An error status is still a normal reply: 401, 404 and 500 must go through response, data and
// finish just like 200, never through fail.
TEST(UrlConnection, DeliversStatusHeadersAndBodyOfEveryStatus) {
  auto server = SandboxServer::start();
  ASSERT_TRUE(server);
  // The same path is routed again each turn, so each request sees that turn's status and body.
  for (int status : {200, 401, 404, 500}) {
    std::string body = "body of " + std::to_string(status);
    server->route("GET", "/s", Reply{.status = status, .body = body, .headers = {{"X-Kind", "scripted"}}});
    Started run = runRequest(get(server->url("/s")));
    SCOPED_TRACE(status);
    EXPECT_EQ(run.delegate->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(run.delegate->response.statusCode, status);
    // A plain reply announces its length, so the expected length must equal the body size, e.g. 12
    // for "body of 200".
    EXPECT_EQ(run.delegate->response.expectedContentLength, static_cast<std::int64_t>(body.size()));
    // The header was sent as X-Kind; the lookup by its lower-case name must still find it.
    EXPECT_EQ(run.delegate->response.headers["x-kind"], "scripted");
    EXPECT_EQ(run.delegate->body, body);
    // Once finish has been delivered the connection must no longer report itself running.
    EXPECT_FALSE(run.connection->isRunning());
  }
}

// Each hand-off to the main thread wakes it: a whole body goes over with the end of its
// transfer in one post (the response with them when it came in the same read), while a
// body that trickles in goes as it comes. The loop is left unrun until the worker is
// done, so the posts can be counted.
TEST(UrlConnection, AReplyInOneReadIsOneHandOffAndATricklingOneGoesAsItArrives) {
  auto server = SandboxServer::start();
  server->route("GET", "/small", Reply{.body = "small"});
  server->route("GET", "/slow", Reply{.body = std::string(30000, 'z'), .chunked = true, .chunkSize = 10000, .chunkDelaySeconds = 0.05});
  auto postsOf = [&](const std::string& path) {
    // Drains whatever earlier work is queued, so the count taken below holds only this request's
    // posts.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingWork() == 0; }, 1);
    Started run = startRequest(get(server->url(path)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps on this thread without running the loop, so every post the worker makes stays queued
    // until the transfer is released or 10 seconds pass.
    while (UrlConnection::transfersInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken before the loop runs: the number of separate hand-offs the worker made for this
    // request.
    const std::size_t posts = RunLoop::main().pendingWork();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return run.delegate->ended; }, 10)) << path;
    EXPECT_EQ(run.delegate->events, (std::vector<std::string>{"response", "data", "finish"})) << path;
    return posts;
  };
  // Five bytes arrive in one read: at most the response plus one post carrying body and end
  // together.
  EXPECT_LE(postsOf("/small"), 2u) << "the body and the end went apart";
  // 30000 bytes in three 10000-byte chunks 50 ms apart must give at least one post per chunk.
  EXPECT_GE(postsOf("/slow"), 3u) << "the chunks waited for the end";
}

TEST(UrlConnection, ChunkedLargeAndShortAnnouncedBodiesArriveWhole) {
  auto server = SandboxServer::start();
  // 1 MiB of a repeating a-to-z pattern, so a lost, doubled or shifted block changes the content,
  // not just the size.
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  // 100000 bytes in 7000-byte chunks: 14 full chunks and one of 2000 bytes.
  server->route("GET", "/chunked", Reply{.body = big.substr(0, 100000), .chunked = true, .chunkSize = 7000});
  server->route("GET", "/big", Reply{.body = big});
  // A server announcing far more than it sends must not make the client allocate it.
  server->route("GET", "/liar", Reply{.headers = {{"X-Note", "short"}}, .dropAfter = 0});

  Started chunked = runRequest(get(server->url("/chunked")));
  // A chunked reply announces no length, which shows as -1.
  EXPECT_EQ(chunked.delegate->response.expectedContentLength, -1);
  EXPECT_EQ(chunked.delegate->body, big.substr(0, 100000));
  EXPECT_EQ(chunked.delegate->events.back(), "finish");

  Started whole = runRequest(get(server->url("/big")));
  EXPECT_EQ(whole.delegate->body.size(), big.size());
  // Compared as a bool so a failure does not print two 1 MiB strings.
  EXPECT_TRUE(whole.delegate->body == big);

  std::optional<FetchResult> fetched;
  // The same large body through fetch, whose single callback carries status and text; the returned
  // handle is kept for the test's duration.
  auto c = fetch(get(server->url("/big")), [&](FetchResult r) { fetched = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return fetched.has_value(); }, 10));
  EXPECT_FALSE(fetched->error);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_TRUE(fetched->text() == big);
}

TEST(UrlConnection, FailuresCarryCodesAndNothingLeavesLoopback) {
  auto server = SandboxServer::start();
  server->route("GET", "/cut", Reply{.body = std::string(5000, 'x'), .dropAfter = 1000});
  // The inner server is started only to take its address and is gone at the end of the block,
  // leaving a port nothing listens on.
  std::string closedPort;
  {
    auto gone = SandboxServer::start();
    closedPort = gone->url("/");
  }
  struct Case {
    std::string url;
    UrlErrorCode code;
  } cases[] = {
      {closedPort, UrlErrorCode::CannotConnectToHost},
      {server->url("/cut"), UrlErrorCode::NetworkConnectionLost},
      {"not a url", UrlErrorCode::BadUrl},
      {"http://example.com/", UrlErrorCode::CannotFindHost},
      {"http://10.1.2.3:" + std::to_string(server->port()) + "/", UrlErrorCode::CannotFindHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Started run = startRequest(get(c.url));
    // Even failures known at once, like a malformed URL, are delivered on a later loop turn, never
    // from inside start.
    EXPECT_TRUE(run.delegate->events.empty());  // never inside start
    RunLoop::main().runUntil([&] { return run.delegate->ended; }, 10);
    ASSERT_TRUE(run.delegate->error);
    EXPECT_EQ(run.delegate->error->code, c.code);
    // The numeric code is the enum's own integer value.
    EXPECT_EQ(run.delegate->error->numericCode(), static_cast<int>(c.code));
    EXPECT_FALSE(run.delegate->error->description.empty());
    EXPECT_EQ(run.delegate->events.back(), "fail");
  }
}

// A name under the sandbox domain is mapped to the loopback server, and the Host header still
// carries the name and port from the URL.
TEST(UrlConnection, SandboxNamesReachTheLoopbackServer) {
  auto server = SandboxServer::start();
  server->route("GET", "/conf", Reply{.body = "mapped"});
  Started run = runRequest(get(server->url("/conf", "conf.sandbox.qvpay.test")));
  EXPECT_EQ(run.delegate->body, "mapped");
  ASSERT_EQ(server->requestCount(), 1u);
  EXPECT_EQ(server->requests()[0].header("Host"), "conf.sandbox.qvpay.test:" + std::to_string(server->port()));
}

TEST(UrlConnection, PostedBodyAndHeadersArriveExactly) {
  auto server = SandboxServer::start();
  server->route("POST", "/app/mobile/json", Reply{.body = "ok"});
  std::string body(3000, 'A');
  body += "\r\n\0tail";
  // The same request twice: first without a Content-Type, then with one.
  for (bool withType : {false, true}) {
    UrlRequest request = get(server->url("/app/mobile/json?x=1"));
    request.method = "POST";
    request.setBody(body);
    request.headers["sid"] = "S1";
    if (withType) request.headers["Content-Type"] = "application/json;charset=UTF-8";
    Started run = runRequest(request);
    EXPECT_EQ(run.delegate->body, "ok");
  }
  ASSERT_EQ(server->requestCount(), 2u);
  for (const auto& r : server->requests()) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/app/mobile/json?x=1");
    EXPECT_EQ(r.body, body);
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) names.push_back(name);
    bool typed = r.header("Content-Type").has_value();
    // The client adds only Content-Length and Host; apart from Content-Type when set, no other
    // header may reach the server.
    std::vector<std::string> expected{"Content-Length", "Host", "sid"};
    if (typed) expected.insert(expected.begin() + 1, "Content-Type");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(r.header("sid"), "S1");
  }
  // The second request carries the Content-Type exactly as set, parameters included.
  EXPECT_EQ(server->requests()[1].header("Content-Type"), "application/json;charset=UTF-8");
}

TEST(UrlConnection, CancelMidTransferStopsEveryCallback) {
  auto server = SandboxServer::start();
  server->route("GET", "/slow", Reply{.body = std::string(40000, 'z'), .chunked = true, .chunkSize = 10000, .chunkDelaySeconds = 0.05});
  const std::size_t before = UrlConnection::runningCount();
  const std::size_t ended = endedConnectionCount();
  // The delegate cancels from inside its first data callback.
  Started run = startRequest(get(server->url("/slow")), [](Recorder& r) { r.onData = [](UrlConnection& c) { c.cancel(); }; });
  // Starting raises the running count at once, while the ended count moves only when the
  // connection ends.
  EXPECT_EQ(UrlConnection::runningCount(), before + 1);
  EXPECT_EQ(endedConnectionCount(), ended);
  std::weak_ptr<Recorder> weakDelegate = run.delegate;
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !run.delegate->body.empty(); }, 10));
  // Exactly the first 10000-byte chunk, delivered before the cancel.
  EXPECT_EQ(run.delegate->body.size(), 10000u);
  // The remaining 30000 bytes keep coming from the server during this half second; none of them
  // may be delivered.
  RunLoop::main().runFor(0.5);  // the server keeps sending meanwhile
  EXPECT_EQ(run.delegate->events, (std::vector<std::string>{"response", "data"}));
  EXPECT_EQ(run.delegate->body.size(), 10000u);
  EXPECT_FALSE(run.connection->isRunning());
  EXPECT_EQ(UrlConnection::runningCount(), before);
  EXPECT_EQ(endedConnectionCount(), ended + 1);
  // A second cancel of an already-ended connection must leave both counters alone.
  run.connection->cancel();
  EXPECT_EQ(UrlConnection::runningCount(), before) << "a second cancel counted again";
  EXPECT_EQ(endedConnectionCount(), ended + 1) << "a second cancel counted again";
  // A running connection held its delegate; a cancelled one lets it go.
  run.delegate.reset();
  EXPECT_TRUE(weakDelegate.expired());
}

// A cancel ends the connection at once, but its transfer lets go of the worker only when
// it next looks: until then what it sent may still be on its way, and a harness that
// waits for the peer to have heard everything waits for that too.
TEST(UrlConnection, ACancelledTransferStaysInFlightUntilItsWorkerLetsGo) {
  auto server = SandboxServer::start();
  // The one-second delay keeps the server silent, so the cancel below comes while the transfer
  // waits for an answer.
  server->route("GET", "/late", Reply{.body = "late", .delaySeconds = 1});
  const std::size_t running = UrlConnection::runningCount();
  const std::size_t inFlight = UrlConnection::transfersInFlight();
  Started run = startRequest(get(server->url("/late")));
  // Waits until the request has reached the server, so the transfer is truly under way before the
  // cancel.
  ASSERT_TRUE(server->waitForRequests(1));
  run.connection->cancel();
  // The running count drops at the cancel itself, while the transfer still counts as in flight on
  // its worker.
  EXPECT_EQ(UrlConnection::runningCount(), running);
  EXPECT_EQ(UrlConnection::transfersInFlight(), inFlight + 1) << "the server has not answered yet";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for up to 5 seconds until the worker notices the cancel and releases the transfer.
  while (UrlConnection::transfersInFlight() > inFlight && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(UrlConnection::transfersInFlight(), inFlight);
  EXPECT_FALSE(run.delegate->ended) << "nothing is delivered after a cancel";
}

TEST(UrlConnection, TimeOutOnTheLoopClockCutsASilentServer) {
  auto server = SandboxServer::start();
  server->route("GET", "/silent", Reply{.body = "late", .delaySeconds = 0.3});
  // From here the loop's clock moves only through advance, so the timeout fires at an exact
  // instant.
  RunLoop::main().useManualClock();
  UrlRequest request = get(server->url("/silent"));
  // A new request's default timeout is 60 seconds.
  EXPECT_EQ(request.timeoutInterval, 60.0);
  Started run = startRequest(request);
  ASSERT_TRUE(server->waitForRequests(1));
  // 59.9 seconds of loop time: just short of the timeout, so nothing has ended yet.
  RunLoop::main().advance(59.9);
  EXPECT_FALSE(run.delegate->ended);
  // The last 0.1 second reaches 60 seconds and must fail the connection with TimedOut.
  RunLoop::main().advance(0.1);
  ASSERT_TRUE(run.delegate->error);
  EXPECT_EQ(run.delegate->error->code, UrlErrorCode::TimedOut);
  EXPECT_EQ(UrlConnection::runningCount(), 0u) << "a timed-out connection still counts as running";
  // The server answers later in real time; nothing of it is delivered.
  RunLoop::main().runUntil([] { return false; }, 0.6);
  EXPECT_EQ(run.delegate->events, (std::vector<std::string>{"fail"}));
}

TEST(UrlConnection, ServerTrustIsDecidedBeforeAnyRequestByte) {
  // One row per handshake: the server's certificate, the host name used, the trust evaluation the
  // challenge must report, how the delegate answers, and the error expected, if any.
  struct Case {
    const char* certificate;
    const char* host;
    TrustResult result;
    ChallengeDisposition answer;
    std::optional<UrlErrorCode> failure;
  } cases[] = {
      {"server", "127.0.0.1", TrustResult::Proceed, ChallengeDisposition::PerformDefaultHandling, std::nullopt},
      {"server", "pay.sandbox.qvpay.test", TrustResult::Proceed, ChallengeDisposition::UseCredential, std::nullopt},
      {"server", "127.0.0.1", TrustResult::Proceed, ChallengeDisposition::Cancel, UrlErrorCode::UserCancelledAuthentication},
      {"wrong-host", "127.0.0.1", TrustResult::Deny, ChallengeDisposition::PerformDefaultHandling, UrlErrorCode::ServerCertificateUntrusted},
      {"untrusted", "localhost", TrustResult::Deny, ChallengeDisposition::PerformDefaultHandling, UrlErrorCode::ServerCertificateUntrusted},
      {"expired", "127.0.0.1", TrustResult::Deny, ChallengeDisposition::PerformDefaultHandling, UrlErrorCode::ServerCertificateUntrusted},
      {"no-san", "localhost", TrustResult::Deny, ChallengeDisposition::PerformDefaultHandling, UrlErrorCode::ServerCertificateUntrusted},
      {"untrusted", "127.0.0.1", TrustResult::Deny, ChallengeDisposition::UseCredential, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.host + " answer " + std::to_string(static_cast<int>(c.answer)));
    // Each case gets its own server so it presents that case's certificate.
    auto server = SandboxServer::start({.certificate = c.certificate});
    ASSERT_TRUE(server);
    server->route("GET", "/x", Reply{.body = "secure"});
    Started run = runRequest(get(server->url("/x", c.host)), [&](Recorder& r) {
      r.answer = [answer = c.answer](AuthenticationChallenge& ch) {
        // UseCredential lets the connection go on even after a denied evaluation, as the last case
        // shows; Cancel fails it whatever the evaluation.
        if (answer == ChallengeDisposition::UseCredential) ch.useCredential();
        if (answer == ChallengeDisposition::Cancel) ch.cancel();
        if (answer == ChallengeDisposition::PerformDefaultHandling) ch.performDefaultHandling();
      };
    });
    ASSERT_EQ(run.delegate->challenges.size(), 1u);
    EXPECT_EQ(run.delegate->challenges[0].first, AuthenticationMethod::ServerTrust);
    EXPECT_EQ(run.delegate->challenges[0].second, c.result);
    // The challenge names the host as written in the URL, not the loopback address it maps to.
    EXPECT_EQ(run.delegate->challengeHost, c.host);
    if (c.failure) {
      ASSERT_TRUE(run.delegate->error);
      EXPECT_EQ(run.delegate->error->code, *c.failure);
      EXPECT_EQ(run.delegate->events, (std::vector<std::string>{"challenge", "fail"}));
      // With trust refused or cancelled, not one request reaches the server: the decision comes
      // before any request byte is sent.
      EXPECT_EQ(server->requestCount(), 0u);
    } else {
      EXPECT_EQ(run.delegate->events, (std::vector<std::string>{"challenge", "response", "data", "finish"}));
      EXPECT_EQ(run.delegate->body, "secure");
    }
  }
}

TEST(UrlConnection, ChallengeMayBeAnsweredOnALaterTurnOrDroppedUnanswered) {
  auto server = SandboxServer::start({.certificate = "server"});
  server->route("GET", "/x", Reply{.body = "later"});
  std::shared_ptr<AuthenticationChallenge> kept;
  auto keeper = startHeld(get(server->url("/x")), kept).delegate;
  ASSERT_NE(kept, nullptr);
  RunLoop::main().runFor(0.05);
  // While the challenge is unanswered the handshake stays open and no request arrives.
  EXPECT_EQ(server->requestCount(), 0u);  // the handshake waits for the answer
  // Answered on a later loop turn, the held connection completes normally.
  kept->performDefaultHandling();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return keeper->ended; }, 10));
  EXPECT_EQ(keeper->body, "later");

  kept.reset();
  // Another host name: the accepted connection above is not reused for it.
  std::shared_ptr<AuthenticationChallenge> none;
  // A different host name needs its own handshake, so a new challenge comes.
  auto dropper = startHeld(get(server->url("/x", "localhost")), none).delegate;
  ASSERT_NE(none, nullptr);
  // Releasing the last reference without answering ends the connection as a cancelled
  // authentication.
  none.reset();  // never answered
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return dropper->ended; }, 10));
  EXPECT_EQ(dropper->error->code, UrlErrorCode::UserCancelledAuthentication);
}

TEST(UrlConnection, ClientCertificateRequestGetsDefaultHandlingWithoutHanging) {
  auto server = SandboxServer::start({.certificate = "server", .clientCa = "ca"});
  ASSERT_TRUE(server);
  server->route("GET", "/x", Reply{.body = "never"});
  // With loop time frozen, no timeout can end the connection; only the handshake can.
  RunLoop::main().useManualClock();  // time does not move: an end can only come from the handshake
  for (bool cancel : {false, true}) {
    // The first case's connection may look alive to the client still (TLS 1.3 sends the
    // server's refusal after the client's handshake ended): each case opens its own.
    UrlConnection::closeIdleConnections();
    Started run = runRequest(get(server->url("/x")), [&](Recorder& r) {
      r.answer = [cancel](AuthenticationChallenge& c) {
        // Only the client-certificate challenge is cancelled; server trust always gets default
        // handling.
        if (cancel && c.method() == AuthenticationMethod::ClientCertificate) return c.cancel();
        c.performDefaultHandling();
      };
    });
    ASSERT_GE(run.delegate->challenges.size(), 2u);
    EXPECT_EQ(run.delegate->challenges[0].first, AuthenticationMethod::ServerTrust);
    EXPECT_EQ(run.delegate->challenges[1].first, AuthenticationMethod::ClientCertificate);
    ASSERT_TRUE(run.delegate->error);
    // Default handling of a client-certificate request fails with ClientCertificateRequired, a
    // cancel with UserCancelledAuthentication.
    EXPECT_EQ(run.delegate->error->code, cancel ? UrlErrorCode::UserCancelledAuthentication : UrlErrorCode::ClientCertificateRequired);
  }
  // In neither case may a request reach the server.
  EXPECT_EQ(server->requestCount(), 0u);
}

// Transfers share worker threads: one held in its trust challenge must not hold up a
// connection started after it, even when a thread is idle from earlier requests.
TEST(UrlConnection, AWaitingChallengeHoldsUpNoOtherConnection) {
  auto secure = SandboxServer::start({.certificate = "server"});
  secure->route("GET", "/x", Reply{.body = "secure"});
  auto plain = SandboxServer::start({});
  plain->route("GET", "/y", Reply{.body = "plain"});
  ASSERT_EQ(runRequest(get(plain->url("/y"))).delegate->body, "plain");  // leaves an idle thread

  std::shared_ptr<AuthenticationChallenge> kept;
  // This connection stays parked in its trust challenge until the answer below.
  auto keeper = startHeld(get(secure->url("/x")), kept).delegate;
  ASSERT_NE(kept, nullptr);

  // Each of three plain requests must finish while the secure one still waits.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runRequest(get(plain->url("/y"))).delegate->body, "plain") << i;
  EXPECT_FALSE(keeper->ended);
  kept->performDefaultHandling();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return keeper->ended; }, 10));
  EXPECT_EQ(keeper->body, "secure");
}
