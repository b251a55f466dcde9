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

// The form's SMS cell, wherever the screen laid the form out.
std::shared_ptr<QVSmsCodeCell> firstSmsCell(const platform::ViewRef& root) {
  if (!root) return nullptr;
  for (const auto& child : root->subviews()) {
    if (auto cell = std::dynamic_pointer_cast<QVSmsCodeCell>(child)) return cell;
    if (auto inner = firstSmsCell(child)) return inner;
  }
  return nullptr;
}
}  // namespace

void QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(long) { dismissAlertView(); }

void QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(long, const platform::Json&) { dismissAlertView(); }

void QVBaseViewController::trackFailure(const std::string& message) const {
  const long command = _QVMPService ? _QVMPService->currentCMD() : 0;
  std::string event;
  switch (command) {
    case kCmdRules:
    case kCmdBindCardRules: event = payKindPrefix(QVDataContainer::instance()->payType) + "cardNO_fail"; break;
    case kCmdGetUserInfo: event = "login_fail"; break;
    case kCmdRequest:
    case kCmdSms: event = payKindPrefix(QVDataContainer::instance()->payType) + "fail"; break;
    default: return;
  }
  QVQuorvelManager::trackEvent(event, platform::Json{{"errorDesc", message}});
}

void QVBaseViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  // Whatever failed, no outcome of a pay command is awaited any more; the swipe comes
  // back with the overlay's dismissal.
  backSwipeHeld_ = false;
  if (error) trackFailure(*error);
  // Without plans the switch must not stay on: the pay would carry a plan never shown.
  if (_QVMPService && _QVMPService->currentCMD() == kCmdInstalment) switchInstalmentOff();
  const long command = _QVMPService ? _QVMPService->currentCMD() : 0;
  // Only the code's own request failing frees its button: the code of an earlier
  // request stays due, whatever else failed, until its countdown ends.
  if (command == kCmdSms) {
    if (auto sms = firstSmsCell(_paymentElementsView)) sms->enableButton();
  }
  // A pay command that failed spent the PIN it carried: the next attempt takes a new
  // one, and no marks stand in the field for keys that were sent already.
  if (command == kCmdRequest && _paymentElementsView) {
    _paymentElementsView->cleanupPasswordFields();
    applyNextEnabled(canEnableNextButton());
  }
  switch (errorType) {
    case kErrorUnusableReply:
    case kErrorSystem: showAlertViewWithMessage(text(12003)); return;
    case kErrorRefused: showAlertViewWithMessage(error.value_or("")); return;
    case kErrorUnauthorized:
      mClientMustBeTerminated = true;
      showAlertViewWithMessage(text(12008));
      return;
    case kErrorNetwork: showAlertViewWithMessage(text(12002)); return;
    case kErrorRefusedForGood:
      mClientMustBeTerminated = true;
      showAlertViewWithMessage(error.value_or(""));
      return;
    case kErrorIgnored: return;
    default: break;
  }
  // The polling screens end these themselves; on any other screen a silent base would
  // leave the payer behind the overlay, or on the start screen's splash, with no way on.
  if (screenHandlesErrorType(errorType)) return;
  platform::logInfo("screen", "unclaimed error type " + std::to_string(errorType) + " is shown as a message");
  showAlertViewWithMessage(error && !error->empty() ? *error : text(12003));
}

void QVBaseViewController::smsCodeAction(platform::Control&) {
  QVQuorvelManager::trackEvent(QVBaseCell::eventPrefix() + "click_get_msg");
  // The reference stays: the field takes the focus back once the code has been asked for.
  if (mFocusTextField) mFocusTextField->resignFirstResponder();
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
  if (auto sms = firstSmsCell(_paymentElementsView)) sms->disableButton();
}

bool QVBaseViewController::checkSmsParams() {
  if (!_paymentElementsView) return true;
  if (auto problem = _paymentElementsView->checkSmsParamsError()) {
    showAlertViewWithMessage(problem);
    return false;
  }
  return true;
}

crypto::SecureString QVBaseViewController::smsParams() const {
  return _paymentElementsView ? _paymentElementsView->smsParams() : crypto::SecureString();
}

crypto::SecureString QVBaseViewController::paymentParams() const {
  return _paymentElementsView ? _paymentElementsView->paymentParams() : crypto::SecureString();
}

std::optional<std::string> QVBaseViewController::walletPayData() const {
  return _paymentElementsView ? _paymentElementsView->walletPayData() : std::nullopt;
}

void QVBaseViewController::cleanSecretParams() {
  if (_paymentElementsView) _paymentElementsView->cleanupSecretInfo();
  applyNextEnabled(canEnableNextButton());
}

void QVBaseViewController::observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) {
  if (keyPath != QVPointCell::kKeyPath || !QVDataContainer::instance()->pointCell || !mScrollView) return;
  const platform::Rect rect = cell.convertRect(cell.bounds(), mScrollView.get());
  mScrollView->scrollRectToVisible(rect, true);
  for (const auto& child : mScrollView->subviews()) {
    platform::Rect f = child->frame();
    if (f.y() > rect.maxY()) {
      f.origin.y += value;
      child->setFrame(f);
    }
  }
  auto content = mScrollView->contentSize();
  content.height += value;
  mScrollView->setContentSize(content);
}

bool QVBaseViewController::checkPaymentParams() {
  if (_paymentElementsView) {
    if (auto problem = _paymentElementsView->checkPaymentParamsError()) {
      showAlertViewWithMessage(problem);
      return false;
    }
  }
  if (auto box = std::dynamic_pointer_cast<QVCheckBoxView>(mScrollView ? mScrollView->viewWithTag(kAgreementBoxTag) : nullptr)) {
    // A box the server did not mark required is an option, never a barrier; one it did
    // mark stops the payment even when it gave no text to say so.
    if (box->isRequired() && !box->mSelected()) {
      showAlertViewWithMessage(qvtext::unlessEmpty(box->errorInfo()).value_or(text(12006)));
      return false;
    }
  }
  return true;
}

void QVBaseViewController::checkBoxHref(const std::string& url, const std::string& title) {
  if (title == "用户协议") QVQuorvelManager::trackEvent(QVBaseCell::eventPrefix() + "open_user_protocol");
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

bool QVBaseViewController::endOnLostOutcome(long errorType, const Text& error) {
  if (!paymentOutcomeLost(errorType)) return false;
  if (error) trackFailure(*error);
  mClientMustBeTerminated = true;
  showAlertViewWithMessage(unknownOutcomeText());
  return true;
}

std::string QVBaseViewController::unknownOutcomeText() {
  const auto& timeout = QVDataContainer::instance()->timeoutMsg;
  return timeout ? *timeout : text(12013);
}

bool QVBaseViewController::refuseUnnamedCommand(const std::string& cmd) {
  if (!cmd.empty()) return false;
  dismissAlertView();
  showAlertViewWithMessage(text(12003));
  return true;
}

bool QVBaseViewController::paymentOutcomeLost(long errorType) const {
  if (!_QVMPService) return false;
  switch (_QVMPService->currentCMD()) {
    // The pay command: a refusal in the server's words leaves nothing paid, but a reply
    // lost, failed or garbled on the way says nothing about what the server did.
    case kCmdRequest: return errorType == kErrorUnusableReply || errorType == kErrorNetwork;
    // Its outcome query: the server took the payment, and no failure here tells its end.
    case kCmdQuery: return errorType == kErrorUnusableReply || errorType == kErrorRefused || errorType == kErrorNetwork;
    default: return false;
  }
}
