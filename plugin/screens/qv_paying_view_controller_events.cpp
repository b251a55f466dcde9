// What the confirmation screen does with its protocol client's reports and with the
// buttons of its own questions.
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/screens/qv_paying_view_controller.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvtext::text;
}  // namespace

void QVPayingViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  dismissAlertView();
  auto data = QVDataContainer::instance();
  switch (event) {
    case kEventSmsSent: smsCodeSucceed(); break;
    case kEventPaymentSucceeded:
      if (!_preCmdProcess) {
        payCommandPaid();
        data->mMessageBlock.reset();
        cleanSecretParams();
        pushViewToSuccessViewContriller();
      } else {
        _didEntrustSuccess = true;
        showLoadingAlertView();
        postCommonCmd(platform::stringOr(_payActionButton, "action"));
      }
      break;
    case kEventRules: takeDefaultStep(&QVPayingViewController::pushViewControllerToPayingViewController); break;
    case kEventRulesNeedActivation:
      takeDefaultStep(&QVPayingViewController::pushViewControllerToEntrustViewController);
      break;
    case kEventInstalmentChanged: instalmentReplied(); break;
    default: break;
  }
}

void QVPayingViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  // Where the payment may have gone through unseen, the message's OK ends the plugin, as
  // after the time-out; the pre-command pays nothing.
  if (!_preCmdProcess && endOnLostOutcome(errorType, error)) return;
  QVBaseViewController::comunicateToQVMPDidFailWithErrorType(errorType, error);
  switch (errorType) {
    case kErrorPaymentFailed:
      if (_preCmdProcess && QVDataContainer::instance()->mFailContinue == "0") {
        showAlertViewWithTitle(text(12001), error, text(10017), text(10018));
        _canContinuePayWithQueryError = true;
      } else {
        cleanSecretParams();
        showAlertViewWithMessage(error);
      }
      break;
    case kErrorOutcomeTimeout:
      // After the payment itself the outcome is unknown: the plugin ends rather than
      // let the payer pay again.
      if (!_preCmdProcess) overlay_.mClientMustBeTerminated = true;
      showAlertViewWithMessage(error);
      break;
    case kErrorReopenNeeded:
      _needReopen = true;
      showAlertViewWithTitle(text(12001), error, text(10004), text(17003));
      break;
    default: break;
  }
}

void QVPayingViewController::buttonOKClicked() {
  QVBaseViewController::buttonOKClicked();
  // The plugin is ending; nothing more may leave.
  if (overlay_.mClientMustBeTerminated) return;
  if (_canContinuePayWithQueryError) {
    // Skip pays once: a later alert's OK must never send the payment again.
    _canContinuePayWithQueryError = false;
    showLoadingAlertView();
    postCommonCmd(platform::stringOr(_payActionButton, "action"));
  }
  if (_needReopen) {
    _needReopen = false;
    startReopen();
  }
}

void QVPayingViewController::buttonCancelClicked() {
  QVBaseViewController::buttonCancelClicked();
  _needReopen = false;
  _canContinuePayWithQueryError = false;
}

void QVPayingViewController::startReopen() {
  if (!service()) return;
  showLoadingAlertView();
  service()->postReopenRequest();
}
