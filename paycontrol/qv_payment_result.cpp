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

void QVPaymentControl::handlePaymentResult(const std::string& url, QVPaymentResultBlock completeBlock) {
  if (takesResultURL(url, completeBlock)) return;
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

void QVPaymentControl::onWebPayResult(const Json& result) {
  QVWebController::fl2 = false;
  auto code = platform::stringMember(result, "resultCode");
  if (isEmpty(code)) code = "fail";
  const std::string dataText = platform::stringMember(result, "resultData").value_or(" ");
  if (takesPageResult(*code)) return;
  openResultURL(*code, dataText);
}

// A cancelled page takes its pending bank-app payment with it, so the host's block is
// not kept for a later page; like a result, the cancel ends the page's payment.
void QVPaymentControl::onPayCancel(QVWebController&) {
  QVWebController::fl2 = false;
  endBankAppRelay();
  openResultURL("cancel", std::nullopt);
}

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
