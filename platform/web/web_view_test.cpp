/*
 * Drives the web view and the older legacy view against a local sandbox HTTP server. It checks the
 * user agent and script evaluation, navigation policy, script panels, the page bridge attached to
 * either view, and that leaving or closing a busy page does not hold the main thread. Each test
 * gets a fresh server, a 375×667 view and a Navigation recorder set as that view's navigation
 * delegate. Tests route paths on the server, load them, then spin the main run loop with runUntil
 * until the recorder shows the expected finish event. The helpers below turn asynchronous script
 * evaluation into blocking reads of page globals.
 */
#include "platform/web/web_view.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/device.hpp"
#include "platform/ui/alert.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "platform/web/test_page_host.hpp"
#include "platform/web/web_view_bridge.hpp"
#include "testing/fixture/sandbox_server.hpp"
#include "testing/support/longest_turn.hpp"

namespace platform::web {
namespace {

using net::UrlRequest;
using qvtest::Reply;
using qvtest::SandboxServer;
using testing::runUntil;

// Wraps the script in a minimal HTML page served as text/html, so it runs while the page loads;
// the script is pasted in as is, with nothing escaped.
Reply page(std::string script) { return Reply{.body = "<html><body><script>" + script + "</script></body></html>", .contentType = "text/html"}; }

// Makes evaluateJavaScript blocking by spinning the run loop until the completion has stored a
// result; the completion also records whether it ran on the thread that called, which is the main
// thread here.
ScriptResult evaluateIn(WebView& view, std::string source) {
  std::optional<ScriptResult> result;
  bool onMain = false;
  auto main = std::this_thread::get_id();
  view.evaluateJavaScript(std::move(source), [&](const ScriptResult& r) {
    onMain = std::this_thread::get_id() == main;
    result = r;
  });
  // On a missing completion the test fails but goes on, and the value_or below returns an error
  // result carrying "no completion", so callers still get something to compare.
  EXPECT_TRUE(runUntil([&] { return result.has_value(); })) << "no completion";
  EXPECT_TRUE(onMain);
  return result.value_or(ScriptResult{std::nullopt, ScriptError{"no completion"}});
}

// Expects success and unwraps the value; a missing value comes back as the JSON string
// "<undefined>", so a comparison against a real value fails visibly instead of matching null.
Json valueIn(WebView& view, std::string source) {
  auto result = evaluateIn(view, std::move(source));
  EXPECT_FALSE(result.error) << (result.error ? result.error->message : "");
  return result.value.value_or(Json("<undefined>"));
}

// Records the navigation events; cancels the addresses that contain `blocked`.
struct Navigation : NavigationDelegate {
  // Events in arrival order, as "decide <url>", "start", "finish <view url>" or "fail <code>";
  // tests compare whole sequences, so these exact formats matter.
  std::vector<std::string> events;
  // Matched as a substring of the absolute URL, so any address containing /blocked is cancelled,
  // not only the bare path.
  std::string blocked = "/blocked";

  // Decides at once on the calling turn; the second call checks that the view keeps only the first
  // decision, so a cancelled /blocked load stays cancelled.
  void decidePolicyForNavigationAction(WebView&, const NavigationAction& a, std::function<void(NavigationActionPolicy)> h) override {
    const auto url = a.request.url.absoluteString();
    events.push_back("decide " + url);
    h(url.find(blocked) == std::string::npos ? NavigationActionPolicy::Allow : NavigationActionPolicy::Cancel);
    h(NavigationActionPolicy::Allow);  // a second call must not count
  }
  void didStartProvisionalNavigation(WebView& v) override { events.push_back("start"); (void)v; }
  // Records the view's own URL at finish rather than the request's, so waiting for "finish <url>"
  // also proves the view ended up on that address.
  void didFinishNavigation(WebView& v) override { events.push_back("finish " + v.url()); }
  void didFailNavigation(WebView&, const net::UrlError& e) override { events.push_back("fail " + std::to_string(e.numericCode())); }
  // Exact string match against any recorded event, in any position.
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// Members start in declaration order, server first, so each test's ASSERT_TRUE(server) catches a
// failed start before anything is loaded; the fixture's shared_ptr keeps the recorder alive for
// the whole test.
struct WebViewTest : ::testing::Test {
  std::unique_ptr<SandboxServer> server = SandboxServer::start();
  std::shared_ptr<WebView> view = WebView::make({0, 0, 375, 667});
  std::shared_ptr<Navigation> navigation = std::make_shared<Navigation>();

  WebViewTest() { view->navigationDelegate = navigation; }
  void load(const std::string& path) { view->loadRequest(UrlRequest(net::Url::parse(server->url(path)))); }
  // True only once a finish at exactly the server's URL for the path was seen; a cancelled load or
  // a finish elsewhere makes runUntil return false.
  bool finished(const std::string& path) {
    return runUntil([&] { return navigation->saw("finish " + server->url(path)); });
  }
};

// Checks that the default agent is built from the device profile, that a custom agent reaches both
// navigator.userAgent and the request header, that a script error yields an error and no value,
// and that an empty custom agent restores the default.
TEST_F(WebViewTest, TheUserAgentIsAPhoneBrowsersUntilACustomOneIsSet) {
  ASSERT_TRUE(server);
  // Set before any agent is read, so the dotted version shows up underscored, 12.4 as 12_4, in the
  // default agent checked below.
  Device::profile().systemVersion = "12.4";
  auto fresh = WebView::make();
  auto agent = valueIn(*fresh, "navigator.userAgent");
  ASSERT_TRUE(agent.is_string());
  EXPECT_EQ(agent, Json(defaultUserAgent()));
  EXPECT_NE(agent.get<std::string>().find("Phone OS 12_4"), std::string::npos) << agent;
  EXPECT_NE(agent.get<std::string>().find("Mobile/"), std::string::npos) << agent;

  // The custom agent is the default plus one extra token, so it still contains "Mobile/".
  const std::string custom = agent.get<std::string>() + " qvwbversion=3.3.6";
  view->setCustomUserAgent(custom);
  EXPECT_EQ(valueIn(*view, "navigator.userAgent"), Json(custom));
  server->route("GET", "/ua", page("var seen = navigator.userAgent;"));
  load("/ua");
  ASSERT_TRUE(finished("/ua"));
  // at(0) is the /ua request, the only one the server has seen: the earlier reads ran on views
  // that had loaded no page.
  EXPECT_EQ(server->requests().at(0).header("User-Agent"), custom);
  EXPECT_EQ(valueIn(*view, "seen"), Json(custom));

  auto failing = evaluateIn(*view, "missing.member");
  EXPECT_FALSE(failing.value);
  ASSERT_TRUE(failing.error);
  EXPECT_NE(failing.error->message.find("ReferenceError"), std::string::npos);
  // An empty string counts as no custom agent, so navigator.userAgent falls back to the default
  // rather than becoming empty.
  view->setCustomUserAgent("");
  EXPECT_EQ(valueIn(*view, "navigator.userAgent"), Json(defaultUserAgent()));
}

// A direct load of /blocked is cancelled before anything is sent and leaves the view on
// about:blank; then /first loads, and its script's jump to /blocked is decided by the recorder and
// cancelled, so /first stays shown.
TEST_F(WebViewTest, TheNavigationDelegateCancelsLoadsAndLocationChanges) {
  ASSERT_TRUE(server);
  server->route("GET", "/blocked", page("var loaded = 'blocked';"));
  server->route("GET", "/first", page("var loaded = 'first'; location = '/blocked';"));
  load("/blocked");
  // No finish is coming to wait for, so the loop runs for 50 ms to let any stray callback arrive
  // before the list is compared.
  RunLoop::main().runFor(0.05);
  EXPECT_EQ(navigation->events, std::vector<std::string>{"decide " + server->url("/blocked")});
  EXPECT_EQ(view->url(), "about:blank");

  load("/first");
  ASSERT_TRUE(finished("/first"));
  // Five events: the earlier decide, then decide, start, the script's decide, and finish for
  // /first, in the order the expectation below fixes.
  ASSERT_TRUE(runUntil([&] { return navigation->events.size() == 5; }));
  RunLoop::main().runFor(0.05);
  EXPECT_EQ(navigation->events, (std::vector<std::string>{"decide " + server->url("/blocked"), "decide " + server->url("/first"),
                                                          "start", "decide " + server->url("/blocked"),
                                                          "finish " + server->url("/first")}));
  // No request for /blocked ever reached the server, so a cancel takes effect before anything is
  // sent.
  for (const auto& r : server->requests()) EXPECT_EQ(r.path, "/first");
  EXPECT_EQ(valueIn(*view, "loaded"), Json("first"));
}

// Answers each panel twice, as a faulty delegate might; only the first answer counts.
struct Panels : UIDelegate {
  std::vector<std::string> shown;
  // Calls done twice; the page's counter reading 1 shows the script went on once and the second
  // call was ignored.
  void runJavaScriptAlertPanel(WebView&, const std::string& m, std::function<void()> done) override {
    shown.push_back("alert " + m);
    done();
    done();
  }
  // Answers true and then false; the page reading true shows only the first answer counted.
  void runJavaScriptConfirmPanel(WebView&, const std::string& m, std::function<void(bool)> done) override {
    shown.push_back("confirm " + m);
    done(true);
    done(false);
  }
  void runJavaScriptTextInputPanel(WebView&, const std::string& p, const std::string& d,
                                   std::function<void(std::optional<std::string>)> done) override {
    shown.push_back("prompt " + p + "|" + d);
    done("typed");
    done("again");
  }
};

// Runs the same page with a Panels delegate and with none; without one the view answers on its
// own: the alert returns, confirm gives false and prompt gives null.
TEST_F(WebViewTest, ScriptPanelsCompleteOnceThroughTheUIDelegateOrWithThePlatformDefaults) {
  ASSERT_TRUE(server);
  server->route("GET", "/panels", page("var alerts = 0; alert('hi'); alerts++;"
                                       "var yes = confirm('sure?'); var text = prompt('name', 'preset');"));
  struct Case {
    bool delegate;
    Json expected;
    std::vector<std::string> shown;
  } cases[] = {
      {true, Json::parse(R"([1, true, "typed"])"), {"alert hi", "confirm sure?", "prompt name|preset"}},
      {false, Json::parse(R"([1, false, null])"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delegate);
    auto panels = std::make_shared<Panels>();
    // An empty weak_ptr clears the delegate left by the previous case; panels lives for the whole
    // loop body, so the weak reference holds while the page runs.
    view->uiDelegate = c.delegate ? std::weak_ptr<UIDelegate>(panels) : std::weak_ptr<UIDelegate>();
    // Cleared so finished() waits for this round's finish and does not match the identical event
    // from the round before.
    navigation->events.clear();
    load("/panels");
    ASSERT_TRUE(finished("/panels"));
    EXPECT_EQ(valueIn(*view, "[alerts, yes, text]"), c.expected);
    EXPECT_EQ(panels->shown, c.shown);
  }
}

// The bridge becomes the view's navigation delegate and forwards to the recorder, which still
// cancels /blocked; the page's call to the registered handler is answered, and its call to the
// unregistered name, with no default handler set, never calls back.
TEST_F(WebViewTest, AServedPageCallsAHandlerOfTheViewsBridgeAndThePageKeepsItsNavigationCallbacks) {
  ASSERT_TRUE(server);
  server->route("GET", "/pay", page("var got = [];"
                                    "QVBridge.callHandler('getDeviceInfo', {k: 1}, function (a) { got.push(a); });"
                                    "QVBridge.callHandler('unknown', 1, function (a) { got.push('unexpected'); });"));
  server->route("GET", "/blocked", page(""));
  auto bridge = WebViewBridge::bridgeForWebView(view);
  // Forwarding goes through a weak reference; the fixture's shared_ptr keeps the recorder alive
  // for it.
  bridge->setWebViewDelegate(std::weak_ptr<NavigationDelegate>(navigation));
  std::vector<BridgeRequest> requests;
  bridge->registerHandler("getDeviceInfo", [&](const BridgeRequest& r, BridgeResponseCallback respond) {
    requests.push_back(r);
    // The answer is a JSON string value, not an object, and the page receives it as that same
    // string, as the expected ["{...}"] shows.
    respond(Json(R"({"code":"0","msg":"success"})"));
  });

  // Loaded before /pay to show that the forwarded decision still cancels: no /blocked request
  // reaches the server.
  load("/blocked");  // the page's own delegate still decides
  load("/pay");
  ASSERT_TRUE(finished("/pay"));
  // Polls the page's array through script evaluation until the handler's answer lands; the 50 ms
  // run afterwards gives any stray answer to 'unknown' time to show up.
  ASSERT_TRUE(runUntil([&] { return valueIn(*view, "got.length") == Json(1); }));
  RunLoop::main().runFor(0.05);
  EXPECT_EQ(valueIn(*view, "got"), Json::parse(R"(["{\"code\":\"0\",\"msg\":\"success\"}"])"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data, Json::parse(R"({"k":1})"));
  // origin carries the full URL of the page that made the call.
  EXPECT_EQ(requests[0].origin, server->url("/pay"));
  EXPECT_TRUE(navigation->saw("decide " + server->url("/blocked")));
  for (const auto& r : server->requests()) EXPECT_EQ(r.path, "/pay");
}

// Steps of a script that the time budget cannot cut short: one native call each, that
// runs for seconds.
struct LongStep {
  const char* what;
  const char* script;
};
// Each script spends its time in a single native call: the regex runs over forty 'a's and a '!',
// since join over 41 slots gives 40, and backtracks exponentially; the sort runs over 1500 keys
// doubled ten times, 1500 × 1024 = 1,536,000 strings.
const LongStep kLongSteps[] = {
    {"a backtracking regular expression", "/^(a|aa)+$/.test(new Array(41).join('a') + '!');"},
    {"a sort of a huge array",
     "var list = []; for (var i = 0; i < 1500; ++i) list.push('k' + (i * 7919) % 1500);"
     "for (var j = 0; j < 10; ++j) list = list.concat(list);"  // 1.5 million strings
     "list.sort();"},
};

// Whatever the page runs, leaving it or closing it holds the main thread no longer than a
// moment: the old page's script is left to end on its own.
TEST_F(WebViewTest, LeavingOrClosingAPageNeverWaitsOnItsScript) {
  ASSERT_TRUE(server);
  server->route("GET", "/next", page("var here = 'next';"));
  server->route("GET", "/blocked", page(""));
  // Four cases: each long step once where the page moves on to /next, and once where it asks for
  // /blocked and the test then drops the view.
  for (const bool close : {false, true}) {
    for (const auto& step : kLongSteps) {
      SCOPED_TRACE(std::string(step.what) + (close ? ", page closed" : ", page left"));
      auto shown = WebView::make({0, 0, 375, 667});
      auto events = std::make_shared<Navigation>();
      shown->navigationDelegate = events;
      // The page asks to go (to /next, or to /blocked, which is refused and then closes
      // the page) and enters its long step at once.
      const std::string path = std::string("/busy") + (close ? "c" : "n") + std::to_string(&step - kLongSteps);
      server->route("GET", path,
                    page(std::string("location = '") + (close ? "/blocked" : "/next") + "'; " + step.script));
      shown->loadRequest(UrlRequest(net::Url::parse(server->url(path))));
      // watchTurnsUntil checks the condition between run-loop turns and reports whether it was
      // reached and the longest single turn; a longest turn under one second shows that neither
      // the navigation nor the teardown waited on the script.
      const auto watch = qvtest::watchTurnsUntil(
          [&] {
            if (close && shown && events->saw("decide " + server->url("/blocked"))) {
              // Several checks can post before the posted turn runs; a later reset on an already
              // empty pointer does nothing.
              RunLoop::main().post([&] { shown.reset(); });  // closed in a turn of its own
            }
            // Closing is done once the view pointer is gone; leaving is done once /next has
            // finished.
            return close ? !shown : events->saw("finish " + server->url("/next"));
          },
          20);
      EXPECT_TRUE(watch.reached);
      EXPECT_LT(watch.longestSeconds, 1.0);
      if (!close) {
        // The view now shows /next, whose script set here.
        EXPECT_EQ(valueIn(*shown, "here"), Json("next"));
      }
    }
  }
}

// Records the older view's callbacks with the URL of its current request at that moment; request()
// is dereferenced, so these callbacks expect a request to be set.
struct LegacyEvents : LegacyWebViewDelegate {
  std::vector<std::string> events;
  void webViewDidStartLoad(LegacyWebView& v) override { events.push_back("start " + v.request()->url.absoluteString()); }
  void webViewDidFinishLoad(LegacyWebView& v) override { events.push_back("finish " + v.request()->url.absoluteString()); }
  void didFailLoadWithError(LegacyWebView&, const net::UrlError& e) override { events.push_back("fail " + std::to_string(e.numericCode())); }
};

// The older view, with a bridge attached, reports its loads to LegacyEvents, follows the /banks
// script's jump to /agreement inside the same view, and serves bridge calls from both pages with
// each page's URL as origin; then a refused connection is reported as a failure.
TEST_F(WebViewTest, TheOlderViewReportsTheFinishedRequestFollowsLinksInTheViewAndServesItsBridge) {
  ASSERT_TRUE(server);
  // The jump waits on a timer, after the bridge call, and the expected order below has /banks
  // finish before /agreement starts.
  server->route("GET", "/banks", page("QVBridge.callHandler('note', 'banks'); setTimeout(function () { location = '/agreement'; }, 0);"));
  server->route("GET", "/agreement", page("var confirmed = confirm('ok?'); QVBridge.callHandler('note', [confirmed, prompt('p')]);"));
  auto legacy = LegacyWebView::make({0, 64, 375, 603});
  auto events = std::make_shared<LegacyEvents>();
  auto bridge = WebViewBridge::bridgeForWebView(legacy);
  bridge->setWebViewDelegate(std::weak_ptr<LegacyWebViewDelegate>(events));
  std::vector<BridgeRequest> notes;
  // The handler never calls its response callback; the pages pass no callback with their 'note'
  // calls.
  bridge->registerHandler("note", [&](const BridgeRequest& r, BridgeResponseCallback) { notes.push_back(r); });

  legacy->loadRequest(UrlRequest(net::Url::parse(server->url("/banks"))));
  // Four events: a start and a finish for each page.
  ASSERT_TRUE(runUntil([&] { return events->events.size() == 4; }));
  EXPECT_EQ(events->events, (std::vector<std::string>{"start " + server->url("/banks"), "finish " + server->url("/banks"),
                                                      "start " + server->url("/agreement"), "finish " + server->url("/agreement")}));
  EXPECT_EQ(legacy->url(), server->url("/agreement"));
  ASSERT_TRUE(runUntil([&] { return notes.size() == 2; }));
  EXPECT_EQ(notes[0].origin, server->url("/banks"));
  EXPECT_EQ(notes[1].origin, server->url("/agreement"));
  // Outside a window the older view shows no panel of its own, so confirm gives false and prompt
  // gives null.
  EXPECT_EQ(notes[1].data, Json::parse("[false, null]"));  // no native panels
  // value_or("") turns a missing header into a failed find instead of an empty optional.
  EXPECT_NE(server->requests().at(0).header("User-Agent").value_or("").find("Mobile/"), std::string::npos);

  events->events.clear();
  // Port 1 on the loopback address has no server here, so the load gets a start and then a fail.
  legacy->loadRequest(UrlRequest(net::Url::parse("http://127.0.0.1:1/closed")));
  ASSERT_TRUE(runUntil([&] { return events->events.size() == 2; }));
  // Index 1, since the start comes first and the fail second.
  EXPECT_EQ(events->events[1], "fail " + std::to_string(int(net::UrlErrorCode::CannotConnectToHost)));
}

// In a window the older view asks the person itself, as the phone's does: an alert view
// titled with the page's host, whose buttons answer the script.
TEST_F(WebViewTest, TheOlderViewInAWindowAsksThroughAlertViewsOfItsOwn) {
  ASSERT_TRUE(server);
  // Each confirm and the alert block the script until its alert view is answered, so the note
  // carries both answers only after all three are tapped.
  server->route("GET", "/pay", page("var a = confirm('付款？'); var b = confirm('再来？'); alert('好了'); QVBridge.callHandler('note', [a, b]);"));
  auto window = Window::make();
  window->makeKeyAndVisible();
  auto legacy = LegacyWebView::make({0, 64, 375, 603});
  window->addSubview(legacy);
  auto bridge = WebViewBridge::bridgeForWebView(legacy);
  std::vector<BridgeRequest> notes;
  bridge->registerHandler("note", [&](const BridgeRequest& r, BridgeResponseCallback) { notes.push_back(r); });
  legacy->loadRequest(UrlRequest(net::Url::parse(server->url("/pay"))));
  // Waits until a visible alert view in the window shows the message, checks that its title is the
  // page's host, then taps the named button; after a failed wait it returns early, so nothing is
  // tapped on null.
  const auto answer = [&](const std::string& message, const std::string& button) {
    std::shared_ptr<AlertView> shown;
    EXPECT_TRUE(runUntil([&] {
      for (const auto& alert : uitest::findAll<AlertView>(window)) {
        if (alert->isVisible() && alert->message() == message) shown = alert;
      }
      return shown != nullptr;
    })) << "no alert \"" << message << "\"";
    if (!shown) return;
    EXPECT_EQ(shown->title(), "127.0.0.1");
    EXPECT_TRUE(uitest::tap(uitest::findByText(shown, button))) << button;
  };
  // The first button answers true and the second false, as the expected [true, false] shows; the
  // last tap dismisses the alert.
  answer("付款？", "好");
  answer("再来？", "取消");
  answer("好了", "好");
  ASSERT_TRUE(runUntil([&] { return notes.size() == 1; }));
  EXPECT_EQ(notes[0].data, Json::parse("[true, false]"));
  legacy->removeFromSuperview();
}

}  // namespace
}  // namespace platform::web
