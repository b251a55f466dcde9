// What a screen does with its protocol client's reports: the error table, the analytics
// of a failure, and the rule that every unclaimed failure ends in a message the payer
// can answer.
#include "platform/foundation/log.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/screens/qv_promotion_pannel_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_check_box_view.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvtext::text;

}  // namespace

void QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(long) { dismissAlertView(); }

void QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(long, const platform::Json&) { dismissAlertView(); }

void QVBaseViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  replies_.failureArrived(error);
  const long command = _QVMPService ? _QVMPService->currentCMD() : 0;
  // Without plans the switch must not stay on: the pay would carry a plan never shown.
  if (command == kCmdInstalment) switchInstalmentOff();
  // Only the code's own request failing frees its button: the code of an earlier
  // request stays due, whatever else failed, until its countdown ends.
  if (command == kCmdSms) form_.enableSmsButton();
  // A pay command that failed spent the PIN it carried: the next attempt takes a new
  // one, and no marks stand in the field for keys that were sent already.
  if (command == kCmdRequest) form_.cleanupPasswordFields();
  replies_.showFailure(errorType, error, [this](long type) { return screenHandlesErrorType(type); });
}

void QVBaseViewController::smsCodeAction(platform::Control&) {
  QVQuorvelManager::trackEvent(QVBaseCell::eventPrefix() + "click_get_msg");
  // The reference stays: the field takes the focus back once the code has been asked for.
  if (const auto& focus = form_.mFocusTextField) focus->resignFirstResponder();
  if (!checkSmsParams()) return;
  // Without a client nothing would ever answer the overlay.
  if (!_QVMPService) return;
  showLoadingAlertView();
  postSmsMessage();
}

void QVBaseViewController::postSmsMessage() {
  _QVMPService->postSmsRequestWithFlag(QVDataContainer::instance()->mFirstPayFlag.value_or(""), smsParams());
}

void QVBaseViewController::smsCodeSucceed() {
  dismissAlertView();
  form_.disableSmsButton();
}

void QVBaseViewController::checkBoxHref(const std::string& url, const std::string& title) {
  if (title == text(kTextUserAgreement)) QVQuorvelManager::trackEvent(QVBaseCell::eventPrefix() + "open_user_protocol");
  resignFocus();
  if (auto nav = navigationController())
    nav->pushViewController(QVWebViewController::initWithUrl(platform::net::Url::parse(url), title), true);
}

std::shared_ptr<QVCheckBoxView> QVBaseViewController::addCheckBox(const platform::Json& content, const platform::Rect& frame, int tag,
                                                                  platform::View& parent) {
  auto box = QVCheckBoxView::make(frame, content, self<QVBaseViewController>());
  box->setTag(tag);
  parent.addSubview(box);
  return box;
}

void QVBaseViewController::trackCheckBoxTap(const QVCheckBoxView& box, const std::string& name, const std::string& payName) {
  const auto& prefix = QVDataContainer::instance()->qvPayPrefix;
  if (prefix && !prefix->empty()) {
    QVQuorvelManager::trackEvent(*prefix + name);
  } else {
    QVQuorvelManager::trackEvent(QVBaseCell::payKindPrefix() + payName, platform::Json{{"agree", box.mSelected() ? "Y" : "N"}});
  }
}

std::shared_ptr<QVPromotionPannel> QVBaseViewController::makePromotionPannel(const platform::Json& content) {
  auto pannel = qvscreens::makePromotionPannelViewController();
  pannel->initWithContent(content);
  pannel->hostScreen = weakSelf();
  return pannel;
}

void QVBaseViewController::comunicateToQVMPPollingEndedWithoutReport() {
  comunicateToQVMPDidFailWithErrorType(kErrorOutcomeTimeout, unknownOutcomeText());
}
