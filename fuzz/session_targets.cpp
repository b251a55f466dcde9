// A live plugin session, opened through the plugin's entry on its start screen, against
// the sandbox payment server over loopback sockets, fed an arbitrary sequence of replies
// (envelopes with arbitrary members, error replies, broken bodies, in any order) while a
// payer taps whatever is on screen. After every reply the
// payer must be able to act within the flow's timers, the host hears at most once, and
// nothing is sent after the exit (PayerCheck).
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/targets.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_pay_plugin.hpp"
#include "plugin/protocol/qv_pay_plugin_delegate.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_payer_check.hpp"
#include "testing/payment_server/payment_server.hpp"

namespace qvfuzz {
namespace {

using platform::Json;
using platform::RunLoop;

// Names the replies of the flow carry, so arbitrary members often land where the
// session model and the screens look.
constexpr const char* kKeys[] = {
    "sid", "secret", "upgrade_info", "type", "url", "desc", "rules", "status", "result", "reserved", "order",
    "actionButton", "pre_cmd", "promotion", "instalment", "cards", "user_cards", "user_info", "account_info", "card",
    "pan", "points", "max_use_point", "reopen_flag", "fail_continue", "fail_msg", "openByCounterMsgBox",
    "cardExpireMsgBox", "restrictPayMsgBox", "title", "text", "func", "cancel", "label", "action", "name", "value",
    "placeholder", "readonly", "regexp", "tip", "luck_draw", "luck_draw_flag", "timeout_msg", "succ_info", "pay_msg",
    "entrust_rules", "followrules_button", "rules_button", "openrules_button", "init_button", "temporary_pay_flag",
    "temporary_pay_info", "sup_pay_method", "mer_id", "ordr_amnt", "user_id", "userId", "error_info", "risk_info", "ad",
    "service_checkbox", "bind_card_checkbox", "checked", "available", "msg", "resp", "params", "query", "height"};
constexpr const char* kTexts[] = {
    "", "00", "01", "02", "03", "0", "1", "21", "05", "true", "false", "init", "rules", "query", "sms", "followrules",
    "text", "password", "mobile", "sms_code", "point", "6222020200112233445", "http://127.0.0.1:1/x", "确定",
    "00112233445566778899AABBCCDDEEFF", "a very long text that wraps over more than one line of the screen, twice over"};
constexpr const char* kResps[] = {"00", "00", "00", "01", "03", "05", "21", "", "0"};
// Breaks of the body; held-back replies are left out, the run would only wait.
constexpr qvtest::PaymentFault kFaults[] = {
    qvtest::PaymentFault::Status401,     qvtest::PaymentFault::Status404,  qvtest::PaymentFault::Status500,
    qvtest::PaymentFault::EmptyBody,     qvtest::PaymentFault::NonHexBody, qvtest::PaymentFault::OddLengthBody,
    qvtest::PaymentFault::ArrayBody,     qvtest::PaymentFault::NonJsonBody, qvtest::PaymentFault::DropConnection};

template <class T, std::size_t N>
const T& pick(Reader& in, const T (&list)[N]) {
  return list[in.byte() % N];
}

Json value(Reader& in, int depth);

Json object(Reader& in, int depth) {
  Json out = Json::object();
  for (int n = in.byte() % 6; n > 0 && !in.empty(); --n) out[pick(in, kKeys)] = value(in, depth + 1);
  return out;
}

Json value(Reader& in, int depth) {
  switch (in.byte() % (depth < 3 ? 8 : 5)) {
    case 0: return pick(in, kTexts);
    case 1: return std::string(in.field());
    case 2: return static_cast<int>(in.byte()) - 64;
    case 3: return in.byte() % 2 == 0;
    case 4: return nullptr;
    case 5:
    case 6: return object(in, depth);
    default: {
      Json list = Json::array();
      for (int n = in.byte() % 4; n > 0 && !in.empty(); --n) list.push_back(value(in, depth + 1));
      return list;
    }
  }
}

// One reply, answering whatever the client asks next.
qvtest::PaymentStep reply(Reader& in) {
  qvtest::PaymentStep step{.command = ""};
  const std::uint8_t kind = in.byte();
  if (kind % 8 == 0) {
    step.fault = pick(in, kFaults);
  } else if (kind % 8 == 1) {
    auto raw = platform::parseJson(in.field());
    if (raw && raw->is_object()) step.reply = *raw;
  } else {
    step.reply = {{"resp", pick(in, kResps)}, {"msg", pick(in, kTexts)}, {"params", object(in, 0)}};
  }
  step.times = 1 + (kind >> 6);  // now and then the same reply again
  return step;
}

struct Host : QVPayPluginDelegate {
  std::vector<Json> results;
  void QVPayPluginResult(const Json& result) override { results.push_back(result); }
};

qvtest::PaymentServer& server() {
  static auto running = qvtest::PaymentServer::start({.lifetimeSeconds = 24 * 3600});
  return *running;
}

void startClean() {
  RunLoop::main().reset();
  RunLoop::main().useManualClock();
  platform::Device::reset();
  platform::Device::profile().preferredLanguages = {"en"};
  platform::Application::reset();
  platform::resetTransitionQueue();
  RequestCodec::release();
  QVDataContainer::destory();
  QVLocale::destory();
}

void holds(const std::string& fault, Mode mode, const char* invariant) {
  if (mode != Mode::Invariants || fault.empty()) return;
  std::fprintf(stderr, "%s\n", fault.c_str());
  expect(false, invariant);
}

}  // namespace

void fuzzPluginSession(Input input, Mode mode) {
  Reader in(input);
  std::vector<qvtest::PaymentStep> steps;
  for (int n = 1 + in.byte() % 12; n > 0; --n) steps.push_back(reply(in));

  startClean();
  auto& loop = RunLoop::main();
  auto window = platform::Window::make();
  auto host = platform::ViewController::make();
  auto results = std::make_shared<Host>();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  loop.runUntil([&] { return host->appearance() == platform::ViewController::Appearance::Appeared; }, 5);

  server().clearSeen();
  server().play(std::move(steps));
  qvgate::setDispatcherLaunchDigest("TN0001");
  QVPayPlugin::open("TN0001", "00", host, results, server().baseUrl());

  qvtest::PayerCheck check(window, [&] { return results->results.size(); },
                           [] { return server().seen().size(); });
  holds(check.settle(), mode, "the payer can act once the plugin is shown");
  for (int actions = 0; actions < 24 && !check.exited() && !in.empty(); ++actions) {
    const auto tappable = check.tappable();
    if (tappable.empty()) break;  // only in Survive mode: Invariants stopped at the fault
    platform::uitest::tap(tappable[in.byte() % tappable.size()]);
    if (std::dynamic_pointer_cast<platform::TextField>(platform::View::currentFirstResponder()) && in.byte() % 2)
      platform::uitest::typeText(std::string(in.field()));
    holds(check.settle(), mode, "after every reply the payer can act within the timers");
  }
  if (check.exited()) holds(check.finish(), mode, "one result, and nothing is sent after the exit");

  // Nothing of this session may reach the next one: its requests end with the screens.
  qvtest::dropPayerSession(host);
  qvgate::clearDispatcherLaunchDigest();
  QVDataContainer::destory();
  RequestCodec::release();
}

}  // namespace qvfuzz
