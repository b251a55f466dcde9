#include "testing/web/page_driver.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/run_loop.hpp"

namespace qvtest {
namespace {

using platform::Json;
using platform::web::BridgeRequest;
using platform::web::BridgeResponseCallback;
using platform::web::PageBridge;

TEST(PageDriver, RecordsEveryAnswerAndFollowsThePageToItsNewAddress) {
  auto bridge = std::make_shared<PageBridge>();
  std::vector<BridgeRequest> seen;
  BridgeResponseCallback kept;
  bridge->registerHandler("twice", [&](const BridgeRequest& r, BridgeResponseCallback respond) {
    seen.push_back(r);
    respond(Json("first"));
    kept = respond;
  });
  PageDriver page(bridge, "https://cashier.test/a");

  auto call = page.callHandler("twice", Json::parse(R"({"k":[1]})"));
  kept(Json());
  EXPECT_EQ(page.answers(call), (std::vector<Json>{Json("first"), Json()}));
  auto unknown = page.callHandler("nobody", Json(1));
  EXPECT_TRUE(page.answers(unknown).empty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].data, Json::parse(R"({"k":[1]})"));
  EXPECT_EQ(seen[0].origin, "https://cashier.test/a");

  page.navigate("https://elsewhere.test/b");
  kept(Json("late"));  // answers the page that has gone: dropped
  EXPECT_EQ(page.answers(call).size(), 2u);
  auto after = page.callHandler("twice");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].origin, "https://elsewhere.test/b");
  EXPECT_FALSE(seen[1].data);
  EXPECT_EQ(page.answers(after), std::vector<Json>{Json("first")});
  EXPECT_EQ(page.answerCount(), 3u);
}

using platform::net::ChallengeDisposition;
using platform::net::TrustResult;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;
using platform::web::WebView;

struct Delegates : platform::web::NavigationDelegate, platform::web::UIDelegate {
  std::vector<std::string> events;
  void decidePolicyForNavigationAction(WebView&, const NavigationAction& a, std::function<void(NavigationActionPolicy)> h) override {
    events.push_back("decide " + a.request.url.absoluteString());
    h(NavigationActionPolicy::Cancel);
  }
  void didStartProvisionalNavigation(WebView&) override { events.push_back("start"); }
  void didReceiveAuthenticationChallenge(WebView&, std::shared_ptr<platform::net::AuthenticationChallenge> c) override {
    events.push_back("challenge " + c->host());
    c->evaluationResult() == TrustResult::Proceed ? c->useCredential() : c->cancel();
  }
  void runJavaScriptConfirmPanel(WebView&, const std::string& m, std::function<void(bool)> done) override {
    events.push_back("confirm " + m);
    done(true);
  }
  void runJavaScriptTextInputPanel(WebView&, const std::string& p, const std::string& d,
                                   std::function<void(std::optional<std::string>)> done) override {
    events.push_back("prompt " + p);
    done(d + "!");
  }
};

TEST(WebViewDriver, InjectsNavigationsChallengesAndPanelsThroughTheViewsDelegates) {
  struct Case {
    bool delegates;
    std::vector<std::string> events;
    std::optional<ChallengeDisposition> trusted, untrusted;
    std::vector<bool> confirms;
    std::optional<std::string> prompt;
  } cases[] = {
      {true,
       {"decide https://cashier.test/next", "challenge cashier.test", "challenge cashier.test", "confirm sure?", "prompt name"},
       ChallengeDisposition::UseCredential, ChallengeDisposition::Cancel, {true}, "preset!"},
      {false, {}, ChallengeDisposition::PerformDefaultHandling, ChallengeDisposition::PerformDefaultHandling, {false}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delegates);
    auto view = WebView::make();
    auto delegates = std::make_shared<Delegates>();
    if (c.delegates) {
      view->navigationDelegate = delegates;
      view->uiDelegate = delegates;
    }
    WebViewDriver driver(*view);
    if (c.delegates) driver.navigate("https://cashier.test/next");  // cancelled: never fetched
    auto trusted = driver.challenge("cashier.test", TrustResult::Proceed);
    auto untrusted = driver.challenge("cashier.test", TrustResult::Deny);
    driver.alert("hello");
    driver.confirm("sure?");
    driver.prompt("name", "preset");
    platform::RunLoop::main().runFor(0.01);

    EXPECT_EQ(delegates->events, c.events);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(trusted->disposition(), c.trusted);
    EXPECT_EQ(untrusted->disposition(), c.untrusted);
    EXPECT_EQ(driver.alertsCompleted(), 1);
    EXPECT_EQ(driver.confirmAnswers(), c.confirms);
    EXPECT_EQ(driver.promptAnswers(), std::vector<std::optional<std::string>>{c.prompt});
  }
}

}  // namespace
}  // namespace qvtest
