/*
 * Runs a page's JavaScript on a thread of its own with an embedded engine, while every effect on
 * the host happens on the main run loop. ScriptContext forwards work into Impl's task queue; the
 * script thread runs one task at a time under a fresh time budget that the engine's time-out hook
 * checks, and results return through pending completions posted to the main thread. Page code
 * reaches native functions through a hidden natives object; these post navigation, timers, panels
 * and bridge messages to the main thread, and timers and bridge answers come back as queued calls
 * into the environment's fire and answer functions. Closing sets stopped, clears the queue and
 * answers pending evaluations with an error.
 */
#include "platform/web/script_context.hpp"

// clang-format off
#include "platform/web/duk_settings.h"
#include <duktape.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"

namespace platform::web {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::string_view kTag = "web";

// The page environment, built once per context from the natives object `n`, which is
// never reachable from page code. Returns the two entry points native code calls.
constexpr const char* kEnvironment = R"JS((function (g, n) {
  g.window = g;
  g.self = g;
  var noop = function () {};
  g.console = { log: noop, info: noop, warn: noop, error: noop, debug: noop };
  var text = function (v) { return v === undefined ? '' : String(v); };

  var navigator = {};
  Object.defineProperty(navigator, 'userAgent', { get: function () { return n.userAgent(); }, enumerable: true });
  g.navigator = navigator;

  g.alert = function (m) { n.panel(0, text(m), ''); };
  g.confirm = function (m) { return n.panel(1, text(m), '') === true; };
  g.prompt = function (m, d) { return n.panel(2, text(m), text(d)); };

  var go = function (u) { n.navigate(String(u)); };
  var location = {
    assign: go, replace: go,
    reload: function () { go(n.location()); },
    toString: function () { return n.location(); }
  };
  Object.defineProperty(location, 'href', { get: function () { return n.location(); }, set: go, enumerable: true });
  Object.defineProperty(g, 'location', { get: function () { return location; }, set: go, enumerable: true });

  var timers = {}, nextTimer = 1;
  g.setTimeout = function (f, ms) {
    var id = nextTimer++;
    var args = Array.prototype.slice.call(arguments, 2);
    var code = String(f);
    timers[id] = typeof f === 'function' ? function () { f.apply(g, args); } : function () { (0, eval)(code); };
    n.schedule(id, Number(ms) || 0);
    return id;
  };
  g.clearTimeout = function (id) {
    if (timers.hasOwnProperty(id)) { delete timers[id]; n.cancel(id); }
  };
  var fire = function (id) {
    var f = timers[id];
    if (f) { delete timers[id]; f(); }
  };

  // Answer callbacks are kept for the page's lifetime: an answer may come more than once.
  var callbacks = {}, nextCallback = 1;
  var callHandler = function (name, data, callback) {
    if (typeof name !== 'string' || name === '') return;
    var kind = typeof data;
    if (kind === 'function' || kind === 'symbol') return;
    var message = { handlerName: name };
    if (data !== undefined) message.data = data;
    var id = typeof callback === 'function' ? nextCallback++ : 0;
    if (id) message.callbackId = id;
    var json;
    try { json = JSON.stringify(message); } catch (e) { return; }
    if (id) callbacks[id] = callback;
    n.send(json);
  };
  var answer = function (id, json) {
    var f = callbacks[id];
    if (f) f(JSON.parse(json));
  };
  Object.defineProperty(g, 'QVBridge', { value: Object.freeze({ callHandler: callHandler }), enumerable: true });

  return { fire: fire, answer: answer };
}))JS";

// The values match the first argument page code passes to n.panel: 0 alert, 1 confirm, 2 prompt.
enum class PanelKind { Alert = 0, Confirm = 1, Prompt = 2 };

// What the engine's time-out hook reads; the heap's user data. Script thread only,
// except `stopped`.
struct Budget {
  // Atomic because shutdown sets it on the main thread while the hook reads it on the script
  // thread.
  std::atomic<bool> stopped{false};
  SteadyClock::time_point deadline;
  // Set by the hook when it stops a script, so errorAtTop can tell a time-out from a script error;
  // armBudget clears it.
  bool timedOut = false;
};

struct PanelAnswer {
  bool done = false;
  bool confirmed = false;
  std::optional<std::string> text;
};

}  // namespace

struct ScriptContext::Impl {
  // Fixed at creation.
  std::weak_ptr<ScriptHost> host;
  std::string location;
  double budgetSeconds = 2.0;
  // The weak self-reference lets posted lambdas find out whether the context still exists.
  std::weak_ptr<Impl> self;

  // The user agent has its own lock, since page code reads it on the script thread while
  // setUserAgent may change it from another one.
  mutable std::mutex userAgentMutex;
  std::string userAgentText;

  // The script thread's queue; also guards panel answers.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  // Once it is set under mutex, enqueue drops new tasks and the thread loop exits.
  bool stopping = false;

  // Script thread only (but for budget.stopped).
  duk_context* duk = nullptr;
  Budget budget;

  // Main thread only. Completions never live on the script thread, so whatever they
  // hold is released on the main thread.
  struct Pending {
    std::function<void(ScriptResult)> completion;
    bool reportIfClosed = false;
  };
  // Completions waiting for a result, keyed by an increasing id, so a result posted after shutdown
  // finds no entry.
  std::map<std::uint64_t, Pending> pending;
  std::uint64_t nextPending = 1;
  // Main-thread timers by page timer id, kept so clearTimeout and shutdown can invalidate them.
  std::map<std::int64_t, TimerRef> timers;
  // The page's life as bridge messages carry it (PageMessage::document); it goes at
  // shutdown.
  std::shared_ptr<const int> document = std::make_shared<const int>(0);

  // The script thread points this at its own Impl, so static natives, which receive only the
  // engine context, can reach it.
  static thread_local Impl* current;

  // The thread holds its context: a context let go while a script is inside one long
  // native step (a backtracking regular expression, a sort of a huge array) that no
  // time-out check interrupts lives on with its thread until that step returns, and is
  // freed there. The main thread never waits for it.
  void start() {
    // The detached thread holds a shared reference, so Impl lives on after the ScriptContext until
    // threadMain returns.
    std::thread([keep = self.lock()] { keep->threadMain(); }).detach();
  }

  void shutdown() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      // Setting stopped makes the time-out hook interrupt a running script at its next check.
      budget.stopped = true;
      tasks.clear();
    }
    wake.notify_all();
    document.reset();
    for (auto& [id, timer] : timers) timer->invalidate();
    timers.clear();
    // Only evaluate() asks to hear of a close; afterQueuedWork entries are dropped silently. Each
    // completion is posted rather than called, so none runs inside the destructor.
    for (auto& [id, entry] : pending) {
      if (!entry.reportIfClosed) continue;
      RunLoop::main().post([fn = std::move(entry.completion)] {
        fn(ScriptResult{std::nullopt, ScriptError{"the page was closed before the script ran"}});
      });
    }
    pending.clear();
  }

  void enqueue(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      // After shutdown new tasks are dropped without running.
      if (stopping) return;
      tasks.push_back(std::move(task));
    }
    wake.notify_all();
  }

  // Posts work to the main thread that runs only while the context is open.
  void onMain(std::function<void(Impl&)> work) {
    // Checked when posting and again when the work runs, so work posted before a close but run
    // after it is skipped.
    if (budget.stopped) return;
    RunLoop::main().post([weak = self, work = std::move(work)] {
      if (auto impl = weak.lock(); impl && !impl->budget.stopped) work(*impl);
    });
  }

  std::uint64_t addPending(std::function<void(ScriptResult)> completion, bool reportIfClosed) {
    auto id = nextPending++;
    pending.emplace(id, Pending{std::move(completion), reportIfClosed});
    return id;
  }

  void finishPending(std::uint64_t id, ScriptResult result) {
    if (budget.stopped) return;  // closed: the completion was answered then
    RunLoop::main().post([weak = self, id, result = std::move(result)]() mutable {
      auto impl = weak.lock();
      if (!impl) return;
      // A missing id means shutdown already cleared the entry, and the result is dropped.
      auto it = impl->pending.find(id);
      if (it == impl->pending.end()) return;
      // The entry is erased before the completion runs, so a completion that starts another
      // evaluation works on a map without it.
      auto completion = std::move(it->second.completion);
      impl->pending.erase(it);
      completion(std::move(result));
    });
  }

  // --- script thread ---

  void threadMain() {
    // Natives run on this thread, so the thread_local current identifies this context to them.
    current = this;
    // The budget becomes the heap's user data, which qv_script_timed_out receives; the fatal
    // handler logs and aborts the process.
    duk = duk_create_heap(nullptr, nullptr, nullptr, &budget, [](void*, const char*) {
      logError(kTag, "script engine failure");
      std::abort();
    });
    const bool started = duk && installEnvironment();
    if (started) {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(mutex);
          wake.wait(lock, [this] { return stopping || !tasks.empty(); });
          if (stopping) break;
          task = std::move(tasks.front());
          tasks.pop_front();
        }
        // The task runs without the lock, so enqueue and panel settling on other threads are not
        // blocked by a running script.
        task();
      }
    } else if (!budget.stopped) {
      // A page closed while its engine was still starting stops the start through the
      // time-out hook; that is the page going, not the engine failing.
      logError(kTag, "script engine could not start");
    }
    // The heap is destroyed on the thread that used it, once the loop has ended.
    if (duk) duk_destroy_heap(duk);
    duk = nullptr;
  }

  void armBudget() {
    // With budgetSeconds 2.0 the deadline lies two seconds from now; clearing timedOut keeps an
    // earlier stop from colouring the next error.
    budget.deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(budgetSeconds));
    budget.timedOut = false;
  }

  bool installEnvironment() {
    static const duk_function_list_entry natives[] = {
        {"userAgent", &nativeUserAgent, 0}, {"location", &nativeLocation, 0}, {"panel", &nativePanel, 3},
        {"navigate", &nativeNavigate, 1},   {"schedule", &nativeSchedule, 2}, {"cancel", &nativeCancel, 1},
        {"send", &nativeSend, 1},           {nullptr, nullptr, 0}};
    // The environment script itself runs under a budget, so a page closed during start-up stops it
    // through the hook.
    armBudget();
    if (duk_peval_string(duk, kEnvironment) != 0) return false;
    duk_push_global_object(duk);
    duk_push_object(duk);
    // The list ends with a null entry; the numbers are the argument counts the engine gives each
    // native.
    duk_put_function_list(duk, -1, natives);
    // Calls the environment function with the global object and the natives; its result, holding
    // fire and answer, stays on the stack.
    if (duk_pcall(duk, 2) != 0) return false;
    duk_push_heap_stash(duk);
    // After the swap the stash lies under the result, so the put stores the result as stash.env,
    // out of page code's reach, and the pop leaves the stack as it was.
    duk_swap_top(duk, -2);
    duk_put_prop_string(duk, -2, "env");
    duk_pop(duk);
    return true;
  }

  ScriptError errorAtTop() {
    // A close also trips the hook, which sets timedOut, so stopped is checked first to report the
    // close and not a time-out.
    if (budget.stopped) return ScriptError{"the page was closed while the script ran"};
    if (budget.timedOut) return ScriptError{"the script ran past its time budget and was stopped"};
    return ScriptError{duk_safe_to_string(duk, -1)};
  }

  static duk_ret_t encodeTop(duk_context* duk, void*) {
    duk_json_encode(duk, -1);
    return 1;
  }

  // The value at the top as JSON; pops it.
  std::optional<Json> takeJson() {
    // undefined has no JSON form and maps to no value, while null still becomes JSON null.
    if (duk_is_undefined(duk, -1)) {
      duk_pop(duk);
      return std::nullopt;
    }
    std::optional<Json> value;
    // Encoding runs in a safe call because it can throw, as on a cyclic object; a failure or a
    // non-string result leaves the value empty.
    if (duk_safe_call(duk, &encodeTop, nullptr, 1, 1) == DUK_EXEC_SUCCESS && duk_is_string(duk, -1)) {
      value = parseJson(duk_get_string(duk, -1));
    }
    // One pop removes whatever the safe call left, JSON text or error.
    duk_pop(duk);
    return value;
  }

  ScriptResult evaluateNow(const std::string& source) {
    armBudget();
    ScriptResult result;
    // peval catches the script's error and leaves it on the stack instead of jumping out of this
    // C++ frame.
    if (duk_peval_lstring(duk, source.data(), source.size()) == 0) {
      result.value = takeJson();
    } else {
      result.error = errorAtTop();
      duk_pop(duk);
    }
    return result;
  }

  // The error itself is not read: only stopped and timedOut choose the message, and a close logs
  // nothing.
  void logFailure(const ScriptError&, const char* what) {
    // Stopped because its page closed: nothing went wrong in the script.
    if (budget.stopped) return;
    // The error text may quote page data, so only the kind of failure is logged.
    logError(kTag, std::string(what) + (budget.timedOut ? " ran past its time budget and was stopped" : " failed"));
  }

  // Calls env[name](number, text?) with a fresh budget; failures are logged.
  void callEnvironment(const char* name, double number, const std::string* text, const char* what) {
    // The pushes leave stash, env, the function, the number and an optional text; pcall replaces
    // the function and its arguments with one result or error, so three values remain for pop_3.
    duk_push_heap_stash(duk);
    duk_get_prop_string(duk, -1, "env");
    duk_get_prop_string(duk, -1, name);
    duk_push_number(duk, number);
    if (text) duk_push_lstring(duk, text->data(), text->size());
    armBudget();
    if (duk_pcall(duk, text ? 2 : 1) != 0) logFailure(errorAtTop(), what);
    duk_pop_3(duk);
  }

  // --- natives, called by page code on the script thread ---

  static duk_ret_t nativeUserAgent(duk_context* duk) {
    auto ua = current->userAgentCopy();
    duk_push_lstring(duk, ua.data(), ua.size());
    return 1;
  }

  static duk_ret_t nativeLocation(duk_context* duk) {
    // location is fixed at creation, so it is read without a lock.
    duk_push_lstring(duk, current->location.data(), current->location.size());
    return 1;
  }

  static duk_ret_t nativeNavigate(duk_context* duk) {
    current->onMain([address = std::string(duk_safe_to_string(duk, 0))](Impl& impl) {
      if (auto host = impl.host.lock()) host->scriptNavigate(address);
    });
    return 0;
  }

  static duk_ret_t nativeSchedule(duk_context* duk) {
    // Page code passes its own timer id and milliseconds; 250 ms becomes 0.25 seconds for the run
    // loop.
    auto id = static_cast<std::int64_t>(duk_to_number(duk, 0));
    double seconds = duk_to_number(duk, 1) / 1000.0;
    current->onMain([id, seconds](Impl& impl) {
      // Assigning replaces a timer already stored under the same id; the timer's callback holds
      // the context only weakly.
      impl.timers[id] = RunLoop::main().after(seconds, [weak = impl.self, id] {
        auto me = weak.lock();
        if (!me) return;
        // The entry is erased as the timer has run, and fire is then called on the script thread.
        me->timers.erase(id);
        me->enqueue([raw = me.get(), id] { raw->callEnvironment("fire", static_cast<double>(id), nullptr, "a page timer"); });
      });
    });
    return 0;
  }

  static duk_ret_t nativeCancel(duk_context* duk) {
    auto id = static_cast<std::int64_t>(duk_to_number(duk, 0));
    current->onMain([id](Impl& impl) {
      // A timer that already fired or never got scheduled is not found, and nothing happens.
      if (auto it = impl.timers.find(id); it != impl.timers.end()) {
        it->second->invalidate();
        impl.timers.erase(it);
      }
    });
    return 0;
  }

  static duk_ret_t nativeSend(duk_context* duk) {
    current->onMain([text = std::string(duk_safe_to_string(duk, 0))](Impl& impl) {
      auto host = impl.host.lock();
      if (!host) return;
      // Each message carries the fixed location as its origin, a reply function that holds the
      // context weakly, and the current document.
      PageMessage message{text, impl.location,
                          [weak = impl.self](std::int64_t callbackId, const Json& answer) {
                            auto me = weak.lock();
                            if (!me) return;
                            // The answer becomes JSON text on the main thread and is parsed by the
                            // page's answer function on the script thread; a reply after closing
                            // is dropped by enqueue.
                            me->enqueue([raw = me.get(), callbackId, json = toJsonText(answer)] {
                              raw->callEnvironment("answer", static_cast<double>(callbackId), &json, "a bridge answer callback");
                            });
                          },
                          impl.document};
      host->scriptBridgeMessage(std::move(message));
    });
    return 0;
  }

  // Settles a panel once; later calls and the drop of an unanswered completion are
  // harmless.
  struct PanelSettler {
    PanelSettler(std::weak_ptr<Impl> i, std::shared_ptr<PanelAnswer> a) : impl(std::move(i)), answer(std::move(a)) {}
    // Copying is deleted, so the one settler shared by the host's callback settles at most once
    // and is destroyed once.
    PanelSettler(const PanelSettler&) = delete;
    PanelSettler& operator=(const PanelSettler&) = delete;
    std::weak_ptr<Impl> impl;
    std::shared_ptr<PanelAnswer> answer;
    void settle(bool confirmed, std::optional<std::string> text) const {
      auto me = impl.lock();
      if (!me) return;
      {
        std::lock_guard lock(me->mutex);
        // done lets the first settle win; the destructor's cancel after a real answer is ignored.
        if (answer->done) return;
        answer->done = true;
        answer->confirmed = confirmed;
        answer->text = std::move(text);
      }
      me->wake.notify_all();
    }
    // A host that drops its callback without calling it still answers: alert returns, confirm
    // gives false and prompt gives null.
    ~PanelSettler() { settle(false, std::nullopt); }
  };

  // The engine reports errors by a long jump, so no C++ object may be alive when it
  // throws: everything lives in the inner scope.
  static duk_ret_t nativePanel(duk_context* duk) {
    // Page code passes 0, 1 or 2, matching PanelKind.
    auto kind = static_cast<PanelKind>(duk_to_int(duk, 0));
    bool closed = false;
    {
      Impl& impl = *current;
      auto answer = std::make_shared<PanelAnswer>();
      impl.onMain([kind, message = std::string(duk_safe_to_string(duk, 1)), defaultText = std::string(duk_safe_to_string(duk, 2)),
                   answer](Impl& me) {
        auto settler = std::make_shared<PanelSettler>(me.self, answer);
        auto host = me.host.lock();
        if (!host) return;  // the settler's drop answers as cancelled
        switch (kind) {
          case PanelKind::Alert:
            host->scriptAlert(message, [settler] { settler->settle(true, std::nullopt); });
            break;
          case PanelKind::Confirm:
            host->scriptConfirm(message, [settler](bool yes) { settler->settle(yes, std::nullopt); });
            break;
          case PanelKind::Prompt:
            host->scriptPrompt(message, defaultText,
                               [settler](std::optional<std::string> text) { settler->settle(text.has_value(), std::move(text)); });
            break;
        }
      });
      // Time spent in a panel is the user's, not the script's.
      auto left = impl.budget.deadline - SteadyClock::now();
      {
        std::unique_lock lock(impl.mutex);
        // Waking on stopping too means a closing page never leaves this thread blocked on a panel
        // nobody will answer.
        impl.wake.wait(lock, [&] { return answer->done || impl.stopping; });
      }
      impl.budget.deadline = SteadyClock::now() + left;
      closed = impl.budget.stopped;
      // The pushed value stays on the stack, and the count returned below tells the engine whether
      // there is one.
      if (!closed && kind == PanelKind::Confirm) duk_push_boolean(duk, answer->confirmed);
      if (!closed && kind == PanelKind::Prompt) {
        if (answer->text) {
          duk_push_lstring(duk, answer->text->data(), answer->text->size());
        } else {
          duk_push_null(duk);
        }
      }
    }
    // duk_error jumps out, so it is called only after every C++ object above has been destroyed;
    // the error ends the running page script.
    if (closed) return duk_error(duk, DUK_ERR_ERROR, "page closed");
    return kind == PanelKind::Alert ? 0 : 1;
  }

  std::string userAgentCopy() const {
    std::lock_guard lock(userAgentMutex);
    return userAgentText;
  }
};

thread_local ScriptContext::Impl* ScriptContext::Impl::current = nullptr;

}  // namespace platform::web

// Returns 1 when the page has closed or the deadline has passed, recording that in timedOut; the
// engine then stops the running script.
extern "C" duk_bool_t qv_script_timed_out(void* udata) {
  auto* budget = static_cast<platform::web::Budget*>(udata);
  if (budget->stopped || platform::web::SteadyClock::now() > budget->deadline) {
    budget->timedOut = true;
    return 1;
  }
  return 0;
}

namespace platform::web {

// The thread starts before create returns; work queued while the environment is still being
// installed waits in the queue.
std::shared_ptr<ScriptContext> ScriptContext::create(std::weak_ptr<ScriptHost> host, Options options) {
  auto impl = std::make_shared<Impl>();
  impl->host = std::move(host);
  impl->location = std::move(options.location);
  impl->budgetSeconds = options.timeBudgetSeconds;
  impl->userAgentText = std::move(options.userAgent);
  // self must be set before start, which locks it to keep Impl alive on the thread.
  impl->self = impl;
  impl->start();
  return std::shared_ptr<ScriptContext>(new ScriptContext(std::move(impl)));
}

ScriptContext::ScriptContext(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Destroying the context closes the page: pending evaluations get a close error, and the script
// thread finishes on its own.
ScriptContext::~ScriptContext() { impl_->shutdown(); }

void ScriptContext::evaluate(std::string source, std::function<void(ScriptResult)> completion) {
  auto id = impl_->addPending(std::move(completion), true);
  // The completion stays on the main thread in pending; only its id crosses to the script thread.
  impl_->enqueue([raw = impl_.get(), id, source = std::move(source)] { raw->finishPending(id, raw->evaluateNow(source)); });
}

void ScriptContext::runPageScript(std::string source) {
  impl_->enqueue([raw = impl_.get(), source = std::move(source)] {
    auto result = raw->evaluateNow(source);
    // Page scripts have no completion, and their failures are logged without their text.
    if (result.error) raw->logFailure(*result.error, "a page script");
  });
}

void ScriptContext::afterQueuedWork(std::function<void()> done) {
  // The queue runs in order, so done runs after every task queued before it; if the page closes
  // first it is dropped silently.
  auto id = impl_->addPending([done = std::move(done)](ScriptResult) { done(); }, false);
  impl_->enqueue([raw = impl_.get(), id] { raw->finishPending(id, {}); });
}

void ScriptContext::setUserAgent(std::string userAgent) {
  std::lock_guard lock(impl_->userAgentMutex);
  impl_->userAgentText = std::move(userAgent);
}

std::string ScriptContext::userAgent() const { return impl_->userAgentCopy(); }

// The location never changes after creation, so a reference is returned without locking.
const std::string& ScriptContext::location() const { return impl_->location; }

}  // namespace platform::web
