// The demo host build's own part of the dispatcher: the walk on the main thread over
// "app", "jar" and "wap" with the install prompt, the payment-app launch by URL scheme,
// the plugin for "jar" and the plugin's result. Linked into paycontrol_demo only;
// qv_payment_control_full.cpp is the full build's part.
#include <cctype>
#include <memory>

#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_plugin_entry.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/call_stack.hpp"
#include "plugin/gate/qv_launch_gate.hpp"

namespace paycontrol {

using platform::Json;

namespace {

std::shared_ptr<QVPayPluginEntry>& entrySlot() {
  static std::shared_ptr<QVPayPluginEntry> entry;
  return entry;
}

// The truth value of a configuration flag: a text is true when it begins, after blanks,
// with Y, y, T, t or a digit from 1 to 9 ("false" and "0" are not).
bool truthValue(const Json* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (!value->is_string()) return false;
  const auto& text = value->get_ref<const std::string&>();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const char c = text[first];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

std::shared_ptr<QVPayPluginEntry> payPluginEntry() { return entrySlot(); }
void setPayPluginEntry(std::shared_ptr<QVPayPluginEntry> entry) { entrySlot() = std::move(entry); }

void QVPaymentControl::startFlavourPayment(const std::optional<std::string>& tn,
                                           const std::weak_ptr<platform::ViewController>& viewController) {
  viewController_ = viewController.lock();
  // A payment without a tn clears the gate: the plugin never opens for it.
  qvgate::setDispatcherLaunchDigest(tn);
}

void QVPaymentControl::walkConfigs(Json list, PaymentSnapshot payment) { walkOnMainThread(list, payment); }

// This build keeps no bank-app relay: every result URL and page result goes to the host.
bool QVPaymentControl::takesResultURL(const std::string&, QVPaymentResultBlock&) { return false; }
bool QVPaymentControl::takesPageResult(const std::optional<std::string>&) { return false; }
void QVPaymentControl::endBankAppRelay() {}

void QVPaymentControl::walkOnMainThread(const Json& configs, const PaymentSnapshot& payment) {
  auto data = QVPaymentData::sharedData();
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  std::function<void()> pending;
  bool promptRaised = false;
  for (const Json& config : configs) {
    if (!config.is_object()) continue;
    const std::string type = platform::stringOr(config, "type");
    if (type == "app") {
      data->setAppServer(platform::stringMember(config, "app_server"));
      const Json* packages = platform::arrayMember(config, "package_info");
      std::optional<std::string> openable;
      for (const Json& package : sortedBySort(packages ? *packages : Json::array())) {
        const auto schema = platform::stringMember(package, "schema");
        if (!isEmpty(schema) && platform::Application::shared().canOpenURL(*schema)) {
          openable = schema;
          break;
        }
      }
      if (openable) {
        pending = [weak, schema = *openable] {
          if (auto self = weak.lock()) self->launchPaymentAppWithSchema(schema);
        };
        break;
      }
      if (truthValue(platform::member(config, "need_install")) && !alertShowed_) {
        downloadURL_ = platform::stringOr(config, "url");
        showInstallPrompt(platform::stringOr(config, "install_msg"));
        promptRaised = true;
      }
    } else if (type == "jar") {
      data->setJarServer(platform::stringMember(config, "app_server"));
      pending = [weak] {
        if (auto self = weak.lock()) self->openPluginFromViewController(QVPaymentData::sharedData()->viewController().lock());
      };
      break;
    } else if (type == "wap") {
      pending = [weak, url = platform::stringOr(config, "url"), payment] {
        if (auto self = weak.lock()) self->openWapPage(url, payment);
      };
      break;
    }
  }
  if (!promptRaised && !alertShowed_) {
    if (pending) pending();
    return;
  }
  // The prompt on screen decides; a newer payment clears what it would run.
  nextBlock = std::move(pending);
}

void QVPaymentControl::showInstallPrompt(const std::string& message) {
  alertShowed_ = true;
  installPrompt_ = platform::AlertView::make("提示", message, weak_from_this(), std::string("取消"), {"确定"});
  installPrompt_->show();
}

void QVPaymentControl::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (&alert != installPrompt_.get()) return;
  alertShowed_ = false;
  installPrompt_.reset();
  auto step = std::move(nextBlock);
  nextBlock = nullptr;
  if (index == 0) {
    if (step) step();
    return;
  }
  // "确定" abandons the payment for the download: the pending step is dropped.
  const std::string url = std::move(downloadURL_);
  downloadURL_.clear();
  if (!isEmpty(url)) platform::Application::shared().openURL(url);
}

void QVPaymentControl::launchPaymentAppWithSchema(const std::string& schema) {
  auto data = QVPaymentData::sharedData();
  const PaymentSnapshot payment{generation_.load(), data->tn().value_or(""), data->schemeURL().value_or(""),
                                data->mode().value_or(""), data->appServer()};
  // The outcome of the open is not looked at: the walk has ended.
  if (auto query = launchQuery(payment)) platform::Application::shared().openURL(schema + *query);
}

bool QVPaymentControl::openPluginFromViewController(const std::shared_ptr<platform::ViewController>& controller) {
  platform::CallFrame frame("-[QVPaymentControl openPluginFromViewController:]");
  auto data = QVPaymentData::sharedData();
  if (auto entry = payPluginEntry()) {
    entry->open(data->tn(), data->mode(), controller,
                std::static_pointer_cast<QVPayPluginDelegate>(shared_from_this()), data->jarServer());
  }
  return true;
}

bool QVPaymentControl::onSDKPay(QVWebController&) {
  auto host = QVPaymentData::sharedData()->viewController().lock();
  if (!host) return openPluginFromViewController(nullptr);
  // The plugin is presented once the page has gone: never on the turn of the dismissal.
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  std::weak_ptr<platform::ViewController> weakHost = host;
  host->dismissViewController(false, [weak, weakHost] {
    if (auto self = weak.lock()) self->openPluginFromViewController(weakHost.lock());
  });
  return true;
}

void QVPaymentControl::QVPayPluginResult(const Json& result) {
  qvgate::clearDispatcherLaunchDigest();
  auto code = platform::stringMember(result, "code");
  if (isEmpty(code)) code = "fail";
  openResultURL(*code, platform::stringMember(result, "data").value_or(" "));
}

bool QVPaymentControl::isPaymentAppInstalled() {
  // The cache holds the last payment's list, which for a plugin or page payment names no
  // payment app; the built-in list names every one the next payment may open.
  bool installed = false;
  const auto found = [&](const Json&) {
    installed = true;
    return false;
  };
  forEachOpenablePackage(localPaymentConfigs(), found);
  if (!installed) forEachOpenablePackage(defaultPaymentConfigs(), found);
  return installed;
}

}  // namespace paycontrol
