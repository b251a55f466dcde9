/*
 * Tests QVHttpsConnect against a local payment test server by running the main run loop until the
 * Recorder delegate has heard enough reports. transportFor builds each transport from a shared
 * Session and wires the Recorder both ways. The Recorder writes each report as "data:<body>" or
 * "fail:<reason>", so a case can compare the whole sequence of reports. The cases cover session
 * headers, status handling, the 60-second cut-off under a manual clock, server trust, plain HTTP
 * by mode, cancellation, the endpoint table and the server-domain wildcard.
 */
#include "plugin/protocol/qv_https_connect.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/support/test_hooks.hpp"

namespace {

using platform::RunLoop;
using qvtest::PaymentFault;
using qvtest::PaymentServer;

// Releasing the codec singleton before each test keeps a key set chosen by one test from carrying
// into the next; the bool exists only so the registration runs during static initialisation.
static const bool registered = qvtest::addBeforeEachTest([] { RequestCodec::release(); });

// The failure cases expect "fail:" plus this text, so it must match the networkErrorText the
// session hands the transport.
constexpr const char* kNetworkError = "Network Error, Please Retry.";
constexpr const char* kSandboxHost = "pay.sandbox.qvpay.test";

struct Recorder : QVHttpsConnectDelegate {
  std::vector<std::string> events;
  std::weak_ptr<QVHttpsConnect> transport;
  // Starts true and is ANDed at every report, so a single report made while the transport was
  // still unfinished turns it false for the rest of the test.
  bool stoppedBeforeReport = true;
  void httpsRecvDataFinished(const platform::net::Bytes& data) override {
    note("data:" + std::string(data.begin(), data.end()));
  }
  void httpsConnectFailed(const std::string& reason) override { note("fail:" + reason); }
  void note(std::string event) {
    events.push_back(std::move(event));
    // Once the transport is gone, lock fails and that report is not checked.
    if (auto t = transport.lock()) stoppedBeforeReport &= t->isFinished();
  }
};

struct Session {
  QVHttpsSession facts{.mode = "00", .networkErrorText = kNetworkError};
};

class HttpsConnectTest : public ::testing::Test {
 protected:
  std::shared_ptr<QVHttpsConnect> transportFor(std::optional<std::string> server, std::string mode = "00") {
    session_->facts.server = std::move(server);
    session_->facts.mode = std::move(mode);
    // The lambda holds the shared Session rather than a copy, so later edits to session_->facts,
    // such as sessionId, reach the transport at its next post.
    auto transport = QVHttpsConnect::create([s = session_] { return s->facts; });
    recorder_->transport = transport;
    transport->delegate = recorder_;
    return transport;
  }
  // Runs the loop until the delegate heard `count` reports (real time bound).
  bool waitForReports(std::size_t count = 1) {
    // Gives up after 10 seconds of real time and returns false, which the callers' ASSERTs turn
    // into a failure.
    return RunLoop::main().runUntil([&] { return recorder_->events.size() >= count; }, 10);
  }
  std::shared_ptr<Session> session_ = std::make_shared<Session>();
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(HttpsConnectTest, SessionHeadersFollowSessionIdKeyAndUrlIndex) {
  struct Case {
    int keySet;
    std::optional<std::string> sid;
    bool validUrlIndex;
    std::optional<std::string> secretKey, magic;  // expected: unwrapping key name, magic number
  } cases[] = {
      {4, std::nullopt, false, "C", "20131120"},
      {9, std::nullopt, true, "E", "20150423"},
      {4, "S-1", false, std::nullopt, std::nullopt},
      {1, std::nullopt, true, std::nullopt, std::nullopt},
  };
  auto server = PaymentServer::start();
  ASSERT_TRUE(server);
  for (const auto& c : cases) {
    // Each case starts from a fresh codec, so only the key set and the session facts differ
    // between cases.
    RequestCodec::release();
    RequestCodec::instance()->selectKeySet(c.keySet);
    session_->facts.sessionId = c.sid;
    session_->facts.validUrlIndex = c.validUrlIndex;
    auto transport = transportFor(server->baseUrl());
    recorder_->events.clear();
    transport->postMessage("00");
    ASSERT_TRUE(waitForReports());
    // back() is the latest request the server saw, which is this case's post.
    const auto seen = server->seen().back().raw;
    EXPECT_EQ(seen.header("sid"), c.sid);
    EXPECT_EQ(seen.header("magic_number"), c.magic);
    EXPECT_EQ(seen.header("secret").has_value(), c.secretKey.has_value());
    if (c.secretKey) {
      EXPECT_TRUE(qvtest::opensslUnwrapKey(*c.secretKey, *seen.header("secret")));
    }
    EXPECT_EQ(seen.body, "00");
    EXPECT_EQ(seen.method, "POST");
  }
}

TEST_F(HttpsConnectTest, EveryStatusButTwoHundredFailsWithItsNumber) {
  auto server = PaymentServer::start();
  RequestCodec::instance()->selectKeySet(4);
  const std::string body = RequestCodec::instance()->buildRequest("sms", "").value();
  struct Case {
    PaymentFault fault;
    std::string event;
  } cases[] = {{PaymentFault::Status401, "fail:401"},
               {PaymentFault::Status404, "fail:404"},
               {PaymentFault::Status500, "fail:500"},
               {PaymentFault::Status204, "fail:204"},
               {PaymentFault::Status302, "fail:302"},
               {PaymentFault::EmptyBody, "data:"},
               {PaymentFault::DropConnection, std::string("fail:") + kNetworkError}};
  for (const auto& c : cases) {
    server->play({{.command = "sms", .reply = {{"resp", "00"}}, .fault = c.fault}});
    auto transport = transportFor(server->baseUrl());
    recorder_->events.clear();
    transport->postMessage(body);
    ASSERT_TRUE(waitForReports()) << c.event;
    // Runs the loop 50 ms past the first report, so a second report from a late callback or from
    // the timer would land in events and fail the comparison.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder_->events, std::vector<std::string>{c.event});
  }
  EXPECT_TRUE(recorder_->stoppedBeforeReport);
}

TEST_F(HttpsConnectTest, ReplyAfterFiftyNineSecondsArrivesAtSixtyTheRequestIsCutOff) {
  RunLoop::main().useManualClock();
  auto server = PaymentServer::start();
  RequestCodec::instance()->selectKeySet(4);
  const std::string body = RequestCodec::instance()->buildRequest("sms", "").value();
  // With the manual clock, a 59-second wait lets the held reply arrive before the 60-second timer.
  // At 60 seconds the timer fires during advance, and the reply released afterwards must produce
  // nothing.
  for (double wait : {59.0, 60.0}) {
    server->play({{.command = "sms", .reply = {{"resp", "00"}}, .fault = PaymentFault::HoldBack}});
    auto transport = transportFor(server->baseUrl());
    recorder_->events.clear();
    const auto before = server->seen().size();
    transport->postMessage(body);
    // Waits until the server actually holds the request, so releaseHeld has something to release.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server->seen().size() > before; }, 10));
    RunLoop::main().advance(wait);
    server->releaseHeld();
    if (wait < 60) {
      ASSERT_TRUE(waitForReports());
      EXPECT_TRUE(recorder_->events[0].starts_with("data:")) << recorder_->events[0];
    } else {
      EXPECT_EQ(recorder_->events, std::vector<std::string>{std::string("fail:") + kNetworkError});
      RunLoop::main().runUntil([] { return false; }, 0.2);
      EXPECT_EQ(recorder_->events.size(), 1u) << "the cut-off connection still reported";
      // Moving the clock on another 120 seconds shows that the timer does not report a second
      // time.
      RunLoop::main().advance(120);
      EXPECT_EQ(recorder_->events.size(), 1u) << "the timer reported a finished request";
    }
  }
}

TEST_F(HttpsConnectTest, ServerTrustNeedsAServerDomainAndAPassingEvaluation) {
  struct Case {
    const char* certificate;
    const char* host;
    bool delivered;
  } cases[] = {{"server", kSandboxHost, true},
               {"server", "PAY.Sandbox.QVPay.Test", true},
               {"server", "localhost", false},  // the platform trusts it; not a server domain
               {"wrong-host", kSandboxHost, false},
               {"untrusted", kSandboxHost, false},
               {"expired", kSandboxHost, false}};
  // Each case gets a fresh server, so seen() begins empty.
  for (const auto& c : cases) {
    auto server = PaymentServer::start({.certificate = c.certificate});
    ASSERT_TRUE(server);
    server->play({{.command = "sms", .reply = {{"resp", "00"}}}});
    RequestCodec::instance()->selectKeySet(4);
    auto transport = transportFor(server->baseUrl(c.host));
    recorder_->events.clear();
    transport->postMessage(RequestCodec::instance()->buildRequest("sms", "").value());
    ASSERT_TRUE(waitForReports()) << c.certificate << " " << c.host;
    EXPECT_EQ(recorder_->events[0].starts_with("data:"), c.delivered) << c.certificate << " " << c.host;
    if (!c.delivered) {
      EXPECT_EQ(recorder_->events[0], std::string("fail:") + kNetworkError);
      // No request reaching the server shows that trust was refused before the body was sent.
      EXPECT_EQ(server->seen().size(), 0u) << "a request reached an untrusted server";
    }
  }
}

// The session travels in the headers: a plain-HTTP server, whoever names it, is spoken
// to only in the development modes; elsewhere the post fails as a network error and
// nothing goes out.
TEST_F(HttpsConnectTest, PlainHttpOnlyInTheDevelopmentModes) {
  auto server = PaymentServer::start({.certificate = ""});
  ASSERT_TRUE(server);
  RequestCodec::instance()->selectKeySet(4);
  const std::string body = RequestCodec::instance()->buildRequest("sms", "").value();
  const std::pair<const char*, bool> cases[] = {{"00", false}, {"01", false}, {"02", false}, {"95", false},
                                                {"99", true},  {"CF", true}};
  for (const auto& [mode, spoken] : cases) {
    SCOPED_TRACE(mode);
    server->play({{.command = "sms", .reply = {{"resp", "00"}}}});
    // Clearing per mode makes seenCount count only this mode's post.
    server->clearSeen();
    auto transport = transportFor(server->baseUrl("127.0.0.1"), mode);
    recorder_->events.clear();
    transport->postMessage(body);
    ASSERT_TRUE(waitForReports());
    // Waits until no transfer is in flight, so a request still on its way is counted before
    // seenCount is read.
    RunLoop::main().runUntil([] { return platform::net::UrlConnection::transfersInFlight() == 0; }, 5);
    EXPECT_EQ(recorder_->events[0].starts_with("data:"), spoken) << recorder_->events[0];
    if (!spoken) {
      EXPECT_EQ(recorder_->events, std::vector<std::string>{std::string("fail:") + kNetworkError});
    }
    EXPECT_EQ(server->seenCount(), spoken ? 1u : 0u);
  }
}

TEST_F(HttpsConnectTest, CancelledRequestReportsNothing) {
  auto server = PaymentServer::start();
  server->play({{.command = "sms", .reply = {{"resp", "00"}}, .fault = PaymentFault::HoldBack}});
  RequestCodec::instance()->selectKeySet(4);
  auto transport = transportFor(server->baseUrl());
  transport->postMessage(RequestCodec::instance()->buildRequest("sms", "").value());
  // Cancelling only after the server holds the request means a real response is pending; releasing
  // it afterwards must still produce no report.
  ASSERT_TRUE(server->waitForRequests(1));
  transport->cancelConnection();
  server->releaseHeld();
  RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(HttpsConnectTest, EndpointsByModeWithTheServerBaseOverride) {
  struct Case {
    const char* mode;
    std::optional<std::string> server;
    std::string endpoint;  // "" : none
  } cases[] = {
      {"00", std::nullopt, "https://pay.sandbox.qvpay.test:18401/app/mobile/json"},
      {"02", std::nullopt, "https://pay.sandbox.qvpay.test:18401/app/mobile/json"},
      {"95", std::nullopt, "https://pay2.sandbox.qvpay.test:18402/app/mobile/json"},  // stored enciphered
      {"01", std::nullopt, "https://test.sandbox.qvpay.test:18403/app/mobile/json"},
      {"99", std::nullopt, "http://127.0.0.1:18404/app/mobile/json"},
      {"CF", std::nullopt, "http://127.0.0.1:18405/app/mobile/json"},
      {"98", std::nullopt, ""},
      {"CF", "https://h.sandbox.qvpay.test:9", "https://h.sandbox.qvpay.test:9/app/mobile/json"},
      {"98", "http://127.0.0.1:7", ""},  // the override replaces rows, it adds none
  };
  for (const auto& c : cases) {
    QVServiceURL table(c.mode, 2, c.server);
    // An invalid current URL is compared as the empty string, which is how the cases mark "no
    // endpoint".
    EXPECT_EQ(table.curURL().isValid() ? table.curURL().absoluteString() : "", c.endpoint) << c.mode;
  }
  EXPECT_EQ(QVServiceURL::productionBase(), "https://pay.sandbox.qvpay.test:18401");
}

TEST_F(HttpsConnectTest, ModeWithoutEndpointFailsOnALaterTurn) {
  auto transport = transportFor(std::nullopt, "98");
  transport->postMessage("00");
  // Right after postMessage nothing has been reported; the network-error failure only arrives on a
  // later turn of the loop.
  EXPECT_TRUE(recorder_->events.empty());
  ASSERT_TRUE(waitForReports());
  EXPECT_EQ(recorder_->events, std::vector<std::string>{std::string("fail:") + kNetworkError});
}

TEST(ServerDomain, WildcardMatchesSubdomainsOnlyWithoutRegardToCase) {
  struct Case {
    const char* host;
    bool inside;
  } cases[] = {{"pay.sandbox.qvpay.test", true}, {"A.B.SANDBOX.QVPAY.TEST", true}, {"sandbox.qvpay.test", false},
               {"evilsandbox.qvpay.test", false}, {"pay.sandbox.qvpay.test.evil", false}, {"127.0.0.1", false}};
  // Hosts at any depth below sandbox.qvpay.test match in any letter case. The bare domain, a name
  // merely ending in the same letters, a longer suffix after it and an IP address are all refused.
  for (const auto& c : cases) EXPECT_EQ(isServerDomain(c.host), c.inside) << c.host;
}

}  // namespace
