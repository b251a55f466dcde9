/*
 * Tests the bridge end to end: each test's page runs in a real ScriptContext whose RecordingHost
 * hands page messages to the bridge, and a registered "keep" handler records every request and
 * keeps its answer callback. On the page side each answer is recorded as a type-tagged string in a
 * global array, which the tests read back through valueOf, while runUntil runs the main loop until
 * its condition holds.
 */
#include "platform/web/page_bridge.hpp"

#include <gtest/gtest.h>

#include "platform/web/test_page_host.hpp"

namespace platform::web {
namespace {

using testing::RecordingHost;
using testing::runUntil;
using testing::valueOf;

struct PageBridgeTest : ::testing::Test {
  std::shared_ptr<PageBridge> bridge = std::make_shared<PageBridge>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  // The page's location becomes the origin of every request it sends.
  std::shared_ptr<ScriptContext> page = ScriptContext::create(host, {.userAgent = "", .location = "https://cashier.test/pay"});
  std::vector<BridgeRequest> requests;
  std::vector<BridgeResponseCallback> kept;

  PageBridgeTest() {
    // The host holds the bridge weakly, so resetting the bridge in a test really drops it while
    // the page and the kept callbacks remain.
    host->onMessage = [weak = std::weak_ptr(bridge)](PageMessage m) {
      if (auto b = weak.lock()) b->receive(m);
    };
    bridge->registerHandler("keep", [this](const BridgeRequest& r, BridgeResponseCallback respond) {
      requests.push_back(r);
      kept.push_back(std::move(respond));
    });
  }

  // Calls the handler from the page; the page records its answers in `answers`.
  void call(const std::string& arguments) {
    // `answers || []` creates the array only on a page's first call, so a new page starts with an
    // empty list; the trailing 0 gives the evaluation a plain value.
    valueOf(*page, "var answers = answers || []; QVBridge.callHandler(" + arguments +
                       ", function (a) { answers.push(a === null ? 'null' : typeof a + ':' + JSON.stringify(a)); }); 0");
  }
  Json answers() { return valueOf(*page, "typeof answers === 'undefined' ? [] : answers"); }
};

TEST_F(PageBridgeTest, RequestDataKeepsItsJsonTypeAndCarriesThePageAddress) {
  struct Case {
    const char* arguments;
    std::optional<Json> data;
  } cases[] = {
      {"'keep', 'text'", Json("text")},
      {"'keep', 42", Json(42)},
      {"'keep', -1.5", Json(-1.5)},
      {"'keep', false", Json(false)},
      {"'keep', [1, 'a', null]", Json::parse(R"([1,"a",null])")},
      {"'keep', {url: 'u', n: {deep: true}}", Json::parse(R"({"url":"u","n":{"deep":true}})")},
      {"'keep', null", Json(nullptr)},
      {"'keep', undefined", std::nullopt},
  };
  for (const auto& c : cases) {
    requests.clear();
    call(c.arguments);
    // Messages reach the main loop from the script thread asynchronously, so each case waits for
    // its request.
    ASSERT_TRUE(runUntil([&] { return requests.size() == 1; })) << c.arguments;
    EXPECT_EQ(requests[0].handlerName, "keep");
    EXPECT_EQ(requests[0].data, c.data) << c.arguments;
    EXPECT_EQ(requests[0].origin, "https://cashier.test/pay");
  }
  // Without a data argument at all the data is absent too.
  valueOf(*page, "QVBridge.callHandler('keep'); 0");
  ASSERT_TRUE(runUntil([&] { return requests.size() == 2; }));
  EXPECT_FALSE(requests[1].data);
}

TEST_F(PageBridgeTest, AKeptCallbackAnswersLaterAndMoreThanOnceAndHarmlesslyAfterThePageIsGone) {
  call("'keep', 1");
  ASSERT_TRUE(runUntil([&] { return kept.size() == 1; }));
  // Until an answer is sent the page has recorded nothing.
  EXPECT_EQ(answers(), Json::array());
  // This first answer is a JSON string whose text looks like an object; the expected list shows
  // that the page receives it as a string, not parsed.
  kept[0](Json("{\"code\":\"0\",\"msg\":\"success\"}"));
  kept[0](Json::parse(R"({"n":[1,true]})"));
  kept[0](Json());  // an answer with no data
  ASSERT_TRUE(runUntil([&] { return answers().size() == 3; }));
  EXPECT_EQ(answers(), Json::parse(R"(["string:\"{\\\"code\\\":\\\"0\\\",\\\"msg\\\":\\\"success\\\"}\"",
                                      "object:{\"n\":[1,true]}", "null"])"));
  // With the bridge gone the kept callback still reaches the page, because it holds only the reply
  // function.
  bridge.reset();
  kept[0](Json("bridge gone"));
  ASSERT_TRUE(runUntil([&] { return answers().size() == 4; }));
  page.reset();
  // Once the page is gone the call must do nothing; the short run gives any queued work the chance
  // to run.
  kept[0](Json("page gone"));
  RunLoop::main().runFor(0.05);
}

TEST_F(PageBridgeTest, RequestsOfTheNextPageCarryItsAddressAndEarlierAnswersStayWithTheOldPage) {
  call("'keep', 'from a'");
  ASSERT_TRUE(runUntil([&] { return kept.size() == 1; }));
  // Replacing page drops the old context, as navigation does, and the new page starts its own
  // answers array.
  page = ScriptContext::create(host, {.userAgent = "", .location = "https://elsewhere.test/b"});  // the page navigated
  call("'keep', 'from b'");
  ASSERT_TRUE(runUntil([&] { return kept.size() == 2; }));
  EXPECT_EQ(requests[0].origin, "https://cashier.test/pay");
  EXPECT_EQ(requests[1].origin, "https://elsewhere.test/b");
  kept[0](Json("for a"));
  kept[1](Json("for b"));
  // Only the new page is read, so one answer is expected; the answer for the old page went to a
  // closed context.
  ASSERT_TRUE(runUntil([&] { return answers().size() == 1; }));
  // The extra run lets a misdelivered answer arrive before the final check.
  RunLoop::main().runFor(0.05);
  EXPECT_EQ(answers(), Json::parse(R"(["string:\"for b\""])"));
}

TEST_F(PageBridgeTest, UnknownNamesGetNoAnswerUnlessADefaultHandlerIsInstalled) {
  bridge->registerHandler("empty", [](const BridgeRequest&, BridgeResponseCallback respond) { respond(Json()); });
  call("'nobody', 1");
  call("'empty', 1");
  ASSERT_TRUE(runUntil([&] { return answers().size() == 1; }));
  // Waiting here gives any answer to 'nobody' time to show up.
  RunLoop::main().runFor(0.05);
  EXPECT_EQ(answers(), Json::parse(R"(["null"])"));  // only the known handler answered

  std::vector<std::string> names;
  // The default handler receives the unmatched name in its request.
  bridge->setDefaultHandler([&](const BridgeRequest& r, BridgeResponseCallback respond) {
    names.push_back(r.handlerName);
    respond(Json("default"));
  });
  call("'nobody', 1");
  ASSERT_TRUE(runUntil([&] { return answers().size() == 2; }));
  EXPECT_EQ(names, std::vector<std::string>{"nobody"});
  EXPECT_EQ(answers()[1], Json("string:\"default\""));
}

TEST_F(PageBridgeTest, MalformedMessagesAreDropped) {
  int served = 0;
  bridge->setDefaultHandler([&](const BridgeRequest&, BridgeResponseCallback) { ++served; });
  // The reply ignores answers and the document is empty, since no page stands behind these texts.
  PageMessage message{"", "https://cashier.test/pay", [](std::int64_t, const Json&) {}, {}};
  // Each text fails a different check: not JSON, not an object, no name, an empty name, a
  // non-string name, and a callback id that is a string, zero or fractional.
  for (const char* text : {"not json", "[]", "{}", R"({"handlerName":""})", R"({"handlerName":3})",
                           R"({"handlerName":"h","callbackId":"1"})", R"({"handlerName":"h","callbackId":0})",
                           R"({"handlerName":"h","callbackId":1.5})"}) {
    message.text = text;
    bridge->receive(message);
    EXPECT_EQ(served, 0) << text;
  }
  // The page-side object refuses calls without a name or with data that has no JSON form.
  EXPECT_EQ(valueOf(*page,
                    "var cyclic = {}; cyclic.self = cyclic;"
                    "QVBridge.callHandler(); QVBridge.callHandler(42, 'x'); QVBridge.callHandler('', 1);"
                    "QVBridge.callHandler('h', function () {}); QVBridge.callHandler('h', cyclic); 'no throw'"),
            Json("no throw"));
  // A well-formed call after the refused ones shows that the page-side object still works and that
  // only this call reached the handler.
  valueOf(*page, "QVBridge.callHandler('h', 1); 0");
  ASSERT_TRUE(runUntil([&] { return served == 1; }));
  EXPECT_EQ(served, 1);
}

}  // namespace
}  // namespace platform::web
