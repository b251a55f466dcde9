#pragma once
// The script environment of one page: an embedded JavaScript engine with the small
// page environment that the kit's pages use. There is no DOM and no layout; a page
// sees only:
//
//   window (= the global object, also `self`)
//   navigator.userAgent                   the web view's current user agent
//   alert(m) / confirm(m) / prompt(m, d)  routed to the host's native panels; the script
//                                         waits for the panel's answer, as in a browser
//   location / location.href              reading gives the page's address; assigning
//   location.assign(u) / .replace(u)      asks the host to navigate (resolving is the
//                                         host's business)
//   setTimeout(f, ms) / clearTimeout(id)  timers on the main run loop's clock
//   console.log/info/warn/error           accepted and dropped
//   QVBridge.callHandler(name, data, cb)  the page bridge (see page_bridge.hpp)
//
// Scripts run on the context's own thread, like a browser's script thread, so a
// script may block in a panel while the main thread shows it. Every callback to the
// host and every completion runs on the main thread. Each run of script code (an
// evaluation, a page script, a timer, a bridge answer) has a time budget of real time;
// a script that runs past it is stopped with an error. A failing page script is logged
// without any page data. Destroying the context never waits for its thread: a running
// script is stopped at its next step, a waiting panel is given up, pending timers never
// fire, and from then on nothing the script does reaches the host or the main thread.
// A script inside one long native step that the budget cannot interrupt (a backtracking
// regular expression, a sort of a huge array) ends on its own thread when that step
// returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/json.hpp"

namespace platform::web {

// A message the page-side bridge object sent, with the way back to the page.
struct PageMessage {
  std::string text;    // JSON text written by the page-side bridge object (unchecked)
  std::string origin;  // the address of the page that sent it
  // Calls the page's callback `callbackId` with `answer`. Main thread. Does nothing once
  // the page is gone.
  std::function<void(std::int64_t callbackId, const Json& answer)> reply;
  // Lives as long as the page that sent the message: it expires once that page has gone
  // (navigated away, closed), so whoever keeps an answer can tell that nobody is left to
  // hear it.
  std::weak_ptr<const void> document;
};

// The native side of a page's environment. Called on the main thread only.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Each panel gets one completion; only its first call counts. A completion that is
  // dropped without being called answers as the panel's cancel would.
  virtual void scriptAlert(const std::string& message, std::function<void()> completion) = 0;
  virtual void scriptConfirm(const std::string& message, std::function<void(bool)> completion) = 0;
  // nullopt: cancelled (the script receives null).
  virtual void scriptPrompt(const std::string& prompt, const std::string& defaultText,
                            std::function<void(std::optional<std::string>)> completion) = 0;
  // The page assigned its location.
  virtual void scriptNavigate(const std::string& address) = 0;
  virtual void scriptBridgeMessage(PageMessage message) = 0;
};

struct ScriptError {
  std::string message;  // for example "ReferenceError: identifier 'x' undefined"
};

// The outcome of an evaluation: the script's value as JSON (nullopt for undefined or a
// value without JSON form, such as a function), or an error.
struct ScriptResult {
  std::optional<Json> value;
  std::optional<ScriptError> error;
};

class ScriptContext {
 public:
  struct Options {
    std::string userAgent;
    std::string location = "about:blank";
    double timeBudgetSeconds = 2.0;
  };

  // The host is held weakly; without it panels answer as cancelled and navigation and
  // bridge messages are dropped.
  static std::shared_ptr<ScriptContext> create(std::weak_ptr<ScriptHost> host, Options options);
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Main thread. Work runs in call order on the script thread.
  // Evaluates `source`; the completion runs on the main thread on a later turn, also
  // when the context is destroyed first (with an error then).
  void evaluate(std::string source, std::function<void(ScriptResult)> completion);
  // Runs a page script: a failure is logged, not reported.
  void runPageScript(std::string source);
  // Runs `done` on the main thread once all work queued before it has run.
  void afterQueuedWork(std::function<void()> done);

  // Thread-safe. Read by navigator.userAgent on every access.
  void setUserAgent(std::string userAgent);
  std::string userAgent() const;
  const std::string& location() const;

 private:
  struct Impl;
  explicit ScriptContext(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::web
