// A live plugin session, opened through the plugin's entry on its start screen (splash or
// loading overlay), against the sandbox payment server over loopback sockets, while a
// payer taps whatever is on screen and types on the plugin's own keypad.
//
// The server's replies (session_replies.cpp) are made for the command the client actually
// sends, from the protocol's own reply shapes (fuzz/session_shapes.json, collected from
// the scenario files): each member kept, dropped, emptied, of the wrong type or out of range, message
// boxes put in their place, error replies of every type with and without "reopen_flag",
// broken bodies, dropped connections, slow and late replies.
//
// Faults (Invariants mode): what the payer check counts (a payer who cannot act within
// the flow's timers, a left-up loading overlay, a plugin gone without a result, two
// results, a request after the exit); a request the server refuses as not the protocol;
// what session_checks.hpp holds from the answers and the payer's actions (a second pay
// command, one the payer's boxes did not allow, a change of phone for another card, the
// host's result data and "cancel"). Sanitizers catch the rest.
//
// The session runs on the manual clock: slow and late replies are held by the server
// until the clock has moved on by their delay, so a run waits only for the sockets.
//
// Input: one byte of setup (loading style, number of replies), one NUL-ended plan per
// reply, then the payer's choices: a tap, typing, or a restless gesture (a back swipe, a
// double tap, a tap on the bar's back or close control), alone or after a tap, done now
// or at a later turn of the run loop counted from the ends of requests, so that it may
// land between a reply and the push it causes. Choices that run out while the plugin is
// still on show are made once more from the first, and then the payer gives up (the bar's
// back or close control, and yes to its question). A plan's first byte picks the kind of reply (a shape,
// a shape carrying a message box, an error, a fault), the second the shape among the
// command's, each further pair of bytes one change: which value of the shape and what
// becomes of it. Kinds from 0x60 on lean toward the replies that can leave a payer
// stuck: a shape without one of its own members (its rows first), an error no screen
// claims.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/session_checks.hpp"
#include "fuzz/session_replies.hpp"
#include "fuzz/targets.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/testing/connection_ends.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "plugin/entry/qv_pay_plugin.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_pay_plugin_delegate.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/views/qv_check_box_view.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "testing/payer/qv_payer_check.hpp"
#include "testing/payer/qv_scenario_run.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/payment_server/server_quiet.hpp"

namespace qvfuzz {
namespace {

using platform::Json;
using platform::RunLoop;
using platform::net::UrlConnection;

// QV_FUZZ_TRACE=1: what the payer could tap at each choice, to read a finding or to
// write a seed by hand.
const bool trace = std::getenv("QV_FUZZ_TRACE") != nullptr;

// What the payer types into a field with the focus: card numbers, PINs, phone numbers
// and codes, with the done key ('!') and deletes ('<').
constexpr const char* kTyped[] = {"4111111111111111!", "123456!", "13800138000!", "6222020200112233445", "1", "<<",
                                  "!", "123", "000000!", "9"};

qvtest::PaymentServer& server() {
  static auto running = qvtest::PaymentServer::start({.lifetimeSeconds = 24 * 3600});
  return *running;
}

// Each input's session has an sid of its own, so that a request of an earlier input that
// reaches the server only now (its connection's worker was still sending when that
// session ended) is told apart: the server knows its sid no more and refuses it, and it is
// none of this session's doing.
struct Session {
  unsigned number = 0;
  std::string sid;

  void next() { sid = "S" + std::to_string(++number); }
  bool ofEarlier(const qvtest::SeenRequest& request) const {
    const auto theirs = request.raw.header("sid");
    if (request.fault != "unknown sid" || !theirs || theirs->size() < 2 || (*theirs)[0] != 'S') return false;
    unsigned n = 0;
    const auto digits = std::string_view(*theirs).substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return error == std::errc() && end == digits.data() + digits.size() && n < number;
  }
};

Session& session() {
  static Session current;
  return current;
}

std::vector<qvtest::SeenRequest> sessionRequests() {
  auto requests = server().seen();
  std::erase_if(requests, [](const auto& request) { return session().ofEarlier(request); });
  return requests;
}

// Slow replies wait on the session's clock, not in real time: the server holds each one
// until a timer of the main loop lets it go, so the timers the delay spans fire first.
std::atomic<int>& heldReplies() {
  static std::atomic<int> count{0};
  return count;
}

// Lets one held reply go, once the server holds it (it holds it the moment the answer is
// made), and waits until it is on its way.
void releaseOneHeld() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto waitWhile = [&](auto&& condition) {
    while (condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(50));
  };
  waitWhile([] { return server().holding() == 0; });
  const std::size_t before = server().holding();
  server().releaseHeld();
  waitWhile([&] { return before > 0 && server().holding() >= before; });
  --heldReplies();
}

// From the server's thread, as the answer is made.
void holdFor(qvtest::PaymentStep& step, double seconds) {
  step.fault = qvtest::PaymentFault::HoldBack;
  ++heldReplies();
  RunLoop::main().post([seconds] { RunLoop::main().after(seconds, releaseOneHeld); });
}

void releaseEveryHeld() {
  while (heldReplies() > 0) releaseOneHeld();
}

qvtest::PaymentStep answerFor(const std::string& command, const Json& request, const std::string& plan, PayLog& log) {
  double delay = 0;
  qvtest::PaymentStep step = replyOfPlan(command, plan, session().sid, delay);
  // A broken reply goes at once: held, it would go out whole.
  if (delay > 0 && step.fault == qvtest::PaymentFault::None) holdFor(step, delay);
  if (trace) std::fprintf(stderr, "-- %s answered: %s\n", command.c_str(), step.reply.dump().c_str());
  log.answered(command, step, request);
  return step;
}

struct Host : QVPayPluginDelegate {
  std::vector<Json> results;
  void QVPayPluginResult(const Json& result) override { results.push_back(result); }
};

// A fresh device for every input: no login name or pay mode of an earlier one, the
// bundle's loading style as this input says.
void startClean(bool standardLoading) {
  RunLoop::main().reset();
  RunLoop::main().useManualClock();
  platform::Device::reset();
  platform::Device::profile().preferredLanguages = {"en"};
  platform::Application::reset();
  platform::resetTransitionQueue();
  RequestCodec::release();
  QVDataContainer::destory();
  QVLocale::destory();
  std::error_code ignored;
  if (auto settings = QVUtils::userIdPath()) std::filesystem::remove(*settings, ignored);
  const auto config = platform::AppSandbox::current().mainBundle() / "PluginResources.bundle" / "Config.plist";
  std::filesystem::remove(config, ignored);
  if (!standardLoading) {
    expect(platform::createDirectories(config.parent_path()) &&
               platform::writePropertyList(config, platform::PlistDictionary{{"StandardPluginLoading", std::string("no")}}),
           "the bundle configuration is written");
  }
}

// A request the server refused for anything but the plan's end: the kit sent something
// that is not the protocol.
std::string refusedRequest() {
  for (const auto& request : sessionRequests()) {
    if (!request.fault.empty() && request.fault != "request after the end of the scenario")
      return "the server refused a request as not the protocol (" + request.command() + ": " + request.fault + ")";
  }
  return "";
}

// QV_FUZZ_SKIP="piece|piece": faults whose text holds one of the pieces are not
// reported, to look past a known fault that is not mended yet.
bool skipped(const std::string& fault) {
  const char* list = std::getenv("QV_FUZZ_SKIP");
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = std::min(rest.find('|'), rest.size());
    if (end > 0 && fault.find(rest.substr(0, end)) != std::string::npos) return true;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

void holds(const std::string& fault, Mode mode, const char* invariant) {
  if (mode != Mode::Invariants || fault.empty() || skipped(fault)) return;
  std::fprintf(stderr, "%s\n", fault.c_str());
  expect(false, invariant);
}

void traceScreen(const std::vector<platform::ViewRef>& tappable, std::size_t requests) {
  std::fprintf(stderr, "-- %zu requests; the payer can tap:\n", requests);
  for (std::size_t i = 0; i < tappable.size(); ++i) {
    std::string text;
    for (const auto& view : platform::uitest::allViews(tappable[i]))
      if (!view->displayedText().empty()) text += "[" + view->displayedText() + "]";
    std::fprintf(stderr, "  %zu %s %s\n", i, tappable[i]->typeName().c_str(), text.c_str());
  }
}

// The payer's gestures beside a plain tap and typing.
enum class Gesture { BackSwipe, DoubleTap, BarButton, Tap };

// The payer's hands: every tap, typing and gesture goes through here, so that the checks
// know what the payer did and left undone, and a gesture can wait for a later turn.
class Payer {
 public:
  Payer(std::shared_ptr<platform::Window> window, std::shared_ptr<platform::ViewController> host, PayLog& log,
        qvtest::PayerCheck& check)
      : window_(std::move(window)), host_(std::move(host)), log_(log), check_(check) {
    hook_ = RunLoop::main().addTurnEndHook([this] { turnEnded(); });
  }
  ~Payer() { RunLoop::main().removeTurnEndHook(hook_); }
  Payer(const Payer&) = delete;
  Payer& operator=(const Payer&) = delete;

  void tap(const platform::ViewRef& view) {
    act([&] { platform::uitest::tap(view); });
  }
  void type(const std::string& keys) {
    act([&] { (void)qvtest::typeAsPayer(keys); });  // a key the pad lacks is the payer's miss
  }
  // `target` picks the view of a tap among those the payer can tap then. `when` 0 is now.
  // An odd one repeats the gesture after each of the next 4 to 1 ends of requests
  // (answered, failed or cancelled), 1 to 7 or 0 turns of the run loop after it: 0 is the
  // end of the turn that ended the request, 1 the end of the next, where a report its
  // reply posted has run and what that pushes is still queued. The smallest odd values
  // are the most restless payer, one turn after each of the next four replies. After each
  // end the gesture comes on the turn it waits for and on the two turns after it, as a
  // payer who swipes or taps again when nothing seems to happen. An even one waits 1 to
  // 127 turns of any kind, once.
  void gesture(Gesture gesture, std::uint8_t target, std::uint8_t when) {
    if (when == 0) {
      if (trace) std::fprintf(stderr, "-- gesture %d now\n", static_cast<int>(gesture));
      act([&] { perform(gesture, target); });
      return;
    }
    const bool onEnds = when % 2 == 1;
    armed_ = Armed{gesture, target, onEnds ? 4u - (when >> 1) % 4u : 0u, onEnds ? (1u + (when >> 3)) % 8u : 0u,
                   onEnds ? std::nullopt : std::optional<unsigned>(when >> 1)};
    endsSeen_ = platform::net::endedConnectionCount();
  }

 private:
  struct Armed {
    Gesture gesture;
    std::uint8_t target;
    unsigned endsLeft;             // ends still to come, the gesture after each
    unsigned turnsAfterEnd;        // how long after each
    std::optional<unsigned> turnsLeft;  // to the next gesture
    unsigned repeatsLeft = 0;      // gestures still to come on the turns after it
  };

  template <class Action>
  void act(Action&& action) {
    // A tap that another follows at once, or a gesture at a turn's end, meets the screen
    // as it stands then, not as the last settle left it.
    check_.payerActs();
    const auto boxes = qvtest::untickedRequiredBoxes(window_);
    action();
    const bool leftOne = std::any_of(boxes.begin(), boxes.end(), [](const auto& box) { return !box->mSelected(); });
    log_.payerActed(leftOne, UrlConnection::runningCount() == 0 && UrlConnection::transfersInFlight() == 0);
  }

  void turnEnded() {
    if (!armed_ || !host_->presentedViewController()) return;
    const std::size_t ended = platform::net::endedConnectionCount();
    if (ended > std::exchange(endsSeen_, ended) && armed_->endsLeft > 0) {
      --armed_->endsLeft;
      armed_->turnsLeft = armed_->turnsAfterEnd;
      armed_->repeatsLeft = 2;
    } else if (armed_->turnsLeft && *armed_->turnsLeft > 0) {
      --*armed_->turnsLeft;
    }
    if (!armed_->turnsLeft || *armed_->turnsLeft > 0) return;
    const Armed now = *armed_;
    armed_->turnsLeft.reset();
    if (armed_->repeatsLeft > 0) {
      --armed_->repeatsLeft;
      armed_->turnsLeft = 1;
    } else if (armed_->endsLeft == 0) {
      armed_.reset();
    }
    if (trace) std::fprintf(stderr, "-- gesture %d at a turn's end\n", static_cast<int>(now.gesture));
    act([&] { perform(now.gesture, now.target); });
  }

  // A finger at the middle of the view, wherever the view is then: hit testing decides
  // what it lands on.
  void touchAt(const platform::ViewRef& view, int times) {
    const platform::Rect bounds = view->bounds();
    const platform::Point middle = view->convertPoint({bounds.midX(), bounds.midY()}, window_.get());
    for (int i = 0; i < times; ++i) platform::uitest::tapAt(window_, middle);
  }

  void perform(Gesture gesture, std::uint8_t target) {
    auto plugin = std::dynamic_pointer_cast<platform::NavigationController>(host_->presentedViewController());
    if (!plugin) return;
    switch (gesture) {
      case Gesture::BackSwipe: plugin->performBackSwipe(); return;
      case Gesture::BarButton: {
        // The top screen's bar: its back or close button, covered or not.
        auto top = plugin->topViewController();
        if (!top || !top->isViewLoaded()) return;
        for (const auto& bar : platform::uitest::findAll<QVNavigationBar>(top->view())) {
          if (auto button = bar->leftButton(); button && !button->isHidden()) return touchAt(button, 1);
        }
        return;
      }
      case Gesture::DoubleTap:
      case Gesture::Tap: {
        const auto tappable = check_.tappable();
        if (tappable.empty()) return;
        return touchAt(tappable[target % tappable.size()], gesture == Gesture::DoubleTap ? 2 : 1);
      }
    }
  }

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::ViewController> host_;
  PayLog& log_;
  qvtest::PayerCheck& check_;
  std::uint64_t hook_ = 0;
  std::optional<Armed> armed_;
  std::size_t endsSeen_ = 0;
};

}  // namespace

void fuzzPluginSession(Input input, Mode mode) {
  Reader in(input);
  const std::uint8_t setup = in.byte();
  if (trace) std::fprintf(stderr, "-- a session of %zu bytes\n", input.size());
  auto log = std::make_shared<PayLog>();
  std::vector<qvtest::PaymentStep> steps;
  for (int n = 1 + (setup >> 1) % 16; n > 0; --n) {
    std::string plan(in.field());
    qvtest::PaymentStep step{.command = ""};
    // The last plan answers whatever else comes now and then: the polling's re-queries.
    if (n == 1 && (setup & 0x80)) step.times = 100;
    step.respond = [plan, log](const std::string& command, const Json& request) { return answerFor(command, request, plan, *log); };
    steps.push_back(std::move(step));
  }

  startClean(!(setup & 1));
  auto& loop = RunLoop::main();
  auto window = platform::Window::make();
  auto host = platform::ViewController::make();
  auto results = std::make_shared<Host>();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  loop.runUntil([&] { return host->appearance() == platform::ViewController::Appearance::Appeared; }, 5);

  session().next();
  server().clearSeen();
  server().forgetSessions();
  server().play(std::move(steps));
  qvgate::setDispatcherLaunchDigest("TN0001");
  QVPayPlugin::open("TN0001", "00", host, results, server().baseUrl());

  // Every request in flight whose reply the server holds waits for the clock.
  const auto repliesHeld = [] { return UrlConnection::runningCount() <= server().holding(); };
  qvtest::PayerCheck check(window, [&] { return results->results.size(); }, [] { return sessionRequests().size(); },
                           {.realWaitSeconds = 1, .repliesHeld = repliesHeld});
  auto look = [&](const char* invariant) {
    holds(check.settle(), mode, invariant);
    holds(refusedRequest(), mode, "the kit speaks the protocol");
    holds(log->secondPay(), mode, "one payment, one pay command");
    holds(log->payWithoutRequiredBoxes(), mode, "a pay command only once every required box is ticked");
    holds(log->changeForAnotherCard(), mode, "a request that names a card names the card paid with");
    holds(log->resultFault(results->results), mode, "the host's result is the outcome's own");
  };
  {
    Payer payer(window, host, *log, check);
    look("the payer can act once the plugin is shown");
    // A payer whose choices run out while the plugin still asks for more makes them once
    // again from the first: an input that pays goes on acting on whatever the pay left on
    // screen.
    const Reader choices = in;
    bool again = false;
    for (int actions = 0; actions < 32 && !check.exited(); ++actions) {
      if (in.empty()) {
        if (std::exchange(again, true) || choices.empty()) break;
        if (trace) std::fprintf(stderr, "-- the payer's choices again\n");
        in = choices;
      }
      const auto tappable = check.tappable();
      if (tappable.empty()) break;  // only in Survive mode: Invariants stopped at the fault
      if (trace) traceScreen(tappable, sessionRequests().size());
      const std::uint8_t choice = in.byte();
      auto field = std::dynamic_pointer_cast<platform::TextField>(platform::View::currentFirstResponder());
      if (choice >= 0x80) {
        // From 0xC0 on, a tap that the gesture follows (at once, or armed for later).
        const std::uint8_t target = in.byte();
        const std::uint8_t when = in.byte();
        if (choice >= 0xC0) payer.tap(tappable[target % tappable.size()]);
        payer.gesture(static_cast<Gesture>(choice % 4), target, when);
      } else if (field && choice % 4 == 0) {
        payer.type(pick(in, kTyped));
      } else {
        payer.tap(tappable[in.byte() % tappable.size()]);
      }
      look("after every reply the payer can act within the timers");
    }
    // A payer left with nothing more to do gives up, as a person would: the bar's back or
    // close control, and yes to the question it may ask. What the last choices left on
    // screen (a paid order shown again, say) then meets the exit the host is told of.
    if (!check.exited() && !check.tappable().empty()) {
      if (trace) std::fprintf(stderr, "-- the payer leaves\n");
      payer.gesture(Gesture::BarButton, 0, 0);
      look("the payer can act after the bar's control");
      const std::string yes = QVLocale::instance()->getStringById(10001);
      for (const auto& view : check.exited() ? std::vector<platform::ViewRef>{} : check.tappable()) {
        if (view->displayedText() != yes) continue;
        payer.tap(view);
        look("the payer can act after leaving");
        break;
      }
    }
  }
  if (check.exited()) holds(check.finish(), mode, "one result, and nothing is sent after the exit");
  holds(log->resultFault(results->results), mode, "the host's result is the outcome's own");

  // Nothing of this session may reach the next one: its requests end with the screens,
  // and no result follows; what the server holds for them goes.
  holds(check.endSession(host), mode, "one payment, one result, and none after the session ended");
  releaseEveryHeld();
  // A request the kit cancelled at the end of the session may still be on its way through
  // the connection's worker: the wait outlasts the workers, and what a worker had sent
  // whole the server has read by then. One that still reaches it later carries this
  // session's sid (only the first init has none, and the payer's first look waits for
  // its answer), which the next session refuses and counts as an earlier one's.
  qvtest::untilServerQuiet(server(), 0, {.quietSeconds = 0, .limitSeconds = 2});
  qvgate::clearDispatcherLaunchDigest();
  QVDataContainer::destory();
  RequestCodec::release();
}

}  // namespace qvfuzz
