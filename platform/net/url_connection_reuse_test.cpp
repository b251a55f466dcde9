#include "platform/net/url_connection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "platform/net/url_connection_test_support.hpp"
#include "testing/fixture/sandbox_server.hpp"

using namespace urltest;
using qvtest::Reply;
using qvtest::SandboxServer;

namespace {

// The client ports of a server's requests, in order: one port, one connection.
std::vector<int> portsOf(const SandboxServer& server) {
  std::vector<int> ports;
  for (const auto& r : server.requests()) ports.push_back(r.remotePort);
  return ports;
}

}  // namespace

// Requests of one trust policy to one origin share one connection; over TLS only the
// first is challenged, in that connection's handshake, and the later ones ride it unasked.
TEST(UrlConnectionReuse, RequestsOfOnePolicyShareOneConnectionAskedInItsHandshake) {
  for (const char* certificate : {"", "server"}) {
    SCOPED_TRACE(*certificate ? "https" : "http");
    auto server = SandboxServer::start({.certificate = certificate});
    ASSERT_TRUE(server);
    server->route("GET", "/x", Reply{.body = "kept"});
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
      Started run = runRequest(get(server->url("/x")), shared);
      EXPECT_EQ(run.delegate->body, "kept");
      for (const auto& e : run.delegate->events) events.push_back(e);
    }
    std::vector<std::string> once{"response", "data", "finish"};
    std::vector<std::string> expected;
    if (*certificate) expected.push_back("challenge");
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(events, expected);
    const auto ports = portsOf(*server);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports, std::vector<int>(3, ports[0])) << "one connection";
  }
}

// Only a handshake that accepted the server leaves a connection behind; whatever refused
// it, the next request of the same policy opens a new connection and is asked again.
TEST(UrlConnectionReuse, ARefusedTrustLeavesNothingToReuse) {
  struct Case {
    const char* certificate;
    std::function<void(AuthenticationChallenge&)> refuse;
    UrlErrorCode code;
  } cases[] = {
      {"server", [](AuthenticationChallenge& c) { c.cancel(); }, UrlErrorCode::UserCancelledAuthentication},
      {"untrusted", [](AuthenticationChallenge& c) { c.performDefaultHandling(); },
       UrlErrorCode::ServerCertificateUntrusted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.certificate);
    auto server = SandboxServer::start({.certificate = c.certificate});
    ASSERT_TRUE(server);
    server->route("GET", "/x", Reply{.body = "secure"});
    for (int i = 0; i < 2; ++i) {
      Started refused = runRequest(get(server->url("/x")), [&](Recorder& r) {
        shared(r);
        r.answer = c.refuse;
      });
      EXPECT_EQ(refused.delegate->events, (std::vector<std::string>{"challenge", "fail"})) << i;
      ASSERT_TRUE(refused.delegate->error);
      EXPECT_EQ(refused.delegate->error->code, c.code);
    }
    // Accepted at last: asked once more, and that connection is the one kept.
    auto accept = [](Recorder& r) {
      shared(r);
      r.answer = [](AuthenticationChallenge& ch) { ch.useCredential(); };
    };
    Started accepted = runRequest(get(server->url("/x")), accept);
    EXPECT_EQ(accepted.delegate->events, (std::vector<std::string>{"challenge", "response", "data", "finish"}));
    Started reused = runRequest(get(server->url("/x")), accept);
    EXPECT_EQ(reused.delegate->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(reused.delegate->body, "secure");
    const auto ports = portsOf(*server);
    ASSERT_EQ(ports.size(), 2u) << "no refused connection sent a request";
    EXPECT_EQ(ports[0], ports[1]);
  }
}

// A connection belongs to one scheme, host name and port: another host name for the same
// server, or another port, opens and evaluates its own; each is then reused by its own
// (of the same policy), unasked.
TEST(UrlConnectionReuse, HostNamesAndPortsKeepConnectionsApart) {
  auto first = SandboxServer::start({.certificate = "server"});
  auto second = SandboxServer::start({.certificate = "server"});
  ASSERT_TRUE(first && second);
  first->route("GET", "/x", Reply{.body = "first"});
  second->route("GET", "/x", Reply{.body = "second"});
  const std::vector<std::string> urls{first->url("/x"), first->url("/x", "localhost"),
                                      first->url("/x", "pay.sandbox.qvpay.test"), second->url("/x")};
  for (int round = 0; round < 2; ++round) {
    for (const auto& url : urls) {
      Started run = runRequest(get(url), shared);
      EXPECT_EQ(run.delegate->challenges.size(), round == 0 ? 1u : 0u) << url << " round " << round;
      EXPECT_EQ(run.delegate->events.back(), "finish") << url;
    }
  }
  // first: three host names, each its own connection, each used twice in turn.
  const auto ports = portsOf(*first);
  ASSERT_EQ(ports.size(), 6u);
  EXPECT_EQ((std::vector<int>{ports[3], ports[4], ports[5]}), (std::vector<int>{ports[0], ports[1], ports[2]}));
  EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 3u);
  const auto secondPorts = portsOf(*second);
  ASSERT_EQ(secondPorts.size(), 2u);
  EXPECT_EQ(secondPorts[0], secondPorts[1]);
}

// A connection still waiting for its trust answer is nobody's to share: a second request
// to the same origin meanwhile opens its own and is asked itself.
TEST(UrlConnectionReuse, AConnectionInItsHandshakeIsNotShared) {
  auto server = SandboxServer::start({.certificate = "server"});
  server->route("GET", "/x", Reply{.body = "secure"});
  std::shared_ptr<AuthenticationChallenge> kept;
  auto keeper = startHeld(get(server->url("/x")), kept, kShared).delegate;
  ASSERT_NE(kept, nullptr);
  Started other = runRequest(get(server->url("/x")), shared);
  EXPECT_EQ(other.delegate->events, (std::vector<std::string>{"challenge", "response", "data", "finish"}));
  kept->performDefaultHandling();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return keeper->ended; }, 10));
  EXPECT_EQ(keeper->body, "secure");
  const auto ports = portsOf(*server);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_NE(ports[0], ports[1]);
}

// A kept connection carries only requests of the trust owner that accepted its server:
// one delegate's acceptance of a server that default handling refuses lets no request of
// another delegate or policy past its own trust decision, whatever the accepting one named.
TEST(UrlConnectionReuse, ADefaultHandlingRequestNeverRidesAConnectionAnotherDelegateAccepted) {
  const auto lenient = std::make_shared<const TrustPolicy>(TrustPolicy{"accepts any server"});
  struct Case {
    const char* name;
    std::shared_ptr<const TrustPolicy> accepting, refusing;
  } cases[] = {
      {"each delegate its own", nullptr, nullptr},
      {"a lenient policy, then default handling", lenient, TrustPolicy::defaultHandling()},
      {"a lenient policy, then delegates of their own", lenient, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = SandboxServer::start({.certificate = "untrusted"});
    ASSERT_TRUE(server);
    server->route("GET", "/x", Reply{.body = "secure"});
    server->route("POST", "/pay", Reply{.body = "paid"});
    auto accept = [&](Recorder& r) {
      r.policy = c.accepting;
      r.answer = [](AuthenticationChallenge& ch) { ch.useCredential(); };
    };
    Started first = runRequest(get(server->url("/x")), accept);
    ASSERT_EQ(first.delegate->body, "secure");

    UrlRequest pay = get(server->url("/pay"));
    pay.method = "POST";
    pay.setBody("order");
    for (const UrlRequest& request : {get(server->url("/x")), pay}) {
      SCOPED_TRACE(request.method);
      Started refused = runRequest(request, [&](Recorder& r) { r.policy = c.refusing; });  // default handling
      EXPECT_EQ(refused.delegate->events, (std::vector<std::string>{"challenge", "fail"}));
      ASSERT_EQ(refused.delegate->challenges.size(), 1u);
      EXPECT_EQ(refused.delegate->challenges[0], std::make_pair(AuthenticationMethod::ServerTrust, TrustResult::Deny));
      ASSERT_TRUE(refused.delegate->error);
      EXPECT_EQ(refused.delegate->error->code, UrlErrorCode::ServerCertificateUntrusted);
    }
    Started cancelled = runRequest(get(server->url("/x")), [&](Recorder& r) {
      r.policy = c.refusing;
      r.answer = [](AuthenticationChallenge& ch) { ch.cancel(); };
    });
    ASSERT_TRUE(cancelled.delegate->error);
    EXPECT_EQ(cancelled.delegate->error->code, UrlErrorCode::UserCancelledAuthentication);

    Started again = runRequest(get(server->url("/x")), accept);
    EXPECT_EQ(again.delegate->events.back(), "finish");
    EXPECT_EQ(server->requestCount(), 2u) << "a refused request reached the server";
  }
}

// A kept TLS connection serves the trust owner whose handshake accepted it and no other:
// a request of another policy, or of a delegate that names none, opens a connection of
// its own and is asked in its handshake; each connection then serves its own owner
// again, unasked, a delegate of its own included when it starts another request.
TEST(UrlConnectionReuse, AKeptConnectionServesOnlyThePolicyThatAcceptedIt) {
  auto server = SandboxServer::start({.certificate = "server"});
  ASSERT_TRUE(server);
  server->route("GET", "/x", Reply{.body = "secure"});
  const auto a = std::make_shared<const TrustPolicy>(TrustPolicy{"a"});
  const auto b = std::make_shared<const TrustPolicy>(TrustPolicy{"b"});
  auto own = std::make_shared<Recorder>();  // names no policy, starts two requests
  struct Step {
    const char* name;
    std::shared_ptr<const TrustPolicy> policy;  // of a new delegate; none: see `own`
    bool own;                                   // the request is `own`'s
    bool asked;
    int connection;  // the how-manieth connection opened carries it
  } steps[] = {
      {"a opens", a, false, true, 0},
      {"b opens its own", b, false, true, 1},
      {"a rides a's", a, false, false, 0},
      {"b rides b's", b, false, false, 1},
      {"a delegate of its own opens one", nullptr, true, true, 2},
      {"that delegate rides it again", nullptr, true, false, 2},
      {"another delegate of its own opens one", nullptr, false, true, 3},
      {"a still rides a's", a, false, false, 0},
  };
  std::vector<int> opened;  // the client port of each connection, in the order opened
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto delegate = step.own ? own : std::make_shared<Recorder>();
    if (!step.own) delegate->policy = step.policy;
    delegate->events.clear();
    delegate->ended = false;
    auto connection = UrlConnection::create(get(server->url("/x")), delegate);
    connection->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended; }, 10));
    std::vector<std::string> expected{"response", "data", "finish"};
    if (step.asked) expected.insert(expected.begin(), "challenge");
    EXPECT_EQ(delegate->events, expected);
    const int port = server->requests().back().remotePort;
    if (step.asked) {
      EXPECT_EQ(std::count(opened.begin(), opened.end(), port), 0) << "asked, yet on a kept connection";
      opened.push_back(port);
    }
    ASSERT_LT(step.connection, static_cast<int>(opened.size()));
    EXPECT_EQ(port, opened[static_cast<std::size_t>(step.connection)]);
  }
}

namespace {

// Client sockets of this machine connected to the port, as the kernel lists them
// (/proc/net/tcp and tcp6: state 01 is an established connection).
int establishedTo(std::uint16_t port) {
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::FILE* file = std::fopen(table, "r");
    if (!file) continue;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
      char local[128], remote[128];
      unsigned state = 0;
      if (std::sscanf(line, "%*d: %127s %127s %x", local, remote, &state) != 3) continue;
      const char* colon = std::strrchr(remote, ':');
      if (state == 1 && colon && std::strtoul(colon + 1, nullptr, 16) == port) ++count;
    }
    std::fclose(file);
  }
  return count;
}

}  // namespace

// A connection whose server was refused in its handshake is closed at once, whatever
// refused it; an accepted one stays open, kept for its policy.
TEST(UrlConnectionReuse, ARefusedConnectionIsClosed) {
  struct Case {
    const char* certificate;
    std::function<void(AuthenticationChallenge&)> answer;
    int open;  // connections to the server left open once the request ended
  } cases[] = {
      {"server", [](AuthenticationChallenge& c) { c.cancel(); }, 0},
      {"untrusted", [](AuthenticationChallenge& c) { c.performDefaultHandling(); }, 0},
      {"server", [](AuthenticationChallenge& c) { c.performDefaultHandling(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + (c.open ? " accepted" : " refused"));
    auto server = SandboxServer::start({.certificate = c.certificate});
    ASSERT_TRUE(server);
    server->route("GET", "/x", Reply{.body = "secure"});
    Started run = runRequest(get(server->url("/x")), [&](Recorder& r) {
      shared(r);
      r.answer = c.answer;
    });
    EXPECT_EQ(run.delegate->events.back(), c.open ? "finish" : "fail");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (UrlConnection::transfersInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(establishedTo(server->port()), c.open);
  }
  UrlConnection::closeIdleConnections();
}

// A request that is not idempotent goes out once: when its kept connection dies after
// the server took it and before any reply byte, the lost reply is one failure, not a
// second sending on a new connection (which libcurl makes by itself for a kept
// connection that gave no reply). An idempotent request may go again.
TEST(UrlConnectionReuse, ARequestThatIsNotIdempotentIsNeverSentTwice) {
  struct Case {
    const char* certificate;
    const char* method;
    qvtest::Cut cut;
    std::size_t sendings;
  } cases[] = {
      {"", "POST", qvtest::Cut::Close, 1},           {"", "POST", qvtest::Cut::Reset, 1},
      {"server", "POST", qvtest::Cut::Close, 1},     {"server", "POST", qvtest::Cut::Reset, 1},
      {"server", "POST", qvtest::Cut::TlsRecord, 1}, {"server", "PATCH", qvtest::Cut::Close, 1},
      {"server", "GET", qvtest::Cut::Close, 2},      {"", "GET", qvtest::Cut::Reset, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(*c.certificate ? "https " : "http ") + c.method + " cut " +
                 std::to_string(static_cast<int>(c.cut)));
    auto server = SandboxServer::start({.certificate = c.certificate});
    ASSERT_TRUE(server);
    server->route("GET", "/warm", Reply{.body = "kept"});
    server->route(c.method, "/pay", Reply{.cutBeforeReply = c.cut});
    ASSERT_EQ(runRequest(get(server->url("/warm")), shared).delegate->body, "kept");

    UrlRequest request = get(server->url("/pay"));
    request.method = c.method;
    if (std::string_view(c.method) != "GET") request.setBody("order=1");
    Started run = runRequest(request, shared);
    ASSERT_TRUE(run.delegate->error);
    EXPECT_EQ(run.delegate->error->code, UrlErrorCode::NetworkConnectionLost) << run.delegate->error->description;
    EXPECT_EQ(run.delegate->events.back(), "fail");
    EXPECT_EQ(std::count(run.delegate->events.begin(), run.delegate->events.end(), "fail"), 1);
    // Quiet: the transfer is over and nothing more is on its way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (UrlConnection::transfersInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    RunLoop::main().runFor(0.2);
    const auto requests = server->requests();
    EXPECT_EQ(requests.size(), 1 + c.sendings);
    if (requests.size() < 2) continue;
    EXPECT_EQ(requests[1].remotePort, requests[0].remotePort) << "the request rode the kept connection";
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].path, "/pay");
  }
}
