// A live plugin session, opened through the plugin's entry on its start screen (splash or
// loading overlay), against the sandbox payment server over loopback sockets, while a
// payer taps whatever is on screen and types on the plugin's own keypad.
//
// The server's replies are made for the command the client actually sends, from the
// protocol's own reply shapes (fuzz/session_shapes.json, collected from the scenario
// files): each member kept, dropped, emptied, of the wrong type or out of range, message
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

// The reply shapes by command, and the message boxes found in them.
struct Shapes {
  std::vector<std::pair<std::string, std::vector<Json>>> replies;
  std::vector<Json> boxes;

  const std::vector<Json>& of(const std::string& command) const {
    for (const auto& [name, shapes] : replies)
      if (name == command) return shapes;
    // Message-box actions name their own command; their replies are read as rules.
    return of("rules");
  }
};

const Shapes& shapes() {
  static const Shapes table = [] {
    Shapes out;
    const auto text = platform::readTextFile(std::filesystem::path(QV_FUZZ_SHAPES));
    const auto file = text ? platform::parseJson(*text) : std::nullopt;
    const Json* replies = file ? platform::objectMember(*file, "replies") : nullptr;
    const Json* boxes = file ? platform::arrayMember(*file, "boxes") : nullptr;
    expect(replies && boxes && replies->contains("rules"), "the reply shapes are readable");
    for (auto it = replies->begin(); it != replies->end(); ++it) out.replies.emplace_back(it.key(), it->get<std::vector<Json>>());
    out.boxes = boxes->get<std::vector<Json>>();
    return out;
  }();
  return table;
}

// Members a reply could carry beside its shape's.
constexpr const char* kKeys[] = {
    "upgrade_info", "type", "url", "desc", "rules", "status", "reserved", "order", "cards", "user_cards", "user_info",
    "other_card_info", "input_info", "points", "reopen_flag", "fail_msg", "openByCounterMsgBox", "cardExpireMsgBox",
    "restrictPayMsgBox", "title", "text", "func", "cancel", "label", "action", "name", "value", "placeholder",
    "timeout_msg", "succ_info", "entrust_rules", "followrules_button", "rules_button", "init_button", "promotion",
    "instalment", "available", "checked", "required", "error_info", "pay_msg", "luck_draw"};
// Texts out of a member's range: codes no table knows, the known codes in the wrong
// place, empty and overlong texts, a number given as text.
constexpr const char* kOddTexts[] = {
    "", "02", "04", "99", "-1", "0", "1", "00", "01", "03", "05", "21", "x", "init", "rules", "pay", "http://127.0.0.1:1/x",
    "1e400", "12.5", "a very long text that wraps over more than one line of the screen, and over the next one too, twice"};
// The "resp" of an error reply: refused (2001), session ended (2004), reopen (2011 with
// the flag), and the codes that are not success.
constexpr const char* kErrorResps[] = {"01", "21", "05", "", "0", "000", "99"};
constexpr qvtest::PaymentFault kFaults[] = {
    qvtest::PaymentFault::Status401,     qvtest::PaymentFault::Status404,  qvtest::PaymentFault::Status500,
    qvtest::PaymentFault::EmptyBody,     qvtest::PaymentFault::NonHexBody, qvtest::PaymentFault::OddLengthBody,
    qvtest::PaymentFault::ArrayBody,     qvtest::PaymentFault::NonJsonBody, qvtest::PaymentFault::DropConnection,
    qvtest::PaymentFault::CloseBeforeReply, qvtest::PaymentFault::ResetBeforeReply, qvtest::PaymentFault::TlsCutBeforeReply};
// What the payer types into a field with the focus: card numbers, PINs, phone numbers
// and codes, with the done key ('!') and deletes ('<').
constexpr const char* kTyped[] = {"4111111111111111!", "123456!", "13800138000!", "6222020200112233445", "1", "<<",
                                  "!", "123", "000000!", "9"};

template <class T, std::size_t N>
const T& pick(Reader& in, const T (&list)[N]) {
  return list[in.byte() % N];
}

// A server text of any length up to 4,095 characters, in Latin words or in Chinese: a
// message, a refusal or a box's text that may outgrow the screen.
std::string serverText(Reader& in) {
  static const std::string latin = "The payment was refused by the issuing bank, call the number on the back of the card. ";
  // Each character three bytes in UTF-8.
  static const std::string chinese = "支付失败，发卡银行拒绝了本次交易，请联系银行或更换银行卡后再试。";
  const std::uint8_t how = in.byte();
  const std::size_t length = static_cast<std::size_t>(how & 0x7f) << 5 | (in.byte() & 31);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (how & 0x80) text += chinese.substr(i * 3 % chinese.size(), 3);
    else text += latin[i % latin.size()];
  }
  return text;
}

// One of the odd texts, or (an eighth of the time) a server text of any length.
Json oddText(Reader& in) {
  const std::uint8_t which = in.byte();
  if (which >= 0xE0) return serverText(in);
  return kOddTexts[which % std::size(kOddTexts)];
}

// The members a rules reply names its message boxes by.
constexpr const char* kBoxNames[] = {"restrictPayMsgBox", "openByCounterMsgBox", "cardExpireMsgBox"};

// The members a screen lays the payer's rows and buttons out from, in the order a lean
// plan drops them: the first one the shape has goes when the plan ends there.
constexpr const char* kRowMembers[] = {"input_info", "rules", "init_button", "rules_button", "followrules_button",
                                       "other_card_info", "cards", "user_cards", "entrust_rules", "options", "instalment"};

// One of the shape's own top-level members taken out: a row member the shape has, else
// any other. Taken out with a change instead, a member is one node among all of the
// reply's (an init reply has dozens) and one change of six, several exact bytes deep.
void dropMember(Json& params, Reader& in) {
  if (!params.is_object()) return;
  std::vector<std::string> names;
  for (const char* name : kRowMembers)
    if (params.contains(name)) names.emplace_back(name);
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (it.key() == "sid" || it.key() == "secret" || std::find(names.begin(), names.end(), it.key()) != names.end())
      continue;  // the session's own, see collect(); or named already
    names.push_back(it.key());
  }
  if (!names.empty()) params.erase(names[in.byte() % names.size()]);
}

// A message box as a server may send it: each of its buttons ("func", "cancel") absent,
// without its label, with a label that is not a text, or kept; and one in four with a
// server text of any length. The shapes' own boxes keep their buttons; these lean the
// other way (a plan that ends here drops both), so a box with no button the payer can tap
// is one byte away, not a lucky pair of changes deep in a reply.
Json messageBox(Reader& in) {
  Json box = shapes().boxes[in.byte() % shapes().boxes.size()];
  const std::uint8_t buttons = in.byte();
  if (buttons / 16 % 4 == 3) box["text"] = serverText(in);
  for (const auto& [name, how] : {std::pair{"func", buttons % 4}, std::pair{"cancel", buttons / 4 % 4}}) {
    if (how == 0) box.erase(name);
    if (how == 0 || how == 3 || !platform::objectMember(box, name)) continue;
    if (how == 1) box[name].erase("label");
    else box[name]["label"] = 7;
  }
  return box;
}

Json randomValue(Reader& in) {
  switch (in.byte() % 6) {
    case 0: return oddText(in);
    case 1: return static_cast<int>(in.byte()) - 64;
    case 2: return in.byte() % 2 == 0;
    case 3: return nullptr;
    case 4: return Json::array();
    default: return messageBox(in);
  }
}

Json emptied(const Json& value) {
  if (value.is_string()) return "";
  if (value.is_object()) return Json::object();
  if (value.is_array()) return Json::array();
  if (value.is_number()) return 0;
  return nullptr;
}

Json wrongType(const Json& value, Reader& in) {
  if (value.is_string()) return in.byte() % 2 ? Json(7) : Json(true);
  if (value.is_number()) return value.dump();
  if (value.is_object()) return in.byte() % 2 ? Json("x") : Json::array({value});
  if (value.is_array()) return in.byte() % 2 ? Json("x") : Json::object();
  return "1";
}

Json outOfRange(const Json& value, Reader& in) {
  if (value.is_number()) {
    constexpr double odd[] = {-1, 0, 1e9, 1.5, -0.5};
    return odd[in.byte() % 5];
  }
  if (value.is_array() && !value.empty()) {
    Json many = Json::array();
    for (int i = 0; i < 24; ++i) many.push_back(value[static_cast<std::size_t>(i) % value.size()]);
    return many;
  }
  if (value.is_object()) {
    Json more = value;
    more[pick(in, kKeys)] = randomValue(in);
    return more;
  }
  return oddText(in);
}

// A value of the reply and where it sits, so that it can be taken out.
struct Node {
  Json* value;
  Json* parent;  // null for the params themselves
  std::string key;
  std::size_t index;
};

void collect(Json& value, Json* parent, const std::string& key, std::size_t index, std::vector<Node>& out) {
  out.push_back({&value, parent, key, index});
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The session's id and key are the server's own bookkeeping: broken, every later
      // request is one the server cannot read, which says nothing about the kit.
      if (it.key() == "sid" || it.key() == "secret") continue;
      collect(*it, &value, it.key(), 0, out);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) collect(value[i], &value, "", i, out);
  }
}

// The rest of the plan, two bytes a change: which value of the reply (in tree order),
// and what becomes of it. Each change lands anywhere by itself, so one inserted pair
// reaches any member of any shape.
Json mutate(Json params, Reader& in) {
  for (int changes = 0; changes < 16 && !in.empty(); ++changes) {
    std::vector<Node> nodes;
    collect(params, nullptr, "", 0, nodes);
    const Node node = nodes[in.byte() % nodes.size()];
    Json& value = *node.value;
    switch (in.byte() % 6) {
      case 0:  // absent
        if (!node.parent) value = Json::object();
        else if (node.parent->is_object()) node.parent->erase(node.key);
        else node.parent->erase(node.index);
        break;
      case 1: value = emptied(value); break;
      case 2: value = wrongType(value, in); break;
      case 3: value = outOfRange(value, in); break;
      case 4: value = messageBox(in); break;
      default:
        if (value.is_object()) value[pick(in, kKeys)] = randomValue(in);
        else value = randomValue(in);
        break;
    }
  }
  return params;
}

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
  Reader in(Input(reinterpret_cast<const std::uint8_t*>(plan.data()), plan.size()));
  const std::uint8_t kind = in.byte();
  qvtest::PaymentStep step{.command = command};
  double delay = 0;
  switch (kind >> 5) {
    case 1: delay = 0.2; break;
    case 2: delay = 1.5; break;
    default: break;
  }
  const std::uint8_t road = kind % 32;
  // The kinds a seed's plan takes (below 0x60) keep their meaning; the ones above, once
  // mere copies of the kinds without a delay, lean: a mutation of any plan's first byte
  // lands on one more often than not.
  const bool lean = kind >= 0x60;
  if (road >= 28) {
    step.fault = pick(in, kFaults);
  } else if (road >= 22) {
    Json params = Json::object();
    // Leaning, the failure that asks to start again (2011): the screens that do not
    // restart a payment leave it to the base.
    switch (lean ? 0 : in.byte() % 5) {
      case 0: params["reopen_flag"] = "0"; break;
      case 1: params["reopen_flag"] = "1"; break;
      case 2: params["reopen_flag"] = 0; break;
      default: break;
    }
    if (in.byte() % 2) params["fail_msg"] = oddText(in);
    step.reply = Json::object();
    if (lean) step.reply["resp"] = "01";  // "21" would end the session (2004) instead
    else if (const std::uint8_t resp = in.byte() % 8; resp < 7) step.reply["resp"] = kErrorResps[resp];
    switch (in.byte() % 4) {
      case 0: break;
      case 1: step.reply["msg"] = 5; break;
      case 2: step.reply["msg"] = "Card refused by bank"; break;
      default: step.reply["msg"] = serverText(in); break;
    }
    step.reply["params"] = params;
  } else {
    const auto& list = shapes().of(command);
    const Json& shape = list[in.byte() % list.size()];
    Json params = shape;
    if (lean) dropMember(params, in);
    // The screens read a box only under its own name in a rules reply, so a box put in
    // anywhere else is seldom shown: this road, as likely as the plain one, puts one
    // where it is read.
    if (road >= 11 && params.is_object()) {
      const char* name = pick(in, kBoxNames);
      params[name] = messageBox(in);
    }
    params = mutate(std::move(params), in);
    if (platform::member(shape, "sid")) {  // kept, see collect()
      if (!params.is_object()) params = Json::object();
      params["sid"] = session().sid;
    }
    step.reply = {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}};
  }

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
        const qvtest::PayerCheck& check)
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
  const qvtest::PayerCheck& check_;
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
