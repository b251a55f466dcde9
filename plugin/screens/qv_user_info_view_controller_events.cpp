// The account-pay screen's actions: paying (with the host's wallet-password check), the
// bound-card list, the change of phone, the offers, the exit confirmation and the
// reactions to the server.
#include "platform/foundation/device.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_input_card_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_succeed_view_controller.hpp"
#include "plugin/screens/qv_user_info_view_controller.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_bank_num_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_params.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_toast.hpp"

using platform::Json;

namespace {
using qvtext::nonEmpty;
using qvtext::text;
std::string cardId(std::int64_t index) {
  const auto& cards = QVDataContainer::instance()->mUserCards;
  // Casting the size to a signed count lets a negative index fail the same range test as one past
  // the end, so both give the empty id rather than reading outside the list.
  if (!cards || !cards->is_array() || index < 0 || index >= static_cast<std::int64_t>(cards->size())) return "";
  // Each card entry is an array whose first element is its id: with entries ["C1", …] and ["C2",
  // …], index 1 gives "C2". An entry that is not such an array, or whose first element is not a
  // string, gives "" too.
  const Json& card = (*cards)[static_cast<std::size_t>(index)];
  return card.is_array() && !card.empty() && card[0].is_string() ? card[0].get<std::string>() : "";
}
}  // namespace

// Paying.

void QVUserInfoViewController::nextAction(platform::Control& sender) {
  // The base reacts to the tap first; the branches below are chosen by what the account has to pay
  // with.
  QVBaseViewController::nextAction(sender);
  auto data = QVDataContainer::instance();
  // A bound card pays; without one, a non-empty add-card tip means a first card is being bound;
  // without either, Next asks to exit when the session is limited to the account, and otherwise
  // goes back to the root screen.
  if (!_noBindCards) {
    // When the form's checks fail, such as an unticked agreement, no loading overlay is shown and
    // nothing is sent.
    if (!checkPaymentParams() || !_QVMPService) return;
    showLoadingAlertView();
    // The command may first wait on the host's wallet-password check before the pay is sent.
    postCommonCmd("pay");
    QVQuorvelManager::trackEvent("loginpay_apply");
  } else if (nonEmpty(data->addCardTip)) {
    QVQuorvelManager::trackEvent("bankpay_input_cardNO_next");
    // A null cell means the typed card number did not pass as legal, so the alert is shown and no
    // bind request leaves.
    auto cell = _cardInputCell ? _cardInputCell->legalCardCell() : nullptr;
    if (!cell) {
      showAlertViewWithMessage(text(12014));
      return;
    }
    if (!_QVMPService) return;
    showLoadingAlertView();
    // A cell without a parameter sends an empty secure string rather than nothing.
    _QVMPService->postBindCardRulesRequestWithParams(cell->param().value_or(crypto::SecureString()));
  } else if (limitedToAccount()) {
    // Limited to the account, Next behaves like the bar's cancel and opens the exit confirmation.
    cancelAction(sender);
  } else if (auto nav = navigationController()) {
    nav->popToRootViewController(true);
  }
}

crypto::SecureString QVUserInfoViewController::getPayElement() {
  ParamsFragment fragment;
  // The fixed pay_type 1, pay_mode 2 and bind yes come first, then the form's values. With a form
  // holding only a hidden token T1, the fragment is exactly those four pairs.
  fragment.add("pay_type", "1").add("pay_mode", "2").add("bind", "yes").append(paymentParams());
  // Each offer view adds its chosen option only when that view exists.
  if (offers_._promotionView) fragment.append(offers_._promotionView->optionParams());
  if (offers_._instalmentView) fragment.append(offers_._instalmentView->optionParams());
  // The fragment's content is moved out as one secure string.
  return fragment.take();
}

void QVUserInfoViewController::postCommonCmd(const std::string& cmd) {
  // From here only the pay's outcome may end the session, also while the host checks
  // the wallet password.
  stopOfferRequests();
  const auto wallet = walletPayData();
  // No wallet data, or empty wallet data, means the host is not asked.
  if (!wallet || wallet->empty()) {
    // A form with a wallet password pays only after the host has checked it.
    if (form_._paymentElementsView && form_._paymentElementsView->securityWalletCell()) {
      walletFailed(text(12003));
      return;
    }
    // Without a wallet cell the pay leaves at once, with the command the caller named.
    postPayCommand(cmd, getPayElement());
    return;
  }
  // Any earlier wait is ended first, so a repeated call leaves one observer and one timer, not
  // two.
  endWalletWait();
  // Both the observer and the timer hold only a weak reference, so they keep no closed screen
  // alive and do nothing once it is gone.
  std::weak_ptr<QVUserInfoViewController> weak = self<QVUserInfoViewController>();
  walletObservation_ = platform::NotificationCenter::defaultCenter().addObserver(kWalletNotification, [weak](const platform::Notification& n) {
    if (auto screen = weak.lock()) screen->walletDidVerifyPWD(n);
  });
  // A host that never answers must not keep the payer behind the overlay.
  walletTimer_ = platform::RunLoop::main().after(kWalletAnswerLimit, [weak] {
    if (auto screen = weak.lock()) screen->walletFailed(text(12003));
  });
  auto host = QVDataContainer::instance()->mDelegate.lock();
  // asked is false both when the host is gone and when it declines the data.
  const bool asked = host && host->WalletPayResult(Json(*wallet));
  // Without the host's check nothing would ever answer.
  if (!asked && awaitingWallet()) walletFailed(text(12003));
}

void QVUserInfoViewController::endWalletWait() {
  // Whichever comes first, the answer or the timer, passes through here and so cancels the other.
  walletObservation_.reset();
  // The timer is checked first, so this also works when no wait is pending.
  if (walletTimer_) walletTimer_->invalidate();
  walletTimer_.reset();
}

void QVUserInfoViewController::walletFailed(const std::string& message) {
  endWalletWait();
  // The loading overlay goes before the message, so the message is not left behind it.
  dismissAlertView();
  showAlertViewWithMessage(message);
}

void QVUserInfoViewController::walletDidVerifyPWD(const platform::Notification& notification) {
  // Holds the screen for the whole call, because endWalletWait drops the observation whose closure
  // delivered it.
  auto keep = shared_from_this();
  endWalletWait();
  const Json& info = notification.userInfo;
  // Only the status "00" counts as a verified password. The pay always goes as "pay", with the
  // form read afresh at this point.
  if (platform::stringMember(info, "status") == std::optional<std::string>("00")) {
    postPayCommand("pay", getPayElement());
  } else if (auto error = platform::stringMember(info, "error")) {
    // A host message is shown in a titled alert after the overlay is taken down.
    dismissAlertView();
    showAlertViewWithTitle(text(12001), *error, std::nullopt, text(10001));
  } else {
    // Neither a verified password nor a message: the payer is told, nothing is sent.
    walletFailed(text(12003));
  }
}

// Bound cards and the phone.

void QVUserInfoViewController::showBindCardsList() {
  // Focus is dropped so the keyboard is not left over the list.
  resignFocus();
  _cardListView = QVListView::initWithFrame(view()->bounds(), _bindCardDescriptions);
  _cardListView->headerTitle = text(17004);
  // The footer is the add-card row. A tap on it reaches listView with an index one past the
  // descriptions.
  _cardListView->footerTitle = QVDataContainer::instance()->addCardTip;
  // The list marks the card shown now, not one whose rules are still pending.
  _cardListView->selectedIndex = _selectedCardIndex;
  _cardListView->delegate = self<QVUserInfoViewController>();
  view()->addSubview(_cardListView);
}

void QVUserInfoViewController::listView(QVListView&, std::int64_t index) {
  // With two bound cards, index 2 is the footer and opens the card input screen; nothing is sent.
  if (index == static_cast<std::int64_t>(_bindCardDescriptions.size())) {
    pushViewToInputViewController();
    return;
  }
  if (!_QVMPService) return;
  QVQuorvelManager::trackEvent("loginpay_choose_bankcard", Json{{"pos", std::to_string(index)}});
  // The shown card stays as it is: _selectedCardIndex takes this index only when the rules arrive,
  // so a failed request leaves the old card shown.
  _indexBeforeSelected = index;
  showLoadingAlertView();
  // For row 1 this asks for the rules of card "C2", sent as first_pay_flag 1, card C2, pay_type 1,
  // pay_mode 2.
  _QVMPService->postRulesRequestWithFlag("1", cardId(index), "1", "2");
}

void QVUserInfoViewController::modifyAction() {
  if (!_QVMPService) return;
  // The flag makes the next rules reply lead to confirmation instead of refreshing the card part.
  // Every success event and every failure clear it.
  _handleModifyPhone = true;
  resignFocus();
  showLoadingAlertView();
  // The change is asked for the card shown now, not a pending choice.
  _QVMPService->postModifyPhoneRequestWithCard(cardId(_selectedCardIndex));
}

// The ways on.

namespace {
void pushOn(const std::shared_ptr<platform::NavigationController>& nav, const platform::ViewControllerRef& screen) {
  // With no navigation controller the screen is not shown.
  if (nav) nav->pushViewController(screen, true);
}
}  // namespace

void QVUserInfoViewController::pushViewToInputViewController() {
  pushOn(navigationController(), QVInputCardViewController::initForAccount(true));
}

void QVUserInfoViewController::pushViewControllerToPayingViewController() {
  resignFocus();
  pushOn(navigationController(), qvscreens::makePayingViewController(true));
}

void QVUserInfoViewController::pushViewControllerToEntrustViewController() {
  resignFocus();
  pushOn(navigationController(), qvscreens::makeEntrustViewController());
}

void QVUserInfoViewController::pushViewToSuccessViewContriller() {
  QVQuorvelManager::trackEvent("loginpay_succeed");
  pushOn(navigationController(), qvscreens::makeSucceedViewController());
}

void QVUserInfoViewController::pushViewToBindUrlViewContriller() {
  resignFocus();
  const auto& bind = QVDataContainer::instance()->UserBindUrl;
  // The href is empty when the session has no bind URL, or the URL has no string href. The page's
  // title is the kit's own text, not the server's label.
  const std::string href = bind ? platform::stringMember(*bind, "href").value_or("") : "";
  pushOn(navigationController(), qvscreens::makeWebViewController(platform::net::Url::parse(href), text(11023)));
}

void QVUserInfoViewController::showSupportedBank() {
  resignFocus();
  auto data = QVDataContainer::instance();
  pushOn(navigationController(), qvscreens::makeWebViewController(platform::net::Url::parse(data->mBankUrl.value_or("")), text(11002)));
  // The event name is the pay kind's prefix followed by "support_bank".
  QVQuorvelManager::trackEvent(payKindPrefix(data->payType) + "support_bank");
}

// Offers.

void QVUserInfoViewController::stayToast(const std::string& message) { QVToast::initWithStayMessage(message, view())->show(); }

void QVUserInfoViewController::promotionAndInstalmentCooperate(QVPromotionView& sender) {
  // The sender is held for the call, since the request and the animation below may change the
  // views around it.
  auto keep = sender.shared_from_this();
  // Only selecting the instalment asks the server. Any other change, including unselecting it,
  // just animates to the box's state.
  if (&sender != offers_._instalmentView.get() || !sender.didSelected()) {
    sender.animationWithStatus(sender.didSelected());
    return;
  }
  // The instalment is priced with the chosen promotion's options, or with none when there is no
  // promotion view.
  if (platform::Device::profile().reachability != platform::Reachability::None && _QVMPService) {
    showLoadingAlertView();
    _QVMPService->postGetInstalmentWithCmd("instalment",
                                           offers_._promotionView ? offers_._promotionView->optionParams() : "");
    return;
  }
  sender.animationWithStatus(sender.didSelected());
  // Offline, the box is tapped again and a stay toast is shown, so the instalment does not stay
  // chosen without a server reply.
  sender.checkBox()->tapAction();
  stayToast("网络连接异常，请连接网络重试！");
}

void QVUserInfoViewController::promotionViewWillChangeFrameWithOffset(QVPromotionView& changed, double offset) {
  // Only a change in the promotion moves the card row, the instalment, the card input and the bank
  // link. The form, the indicator and Next move for either view.
  const bool promotion = &changed == offers_._promotionView.get();
  if (promotion) {
    for (const platform::ViewRef& v : {platform::ViewRef(_defaultCardView), platform::ViewRef(offers_._instalmentView),
                                       platform::ViewRef(_cardInputCell), bankLink_})
      resetFrameOfView(v, offset);
  }
  resetFrameOfView(form_._paymentElementsView, offset);
  resetFrameOfView(_indicatorView, offset);
  resetFrameOfView(form_.mBtnNext, offset);
  // The main view grows by the same offset, so the moved views stay inside it.
  growMain(offset);
  // A promotion change voids a chosen instalment's terms, so the instalment box is tapped and the
  // change message follows after a delay.
  if (promotion && offers_._instalmentView && offers_._instalmentView->didSelected()) {
    offers_._instalmentView->checkBox()->tapAction();
    std::weak_ptr<QVUserInfoViewController> weak = self<QVUserInfoViewController>();
    platform::RunLoop::main().after(kPromotionToastDelay, [weak] {
      if (auto screen = weak.lock()) screen->stayToast(QVDataContainer::instance()->promotionChangeInfo.value_or(""));
    });
  }
}

void QVUserInfoViewController::promotionRealPayAmountChange() {
  // Works the same way as the promotion case, without the delay, and only when an instalment is
  // chosen.
  if (!offers_._instalmentView || !offers_._instalmentView->didSelected()) return;
  offers_._instalmentView->checkBox()->tapAction();
  stayToast(QVDataContainer::instance()->promotionChangeInfo.value_or(""));
}

// Exit confirmation.

void QVUserInfoViewController::cancelAction(platform::Control&) {
  resignFocus();
  // Marks the alert as the exit confirmation, so its OK may end the plugin.
  mExitPlugin = true;
  showAlertViewWithTitle(text(12001), text(13003), text(10004), text(10001));
}

void QVUserInfoViewController::buttonOKClicked() {
  QVBaseViewController::buttonOKClicked();
  if (overlay_.mClientMustBeTerminated) return;  // the base has already ended the plugin
  // Only under the "01" pay-method limit does OK on the exit confirmation end the plugin with
  // "cancel". The test shows this for sup_pay_method "01".
  if (QVDataContainer::instance()->limitPayMethod == std::optional<std::string>("01") && mExitPlugin) {
    dismissAlertView();
    exitWithResult("cancel");
  }
}

void QVUserInfoViewController::buttonCancelClicked() {
  QVBaseViewController::buttonCancelClicked();
  // Cancelling clears the mark, so the OK of a later, unrelated alert does not exit.
  if (QVDataContainer::instance()->limitPayMethod == std::optional<std::string>("01")) mExitPlugin = false;
}

// The card the next screens pay with, which their Change of the phone names: the card
// whose rules or phone change was asked for, none for a card being bound.
void QVUserInfoViewController::noteCardPaidWith() {
  auto data = QVDataContainer::instance();
  if (_noBindCards) {
    data->mCardId.reset();
  } else {
    // After a change of phone with card 0 shown, this stores "C1". After choosing row 1, it stores
    // "C2".
    data->mCardId = cardId(_handleModifyPhone ? _selectedCardIndex : _indexBeforeSelected);
  }
}

// Server reports.

void QVUserInfoViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  // The base handles the event first; the screen's own reaction follows.
  QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(event);
  auto data = QVDataContainer::instance();
  switch (event) {
    case kEventSmsSent: smsCodeSucceed(); break;
    case kEventPaymentSucceeded:
      payCommandPaid();
      // The card number kept for the PIN block and the secret parameters go as soon as the payment
      // succeeds, before the result screen.
      data->mMessageBlock.reset();
      cleanSecretParams();
      pushViewToSuccessViewContriller();
      break;
    case kEventRules:
      // A plain card choice commits the pending index and rebuilds the card part, then runs any
      // pending box's default action. A phone change, or a card being bound, goes on to
      // confirmation instead.
      if (!_noBindCards && !_handleModifyPhone) {
        _selectedCardIndex = _indexBeforeSelected;
        refreshCardRulesView();
        if (alertBox()) handleAlertBoxWithDefaultAction(nullptr);
      } else {
        noteCardPaidWith();
        pushViewControllerToPayingViewController();
      }
      break;
    case kEventRulesNeedActivation:
      noteCardPaidWith();
      // The activation screen opens through the default step, which the test shows comes after the
      // pending box's OK.
      takeDefaultStep(&QVUserInfoViewController::pushViewControllerToEntrustViewController);
      break;
    case kEventInstalmentChanged: instalmentReplied(); break;
    default: break;
  }
  // Cleared after every success event, including ones that do not concern the phone.
  _handleModifyPhone = false;
}

void QVUserInfoViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  // A failed change of phone must not turn the next card's rules into a confirmation.
  _handleModifyPhone = false;
  // A payment that may have gone through unseen ends the plugin on the message's OK, as
  // after the time-out, rather than let the payer pay again.
  if (endOnLostOutcome(errorType, error)) return;
  // Only failures that do not end the plugin reach the base.
  QVBaseViewController::comunicateToQVMPDidFailWithErrorType(errorType, error);
  if (errorType == kErrorPaymentFailed) {
    // A refused payment drops the secrets and shows the reason. The plugin stays open so the payer
    // can try again.
    cleanSecretParams();
    showAlertViewWithMessage(error);
  } else if (errorType == kErrorOutcomeTimeout) {
    // A time-out marks the session to end, so the message's OK ends the plugin.
    overlay_.mClientMustBeTerminated = true;
    showAlertViewWithMessage(error);
  }
}
