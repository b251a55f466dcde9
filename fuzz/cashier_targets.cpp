// Hostile page requests against the web cashier page's twelve handlers: arbitrary names,
// data of every JSON type, any state of the page-active flag, trusted or foreign pages.
#include <array>
#include <filesystem>

#include "fuzz/targets.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/ui/button.hpp"
#include "platform/web/web_view_bridge.hpp"

namespace qvfuzz {

namespace {

using platform::Json;

// A one-byte handler field indexes this table, and a name counts as known below only when it
// appears here.
constexpr std::array<const char*, 12> kHandlers = {"getDeviceInfo", "saveData",          "getData",   "removeData",
                                                   "openNewPage",   "closePage",         "setPageBackEnable",
                                                   "payResult",     "payBySDK",          "downloadApp",
                                                   "checkBankSchemes", "openBankApp"};

struct Recorder : paycontrol::QVWebPayDelegate {
  int reports = 0;
  // The comma expression counts the report and then always declines the SDK payment.
  bool onSDKPay(paycontrol::QVWebController&) override { return ++reports, false; }
  void onWebPayResult(const Json&) override { ++reports; }
  void onPayCancel(paycontrol::QVWebController&) override { ++reports; }
};

// What a request may change.
struct Footprint {
  // The info file's text as readTextFile returns it, so any write, change or removal by a handler
  // alters the footprint.
  std::optional<std::string> store;
  std::size_t opens = 0;
  int reports = 0;
  bool backControl = false;
  bool keptAnswer = false;
  // Defaulted equality compares all five fields, so any single change makes a before/after pair
  // unequal.
  bool operator==(const Footprint&) const = default;
};

// Taken once before the request and again after the run loop, and compared with the defaulted
// equality.
Footprint footprint(const paycontrol::QVWebController& page, const Recorder& recorder) {
  return {platform::readTextFile(paycontrol::QVWebInterface::infoPath()), platform::Application::shared().openHistory().size(),
          recorder.reports, page.backBtn != nullptr, static_cast<bool>(page.payResultCallback)};
}

// A string answer counts only when its text parses to an object with string members code and msg;
// a bare object or other type fails.
bool isEnvelope(const Json& answer) {
  if (!answer.is_string()) return false;
  const std::optional<Json> parsed = platform::parseJson(answer.get_ref<const std::string&>());
  return parsed && parsed->is_object() && platform::stringMember(*parsed, "code") &&
         platform::stringMember(*parsed, "msg");
}

}  // namespace

// Input: one byte of settings (bits 0-1 the flag: absent, NO, YES, YES; bit 2 a foreign
// page; bit 3 no data), the handler name (one byte below 12 picks one of the twelve),
// NUL, then the data: its JSON value when it parses, else the text itself.
void fuzzCashierHandlers(Input input, Mode mode) {
  Reader in(input);
  const std::uint8_t settings = in.byte();
  std::string name(in.field());
  // A one-byte name below 12 becomes a handler name, e.g. "\x03" picks "removeData"; every other
  // name passes through unchanged, so unknown names reach the bridge too.
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) < kHandlers.size()) name = kHandlers[name[0]];
  std::optional<Json> data;
  if (!(settings & 8)) {
    const std::string text(in.rest());
    // Text that does not parse is sent as a JSON string, so the data covers every JSON type.
    data = platform::parseJson(text).value_or(Json(text));
  }
  // Bits 0-1 index this table: 0 leaves the flag absent, 1 gives NO, and both 2 and 3 give YES.
  const std::optional<bool> flags[] = {std::nullopt, false, true, true};
  // The flag is static, so it is set before the page is built and reset after the run loop.
  paycontrol::QVWebController::fl2 = flags[settings & 3];
  const bool foreign = settings & 4;

  // Resetting the application and removing the info file gives each run the same start, so the
  // footprint shows only this request's effects.
  platform::Application::reset();
  std::error_code ignored;
  std::filesystem::remove(paycontrol::QVWebInterface::infoPath(), ignored);
  auto recorder = std::make_shared<Recorder>();
  auto page = paycontrol::QVWebController::make();
  page->startPage = "https://cashier.sandbox.qvpay.test/pay?s=00";
  page->delegate = recorder;
  // A bridge of its own: the handlers need no page script engine.
  auto bridge = std::make_shared<platform::web::WebViewBridge>();
  page->registerHandlers(*bridge);
  // The back button exists beforehand, so backControl starts true in the before-footprint.
  page->addBackBtn();

  const Footprint before = footprint(*page, *recorder);
  std::vector<Json> answers;
  Json message = {{"handlerName", name}, {"callbackId", 1}};
  if (data) message["data"] = *data;
  const std::string origin = foreign ? "https://elsewhere.example/pay" : "https://cashier.sandbox.qvpay.test/next";
  // The page side is held weakly; if it is gone, nothing is sent and answers stays empty.
  if (auto pageBridge = bridge->pageBridge().lock()) {
    pageBridge->receive({platform::toJsonText(message),
                         origin,
                         [&answers](std::int64_t, const Json& answer) { answers.push_back(answer); },
                         {}});
  }
  // Four turns let work that the handlers queue on the main run loop finish before the checks.
  for (int turn = 0; turn < 4; ++turn) platform::RunLoop::main().runOnce();
  paycontrol::QVWebController::fl2.reset();
  // Survive mode checks only that the run completes; the expectations below apply in the other
  // mode.
  if (mode == Mode::Survive) return;

  const bool known = std::find(kHandlers.begin(), kHandlers.end(), name) != kHandlers.end();
  // Only an explicit YES lifts the gate, and closePage is never gated: settings 1 (NO) gates
  // "saveData" but not "closePage".
  const bool gated = flags[settings & 3] != true && name != "closePage";
  // Foreign origins and unknown names are checked first, so they count as ignored even when the
  // gate would also apply.
  if (foreign || !known) {
    expect(answers.empty(), "a foreign page or an unknown name gets no answer");
    expect(footprint(*page, *recorder) == before, "a foreign page or an unknown name changes nothing");
    return;
  }
  if (gated) {
    expect(answers == std::vector<Json>{Json()}, "a gated request gets one answer without data");
    expect(footprint(*page, *recorder) == before, "a gated request changes nothing");
    return;
  }
  // openBankApp may hold its answer in payResultCallback instead of replying, which counts only
  // when no answer arrived and a callback is held.
  const bool kept = name == "openBankApp" && answers.empty() && page->payResultCallback;
  expect(kept || answers.size() == 1, "a served request gets one answer, or keeps it for the bank app");
  for (const Json& answer : answers) expect(isEnvelope(answer), "an answer is the JSON text of a code and a message");
}

}  // namespace qvfuzz
