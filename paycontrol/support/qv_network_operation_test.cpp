// The payment control's requests against the loopback sandbox server.
#include "paycontrol/support/qv_network_operation.hpp"

#include <gtest/gtest.h>

#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace paycontrol {
namespace {

using platform::Json;
using platform::RunLoop;

// Whichever block runs sets one of the two fields; done() ends the wait.
struct Outcome {
  std::optional<std::string> body;
  std::optional<int> errorCode;
  bool done() const { return body || errorCode; }
};

// Sets the blocks right after the factory returned, then spins the main loop with a limit of 10
// until a block has run. The blocks capture the shared_ptr, so the outcome stays alive as long as
// they do.
Outcome run(const std::shared_ptr<QVNetworkOperation>& operation) {
  auto outcome = std::make_shared<Outcome>();
  operation->setCompletionBlockWithSuccess(
      [outcome](QVNetworkOperation&, const QVNetworkOperation::Bytes& body) { outcome->body = std::string(body.begin(), body.end()); },
      [outcome](QVNetworkOperation&, const platform::net::UrlError& error) { outcome->errorCode = error.numericCode(); });
  RunLoop::main().runUntil([&] { return outcome->done(); }, 10);
  EXPECT_FALSE(operation->connection()) << "cleared when the request ended";
  return *outcome;
}

class QVNetworkOperationTest : public ::testing::Test {
 protected:
  // Points the origin of "00" at the loopback server. The root URL ends in "/", which is cut so
  // that appended paths do not start with "//".
  void SetUp() override {
    server_ = qvtest::SandboxServer::start();
    ASSERT_TRUE(server_);
    Json profile = platform::deployProfile();
    std::string root = server_->url("/");
    profile["paycontrol"]["confOrigins"]["00"] = root.substr(0, root.size() - 1);
    platform::installDeployProfile(profile);
  }
  std::unique_ptr<qvtest::SandboxServer> server_;
};

// "02" reaches the server through the origin of "00". The body must hold the ten device facts plus
// "tn" and "v", twelve members in the order deviceInfo gives them; an empty encTn still yields a
// "tn" member.
TEST_F(QVNetworkOperationTest, ConfigRequestCarriesTheDeviceFactsTnAndVersion) {
  server_->route("POST", "/app/mobile/conf", qvtest::Reply{.status = 200, .body = R"({"configs":""})"});
  Outcome outcome = run(QVNetworkOperation::getConfig(*QVEnv::baseURL("02"), ""));
  EXPECT_EQ(outcome.body, R"({"configs":""})");
  ASSERT_EQ(server_->requestCount(), 1u);
  const qvtest::RecordedRequest request = server_->requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json;charset=UTF-8");
  Json expected = QVPaymentData::sharedData()->deviceInfo();
  expected["tn"] = "";
  expected["v"] = "1.1";
  auto body = platform::parseJson(request.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->size(), 12u);
  EXPECT_EQ(platform::toJsonText(*body), platform::toJsonText(expected)) << "members and their order";
}

// A 500 answer with an HTML page still goes to the success block, because getConfig leaves the
// check of the answer to the caller.
TEST_F(QVNetworkOperationTest, ConfigAnswerOfAnyStatusReachesTheSuccessBlock) {
  const std::string page = "<html><body>Internal Server Error</body></html>";
  server_->route("POST", "/app/mobile/conf", qvtest::Reply{.status = 500, .body = page, .contentType = "text/html"});
  EXPECT_EQ(run(QVNetworkOperation::getConfig(*QVEnv::baseURL("00"), "AB12")).body, page);
  EXPECT_EQ(platform::stringOr(*platform::parseJson(server_->requests()[0].body), "tn"), "AB12");
}

// A 300 KiB chunked body must arrive whole. An unrouted file fails with 404, and a routed 503
// fails with 503; each status is the error code.
TEST_F(QVNetworkOperationTest, ScanFetchFailsWithTheHttpStatus) {
  std::string big(300 * 1024, 'x');
  server_->route("GET", "/app/mobile/scan/conf_mode_04.json", qvtest::Reply{.status = 200, .body = big, .chunked = true});
  server_->route("GET", "/app/mobile/scan/gone.json", qvtest::Reply{.status = 503, .body = "busy"});
  const std::pair<std::string, Outcome> cases[] = {
      {"/conf_mode_04.json", Outcome{big, std::nullopt}},
      {"/616263.json", Outcome{std::nullopt, 404}},  // unrouted
      {"/gone.json", Outcome{std::nullopt, 503}}};
  for (const auto& [file, expected] : cases) {
    Outcome outcome = run(QVNetworkOperation::getScanConfig(*QVEnv::scanBaseURL("00") + file));
    EXPECT_EQ(outcome.body, expected.body) << file;
    EXPECT_EQ(outcome.errorCode, expected.errorCode) << file;
  }
}

// Only a scheme is given, so the body must have no "universal" member at all.
TEST_F(QVNetworkOperationTest, LaunchReportNamesTheLaunchedApp) {
  server_->route("POST", "/app/mobile/callapp", qvtest::Reply{.status = 200});
  run(QVNetworkOperation::sendCallApp(*QVEnv::callAppBaseURL("00"), "EE01", "qvpaysdk://", std::nullopt));
  ASSERT_EQ(server_->requestCount(), 1u);
  auto body = platform::parseJson(server_->requests()[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(platform::stringOr(*body, "tn"), "EE01");
  EXPECT_EQ(platform::stringOr(*body, "schema"), "qvpaysdk://");
  EXPECT_FALSE(platform::member(*body, "universal"));
}

// baseURL("03") is expected to be absent in this profile, so an empty URL is requested. The
// failure still arrives only after run has set the blocks, with BadUrl as its code.
TEST_F(QVNetworkOperationTest, MissingEndpointFailsAfterTheBlocksAreSet) {
  Outcome outcome = run(QVNetworkOperation::getConfig(QVEnv::baseURL("03").value_or(""), ""));
  EXPECT_EQ(outcome.errorCode, static_cast<int>(platform::net::UrlErrorCode::BadUrl));
}

// The server delays its reply by 0.3, so the request is still running when it is cancelled after
// the server has seen it. Running the loop for 0.5 shows that no late block arrives.
TEST_F(QVNetworkOperationTest, CancelledRequestCallsNoBlock) {
  server_->route("POST", "/app/mobile/conf", qvtest::Reply{.status = 200, .body = "late", .delaySeconds = 0.3});
  auto operation = QVNetworkOperation::getConfig(*QVEnv::baseURL("00"), "");
  bool called = false;
  operation->setCompletionBlockWithSuccess([&](QVNetworkOperation&, const QVNetworkOperation::Bytes&) { called = true; },
                                           [&](QVNetworkOperation&, const platform::net::UrlError&) { called = true; });
  server_->waitForRequests(1);
  operation->connection()->cancel();
  RunLoop::main().runFor(0.5);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace paycontrol
