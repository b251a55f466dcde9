// The dispatcher's path choice: the walk over the ordered list, the payment-app launch
// with its enciphered payload and report, and the page openings.
#include <memory>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/dispatch.hpp"

namespace paycontrol {

using platform::Json;

std::optional<std::string> QVPaymentControl::launchQuery(const PaymentSnapshot& payment) {
  auto key = QVCodecUtil::newSessionKey();
  auto scrambled = key ? QVCodecUtil::scrambleSessionKey(*key) : std::nullopt;
  Json payload = {{"tn", payment.tn}, {"scheme", payment.schemeURL}, {"mode", payment.mode}};
  if (payment.appServer) payload["server"] = *payment.appServer;
  auto paydata = key ? QVCodecUtil::tripleDESEncrypt(platform::toJsonText(payload), *key) : std::nullopt;
  if (!paydata || !scrambled) return std::nullopt;
  return "qvpay?paydata=" + *paydata + "&s=" + *scrambled;
}

void QVPaymentControl::openWapPage(const std::string& url, const PaymentSnapshot& payment) {
  // A page that cannot open for the payment fails it, as the payment app fails an order
  // it cannot pay: the host hears of every payment it starts.
  auto encTn = isEmpty(url) || isEmpty(payment.tn) ? std::nullopt : encipheredTn(payment.tn, payment.mode);
  if (!encTn) return openResultURL("fail", std::nullopt);
  auto page = QVWebController::make();
  page->startPage = url + "?s=" + *encTn;
  QVWebController::fl2 = true;
  presentPage(page);
}

void QVPaymentControl::presentPage(const std::shared_ptr<QVWebController>& page) {
  page->delegate = std::static_pointer_cast<QVWebPayDelegate>(shared_from_this());
  auto container = QVNavigationController::make(page);
  if (kBuild.presentsPageFullScreen) container->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
  if (auto host = QVPaymentData::sharedData()->viewController().lock()) host->presentViewController(container, true);
}

}  // namespace paycontrol
