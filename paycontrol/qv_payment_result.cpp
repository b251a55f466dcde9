// The dispatcher's result return: parsing the host's result URL, the relay of a bank
// app's answer to the pending web cashier page, and the page's reports.
#include <algorithm>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/text.hpp"

namespace paycontrol {

using platform::Json;

void openURLPlainly(const std::string& url) {
  auto& application = platform::Application::shared();
  if (platform::Device::systemVersionNumber() >= 10.0) {
    application.openURL(url, {}, nullptr);
  } else {
    application.openURL(url);
  }
}

namespace {

// A form-URL-encoded value: every "+" a blank, then percent-decoded as UTF-8.
std::optional<std::string> formDecode(std::string text) {
  std::replace(text.begin(), text.end(), '+', ' ');
  return platform::percentDecode(text);
}

}  // namespace

#if !QV_PAYCONTROL_DEMO
bool QVPaymentControl::isHandleBankPayResult() const {
  auto page = wcdWebVC_.lock();
  return page && page->holdsBankAppAnswer();
}

#endif

void QVPaymentControl::handlePaymentResult(const std::string& url, QVPaymentResultBlock completeBlock) {
#if !QV_PAYCONTROL_DEMO
  if (isHandleBankPayResult()) {
    auto page = wcdWebVC_.lock();
    completionBlock = std::move(completeBlock);
    completionPage_ = page;
    handleBankAppResult(url, *page);
    return;
  }
  // The relay ended with the document that asked for it (the page navigated): the bank
  // app's URL is then the payment's one outcome, given to the host here.
  if (auto page = wcdWebVC_.lock(); page && page->bankAppDocumentGone()) {
    QVWebController::fl2 = false;
    releaseCompletionBlock();
    page->bankAppResultReachedHost();
  }
#endif
  std::optional<std::string> code;
  std::optional<Json> data;
  const auto pairs = queryPairs(url).value_or(std::vector<QueryPair>{});
  // The code is form-URL-encoded like the data (openResultURL): decoded, it is the code
  // the page or the plugin gave, as the bank-app path hands it over. A value that does
  // not decode is taken as it stands.
  if ((pairs.size() == 1 || pairs.size() == 2) && pairs[0].key == "code") {
    code = formDecode(pairs[0].value).value_or(pairs[0].value);
  }
  if (pairs.size() == 2 && pairs[1].key == "data") {
    auto decoded = formDecode(pairs[1].value);
    if (!isEmpty(decoded)) data = platform::parseJson(*decoded);
  }
  if (completeBlock) completeBlock(code, data);
}

#if !QV_PAYCONTROL_DEMO
void QVPaymentControl::handleBankAppResult(const std::string& url, QVWebController& page) {
  std::string code;
  std::string data;
  for (const auto& pair : queryPairs(url).value_or(std::vector<QueryPair>{})) {
    if (pair.key == "code") code = pair.value;
    if (pair.key == "data") data = pair.value;
  }
  const Json answer = {{"code", "0"}, {"msg", "success"}, {"value", {{"code", code}, {"data", data}}}};
  // A copy: the page may replace its callback while answering.
  BridgeResponseCallback callback = page.payResultCallback;
  if (callback) callback(platform::toJsonText(answer));
}

#endif

void QVPaymentControl::onWebPayResult(const Json& result) {
  QVWebController::fl2 = false;
  auto code = platform::stringMember(result, "resultCode");
  if (isEmpty(code)) code = "fail";
  const std::string dataText = platform::stringMember(result, "resultData").value_or(" ");
#if !QV_PAYCONTROL_DEMO
  // The page's result ends its relay: the kept block goes either way, and only the page
  // it was kept for may use it.
  auto block = std::move(completionBlock);
  const bool ownPage = !completionPage_.expired() && completionPage_.lock() == wcdWebVC_.lock();
  releaseCompletionBlock();
  if (isHandleBankPayResult() && block && ownPage) {
    block(code, std::nullopt);
    return;
  }
#endif
  openResultURL(*code, dataText);
}

// A cancelled page takes its pending bank-app payment with it, so the host's block is
// not kept for a later page; like a result, the cancel ends the page's payment.
void QVPaymentControl::onPayCancel(QVWebController&) {
  QVWebController::fl2 = false;
#if !QV_PAYCONTROL_DEMO
  releaseCompletionBlock();
#endif
  openResultURL("cancel", std::nullopt);
}

#if !QV_PAYCONTROL_DEMO
void QVPaymentControl::onPageClosed(QVWebController& page) {
  if (completionPage_.expired() || completionPage_.lock().get() == &page) releaseCompletionBlock();
}

void QVPaymentControl::releaseCompletionBlock() {
  completionBlock = nullptr;
  completionPage_.reset();
}

// This build has no plugin: the page stays on show, is told so ("没有SDK") and may offer
// the payer another way; its outcome still reaches the host.
bool QVPaymentControl::onSDKPay(QVWebController&) {
  return openPluginFromViewController(QVPaymentData::sharedData()->viewController().lock());
}

bool QVPaymentControl::openPluginFromViewController(const std::shared_ptr<platform::ViewController>&) { return false; }
#endif

void QVPaymentControl::openResultURL(const std::string& code, const std::optional<std::string>& dataText) {
  // The code is encoded like the data, so a page's code cannot add pairs of its own.
  std::string url = QVPaymentData::sharedData()->schemeURL().value_or("") + "://" + QVResultURLScheme +
                    "?code=" + QVCodecUtil::urlEncodeString(code);
  if (dataText) url += "&data=" + QVCodecUtil::urlEncodeString(*dataText);
  if (kBuild.relaysBankAppResults) {
    openURLPlainly(url);
  } else {
    platform::Application::shared().openURL(url);
  }
}

}  // namespace paycontrol
