/*
 * Exercises WebPage against a local sandbox server with a recording client and a bridge whose
 * "echo" handler answers every request twice. Each test loads served pages whose inline scripts
 * call the bridge or assign the location, pumps the main run loop with runUntil until an expected
 * client event appears, and then reads script values from the page's current context. The client's
 * allow and answer hooks are swapped per test to refuse navigations or cancel authentication
 * challenges.
 */
#include "platform/web/web_page.hpp"

#include <gtest/gtest.h>

#include "platform/web/testing/test_page_host.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace platform::web {
namespace {

using net::UrlRequest;
using qvtest::Reply;
using qvtest::SandboxServer;
using testing::runUntil;
using testing::valueOf;

// Records each client callback as one string in call order; the tests then look up exact strings,
// so their formats must match the tests' expectations.
struct Client : WebPageClient {
  std::vector<std::string> events;  // "decide <url>", "start <url>", "finish <url>", "fail <code>", "challenge <host>"
  // Decides each navigation by its absolute URL; the default allows every one.
  std::function<bool(const std::string&)> allow = [](const std::string&) { return true; };
  std::function<void(net::AuthenticationChallenge&)> answer = [](net::AuthenticationChallenge& c) { c.performDefaultHandling(); };

  void decideNavigation(const UrlRequest& r, std::function<void(bool)> decide) override {
    events.push_back("decide " + r.url.absoluteString());
    decide(allow(r.url.absoluteString()));
  }
  void didStartLoad(const UrlRequest& r) override { events.push_back("start " + r.url.absoluteString()); }
  void didFinishLoad(const UrlRequest& r) override { events.push_back("finish " + r.url.absoluteString()); }
  void didFailLoad(const UrlRequest&, const net::UrlError& e) override { events.push_back("fail " + std::to_string(e.numericCode())); }
  void didReceiveAuthenticationChallenge(std::shared_ptr<net::AuthenticationChallenge> c) override {
    events.push_back("challenge " + c->host());
    answer(*c);
  }
  bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

// Wraps the script as the only inline script of an HTML page, which is all the page runs.
Reply page(std::string script) { return Reply{.body = "<html><body><script>" + script + "</script></body></html>", .contentType = "text/html"}; }

struct WebPageTest : ::testing::Test {
  std::unique_ptr<SandboxServer> server = SandboxServer::start();
  std::shared_ptr<Client> client = std::make_shared<Client>();
  std::shared_ptr<WebPage> web = WebPage::create(client, "Agent/1 Test");
  std::shared_ptr<PageBridge> bridge = std::make_shared<PageBridge>();
  std::vector<BridgeRequest> requests;

  WebPageTest() {
    web->setBridge(bridge);
    // Answers twice: first a JSON string, then the request's data (or "absent"). The first test
    // checks that the page's callback receives both answers.
    bridge->registerHandler("echo", [this](const BridgeRequest& r, BridgeResponseCallback respond) {
      requests.push_back(r);
      respond(Json("{\"code\":\"0\",\"msg\":\"success\"}"));
      respond(r.data.value_or(Json("absent")));
    });
  }
  void load(const std::string& path) { web->load(UrlRequest(net::Url::parse(server->url(path)))); }
  bool finished(const std::string& path) {
    return runUntil([&] { return client->saw("finish " + server->url(path)); });
  }
};

TEST_F(WebPageTest, AServedPageCallsAHandlerAndReceivesEveryAnswer) {
  ASSERT_TRUE(server);
  server->route("GET", "/pay", page("var got = [];"
                                    "QVBridge.callHandler('echo', {n: [1, 'two']}, function (a) { got.push(a); });"
                                    "QVBridge.callHandler('unknown', 1, function (a) { got.push('unexpected'); });"));
  load("/pay");
  ASSERT_TRUE(finished("/pay"));
  // Two entries mean both echo answers arrived. The extra 50 ms then gives any late callback, such
  // as one for the unregistered 'unknown' handler, time to push a third entry before got is
  // compared.
  ASSERT_TRUE(runUntil([&] { return valueOf(*web->context(), "got.length") == Json(2); }));
  RunLoop::main().runFor(0.05);
  EXPECT_EQ(valueOf(*web->context(), "got"), Json::parse(R"(["{\"code\":\"0\",\"msg\":\"success\"}", {"n":[1,"two"]}])"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].origin, server->url("/pay"));
  EXPECT_EQ(server->requests().at(0).header("User-Agent"), "Agent/1 Test");
  EXPECT_EQ(valueOf(*web->context(), "navigator.userAgent"), Json("Agent/1 Test"));
  // Changes the agent of the page already on show, not only of later requests.
  web->setUserAgent("Custom/2");
  EXPECT_EQ(valueOf(*web->context(), "navigator.userAgent"), Json("Custom/2"));
}

TEST_F(WebPageTest, EveryNavigationIsDecidedAndRequestsCarryTheAddressOfThePageOnShow) {
  ASSERT_TRUE(server);
  // The first assignment runs during the inline script and is refused; the timer then sends a
  // second navigation that is allowed.
  server->route("GET", "/first", page("location = '/blocked'; setTimeout(function () { location.href = '/second'; }, 0);"));
  server->route("GET", "/blocked", page("QVBridge.callHandler('echo', 'blocked');"));
  server->route("GET", "/second", page("QVBridge.callHandler('echo', 'second');"));
  client->allow = [](const std::string& url) { return url.find("/blocked") == std::string::npos; };
  load("/first");
  ASSERT_TRUE(finished("/second"));
  EXPECT_TRUE(client->saw("decide " + server->url("/blocked")));
  EXPECT_FALSE(client->saw("start " + server->url("/blocked")));
  // A refused navigation is asked about but never fetched: no start event and no server request.
  for (const auto& r : server->requests()) EXPECT_NE(r.path, "/blocked");
  ASSERT_TRUE(runUntil([&] { return requests.size() == 1; }));
  EXPECT_EQ(requests[0].data, Json("second"));
  EXPECT_EQ(requests[0].origin, server->url("/second"));
  EXPECT_EQ(web->address(), server->url("/second"));
}

TEST_F(WebPageTest, ChallengesGoToTheClientAndFailuresAreReported) {
  auto secure = SandboxServer::start({.certificate = "server"});
  ASSERT_TRUE(secure);
  secure->route("GET", "/s", page("var ok = 1;"));
  // Cancelling the challenge should fail the load with UserCancelledAuthentication and leave no
  // page arrived, so the address stays at about:blank.
  client->answer = [](net::AuthenticationChallenge& c) { c.cancel(); };
  web->load(UrlRequest(net::Url::parse(secure->url("/s"))));
  ASSERT_TRUE(runUntil([&] { return client->saw("fail " + std::to_string(int(net::UrlErrorCode::UserCancelledAuthentication))); }));
  EXPECT_TRUE(client->saw("challenge 127.0.0.1"));
  EXPECT_EQ(web->address(), "about:blank");

  // The same page then loads once the challenge gets default handling, which shows the failure
  // came from the client's answer.
  client->answer = [](net::AuthenticationChallenge& c) { c.performDefaultHandling(); };
  web->load(UrlRequest(net::Url::parse(secure->url("/s"))));
  ASSERT_TRUE(runUntil([&] { return client->saw("finish " + secure->url("/s")); }));
  EXPECT_EQ(valueOf(*web->context(), "ok"), Json(1));
}

}  // namespace
}  // namespace platform::web
