/*
 * Exercises ScriptContext only through its public calls, with a RecordingHost in place of the
 * native side and the main run loop spun until each completion arrives. Each test drives the
 * script thread with evaluate or runPageScript. It then checks what reached the host (panels,
 * navigations, bridge messages), what the completion reported and how long it took. The closing
 * tests create their own context with a 60-second budget, so closing the page, not the budget, is
 * what ends their scripts.
 */
#include "platform/web/script_context.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/log.hpp"
#include "platform/web/test_page_host.hpp"

namespace platform::web {
namespace {

using testing::evaluateNow;
using testing::RecordingHost;
using testing::runUntil;
using testing::valueOf;

struct ScriptContextTest : ::testing::Test {
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  // A 0.2-second budget keeps the looping cases short while leaving the ordinary expressions far
  // more time than they need.
  std::shared_ptr<ScriptContext> page =
      ScriptContext::create(host, {.userAgent = "TestAgent/1", .location = "https://shop.test/pay", .timeBudgetSeconds = 0.2});
};

TEST_F(ScriptContextTest, EvaluationGivesTheValueWithItsJsonType) {
  struct Case {
    const char* source;
    std::optional<Json> expected;
  } cases[] = {
      {"1 + 1", Json(2)},
      {"0.5", Json(0.5)},
      {"'a' + 'b'", Json("ab")},
      {"3 > 2", Json(true)},
      {"null", Json(nullptr)},
      {"[1, 'x', false]", Json::parse(R"([1,"x",false])")},
      {"({a: {b: [null]}})", Json::parse(R"({"a":{"b":[null]}})")},
      {"var later = 7; later", Json(7)},
      {"later * 2", Json(14)},  // declarations persist across evaluations
      {"undefined", std::nullopt},
      {"(function () {})", std::nullopt},
      {"navigator.userAgent", Json("TestAgent/1")},
      {"window === this && self === window", Json(true)},
      {"location.href + '|' + location", Json("https://shop.test/pay|https://shop.test/pay")},
  };
  // The cases run in order on one context, so `later` declared by one evaluation is visible to the
  // next. Undefined and function values come back as no value and no error.
  for (const auto& c : cases) {
    auto result = evaluateNow(*page, c.source);
    EXPECT_FALSE(result.error) << c.source;
    EXPECT_EQ(result.value, c.expected) << c.source;
  }
  // setUserAgent takes effect on the next read of navigator.userAgent, without a new context.
  page->setUserAgent("Changed/2");
  EXPECT_EQ(valueOf(*page, "navigator.userAgent"), Json("Changed/2"));
}

TEST_F(ScriptContextTest, FailingAndLoopingScriptsReportAnErrorAndLeaveThePageUsable) {
  struct Case {
    const char* source;
    const char* inError;
  } cases[] = {
      {"throw new Error('boom')", "boom"},
      {"missingFunction()", "ReferenceError"},
      {"var = ;", "SyntaxError"},
      {"for (;;) {}", "time budget"},
      {"while (true) { try { for (;;) {} } catch (e) {} }", "time budget"},  // catching does not escape the stop
  };
  // Each case must end in an error naming its cause within 3 seconds, although the budget is 0.2.
  // The trivial evaluation after it must still succeed, so a stopped script leaves the context
  // usable.
  for (const auto& c : cases) {
    auto started = std::chrono::steady_clock::now();
    auto result = evaluateNow(*page, c.source);
    ASSERT_TRUE(result.error) << c.source;
    EXPECT_NE(result.error->message.find(c.inError), std::string::npos) << result.error->message;
    EXPECT_FALSE(result.value);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.source;
    EXPECT_EQ(valueOf(*page, "1"), Json(1)) << "after " << c.source;
  }
}

TEST_F(ScriptContextTest, PageScriptFailuresAreLoggedWithoutPageData) {
  std::vector<std::string> logged;
  auto previous = setLogSink([&](LogLevel, std::string_view, std::string_view message) { logged.emplace_back(message); });
  // The thrown message carries a page value, and no log line may contain it; the log only says
  // that a page script failed.
  page->runPageScript("var card = '4111111111111111'; throw new Error(card);");
  // This loop is stopped by the budget and gives the second log line. The next script still runs,
  // so failures do not stop later page scripts.
  page->runPageScript("var n = 0; for (;;) { n++; }");
  page->runPageScript("var after = 'ran';");
  EXPECT_EQ(valueOf(*page, "after"), Json("ran"));
  setLogSink(previous);
  // Two failures give exactly two lines; the successful script logs nothing.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[1].find("time budget"), std::string::npos);
  for (const auto& line : logged) EXPECT_EQ(line.find("4111"), std::string::npos) << line;
}

TEST_F(ScriptContextTest, PanelsWaitForTheirAnswerAndCountOnlyTheFirst) {
  struct Case {
    const char* source;
    std::function<void(RecordingHost&)> answer;
    const char* panel;
    Json expected;
  } cases[] = {
      {"alert('hi'); 'after alert'", [](RecordingHost& h) { h.alertDone(); }, "alert:hi", Json("after alert")},
      {"alert(); 'empty'", [](RecordingHost& h) { h.alertDone(); }, "alert:", Json("empty")},
      {"confirm('sure?')", [](RecordingHost& h) { h.confirmDone(true), h.confirmDone(false); }, "confirm:sure?", Json(true)},
      {"confirm('sure?')", [](RecordingHost& h) { h.confirmDone(false), h.confirmDone(true); }, "confirm:sure?", Json(false)},
      {"confirm('dropped')", [](RecordingHost& h) { h.confirmDone = nullptr; }, "confirm:dropped", Json(false)},
      {"prompt('name', 'Ann')", [](RecordingHost& h) { h.promptDone("Bob"), h.promptDone("Eve"); }, "prompt:name|Ann", Json("Bob")},
      {"prompt('name')", [](RecordingHost& h) { h.promptDone(std::string()); }, "prompt:name|", Json("")},
      {"prompt('name')", [](RecordingHost& h) { h.promptDone(std::nullopt); }, "prompt:name|", Json(nullptr)},
      {"prompt('dropped')", [](RecordingHost& h) { h.promptDone = nullptr; }, "prompt:dropped|", Json(nullptr)},
  };
  for (const auto& c : cases) {
    // Clearing the recorded panels each round means each case sees only its own panel.
    host->panels.clear();
    std::optional<ScriptResult> result;
    page->evaluate(c.source, [&](ScriptResult r) { result = std::move(r); });
    ASSERT_TRUE(runUntil([&] { return !host->panels.empty(); })) << c.source;
    EXPECT_EQ(host->panels, std::vector<std::string>{c.panel});
    // A panel answered long after the script's budget does not count as looping.
    RunLoop::main().runFor(0.3);
    // The wait is longer than the fixture's 0.2-second budget, yet the script must still be
    // blocked here, and once answered it must finish without a budget error.
    EXPECT_FALSE(result) << "the script went on before its panel was answered: " << c.source;
    // Where the answer is called twice, the first value is expected. Setting the stored completion
    // to nullptr destroys it uncalled, which answers as cancel: false for confirm, null for
    // prompt.
    c.answer(*host);
    ASSERT_TRUE(runUntil([&] { return result.has_value(); })) << c.source;
    EXPECT_FALSE(result->error) << c.source << ": " << result->error->message;
    EXPECT_EQ(result->value, c.expected) << c.source;
  }
}

TEST_F(ScriptContextTest, AssigningTheLocationAsksTheHostToNavigate) {
  // All four forms reach the host verbatim and in script order, relative ones included; the
  // trailing 0 gives the evaluation a JSON value.
  valueOf(*page, "location = 'https://a.test/1'; location.href = '/2'; location.assign('3'); location.replace('4'); 0");
  ASSERT_TRUE(runUntil([&] { return host->navigations.size() == 4; }));
  EXPECT_EQ(host->navigations, (std::vector<std::string>{"https://a.test/1", "/2", "3", "4"}));
  EXPECT_EQ(valueOf(*page, "location.href"), Json("https://shop.test/pay"));  // the host decides whether the page changes
}

TEST_F(ScriptContextTest, TimersFireOnTheRunLoopClock) {
  // With a manual clock, timers fire only when advance moves the clock, so the firing order below
  // is deterministic.
  RunLoop::main().useManualClock();
  valueOf(*page,
          "var fired = [];"
          "setTimeout(function (a) { fired.push('late' + a); }, 500, '!');"
          "setTimeout(function () { fired.push('early'); location = 'x'; }, 100);"
          "var dropped = setTimeout(function () { fired.push('cleared'); }, 200);"
          "clearTimeout(dropped);"
          "setTimeout(\"fired.push('code')\", 300); 0");
  // At 0.1 s only the 100 ms timer fires. Its navigation is awaited because the timer runs on the
  // script thread and reaches the host on a later turn.
  RunLoop::main().advance(0.1);
  ASSERT_TRUE(runUntil([&] { return host->navigations.size() == 1; }));
  EXPECT_EQ(valueOf(*page, "fired.join()"), Json("early"));
  // The clock is now at 0.45 s: the 300 ms string timer fires, the cleared 200 ms one never does,
  // and the 500 ms one is still pending.
  RunLoop::main().advance(0.35);
  EXPECT_EQ(valueOf(*page, "fired.join()"), Json("early,code"));
  // At 0.5 s the last timer fires with its extra argument '!', leaving the run loop with no
  // timers.
  RunLoop::main().advance(0.05);
  EXPECT_EQ(valueOf(*page, "fired.join()"), Json("early,code,late!"));
  EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
}

TEST_F(ScriptContextTest, ClosingThePageStopsItsScriptAndGivesUpItsPanel) {
  // A script blocked in a panel and a busy loop are two ways a script can still be running when
  // its context is destroyed.
  for (const char* source : {"confirm('wait')", "for (;;) {}"}) {
    host->panels.clear();
    auto patient = ScriptContext::create(host, {.userAgent = "", .location = "about:blank", .timeBudgetSeconds = 60});
    std::vector<std::string> outcomes;
    auto record = [&](ScriptResult r) { outcomes.push_back(r.error ? "error" : "value"); };
    patient->evaluate(source, record);
    patient->evaluate("1", record);  // queued behind it
    // The loop case shows no panel, so this just gives the script up to 0.2 s to start.
    runUntil([&] { return !host->panels.empty(); }, 0.2);
    auto started = std::chrono::steady_clock::now();
    // Destroying the context must return within 2 seconds, without waiting for the script thread.
    patient.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << source;
    if (host->confirmDone) host->confirmDone(true);  // harmless once the page is gone
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 2; })) << source;
    // Both the running script and the one queued behind it complete with errors, and no further
    // completion ever arrives.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"error", "error"})) << source;
    EXPECT_FALSE(runUntil([&] { return outcomes.size() > 2; }, 0.1));
  }
}

// A script inside one native step that no time-out check interrupts (here a regular
// expression that backtracks for a good part of a second) is abandoned at once when
// its page closes; once the step returns, nothing of it reaches the host.
TEST_F(ScriptContextTest, ClosingAPageInALongNativeStepIsAbandonedAndHeardFromNoMore) {
  int messages = 0;
  host->onMessage = [&](PageMessage) { ++messages; };
  auto busy = ScriptContext::create(host, {.userAgent = "", .location = "about:blank", .timeBudgetSeconds = 60});
  std::vector<std::string> outcomes;
  // Thirty 'a's followed by '!' make the alternation backtrack for a long time inside one regex
  // test. The bridge message before it tells the test the script has reached that step.
  busy->evaluate(
      "QVBridge.callHandler('started');"
      "/^(a|aa)+$/.test(new Array(31).join('a') + '!');"
      "location = '/late'; QVBridge.callHandler('late'); alert('late'); 'done'",
      [&](ScriptResult r) { outcomes.push_back(r.error ? r.error->message : r.value->dump()); });
  ASSERT_TRUE(runUntil([&] { return messages == 1; }));
  auto started = std::chrono::steady_clock::now();
  busy.reset();
  // reset must return within 100 ms although the script thread is still inside the regex.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  // When the regex returns, the navigation, bridge message and alert after it must all be
  // swallowed.
  RunLoop::main().runUntil([] { return false; }, 3);  // the step ends meanwhile
  // The completion reports only the closed-page error, never 'done'.
  EXPECT_EQ(outcomes, std::vector<std::string>{"the page was closed before the script ran"});
  EXPECT_EQ(messages, 1);
  EXPECT_TRUE(host->navigations.empty());
  EXPECT_TRUE(host->panels.empty());
}

// Pages are often closed at once (a web view that loads again, a screen that leaves
// before its page has started): neither a context whose engine is still starting nor a
// page script stopped by its closing page went wrong, and the log must not say so.
TEST_F(ScriptContextTest, ClosingAPageLogsNoError) {
  ScopedLogCapture log;
  // Each context is destroyed at once with a page script still queued, which closes the page while
  // its engine may still be starting.
  for (int i = 0; i < 100; ++i) {
    auto brief = ScriptContext::create(host, {.userAgent = "", .location = "about:blank", .timeBudgetSeconds = 60});
    brief->runPageScript("var a = 1;");
  }
  bool started = false;
  host->onMessage = [&](PageMessage) { started = true; };
  auto busy = ScriptContext::create(host, {.userAgent = "", .location = "about:blank", .timeBudgetSeconds = 60});
  // The bridge message shows that the loop is running, so the reset below stops a running page
  // script rather than a queued one.
  busy->runPageScript("QVBridge.callHandler('started'); for (;;) {}");
  ASSERT_TRUE(runUntil([&] { return started; }));
  busy.reset();
  // Neither kind of closing may log at Error level.
  for (const auto& entry : log.entries()) EXPECT_NE(entry.level, LogLevel::Error) << entry.tag << ": " << entry.message;
}

}  // namespace
}  // namespace platform::web
