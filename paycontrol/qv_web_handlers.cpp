// The web cashier page's script handlers: what the page may ask of native code, and
// the answer envelope {"code", "msg"[, "value"]} each one gives back as JSON text.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/net/url.hpp"
#include "platform/web/web_view_bridge.hpp"

namespace paycontrol {

using platform::Json;
using platform::web::BridgeRequest;

namespace {

constexpr const char* kKeyCode = "code";
constexpr const char* kKeyMsg = "msg";
constexpr const char* kKeyValue = "value";
constexpr const char* kSucCode = "0";
constexpr const char* kSucMsg = "success";
// Far more bank apps than any cashier checks at once; a longer list is refused.
constexpr std::size_t kMostBankSchemes = 1000;

// The page's answer callback: answers are JSON texts; no answer is JSON null.
using Respond = platform::web::BridgeResponseCallback;

std::string jsonMsg(const Json& object) { return object.is_null() ? std::string() : platform::toJsonText(object); }

std::string envelope(const std::string& code, const std::string& msg, const std::optional<Json>& value = std::nullopt) {
  Json answer = {{kKeyCode, code}, {kKeyMsg, msg}};
  if (value) answer[kKeyValue] = *value;
  return jsonMsg(answer);
}

const std::string& successAnswer() {
  static const std::string text = envelope(kSucCode, kSucMsg);
  return text;
}

std::string errorAnswer(const QVWebError& error) { return envelope(std::to_string(error.code), error.localizedDescription); }

void answer(const Respond& respond, const std::string& text) { respond(Json(text)); }
void noAnswer(const Respond& respond) { respond(Json()); }

const std::string* textData(const BridgeRequest& request) {
  return request.data && request.data->is_string() ? &request.data->get_ref<const std::string&>() : nullptr;
}

// A service taking the JSON text the page sent: success, the parse error, or `failure`.
// Data that is not text is refused before the service sees it.
void answerJsonTextCall(const BridgeRequest& request, const Respond& respond,
                        bool (*service)(std::string_view, std::optional<QVWebError>*), const char* failure) {
  const std::string* text = textData(request);
  if (!text) return answer(respond, envelope("1", "参数错误"));
  std::optional<QVWebError> error;
  if (service(*text, &error)) return answer(respond, successAnswer());
  answer(respond, error ? errorAnswer(*error) : envelope("1", failure));
}

// What the application's URL object would accept: a scheme, then printable ASCII
// without blanks or the characters an address must escape.
bool isValidAddress(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c > 0x20 && c < 0x7f && std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

bool matchesHostPattern(const std::string& host, const std::string& pattern) {
  const std::string h = asciiLowercase(host);
  const std::string p = asciiLowercase(pattern);
  if (p.starts_with("*.")) {
    const std::string suffix = p.substr(1);
    return h.size() > suffix.size() && h.ends_with(suffix);
  }
  return h == p;
}

// Whether an address opens the host itself: its scheme is the host's (the payment's
// result scheme or one the host declares), or its host is the kit's result word.
bool namesTheHost(const std::string& address) {
  const std::string scheme = platform::urlScheme(address);
  if (scheme.empty()) return false;
  const auto hostScheme = QVPaymentData::sharedData()->schemeURL();
  if ((hostScheme && asciiLowercase(*hostScheme) == scheme) || platform::Application::shared().isOwnScheme(scheme))
    return true;
  std::string_view rest = std::string_view(address).substr(scheme.size() + 1);
  if (rest.starts_with("//")) rest.remove_prefix(2);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  rest = rest.substr(0, rest.find(':'));
  return asciiLowercase(std::string(rest)) == QVResultURLScheme;
}

// Pages reach the bridge over HTTPS only; over plain HTTP only in the modes whose
// configuration endpoint is itself plain HTTP (the development modes), where the whole
// payment runs in the clear anyway.
bool reachedSecurely(const platform::net::Url& page) {
  if (page.isHttps()) return true;
  const auto endpoint = QVEnv::baseURL(QVPaymentData::sharedData()->mode().value_or(""));
  return endpoint && platform::net::Url::parse(*endpoint).scheme() == "http";
}

}  // namespace

bool QVWebController::servesOrigin(const std::string& origin) const {
  const auto sender = platform::net::Url::parse(origin);
  if (!sender.isValid() || !reachedSecurely(sender)) return false;
  const auto start = platform::net::Url::parse(startPage);
  if (start.isValid() && sender.scheme() == start.scheme() && sender.host() == start.host() &&
      sender.port() == start.port()) {
    return true;
  }
  const Json* domains = platform::arrayMember(platform::deploySection("paycontrol"), "serverDomains");
  if (!domains) return false;
  return std::any_of(domains->begin(), domains->end(), [&](const Json& pattern) {
    return pattern.is_string() && matchesHostPattern(sender.host(), pattern.get<std::string>());
  });
}

void QVWebController::registerForWebMessage() {
  if (!webView || bridge) return;
  bridge = platform::web::WebViewBridge::bridgeForWebView(webView);
  hearBridgeNavigation();
  registerHandlers(*bridge);
}

void QVWebController::registerHandlers(platform::web::WebViewBridge& target) {
  std::weak_ptr<QVWebController> weak = self();

  // Every handler runs behind two gates: a foreign page gets no answer at all, and
  // while the page is not active only "closePage" answers with data.
  using Handler = std::function<void(QVWebController&, const BridgeRequest&, const Respond&)>;
  auto add = [&](const char* name, bool gated, Handler handler) {
    target.registerHandler(name, [weak, gated, handler](const BridgeRequest& request, Respond respond) {
      auto page = weak.lock();
      if (!page || !page->servesOrigin(request.origin)) return;
      if (gated && !page->servesPayment()) return noAnswer(respond);
      handler(*page, request, respond);
    });
  };

  add("getDeviceInfo", true, [](QVWebController&, const BridgeRequest&, const Respond& respond) {
    answer(respond, envelope(kSucCode, kSucMsg, Json(jsonMsg(QVWebInterface::getDeviceInfo()))));
  });

  add("saveData", true, [](QVWebController&, const BridgeRequest& request, const Respond& respond) {
    answerJsonTextCall(request, respond, &QVWebInterface::saveData, "写文件失败");
  });

  add("getData", true, [](QVWebController&, const BridgeRequest& request, const Respond& respond) {
    const std::string* key = textData(request);
    if (!key) return answer(respond, envelope("1", "传入参数错误"));
    answer(respond, envelope(kSucCode, kSucMsg, QVWebInterface::getDataForKey(*key).value_or(Json(""))));
  });

  add("removeData", true, [](QVWebController&, const BridgeRequest& request, const Respond& respond) {
    const std::string* key = textData(request);
    if (!key) return answer(respond, envelope("1", "传入参数错误"));
    answer(respond, QVWebInterface::removeData(*key) ? successAnswer() : envelope("1", "写文件失败"));
  });

  add("openNewPage", true, [](QVWebController& page, const BridgeRequest& request, const Respond& respond) {
    const std::string* text = textData(request);
    answer(respond, text && page.openNewPage(*text) ? successAnswer() : envelope("1", "URL非法"));
  });

  add("closePage", false, [](QVWebController& page, const BridgeRequest&, const Respond& respond) {
    // A page that goes without having reported leaves the host its cancel, as the payer's
    // confirmed close does.
    page.confirmClose();
    answer(respond, successAnswer());
  });

  add("setPageBackEnable", true, [](QVWebController& page, const BridgeRequest& request, const Respond& respond) {
    const auto& data = request.data;
    if (!data || !(data->is_boolean() || data->is_number())) return answer(respond, envelope("1", "参数错误"));
    page.onBackEnable(data->is_boolean() ? data->get<bool>() : data->get<double>() != 0);
    answer(respond, successAnswer());
  });

  add("payResult", true, [](QVWebController& page, const BridgeRequest& request, const Respond& respond) {
    const std::string* text = textData(request);
    if (!text) return answer(respond, envelope("1", "参数错误"));
    std::optional<QVWebError> error;
    page.payResult(*text, &error);
    answer(respond, error ? errorAnswer(*error) : successAnswer());
  });

  add("payBySDK", true, [](QVWebController& page, const BridgeRequest&, const Respond& respond) {
    auto payDelegate = page.delegate.lock();
    if (!payDelegate || !payDelegate->onSDKPay(page)) return answer(respond, envelope("1", "没有SDK"));
    // The plugin gives this payment's outcome now; the page's own would be a second one.
    page.handOverToPlugin();
    answer(respond, successAnswer());
  });

  add("downloadApp", true, [](QVWebController&, const BridgeRequest& request, const Respond& respond) {
    answerJsonTextCall(request, respond, &QVWebInterface::downloadApp, "URL非法");
  });

  if (!kBuild.bankAppHandlers) {
    // Any other name gets the plain success answer, active page or not; a foreign page
    // still gets nothing.
    target.setDefaultHandler([weak](const BridgeRequest& request, Respond respond) {
      auto page = weak.lock();
      if (!page || !page->servesOrigin(request.origin)) return;
      answer(respond, successAnswer());
    });
    return;
  }

  add("checkBankSchemes", true, [](QVWebController&, const BridgeRequest& request, const Respond& respond) {
    if (!request.data || !request.data->is_array() || request.data->size() > kMostBankSchemes) {
      return answer(respond, envelope("1", "参数错误"));
    }
    // Each text once, in the order the page gave them: the answer's members are appended
    // rather than looked up, which would make the work grow with the square of the list.
    Json found = Json::object();
    auto& members = found.get_ref<Json::object_t&>();
    std::unordered_set<std::string_view> seen;
    const auto& application = platform::Application::shared();
    for (const auto& element : *request.data) {
      if (!element.is_string()) continue;
      const auto& text = element.get_ref<const std::string&>();
      if (!seen.insert(text).second) continue;
      members.Container::emplace_back(text, isValidAddress(text) && application.canOpenURL(text) ? "1" : "0");
    }
    answer(respond, envelope(kSucCode, kSucMsg, found));
  });

  add("openBankApp", true, [weak](QVWebController&, const BridgeRequest& request, const Respond& respond) {
    const std::string* address = textData(request);
    if (!address || isEmpty(*address)) return answer(respond, envelope("1", "参数错误"));
    // A bank app is another app: the host's own result URL would hand the host an
    // outcome that no "payResult" gave.
    if (namesTheHost(*address)) return answer(respond, envelope("2", "拉起失败"));
    const bool modern = platform::Device::systemVersionNumber() >= 10.0;
    const bool universal = address->starts_with("https");
    if (universal && !modern) return answer(respond, envelope("1", "系统不支持"));
    // A successful launch keeps the answer for the bank app's result; a later launch
    // replaces it.
    auto launched = [weak, respond, document = request.document](bool success) {
      if (!success) return answer(respond, envelope("2", "拉起失败"));
      if (auto page = weak.lock()) {
        page->keepBankAppAnswer([respond](const std::string& text) { answer(respond, text); }, document);
      }
    };
    auto& application = platform::Application::shared();
    if (modern) {
      application.openURL(*address, platform::OpenUrlOptions{.universalLinksOnly = universal}, launched);
    } else {
      launched(application.openURL(*address));
    }
  });
}

}  // namespace paycontrol
