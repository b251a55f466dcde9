// Hostile configuration answers, cache files and result URLs against the payment control.
#include <map>
#include <vector>

#include "fuzz/paycontrol_fuzz.hpp"
#include "fuzz/targets.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_codec_util.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/qv_resource_util.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/window.hpp"

namespace qvfuzz {

using paycontrol::QVPaymentControl;
using paycontrol::QVPaymentControlTestPeer;
using paycontrol::QVPaymentData;
using platform::Json;

// Empties the main run loop and calls destory before refilling the shared payment data, so work
// posted for an earlier input is dropped first. The payment data is shared, so each call
// overwrites the previous payment's tn, mode, scheme, server and view controller.
std::shared_ptr<QVPaymentControl> controlForPayment(const std::string& tn, const std::string& mode) {
  platform::RunLoop::main().reset();
  QVPaymentControl::destory();
  platform::AppSandbox::current().setBundleIdentifier("com.example.paydemo");
  auto data = QVPaymentData::sharedData();
  data->setTn(tn);
  data->setMode(mode);
  data->setSchemeURL("paydemo");
  data->setAppServer(std::nullopt);
  data->setViewController({});
  return QVPaymentControl::defaultControl();
}

// Strict reading: an absent "configs" text, a failed base64 decode, unparsable JSON or a non-array
// each give nullopt, so callers treat "no list" and "bad list" alike.
std::optional<Json> carriedList(const Json& answer) {
  const auto configs = platform::stringMember(answer, "configs");
  const auto bytes = configs ? platform::base64Decode(*configs) : std::nullopt;
  if (!bytes) return std::nullopt;
  auto list = platform::parseJson(std::string(bytes->begin(), bytes->end()));
  if (!list || !list->is_array()) return std::nullopt;
  return list;
}

// Both a missing resource and unparsable bytes give an empty array, never a null, so comparisons
// with the default lists stay well defined.
Json resourceList(int number) {
  auto bytes = paycontrol::QVResourceUtil::resourceNamed(number);
  return bytes ? platform::parseJson(std::string(bytes->begin(), bytes->end())).value_or(Json::array()) : Json::array();
}

namespace {

using paycontrol::QVNetworkOperation;

// The payment the seeds were signed for (mode "00" is key set 4).
constexpr const char* kTn = "TN-FUZZ-0001";
constexpr const char* kMode = "00";

// The payment cache as text, or nullopt when it can't be read; compared before and after a step to
// see whether the step wrote the file.
std::optional<std::string> cacheBytes() {
  return platform::readTextFile(QVPaymentControlTestPeer::paymentConfigPath());
}

const Json& defaultList() {
  static const Json list = resourceList(10002);
  return list;
}

// The order of a stable sort by "sort", built another way: items grouped by key.
void expectSortedBySort(const Json& list) {
  const Json sorted = QVPaymentControlTestPeer::sortedBySort(list);
  expect(sorted.is_array(), "a sorted list is a list");
  // Anything that is not an array must come back as an empty array.
  if (!list.is_array()) {
    expect(sorted.empty(), "what is no list sorts as an empty one");
    return;
  }
  // A std::map walks its keys in ascending order and each vector keeps arrival order, so
  // concatenating the groups yields a stable sort: items with "sort" 2, 1, 2 (a, b, c) become the
  // groups {1: [b], 2: [a, c]}, giving b, a, c.
  std::map<std::int64_t, std::vector<Json>> groups;
  for (const Json& item : list) groups[QVPaymentControlTestPeer::sortValue(item)].push_back(item);
  Json expected = Json::array();
  for (auto& [key, items] : groups) {
    for (auto& item : items) expected.push_back(std::move(item));
  }
  expect(sorted == expected, "the list is ordered by \"sort\", equal ones as they came");
}

void configAnswer(std::string_view text, Mode mode) {
  auto control = controlForPayment(kTn, kMode);
  const auto path = QVPaymentControlTestPeer::paymentConfigPath();
  // A known earlier cache makes a write visible as a change of text, which the checks below rely
  // on in both directions.
  platform::writeFileAtomically(path, "an earlier cache");
  const auto before = cacheBytes();
  QVPaymentControlTestPeer::handleConfigAnswer(*control, QVNetworkOperation::Bytes(text.begin(), text.end()));
  const auto answer = platform::parseJson(text);
  if (mode == Mode::Survive) return;
  const std::optional<Json> list = answer ? carriedList(*answer) : std::nullopt;
  // The sort check runs on the strictly decoded list when there is one, otherwise on the parsed
  // answer itself.
  if (list) expectSortedBySort(*list);
  if (answer && !list) expectSortedBySort(*answer);
  // Acceptance is seen only as work posted to the main run loop; controlForPayment emptied the
  // loop, so any pending work comes from this answer.
  const bool dispatched = platform::RunLoop::main().pendingWork() > 0;
  if (!dispatched) {
    expect(cacheBytes() == before, "a refused answer leaves the cache alone");
    return;
  }
  expect(platform::RunLoop::main().pendingWork() == 1, "an answer dispatches one list");
  expect(answer && answer->is_object(), "only an answer object is dispatched");
  expect(cacheBytes() != before, "an accepted answer is cached");
  // The kit's base64 reading is lenient; where strict decoding succeeds both agree.
  if (list)
    expect(QVPaymentControlTestPeer::localPaymentConfigs(*control) == *list,
           "the cache of an accepted answer reads as its list");
}

// A cache file of the kit: the bytes as they are on disk.
void cacheFile(std::string_view bytes, Mode mode) {
  // Raw bytes go straight to disk; reading them must yield an array and leave the file byte for
  // byte as written.
  auto control = controlForPayment(kTn, kMode);
  platform::writeFileAtomically(QVPaymentControlTestPeer::paymentConfigPath(), bytes);
  const Json list = QVPaymentControlTestPeer::localPaymentConfigs(*control);
  if (mode == Mode::Survive) return;
  expect(list.is_array(), "the cache gives a list");
  expect(cacheBytes() == std::string(bytes), "reading the cache never writes it");
}

// A cache whose deciphered text is the input: past the cipher, into parse and verify.
void cacheText(std::string_view text, Mode mode) {
  auto control = controlForPayment(kTn, kMode);
  const auto key = QVPaymentControlTestPeer::localCacheKey();
  expect(key.has_value(), "the sandbox has a cache key");
  // The input is enciphered with the sandbox's cache key so the read gets past the cipher; an
  // input the cipher refuses is skipped.
  const auto enciphered = paycontrol::QVCodecUtil::tripleDESEncrypt(text, *key);
  if (!enciphered) return;
  platform::writeFileAtomically(QVPaymentControlTestPeer::paymentConfigPath(), *enciphered);
  const Json list = QVPaymentControlTestPeer::localPaymentConfigs(*control);
  if (mode == Mode::Survive) return;
  expect(list.is_array(), "the cache gives a list");
  // The cache and the answer path judge one signed content alike: the cached tn and mode
  // become the payment's, and the text arrives as an answer. A payment of another key set
  // never takes the cache.
  const auto cached = text.find('\0') == std::string_view::npos ? platform::parseJson(text) : std::nullopt;
  // Only a JSON object can carry the tn, mode and configs that the comparison below needs.
  if (!cached || !cached->is_object()) return;
  const auto tn = platform::stringMember(*cached, "tn"), storedMode = platform::stringMember(*cached, "mode");
  const auto carried = carriedList(*cached);
  // Contents carrying the default list are skipped, since equality with the read list would then
  // not show which list was taken.
  if (paycontrol::isEmpty(tn) || paycontrol::isEmpty(storedMode) || !carried || *carried == defaultList()) return;
  // Two modes that map to different server key sets must not let this cache serve the payment's
  // mode.
  if (paycontrol::QVCodecUtil::serverKeySetForMode(*storedMode) != paycontrol::QVCodecUtil::serverKeySetForMode(kMode))
    expect(list != *carried, "a cache of another key set never serves");
  // A second control in the stored mode rereads the same file, which controlForPayment leaves on
  // disk; the cache counts as accepted when it reads back as the carried list.
  const bool cacheAccepted =
      QVPaymentControlTestPeer::localPaymentConfigs(*controlForPayment(kTn, *storedMode)) == *carried;
  auto answering = controlForPayment(*tn, *storedMode);
  QVPaymentControlTestPeer::handleConfigAnswer(*answering, QVNetworkOperation::Bytes(text.begin(), text.end()));
  // As in configAnswer, pending work on the freshly emptied loop is the sign that the answer was
  // taken.
  const bool answerAccepted = platform::RunLoop::main().pendingWork() > 0;
  expect(cacheAccepted == answerAccepted, "the cache and the answer path verify alike");
}

// A page that started a bank app and waits for its answer, kept across inputs.
struct PendingPage {
  // Held in a static so the window and its root controller, and with them the wcd page, outlive
  // each input.
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> host;
};

// Reuses the wcd page if the control still has one; otherwise it resets the loop and application,
// builds a visible window with a host controller, sets payment "T1" in mode "98" and dispatches a
// single wcd configuration with the control's current generation.
std::shared_ptr<QVPaymentControl> controlWithWcdPage() {
  static PendingPage pending;
  auto control = QVPaymentControl::defaultControl();
  if (QVPaymentControlTestPeer::wcdWebVC(*control)) return control;
  platform::RunLoop::main().reset();
  platform::Application::reset();
  pending.window = platform::Window::make();
  pending.host = platform::ViewController::make();
  pending.window->setRootViewController(pending.host);
  pending.window->makeKeyAndVisible();
  auto data = QVPaymentData::sharedData();
  data->setTn("T1");
  data->setMode("98");
  data->setSchemeURL("paydemo");
  data->setViewController(pending.host);
  QVPaymentControlTestPeer::dispatchWithConfigs(
      *control, Json::array({Json{{"type", "wcd"}, {"url", "https://wcd.sandbox.qvpay.test/pay"}}}),
      QVPaymentControlTestPeer::generation(*control));
  // At most three rounds of waiting for background work and four main-loop turns, stopping as soon
  // as the page exists; the expect below aborts if it never appears.
  for (int i = 0; i < 3 && !QVPaymentControlTestPeer::wcdWebVC(*control); ++i) {
    platform::dispatch::waitForBackgroundIdle(10);
    for (int turn = 0; turn < 4; ++turn) platform::RunLoop::main().runOnce();
  }
  expect(QVPaymentControlTestPeer::wcdWebVC(*control) != nullptr, "the wcd page is up");
  return control;
}

// Counts calls and keeps the last code and data; the block captures this, so a Received must
// outlive every call of its block.
struct Received {
  int calls = 0;
  std::optional<std::string> code;
  std::optional<Json> data;
  paycontrol::QVPaymentResultBlock block() {
    return [this](const std::optional<std::string>& c, const std::optional<Json>& d) {
      ++calls;
      code = c;
      data = d;
    };
  }
};

void resultURL(std::string_view url, Mode mode) {
  Received received;
  auto control = controlWithWcdPage();
  // With no page callback the result goes straight to the host block, which is why exactly one
  // call is expected.
  QVPaymentControlTestPeer::wcdWebVC(*control)->payResultCallback = nullptr;
  control->handlePaymentResult(std::string(url), received.block());
  if (mode == Mode::Survive) return;
  expect(received.calls == 1, "the block is called once");
  // A URL that lacks the text "code" cannot produce a code.
  if (url.find("code") == std::string_view::npos) expect(!received.code, "a URL without a code gives no code");
  // Form-decoded where it decodes: without "%" or "+" in the URL it stands as written.
  if (received.code) {
    // Form decoding can change the text only through "%" or "+": "code=a%20b" gives "a b", which
    // is not found in the URL.
    expect(url.find(*received.code) != std::string_view::npos || url.find_first_of("%+") != std::string_view::npos,
           "the code is the URL's");
  }
  if (url.find("data") == std::string_view::npos) expect(!received.data, "a URL without data gives no data");
}

// The page's result goes out as the host's result URL and comes back as one code and
// the data it carried.
void pageResult(std::string_view code, std::string_view dataText, Mode mode) {
  platform::Application::reset();
  // Registering "paydemo" lets the host's result URL be opened and recorded in openHistory.
  platform::Application::shared().urlSchemes = {"paydemo"};
  auto control = controlWithWcdPage();
  QVPaymentControlTestPeer::wcdWebVC(*control)->payResultCallback = nullptr;
  control->onWebPayResult(Json{{"resultCode", std::string(code)}, {"resultData", std::string(dataText)}});
  const auto& history = platform::Application::shared().openHistory();
  // When no URL was opened there is nothing to feed back.
  if (mode == Mode::Survive || history.empty()) return;
  Received received;
  control->handlePaymentResult(history.back().url, received.block());
  expect(received.calls == 1, "the block is called once");
  expect(!paycontrol::isEmpty(received.code), "a page's result always gives a code");
  // An empty page code comes back as "fail"; the exact code is checked only for valid UTF-8, whose
  // text can return unchanged.
  if (platform::isValidUtf8(code)) {
    expect(received.code == (paycontrol::isEmpty(code) ? "fail" : std::string(code)),
           "the host gets the page's code as the page gave it");
  }
  if (platform::isValidUtf8(dataText) && !paycontrol::isEmpty(dataText)) {
    expect(received.data == platform::parseJson(dataText), "the page's data comes back as it went");
  }
}

void bankRelay(std::string_view url, std::string_view finalCode, Mode mode) {
  Received received;
  std::vector<std::string> answers;
  auto control = controlWithWcdPage();
  // The callback captures the local answers by reference; it is cleared below before the function
  // returns, while the static page lives on.
  QVPaymentControlTestPeer::wcdWebVC(*control)->payResultCallback = [&answers](const std::string& answer) {
    answers.push_back(answer);
  };
  // With a page callback set, the bank app's result goes to the page as JSON whose "value" holds
  // "code" and "data", and the host block is held back.
  control->handlePaymentResult(std::string(url), received.block());
  if (mode == Mode::Invariants) {
    expect(received.calls == 0, "the host block waits for the page");
    expect(answers.size() == 1, "the page hears the bank app once");
    const auto answer = platform::parseJson(answers.front());
    expect(answer && answer->is_object(), "the page's answer is an object");
    const Json* value = platform::objectMember(*answer, "value");
    expect(value && value->size() == 2, "the answer carries the code and the data");
    for (const char* name : {"code", "data"}) {
      const auto text = platform::stringMember(*value, name);
      expect(text.has_value(), "the code and the data are texts");
      // Each text must occur in the URL, checked only when the URL is valid UTF-8.
      expect(!platform::isValidUtf8(url) || url.find(*text) != std::string_view::npos, "they are the URL's");
    }
  }
  // The first page result reaches the held block; the second, "again", must not call it again, so
  // one call carrying finalCode is expected.
  control->onWebPayResult(Json{{"resultCode", std::string(finalCode)}});
  control->onWebPayResult(Json{{"resultCode", "again"}});
  QVPaymentControlTestPeer::wcdWebVC(*control)->payResultCallback = nullptr;
  platform::Application::reset();
  if (mode == Mode::Survive) return;
  expect(received.calls == 1, "the kept block is called once");
  expect(received.code == (paycontrol::isEmpty(finalCode) ? "fail" : std::string(finalCode)),
         "the kept block gets the page's code");
}

}  // namespace

void fuzzConfigAnswer(Input input, Mode mode) {
  Reader in(input);
  // The first byte modulo 3 picks the route and the remaining bytes are its input, e.g. 4 gives 1,
  // a raw cache file; an empty input reads byte 0 and sends empty text as an answer.
  switch (in.byte() % 3) {
    case 0: return configAnswer(in.rest(), mode);
    case 1: return cacheFile(in.rest(), mode);
    default: return cacheText(in.rest(), mode);
  }
}

void fuzzPaymentResult(Input input, Mode mode) {
  Reader in(input);
  // Route 0 takes the rest as a URL; route 1 splits a page code up to the first NUL from the data
  // text; route 2 splits a URL up to the first NUL from the page's final code.
  switch (in.byte() % 3) {
    case 0: return resultURL(in.rest(), mode);
    case 1: {
      const std::string_view code = in.field();
      return pageResult(code, in.rest(), mode);
    }
    default: {
      const std::string_view url = in.field();
      return bankRelay(url, in.rest(), mode);
    }
  }
}

}  // namespace qvfuzz
