/*
 * Exercises QVMPService and its consumption subclass in two ways: by feeding reply bodies straight
 * into the transport callback, and by running whole sessions against a scripted PaymentServer that
 * deciphers each request and records what it saw. Before each test a registered hook drops the
 * codec, data-container and locale singletons. SetUp fixes the random source, test mode and
 * protocol version. Tests on the manual clock use CountingService to wait until a reply has been
 * handled before they advance time. Reports flattens every delegate callback into a string, so
 * each expectation reads as a list like "3006" or "2003 nil".
 */
#include "plugin/protocol/qv_mp_service.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/random.hpp"
#include "platform/net/fetch.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_json_service.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/support/test_hooks.hpp"

namespace {

using platform::Json;
using platform::RunLoop;
using qvtest::PaymentFault;
using qvtest::PaymentServer;
using qvtest::PaymentStep;

// Held in a static so that registration runs once, at load. Dropping the three singletons before
// every test keeps the session id, keys and server override of one test from reaching the next.
static const bool registered = qvtest::addBeforeEachTest([] {
  RequestCodec::release();
  QVDataContainer::destory();
  QVLocale::destory();
});

// The scripted init matcher expects this as the request's "secret", and the bodies fed in by hand
// are enciphered with it.
constexpr const char* kDrawnKey = "00112233445566778899AABBCCDDEEFF";

// The two success callbacks record "event" or "event dump", and the failure callback records "type
// msg", or "type nil" when there is no message.
struct Reports : QVMPServiceDelegate {
  std::vector<std::string> seen;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { seen.push_back(std::to_string(event)); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const Json& data) override {
    seen.push_back(std::to_string(event) + " " + data.dump());
  }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>& error) override {
    seen.push_back(std::to_string(type) + (error ? " " + *error : " nil"));
  }
};

// The message defaults to "m" and is left out entirely when nullopt is passed; params is always
// present, {} by default. For example, reply("05", {{"reopen_flag","1"}}, nullopt) has no msg
// member.
Json reply(std::string resp, Json params = Json::object(), std::optional<std::string> msg = "m") {
  Json r = {{"resp", std::move(resp)}};
  if (msg) r["msg"] = *msg;
  r["params"] = std::move(params);
  return r;
}

// Counts the replies that reached the dispatch, so a test on the manual clock knows when
// a reply has been handled before it moves time.
class CountingService : public QVMPServiceConsumption {
 public:
  static std::shared_ptr<CountingService> create() {
    std::shared_ptr<CountingService> service(new CountingService());
    service->init();
    return service;
  }
  int handled = 0;

 protected:
  // Counts before delegating, so handled also rises for replies the dispatch returns false on.
  bool parseQVMPResponse(const Json& reply) override {
    ++handled;
    return QVMPServiceConsumption::parseQVMPResponse(reply);
  }
};

class MPServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes 0x00, 0x11, 0x22, … in steps of 0x11, wrapping through uint8_t. Sixteen bytes are 00
    // 11 … FF; the next call continues where this one stopped.
    platform::setRandomSource([next = std::uint8_t{0}](std::uint8_t* out, std::size_t n) mutable {
      for (std::size_t i = 0; i < n; ++i, next += 0x11) out[i] = next;
    });
    QVMPService::nowTestMode("00");  // KeySet 4: server key C, the payment server's default
    // Every enveloped request then carries v "1.9", which the scripted session checks for each
    // request.
    RequestCodec::instance()->setVersion("1.9");
  }
  // A session against the payment server (through the server-base override).
  std::shared_ptr<CountingService> serviceFor(const PaymentServer& server) {
    // Mode "00" together with the server override points the service at the local PaymentServer
    // instead of a mode's built-in endpoint.
    auto data = QVDataContainer::instance();
    data->mMode = "00";
    data->mServer = server.baseUrl();
    auto service = CountingService::create();
    service->delegate = reports_;
    return service;
  }
  bool waitForReports(std::size_t count = 1) {
    // The second argument bounds the wait; the test asserts on the returned false rather than
    // hanging.
    return RunLoop::main().runUntil([&] { return reports_->seen.size() >= count; }, 10);
  }
  static bool waitForHandled(const CountingService& service, int count) {
    return RunLoop::main().runUntil([&] { return service.handled >= count; }, 10);
  }
  bool waitForRequests(const PaymentServer& server, std::size_t count) {
    return RunLoop::main().runUntil([&] { return server.seen().size() >= count; }, 10);
  }
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
};

// Hands the service a reply body as the transport would.
void deliver(QVMPService& service, const std::string& body) {
  // Skips the network entirely, so a test controls the exact bytes the reply parser receives.
  service.httpsRecvDataFinished(platform::net::Bytes(body.begin(), body.end()));
}

// Each case fixes the resp value and msg, and expects one report. A resp other than exactly "00"
// (such as "0" or "000"), or a missing one, gives 2001 with the msg. "21" and "05" with
// reopen_flag "0" give 2004 and 2011. A missing msg leaves an empty text after the space. Bodies
// that are not a JSON object give 2000 nil.
TEST_F(MPServiceTest, RepliesAreClassifiedIntoEventsAndErrorTypesOnALaterTurn) {
  const std::string arrayBody = qvtest::opensslEncipherHex(kDrawnKey, "[{\"resp\":\"00\"}]");
  struct Case {
    std::string body;
    std::string report;
  } cases[] = {
      {reply("00").dump(), "3003"},
      {reply("0").dump(), "2001 m"},
      {reply("000").dump(), "2001 m"},
      {Json{{"msg", "no resp"}}.dump(), "2001 no resp"},
      {reply("21", {{"reopen_flag", "0"}}).dump(), "2004 m"},
      {reply("05", {{"reopen_flag", "0"}}).dump(), "2011 m"},
      {reply("05", {{"reopen_flag", "1"}}, std::nullopt).dump(), "2001 "},
      {"[1,2]", "2000 nil"},
      {"resp=00", "2000 nil"},
  };
  auto service = QVMPServiceConsumption::create();
  service->delegate = reports_;
  service->postSmsRequestWithFlag("1", "");  // sets the command; its post fails on a later turn
  // Drains the failure report of that post, which has no server behind it, so it does not show up
  // in the first case.
  RunLoop::main().runUntil([&] { return !reports_->seen.empty(); }, 1);
  for (const auto& c : cases) {
    reports_->seen.clear();
    deliver(*service, qvtest::opensslEncipherHex(kDrawnKey, c.body));
    // The report must wait for the next loop turn: nothing may reach the delegate while the
    // transport callback is still on the stack.
    EXPECT_TRUE(reports_->seen.empty()) << "reported inside the transport callback: " << c.body;
    RunLoop::main().runOnce();
    EXPECT_EQ(reports_->seen, std::vector<std::string>{c.report}) << c.body;
  }
  const std::string good = qvtest::opensslEncipherHex(kDrawnKey, reply("00").dump());
  // The four bodies are empty, one hex digit short (odd length), not hex, and raw non-text bytes.
  // Each must fail to decipher and give 2000 nil, one turn later.
  for (std::string undecipherable : {std::string(), good.substr(1), std::string("NOT HEX!"), std::string("\xff\xfe", 2)}) {
    reports_->seen.clear();
    deliver(*service, undecipherable);
    EXPECT_TRUE(reports_->seen.empty());
    RunLoop::main().runOnce();
    EXPECT_EQ(reports_->seen, std::vector<std::string>{"2000 nil"}) << undecipherable;
  }
}

// HTTP 401 alone maps to 2002. Other HTTP errors and a dropped connection give 2003. A body that
// arrives but cannot become a reply object gives 2000.
TEST_F(MPServiceTest, TransportFailuresGiveTwoThousandTwoOrThree) {
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  struct Case {
    PaymentFault fault;
    std::string report;
  } cases[] = {{PaymentFault::Status401, "2002 nil"},       {PaymentFault::Status404, "2003 nil"},
               {PaymentFault::Status500, "2003 nil"},       {PaymentFault::DropConnection, "2003 nil"},
               {PaymentFault::EmptyBody, "2000 nil"},       {PaymentFault::NonHexBody, "2000 nil"},
               {PaymentFault::OddLengthBody, "2000 nil"},   {PaymentFault::ArrayBody, "2000 nil"},
               {PaymentFault::NonJsonBody, "2000 nil"}};
  for (const auto& c : cases) {
    // Each case scripts a single sms step with its fault and reuses the same service, so one
    // case's outcome must not linger into the next.
    server->play({{.command = "sms", .reply = reply("00"), .fault = c.fault}});
    reports_->seen.clear();
    service->postSmsRequestWithFlag("0", "");
    ASSERT_TRUE(waitForReports()) << c.report;
    EXPECT_EQ(reports_->seen, std::vector<std::string>{c.report});
  }
  // A mode without an endpoint reports instead of waiting for ever.
  QVDataContainer::instance()->mServer.reset();
  // Unsetting the override leaves the endpoint to the mode, and mode "98" is expected to provide
  // none.
  QVDataContainer::instance()->mMode = "98";
  auto unreachable = QVMPService::create();
  unreachable->delegate = reports_;
  reports_->seen.clear();
  unreachable->postSmsRequestWithFlag("0", "");
  ASSERT_TRUE(waitForReports());
  EXPECT_EQ(reports_->seen, std::vector<std::string>{"2003 nil"});
}

// A command whose kept connection dies after the server took it, before any reply byte,
// is sent once and reported once, as the network error it is: the payer's one tap on
// "Pay now" (or for an SMS code, or a pre-command) is one command at the server.
TEST_F(MPServiceTest, ACommandWhoseReplyIsLostIsOneNetworkErrorAndIsNotSentAgain) {
  // One command from each sending path: a plain command, an SMS request and a pre-command. Any of
  // the three might otherwise be retried, and this test checks that none is.
  const std::function<void(QVMPService&)> commands[] = {
      [](QVMPService& s) { s.postRequestWithCmd("pay", "\"pay_type\":\"1\""); },
      [](QVMPService& s) { s.postSmsRequestWithFlag("0", ""); },
      [](QVMPService& s) { s.postPreCmd("opencard", ""); },
  };
  const char* names[] = {"pay", "sms", "opencard"};
  for (PaymentFault cut : {PaymentFault::CloseBeforeReply, PaymentFault::ResetBeforeReply, PaymentFault::TlsCutBeforeReply}) {
    for (std::size_t i = 0; i < std::size(commands); ++i) {
      SCOPED_TRACE(std::string(names[i]) + " cut " + std::to_string(static_cast<int>(cut)));
      auto server = PaymentServer::start();
      ASSERT_TRUE(server);
      // The init succeeds, which opens the kept connection; the next step then cuts that
      // connection after the server has taken the command.
      server->play({{.command = "init", .reply = reply("00", {{"sid", "S1"}})}, {.command = names[i], .fault = cut}});
      auto service = serviceFor(*server);
      // With no session id left over, the init goes out as a first request, so this scenario does
      // not depend on an earlier case.
      QVDataContainer::instance()->mSessionId.reset();
      reports_->seen.clear();
      service->postInitRequestWithTn("T", "", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi");
      ASSERT_TRUE(waitForReports());
      ASSERT_EQ(reports_->seen, std::vector<std::string>{"3002"});
      reports_->seen.clear();
      commands[i](*service);
      ASSERT_TRUE(waitForReports());
      // Quiet: no transfer left that could still send it.
      RunLoop::main().runUntil([] { return platform::net::UrlConnection::transfersInFlight() == 0; }, 5);
      // A predicate that never holds makes the loop run for the full 0.2, long enough for a late
      // retry or a second report to show up.
      RunLoop::main().runUntil([] { return false; }, 0.2);
      EXPECT_EQ(reports_->seen, std::vector<std::string>{"2003 nil"});
      const auto seen = server->seen();
      EXPECT_EQ(seen.size(), 2u) << "the command went out again";
      if (seen.size() < 2) continue;
      EXPECT_EQ(seen[1].command(), names[i]) << seen[1].fault;
      // Equal remote ports show the command travelled on the same connection as init, so the cut
      // hit a connection the client had kept.
      EXPECT_EQ(seen[1].raw.remotePort, seen[0].raw.remotePort) << "the command rode the kept connection";
    }
  }
}

// Upgrade type "01" gives 3000 and "02" gives 3001. "00", an unknown type such as "07", or no
// upgrade_info at all give 3002. Every case must still store the sid as the session id.
TEST_F(MPServiceTest, InitUpgradeTypeSelectsTheEventAndUnknownCountsAsNone) {
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  struct Case {
    Json upgrade;
    std::string event;
  } cases[] = {{{{"type", "00"}}, "3002"}, {{{"type", "01"}}, "3000"}, {{{"type", "02"}}, "3001"},
               {{{"type", "07"}}, "3002"}, {nullptr, "3002"}};
  for (const auto& c : cases) {
    Json params = {{"sid", "S"}};
    if (!c.upgrade.is_null()) params["upgrade_info"] = c.upgrade;
    server->play({{.command = "init", .reply = reply("00", params)}});
    // Cleared so each init goes out as a first request and its sid can be seen replacing the empty
    // value.
    QVDataContainer::instance()->mSessionId.reset();
    reports_->seen.clear();
    service->postInitRequestWithTn("T", "", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi");
    ASSERT_TRUE(waitForReports());
    EXPECT_EQ(reports_->seen, std::vector<std::string>{c.event});
    EXPECT_EQ(QVDataContainer::instance()->mSessionId, "S");
  }
}

// Every init carries the fourteen fixed members in order, then appId and package when they are
// set, then imsi, tel and baseband_version, with calll_stack last when there is a call stack. The
// helper builds the expected list in exactly that order. A quote in tn has to survive escaping.
// serverHost is the base64 of the override or, when that is unset, of the default sandbox host.
TEST_F(MPServiceTest, InitFragmentCarriesItsMembersInOrder) {
  auto data = QVDataContainer::instance();
  struct Case {
    std::optional<std::string> server, appId, callStack, package;
    std::vector<std::string> extra;  // the optional members expected, in order
    std::string serverHost;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, "https://pay.sandbox.qvpay.test:18401"},
      {"http://h:1", "APP", "A\nB\n", "com.host", {"appId", "package", "calll_stack"}, "http://h:1"},
  };
  for (const auto& c : cases) {
    data->mServer = c.server;
    data->mAppId = c.appId;
    data->callStack = c.callStack;
    platform::AppSandbox::current().setBundleIdentifier(c.package);
    auto fragment = platform::parseJson(
        "{" + QVMPService::initFragment("T\"1", "u", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi") + "}");
    ASSERT_TRUE(fragment);
    std::vector<std::string> names;
    for (const auto& [name, value] : fragment->items()) names.push_back(name);
    std::vector<std::string> expected = {"tn", "user", "uid", "locale", "terminal_version", "terminal_resolution",
                                         "os_name", "os_version", "device_model", "terminal_type", "root",
                                         "time_zone", "network_mode", "serverHost"};
    for (const auto& e : c.extra) {
      if (e != "calll_stack") expected.push_back(e);
    }
    for (const char* e : {"imsi", "tel", "baseband_version"}) expected.push_back(e);
    if (c.callStack) expected.push_back("calll_stack");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fragment->at("tn"), "T\"1");
    EXPECT_EQ(fragment->at("serverHost"), platform::base64Encode(c.serverHost));
    EXPECT_EQ(fragment->at("imsi"), "");
    if (c.callStack) {
      EXPECT_EQ(fragment->at("calll_stack"), *c.callStack);
    }
  }
  // The uid member is read from the stored user id, not from the user argument, which is empty
  // here.
  QVUtils::writeUserIdToFile("kept-user", "UserId");
  auto fragment = platform::parseJson("{" + QVMPService::initFragment("", "", "", "", "", "", "", "", "", "", "", "") + "}");
  EXPECT_EQ(fragment->at("uid"), "kept-user");
}

// On the manual clock, each "01" status schedules the next query exactly one second after its
// reply was handled. At 0.999 s no query has gone out; at 1.000 s it has. A final "00" reports
// 3004 and stores reserved.
TEST_F(MPServiceTest, PollingRequeriesEverySecondUntilTheOutcome) {
  RunLoop::main().useManualClock();
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  const Json payParams = {{"order", "O-1"}, {"note", "a\"b\\c"}, {"n", 7}};
  auto query = [](std::string status, Json more = Json::object()) {
    more["status"] = std::move(status);
    return PaymentStep{.command = "query", .reply = reply("00", more)};
  };
  server->play({{.command = "pay", .reply = reply("00", payParams)}, query("01"), query("01"),
                query("00", {{"reserved", "R-1"}})});
  service->postRequestWithCmd("pay", "\"pin\":\"x\"");
  ASSERT_TRUE(waitForRequests(*server, 2));
  // For count 3, the pay reply and the first "01" query reply have been handled (two), and the
  // third request is the timed re-query.
  for (std::size_t count : {3u, 4u}) {
    // The re-query waits its second on the clock, counted from the "01" reply.
    ASSERT_TRUE(waitForHandled(*service, static_cast<int>(count) - 1));
    // The clock is manual, so this real-time wait must pass with no new request until the clock is
    // advanced.
    EXPECT_FALSE(RunLoop::main().runUntil([&] { return server->seen().size() >= count; }, 0.2));
    RunLoop::main().advance(0.999);
    EXPECT_EQ(server->seen().size(), count - 1);
    RunLoop::main().advance(0.001);
    ASSERT_TRUE(waitForRequests(*server, count));
  }
  ASSERT_TRUE(waitForReports());
  EXPECT_EQ(reports_->seen, std::vector<std::string>{"3004"});
  EXPECT_EQ(QVDataContainer::instance()->reserved, "R-1");
  const auto seen = server->seen();
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // Every query echoes the payment reply's params exactly.
    EXPECT_EQ(seen[i].envelope->at("params"), (Json{{"order", "O-1"}, {"note", "a\"b\\c"}, {"n", "7"}}));
    EXPECT_EQ(seen[i].fault, "");
  }
}

// Status "03" reports 2007 with fail_msg and stores reserved. "02" and "09" stop polling silently.
// "01" with reopen_flag "0" reports 2011 and also stops. In every case, advancing 70 s must bring
// no further query.
TEST_F(MPServiceTest, QueryOutcomesAfterThePayment) {
  RunLoop::main().useManualClock();
  struct Case {
    Json query;                      // params of the first query reply
    std::string report;              // "" : silence
    std::optional<std::string> reserved;
  } cases[] = {
      {{{"status", "03"}, {"fail_msg", "declined"}, {"reserved", "R-3"}}, "2007 declined", "R-3"},
      {{{"status", "02"}}, "", std::nullopt},
      {{{"status", "09"}}, "", std::nullopt},
      {{{"status", "01"}, {"reopen_flag", "0"}, {"fail_msg", "reopen"}}, "2011 reopen", std::nullopt},
  };
  for (const auto& c : cases) {
    auto server = PaymentServer::start();
    auto service = serviceFor(*server);
    reports_->seen.clear();
    server->play({{.command = "pay", .reply = reply("00", {{"o", "1"}})}, {.command = "query", .reply = reply("00", c.query)}});
    service->postRequestWithCmd("pay", "");
    ASSERT_TRUE(waitForHandled(*service, 2));
    RunLoop::main().advance(70);
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(reports_->seen, c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    EXPECT_EQ(server->seen().size(), 2u) << "polling went on";
    EXPECT_EQ(QVDataContainer::instance()->reserved, c.reserved);
    // Cleared by hand because the singleton outlives one loop pass, and reserved from one case
    // would otherwise meet the next.
    QVDataContainer::destory();
  }
}

// The re-query is sent at 1 s and held by the server. It is released at 60.5 s, after the polling
// window has closed but before its own request timer would fire at 61 s. Its "01" reply must then
// give 2008 with the rules' timeout message, or the built-in text when none was set.
TEST_F(MPServiceTest, StillPendingAfterTheWindowGivesTheTimeoutMessage) {
  RunLoop::main().useManualClock();
  for (std::optional<std::string> timeoutMsg : {std::optional<std::string>("from rules"), std::optional<std::string>()}) {
    auto server = PaymentServer::start();
    auto service = serviceFor(*server);
    QVDataContainer::instance()->timeoutMsg = timeoutMsg;
    reports_->seen.clear();
    const PaymentStep pending{.command = "query", .reply = reply("00", {{"status", "01"}})};
    PaymentStep held = pending;
    held.fault = PaymentFault::HoldBack;
    server->play({{.command = "pay", .reply = reply("00")}, pending, held});
    service->postRequestWithCmd("pay", "");
    ASSERT_TRUE(waitForHandled(*service, 2));
    RunLoop::main().advance(1);  // the re-query goes out at 1 s and is held
    ASSERT_TRUE(waitForRequests(*server, 3));
    RunLoop::main().advance(59.5);  // 60.5 s: the window has closed; the request's own timer is due at 61 s
    server->releaseHeld();
    ASSERT_TRUE(waitForReports());
    EXPECT_EQ(reports_->seen, std::vector<std::string>{"2008 " + timeoutMsg.value_or("开通超时，请重试。")});
    QVDataContainer::destory();
  }
}

TEST_F(MPServiceTest, ReleasingTheServiceStopsPolling) {
  RunLoop::main().useManualClock();
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  server->play({{.command = "pay", .reply = reply("00")},
                {.command = "query", .reply = reply("00", {{"status", "01"}}), .times = 5}});
  service->postRequestWithCmd("pay", "");
  ASSERT_TRUE(waitForHandled(*service, 2));  // the "01" reply is handled, a re-query pending
  // Dropping the last reference while a re-query is scheduled must cancel it: after five more
  // seconds there is no third request and no report.
  service.reset();
  RunLoop::main().advance(5);
  RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_EQ(server->seen().size(), 2u);
  EXPECT_TRUE(reports_->seen.empty());
}

TEST_F(MPServiceTest, PaymentFlowCommandsSendTheirParamsAndReportTheirEvents) {
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  // With no session id, every request in this table travels in the same way regardless of order.
  QVDataContainer::instance()->mSessionId = std::nullopt;
  // One entry under entrust_rules is enough to turn the rules reply into the activation event
  // 3008. The empty rules list does not matter.
  const Json entrust = {{"rules", Json::array()}, {"entrust_rules", Json::array({{{"type", "mobile"}}})}};
  struct Case {
    std::function<void()> send;
    std::string cmd;
    Json params;  // null: the envelope has no params
    Json reply;
    std::string report;
  } cases[] = {
      {[&] { service->postRulesRequestWithFlag("1", "C\"1", "1", "2"); }, "rules",
       {{"first_pay_flag", "1"}, {"card", "C\"1"}, {"pay_type", "1"}, {"pay_mode", "2"}}, reply("00"), "3006"},
      {[&] { service->postRulesRequestWithFlag("0", "6222", "1", "1"); }, "rules",
       {{"first_pay_flag", "0"}, {"pan", "6222"}, {"pay_type", "1"}, {"pay_mode", "1"}}, reply("00", entrust), "3008"},
      {[&] { service->postUnBindCardRequestWithCardId("K\\"); }, "unbindcard", {{"card", "K\\"}}, reply("00"), "3005"},
      {[&] { service->postFollowRulesRequestWithParams("\"a\":\"b\""); }, "followrules", {{"a", "b"}}, reply("00"), "3009"},
      {[&] { service->postOpenRulesRequestWithFlag("1", "C"); }, "openrules", {{"first_pay_flag", "1"}, {"card", "C"}},
       reply("00"), "3014"},
      {[&] { service->postGetLoginRequest(); }, "getloginrules", nullptr, reply("00"), "3007"},
      {[&] { service->postGetUserInfoRequestWithParams("\"user_id\":\"U\""); }, "getuserinfo", {{"user_id", "U"}},
       reply("00"), "3016"},
      {[&] { service->postModifyPhoneRequestWithCard("C9"); }, "modifyphone", {{"card", "C9"}}, reply("00"), "3006"},
      {[&] { service->postBingoPromotionRequest(); }, "bingopromotion", Json::object(), reply("00"), "3015"},
      {[&] { service->postReopenRequest(); }, "reopenrules", Json::object(), reply("00", {{"entrust_rules", Json::array()}}), "3006"},
      {[&] { service->postBindCardRulesRequestWithParams("\"x\":\"1\""); }, "bindcardrules", {{"x", "1"}}, reply("00"), "3006"},
      {[&] { service->postPromotionScore("points", std::nullopt); }, "points", Json::object(), reply("00", {{"p", "1"}}),
       "3017 " + reply("00", {{"p", "1"}}).dump()},
      {[&] { service->postPromotionScore("points", "U-1"); }, "points", {{"uuid", "U-1"}}, reply("00"),
       "3017 " + reply("00").dump()},
      {[&] { service->postPromotionCoupon("coupon", "\"c\":\"2\""); }, "coupon", {{"c", "2"}}, reply("00"),
       "3018 " + reply("00").dump()},
      {[&] { service->postGetInstalmentWithCmd("instalment", ""); }, "instalment", Json::object(), reply("00"), "3019"},
      {[&] { service->postTempRequestWithCmd("boxaction", "\"b\":\"1\""); }, "boxaction", {{"b", "1"}}, reply("00"), "3006"},
      {[&] { service->postPreCmd("precheck", ""); }, "precheck", Json::object(), reply("00", {{"q", "1"}}), ""},
  };
  for (const auto& c : cases) {
    // Each step is followed by a query reply with status "00", used only by commands that start
    // polling, such as precheck. For the other commands it stays unplayed.
    server->play({{.command = c.cmd, .reply = c.reply}, {.command = "query", .reply = reply("00", {{"status", "00"}})}});
    reports_->seen.clear();
    const auto before = server->seen().size();
    c.send();
    ASSERT_TRUE(waitForRequests(*server, before + 1)) << c.cmd;
    const auto request = server->seen()[before];
    EXPECT_EQ(request.fault, "") << c.cmd;
    ASSERT_TRUE(request.envelope) << c.cmd;
    const Json* params = platform::objectMember(*request.envelope, "params");
    // A missing params member compares as null, which tells the getloginrules case apart from the
    // commands that send {}.
    EXPECT_EQ(params ? *params : Json(nullptr), c.params) << c.cmd;
    ASSERT_TRUE(waitForReports()) << c.cmd;
    // A pre-command polls like a payment command: its query reports 3004.
    EXPECT_EQ(reports_->seen[0], c.report.empty() ? "3004" : c.report) << c.cmd;
  }
  EXPECT_EQ(QVDataContainer::instance()->qvPayPrefix, "entrust_phoneNO_change_");
}

// Runs a whole session with matchers. init must carry tn TN-1 and kDrawnKey as secret, and its
// reply sets SID-1 and a replacement key. rules must name card C-1. The query must echo the pay
// reply's params exactly. The reports must come in the order 3002, 3006, 3003, 3004.
TEST_F(MPServiceTest, ScriptedSessionFromInitToQueryAgainstTheServer) {
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  const std::string replacement = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
  server->play({
      {.command = "init",
       .matcher = [](const Json& p) { return p.value("tn", "") == "TN-1" && p.value("secret", "") == kDrawnKey; },
       .reply = reply("00", {{"sid", "SID-1"}, {"secret", replacement}, {"upgrade_info", {{"type", "00"}}}})},
      {.command = "rules",
       .matcher = [](const Json& p) { return p.value("card", "") == "C-1"; },
       .reply = reply("00", {{"rules", Json::array({{{"type", "pin"}, {"name", "pin"}}})}})},
      {.command = "sms", .reply = reply("00")},
      {.command = "pay", .reply = reply("00", {{"order", "O-9"}})},
      {.command = "query",
       .matcher = [](const Json& p) { return p == Json{{"order", "O-9"}}; },
       .reply = reply("00", {{"status", "00"}, {"reserved", "RES"}})},
  });
  service->postInitRequestWithTn("TN-1", "", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi");
  ASSERT_TRUE(waitForReports(1));
  service->postRulesRequestWithFlag("1", "C-1", "1", "1");
  ASSERT_TRUE(waitForReports(2));
  service->postSmsRequestWithFlag("1", "\"mobile\":\"138\"");
  ASSERT_TRUE(waitForReports(3));
  service->postRequestWithCmd("pay", "\"pin\":\"blk\"");
  ASSERT_TRUE(waitForReports(4));
  EXPECT_EQ(reports_->seen, (std::vector<std::string>{"3002", "3006", "3003", "3004"}));
  EXPECT_TRUE(server->finished());
  EXPECT_EQ(QVDataContainer::instance()->reserved, "RES");

  const auto seen = server->seen();
  ASSERT_EQ(seen.size(), 5u);
  const char* commands[] = {"init", "rules", "sms", "pay", "query"};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].fault, "") << i;
    EXPECT_EQ(seen[i].command(), commands[i]);
    EXPECT_EQ(seen[i].envelope->at("v"), "1.9");
    // The first request carries the wrapped key, every later one the session id alone
    // (the server deciphers those with the replacement key).
    EXPECT_EQ(seen[i].raw.header("sid"), i == 0 ? std::nullopt : std::optional<std::string>("SID-1"));
    EXPECT_EQ(seen[i].raw.header("secret").has_value(), i == 0);
    // The secret and magic_number headers appear only on the first request. Every request after
    // init carries the sid header instead.
    EXPECT_EQ(seen[i].raw.header("magic_number"), i == 0 ? std::optional<std::string>("20131120") : std::nullopt);
  }
  EXPECT_EQ(seen[2].envelope->at("params"), (Json{{"mobile", "138"}}));
  // The rules request decrypts with the replacement key, which shows the key switched right after
  // the init reply.
  EXPECT_EQ(qvtest::opensslDecipherHex(replacement, seen[1].raw.body).has_value(), true);
}

// Once the init reply has replaced the key, a further init travels with the session id,
// enciphered with the replacement, and still names the first key as "secret".
TEST_F(MPServiceTest, FurtherInitAfterAReplacementKeyIsAcceptedWithTheFirstKey) {
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  const std::string replacement = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
  server->play({{.command = "init", .reply = reply("00", {{"sid", "SID-1"}, {"secret", replacement}})},
                {.command = "init", .reply = reply("00", {{"sid", "SID-1"}})}});
  for (std::size_t i = 1; i <= 2; ++i) {
    service->postInitRequestWithTn("TN-1", "", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi");
    ASSERT_TRUE(waitForReports(i));
  }
  EXPECT_EQ(reports_->seen, (std::vector<std::string>{"3002", "3002"}));
  EXPECT_TRUE(server->finished());
  const auto seen = server->seen();
  ASSERT_EQ(seen.size(), 2u);
  const auto& further = seen[1];
  EXPECT_EQ(further.fault, "");
  EXPECT_EQ(further.raw.header("sid"), "SID-1");
  EXPECT_FALSE(further.raw.header("secret"));
  ASSERT_TRUE(further.envelope);
  EXPECT_EQ(further.envelope->at("params").value("secret", ""), kDrawnKey);
  EXPECT_TRUE(qvtest::opensslDecipherHex(replacement, further.raw.body));
  // Deciphering with the first key yields no JSON object, so the replacement key alone was used,
  // even though the params still name the first key.
  EXPECT_FALSE(platform::parseJson(qvtest::opensslDecipherHex(kDrawnKey, further.raw.body).value_or("")));
}

// The server side of that rule, with requests made by hand: an init with a session id
// must be enciphered with the session's current key and name its first key.
TEST_F(MPServiceTest, InitWithASessionIdNeedsTheCurrentKeyAndNamesTheFirst) {
  auto server = PaymentServer::start();
  auto service = serviceFor(*server);
  const std::string replacement = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
  server->play({{.command = "init", .reply = reply("00", {{"sid", "SID-1"}, {"secret", replacement}})},
                {.command = "init", .reply = reply("00"), .times = 10}});
  service->postInitRequestWithTn("TN-1", "", "zh_CN", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "CST", "wifi");
  ASSERT_TRUE(waitForReports(1));
  struct Case {
    const char* name;
    std::string sid, cipherKey, secret;
    int status;
    std::string fault;
  } cases[] = {
      {"as the kit sends it", "SID-1", replacement, kDrawnKey, 200, ""},
      {"names the replacement", "SID-1", replacement, replacement, 400, "init secret differs from the session's first key"},
      {"enciphered with the first key", "SID-1", kDrawnKey, kDrawnKey, 400, "envelope is not a JSON object"},
      {"unknown session", "SID-2", replacement, kDrawnKey, 400, "unknown sid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server->seen().size();
    // Built by hand so the sid header, cipher key and named secret can each be set wrong on
    // purpose. Each case must produce exactly one recorded request with the expected status and
    // fault text.
    platform::net::UrlRequest request(platform::net::Url::parse(server->endpoint()));
    request.method = "POST";
    request.headers["sid"] = c.sid;
    request.setBody(qvtest::opensslEncipherHex(
        c.cipherKey, R"({"v":"1.9","cmd":"init","reqtm":"20261216000000","params":{"secret":")" + c.secret + R"(","tn":"T"}})"));
    std::optional<platform::net::FetchResult> result;
    auto connection = platform::net::fetch(request, [&](platform::net::FetchResult r) { result = std::move(r); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10));
    EXPECT_EQ(result->status, c.status);
    const auto seen = server->seen();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().fault, c.fault);
  }
}

TEST(KeySetChoice, ModeAndUrlIndexSelectTheKeySet) {
  struct Case {
    const char* mode;
    bool urlIndex;
    int keySet;
  } cases[] = {{"00", false, 4}, {"00", true, 9}, {"95", false, 4}, {"95", true, 9}, {"01", false, 2},
               {"01", true, 2},  {"02", false, 3}, {"99", true, 7},  {"CF", false, 3}, {"CF", true, 7}};
  for (const auto& c : cases) EXPECT_EQ(QVMPService::keySetFor(c.mode, c.urlIndex), c.keySet) << c.mode << c.urlIndex;
}

// With nothing stored the pay mode reads as "1". After storing "2", the raw file value differs
// from "2" while the getter returns "2". nullopt passes through both enciphering and deciphering
// as nullopt.
TEST(PayModeSetting, StoredEncipheredAndReadBackWithOneAsDefault) {
  auto service = QVMPService::create();
  EXPECT_EQ(service->userDefaultPayMode(), "1");
  service->storageUserDefaultPayMode("2");
  EXPECT_NE(QVUtils::readUserIdFromFile("UserDefaultPayMode"), "2");
  EXPECT_EQ(service->userDefaultPayMode(), "2");
  EXPECT_EQ(service->encryptString(std::nullopt), std::nullopt);
  EXPECT_EQ(service->decryptString(std::nullopt), std::nullopt);
}

}  // namespace
