/*
 * Provides a ScriptHost that records each panel and navigation as text and keeps the latest
 * completion of each panel kind for the test to call. It also has helpers that spin the main run
 * loop until an evaluation completes. Host calls arrive on the main loop, so tests read the
 * recorded vectors only after spinning it.
 */
#pragma once
// Test helpers: a script host that records what a page asks of it and keeps the panel
// completions for the test to answer, and a blocking evaluation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/web/script_context.hpp"

namespace platform::web::testing {

struct RecordingHost : ScriptHost {
  std::vector<std::string> panels;  // "alert:<m>", "confirm:<m>", "prompt:<m>|<default>"
  std::vector<std::string> navigations;
  // Each new panel of the same kind replaces the stored completion; setting one to nullptr
  // destroys it uncalled.
  std::function<void()> alertDone;
  std::function<void(bool)> confirmDone;
  std::function<void(std::optional<std::string>)> promptDone;
  std::function<void(PageMessage)> onMessage = [](PageMessage) {};

  void scriptAlert(const std::string& m, std::function<void()> done) override {
    panels.push_back("alert:" + m);
    alertDone = std::move(done);
  }
  void scriptConfirm(const std::string& m, std::function<void(bool)> done) override {
    panels.push_back("confirm:" + m);
    confirmDone = std::move(done);
  }
  void scriptPrompt(const std::string& m, const std::string& d, std::function<void(std::optional<std::string>)> done) override {
    panels.push_back("prompt:" + m + "|" + d);
    promptDone = std::move(done);
  }
  void scriptNavigate(const std::string& address) override { navigations.push_back(address); }
  void scriptBridgeMessage(PageMessage message) override { onMessage(std::move(message)); }
};

// Returns false if the condition is still false after `limit` seconds, 5 by default.
inline bool runUntil(const std::function<bool()>& condition, double limit = 5) {
  return RunLoop::main().runUntil(condition, limit);
}

inline ScriptResult evaluateNow(ScriptContext& context, std::string source) {
  std::optional<ScriptResult> result;
  context.evaluate(std::move(source), [&](ScriptResult r) { result = std::move(r); });
  EXPECT_TRUE(runUntil([&] { return result.has_value(); })) << "no completion";
  // If no completion arrives, the caller gets an error result instead of hanging, and the
  // expectation above has already failed.
  return result.value_or(ScriptResult{std::nullopt, ScriptError{"no completion"}});
}

// The value of an expression that must not fail.
inline Json valueOf(ScriptContext& context, std::string source) {
  auto result = evaluateNow(context, std::move(source));
  EXPECT_FALSE(result.error) << (result.error ? result.error->message : "");
  // An undefined result becomes the string "<undefined>", so it matches no expected value of
  // another type.
  return result.value.value_or(Json("<undefined>"));
}

}  // namespace platform::web::testing
