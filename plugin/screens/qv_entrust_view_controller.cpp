/*
 * Shows the service activation form, built from the session's activation elements with an optional
 * licence box and a Next button whose label and action come from the session's action button. Next
 * validates the form and sends that action as a pre-command with the form's parameters. The
 * service's replies then drive the flow: rules push the confirmation screen, a renewed activation
 * request pushes a new activation screen, and a succeeded activation fetches the follow-up rules.
 * When a failed activation may continue, an alert offers Retry and Skip, and only Skip fetches the
 * follow-up rules, once. While it is shown, the screen prunes the navigation stack and holds the
 * session's pay prefix.
 */
#include "plugin/screens/qv_entrust_view_controller.hpp"

#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvlook::kInset;
using qvlook::kRowHeight;
using qvtext::text;
constexpr const char* kPrefix = "entrust_";
}  // namespace

std::shared_ptr<QVEntrustViewController> QVEntrustViewController::make() { return std::make_shared<QVEntrustViewController>(); }

QVEntrustViewController::~QVEntrustViewController() { releaseActions(); }

// Without an action button in the session, the copy stays an empty object, so the label and action
// lookups fall back to their defaults.
void QVEntrustViewController::initActions() {
  if (const auto& button = QVDataContainer::instance()->actionButton) _entrustActionButton = *button;
}

void QVEntrustViewController::releaseActions() { _entrustActionButton = platform::Json::object(); }

void QVEntrustViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // This must come before addSubViews, which reads the button label from the copied action button.
  initActions();
  addSubViews();
}

void QVEntrustViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  if (auto nav = navigationController()) {
    auto stack = nav->viewControllers();
    const auto size = stack.size();
    // Only the first confirmation or user info screen is removed. The break also matters because
    // erase invalidates `it`.
    for (auto it = stack.begin(); it != stack.end(); ++it) {
      const std::string type = (*it)->typeName();
      if (type == "QVPayingViewController" || type == "QVUserInfoViewController") {
        stack.erase(it);
        break;
      }
    }
    // An earlier activation's rules were replaced by the ones this screen shows.
    std::erase_if(stack, [this](const platform::ViewControllerRef& screen) {
      return screen.get() != this && screen->typeName() == "QVEntrustViewController";
    });
    // The stack is reset only when one of the two removals took something out; `size` was taken
    // before both.
    if (stack.size() != size) nav->setViewControllers(stack, false);
  }
  QVQuorvelManager::trackPageBegin("entrust_View");
  QVDataContainer::instance()->qvPayPrefix = kPrefix;
}

void QVEntrustViewController::viewDidDisappear(bool animated) {
  QVQuorvelManager::trackPageEnd("entrust_View");
  // Gone with its stack after the session's end, the screen starts no new session model.
  if (auto data = QVDataContainer::existing()) data->qvPayPrefix.reset();
  QVBaseViewController::viewDidDisappear(animated);
}

void QVEntrustViewController::addNavigationBar() {
  addBackNavigationBar(QVDataContainer::instance()->viewControllerTitle);
}

void QVEntrustViewController::addSubViews() {
  // The order view comes first, then a 15 point gap, the form and the optional licence box, then
  // Next. The content size leaves 74 points below Next's top.
  const double y = addEntrustElements(addOrderViewWithStyle(1) + 15);
  const double width = QVUtils::displayWidth();
  addBtnNextWithTitle(platform::stringOr(_entrustActionButton, "label"), {kInset, y, width - 2 * kInset, kRowHeight},
                      true, mScrollView);
  form_.mBtnNext->setEnabled(canEnableNextButton());
  mScrollView->setContentSize({width, y + 74});
}

double QVEntrustViewController::addEntrustElements(double y) {
  auto data = QVDataContainer::instance();
  const double width = QVUtils::displayWidth();
  form_._paymentElementsView =
      QVPaymentElementsView::make({0, y, width, 0}, data->mEntrustElementArray.value_or(platform::Json::array()),
                                  self<QVBaseViewController>());
  mScrollView->addSubview(form_._paymentElementsView);
  initTextFieldArray();
  const double below = y + form_._paymentElementsView->frame().height() + 12;
  if (!data->serviceCheckBox) return below;
  // Worked example: with the form at y 100 and 88 tall, `below` is 200. The box is placed at 200,
  // and if it stays 40 tall the method returns 252.
  _licenseBox = addCheckBox(*data->serviceCheckBox, {12, below, width - 24, 40}, kAgreementBoxTag, *mScrollView);
  return below + _licenseBox->frame().height() + 12;
}

void QVEntrustViewController::checkBox(QVCheckBoxView& box) {
  // Only the licence box is tracked; any other box's tap is ignored here.
  if (&box == _licenseBox.get()) trackCheckBoxTap(box, "user_protocol", "agree_user_protocol");
}

void QVEntrustViewController::nextAction(platform::Control& sender) {
  QVBaseViewController::nextAction(sender);
  // A form that fails validation, or a screen without a service, stops here before any loading
  // alert is shown.
  if (!checkPaymentParams() || !service()) return;
  const std::string action = platform::stringOr(_entrustActionButton, "action");
  if (refuseUnnamedCommand(action)) return;
  showLoadingAlertView();
  service()->postPreCmd(action, paymentParams());
}

void QVEntrustViewController::postFollowRules() {
  if (!service()) return;
  showLoadingAlertView();
  service()->postFollowRulesRequestWithParams(paymentParams());
}

void QVEntrustViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  // Every event closes the loading alert first, including events this screen does not handle.
  dismissAlertView();
  // A message box's command after the follow-up rules is answered as rules are
  // (kEventRules or kEventRulesNeedActivation); the activation is behind the payer then,
  // so those go on as the card input screen's do, never back to this form.
  if (event == kEventFollowRules || event == kEventRules) {
    takeDefaultStep(&QVEntrustViewController::pushViewControllerToPayingViewController);
  } else if (event == kEventRulesNeedActivation) {
    takeDefaultStep(&QVEntrustViewController::pushViewControllerToEntrustViewController);
  } else if (event == kEventPaymentSucceeded) {
    // A succeeded activation goes straight on to the follow-up rules without an alert.
    postFollowRules();
  } else if (event == kEventSmsSent) {
    smsCodeSucceed();
  }
}

void QVEntrustViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  QVBaseViewController::comunicateToQVMPDidFailWithErrorType(errorType, error);
  if (errorType == kErrorPaymentFailed) {
    if (QVDataContainer::instance()->mFailContinue == "0") {
      showAlertViewWithTitle(text(12001), error, text(10017), text(10018));
      // Arms Skip: the OK of this alert fetches the follow-up rules, while Retry (Cancel) disarms
      // it.
      _canGetFollowRules = true;
    } else {
      // When continuing is not allowed, the secret fields are cleared and a plain message is
      // shown, with no way forward.
      cleanSecretParams();
      showAlertViewWithMessage(error);
    }
  } else if (errorType == kErrorOutcomeTimeout) {
    showAlertViewWithMessage(error);
  }
}

void QVEntrustViewController::buttonOKClicked() {
  QVBaseViewController::buttonOKClicked();
  // A session that must end takes precedence over Skip, and without the armed flag OK does nothing
  // more.
  if (overlay_.mClientMustBeTerminated || !_canGetFollowRules) return;
  // Skip fetches the follow-up rules once; a later alert's OK must not fetch them again.
  _canGetFollowRules = false;
  postFollowRules();
}

void QVEntrustViewController::buttonCancelClicked() {
  QVBaseViewController::buttonCancelClicked();
  _canGetFollowRules = false;
}

void QVEntrustViewController::pullListAnimationDidStart(double change) {
  if (form_.mFocusTextField) form_.mFocusTextField->resignFirstResponder();
  // shiftViews skips null views, so a form without a licence box still moves correctly, and it
  // grows the content height by `change` too.
  shiftViews({form_._paymentElementsView, _licenseBox, form_.mBtnNext}, change);
}

void QVEntrustViewController::pushViewControllerToPayingViewController() {
  resignFocus();
  if (auto nav = navigationController()) nav->pushViewController(qvscreens::makePayingViewController(true), true);
}

void QVEntrustViewController::pushViewControllerToEntrustViewController() {
  resignFocus();
  if (auto nav = navigationController()) nav->pushViewController(qvscreens::makeEntrustViewController(), true);
}

std::shared_ptr<platform::ViewController> qvscreens::makeEntrustViewController() { return QVEntrustViewController::make(); }
