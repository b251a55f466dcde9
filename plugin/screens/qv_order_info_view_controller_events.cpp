// The order screen's actions: Next, the server's answers, the chooser, the bound-card
// list with its unbinding, the links and Cancel.
#include "platform/net/url.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/screens/qv_input_card_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_user_info_view_controller.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_texts.hpp"

using platform::Json;

namespace {
using qvtext::text;
}  // namespace

// A card's id is element 0 of its entry. A missing list, an index out of range or a malformed
// entry gives nullopt.
std::optional<std::string> QVOrderInfoViewController::cardId(std::int64_t index) const {
  const auto& cards = QVDataContainer::instance()->mBindCardArray;
  if (!cards || !cards->is_array() || index < 0 || index >= static_cast<std::int64_t>(cards->size())) return std::nullopt;
  const Json& card = (*cards)[static_cast<std::size_t>(index)];
  if (!card.is_array() || card.empty() || !card[0].is_string()) return std::nullopt;
  return card[0].get<std::string>();
}

void QVOrderInfoViewController::nextAction(platform::Control& sender) {
  QVBaseViewController::nextAction(sender);
  // Without a client nothing would ever answer the overlay.
  if (!_QVMPService) return;
  // Every branch below either posts a request, whose answer arrives in comunicateToQVMP..., or
  // replaces this overlay with an alert; None just dismisses it.
  showLoadingAlertView();
  auto data = QVDataContainer::instance();
  switch (area_) {
    case Area::MerchantCard: {
      data->defaultPayMode = "1";
      data->mFirstPayFlag = "0";
      data->mCardId.reset();
      // Without a bank cell an empty number is sent; mCardId is cleared because no stored card is
      // used.
      auto digits = newCardCell_->bankCell ? newCardCell_->bankCell->digits() : crypto::SecureString();
      _QVMPService->postRulesRequestWithFlag("0", digits, "1", "1");
      return;
    }
    case Area::Login:
      // The form is checked before anything is sent, and any problem is shown instead of a
      // request.
      if (auto problem = form_._paymentElementsView->checkPaymentParamsError()) {
        showAlertViewWithMessage(problem);
        return;
      }
      data->defaultPayMode = "2";
      _QVMPService->postGetUserInfoRequestWithParams(form_._paymentElementsView->paymentParams());
      // The password has gone to the server; it does not wait in the field for the
      // rest of the session.
      cleanSecretParams();
      return;
    case Area::BoundCard: {
      // An invalid index sends an empty id; the id, or its absence, is stored in mCardId for the
      // later screens.
      const auto id = cardId(_commCardIndex);
      data->defaultPayMode = "1";
      data->mFirstPayFlag = "1";
      data->mCardId = id;
      _QVMPService->postRulesRequestWithFlag("1", id.value_or(""), "1", "1");
      QVQuorvelManager::trackEvent("bankpay_choose_bankcard_next");
      return;
    }
    case Area::NewCard: {
      // A null cell means the typed number did not pass the cell's own checks: message 12014 is
      // shown and nothing is sent.
      auto cell = newCardCell_ ? newCardCell_->legalCardCell() : nullptr;
      if (!cell) {
        showAlertViewWithMessage(text(12014));
        return;
      }
      data->defaultPayMode = "1";
      data->mEntrustedCard = cell->digits();
      data->mFirstPayFlag = "0";
      data->mCardId.reset();
      QVQuorvelManager::trackEvent("bankpay_input_cardNO_next");
      _QVMPService->postRulesRequestWithFlag("0", *data->mEntrustedCard, "1", "1");
      return;
    }
    case Area::None: dismissAlertView(); return;
  }
}

void QVOrderInfoViewController::pushNext(const platform::ViewControllerRef& next) {
  // Records this copy's pay mode before the push, so the next screen sees which way the payer
  // chose.
  QVDataContainer::instance()->payType = payMode_;
  resignFocus();
  if (auto nav = navigationController()) nav->pushViewController(next, true);
}

void QVOrderInfoViewController::pushViewControllerToPayingViewController() { pushNext(qvscreens::makePayingViewController()); }
void QVOrderInfoViewController::pushViewControllerToEntrustViewController() { pushNext(qvscreens::makeEntrustViewController()); }
void QVOrderInfoViewController::pushViewToUserInfoViewController() { pushNext(qvscreens::makeUserInfoViewController()); }
void QVOrderInfoViewController::pushViewToInputViewController() { pushNext(qvscreens::makeInputCardViewController()); }

// The chooser's copies are pushed as non-root, so they get Back instead of Cancel.
void QVOrderInfoViewController::pushViewToDirectPay() {
  QVDataContainer::instance()->payType = kPayTypeCard;
  QVQuorvelManager::trackEvent("open_bankpay");
  if (auto nav = navigationController())
    nav->pushViewController(qvscreens::makeOrderInfoViewController(kPayTypeCard, false), true);
}

void QVOrderInfoViewController::pushViewToAccountPay() {
  QVDataContainer::instance()->payType = kPayTypeAccount;
  QVQuorvelManager::trackEvent("open_loginpay");
  if (auto nav = navigationController())
    nav->pushViewController(qvscreens::makeOrderInfoViewController(kPayTypeAccount, false), true);
}

void QVOrderInfoViewController::storeLoginName() const {
  if (!_QVMPService) return;
  for (const auto& cell : form_.mTextFieldsArray) {
    auto user = std::dynamic_pointer_cast<QVUserNameCell>(cell);
    if (!user) continue;
    // When encryption yields nothing, the file is not written.
    if (auto sealed = _QVMPService->encryptString(user->text())) QVUtils::writeUserIdToFile(*sealed, "UserAccount");
  }
}

void QVOrderInfoViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  QVBaseViewController::comunicateToQVMPDidSucceedWithEvent(event);
  std::weak_ptr<QVOrderInfoViewController> weak = self<QVOrderInfoViewController>();
  // Wraps a push in a closure that holds only a weak pointer, so a box answered after this screen
  // has gone pushes nothing.
  auto step = [weak](void (QVOrderInfoViewController::*push)()) -> Step {
    return [weak, push] {
      if (auto screen = weak.lock()) ((*screen).*push)();
    };
  };
  switch (event) {
    case kEventCardUnbound:
      // The list and the area are rebuilt after this report has been handled.
      platform::RunLoop::main().post([weak] {
        if (auto screen = weak.lock()) screen->refreshCommCard();
      });
      return;
    case kEventRules:
    case kEventRulesNeedActivation: {
      Step next = step(event == kEventRules ? &QVOrderInfoViewController::pushViewControllerToPayingViewController
                                            : &QVOrderInfoViewController::pushViewControllerToEntrustViewController);
      // When the server sent a box, the push waits for the box's default action; otherwise it runs
      // at once.
      if (alertBox()) {
        handleAlertBoxWithDefaultAction(next);
      } else {
        next();
      }
      return;
    }
    case kEventUserInfo: {
      // The login name is saved only after the server has accepted the login.
      storeLoginName();
      auto data = QVDataContainer::instance();
      if (data->mUser_id) QVQuorvelManager::trackEvent("login", {{"sysid", *data->mUser_id}});
      pushViewToUserInfoViewController();
      return;
    }
    default: return;
  }
}

void QVOrderInfoViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  if (error) {
    // "21" ends the order here as on every other screen: the message's OK ends the
    // plugin, instead of leaving a Next the server can only refuse again.
    if (errorType == kErrorRefusedForGood) overlay_.mClientMustBeTerminated = true;
    showAlertViewWithMessage(error);
    return;
  }
  QVBaseViewController::comunicateToQVMPDidFailWithErrorType(errorType, error);
}

void QVOrderInfoViewController::refreshCommCard() {
  auto data = QVDataContainer::instance();
  // The index is read and reset to -1 first, so a repeated unbind report cannot remove a second
  // card.
  const auto index = _shouldDeletedCardId;
  _shouldDeletedCardId = -1;
  const auto count = static_cast<std::int64_t>(_bindCardDescriptions.size());
  if (index < 0 || index >= count || !data->mBindCardArray || !data->mBindCardArray->is_array()) return;
  Json remaining = Json::array();
  // Removes the entry from both the stored array and the descriptions, keeping their indexes
  // aligned. For example [A,B,C] with index 1 becomes [A,C], and the row then shows A.
  for (std::size_t i = 0; i < data->mBindCardArray->size(); ++i) {
    if (static_cast<std::int64_t>(i) != index) remaining.push_back((*data->mBindCardArray)[i]);
  }
  data->mBindCardArray = remaining;
  _bindCardDescriptions.erase(_bindCardDescriptions.begin() + index);
  if (!_bindCardDescriptions.empty()) {
    _commCardIndex = 0;
    if (commCardView_) commCardView_->setText(_bindCardDescriptions.front());
  } else {
    // Once the last card is gone the area is rebuilt as new-card entry.
    removeSubViews();
    addSubViewsWithNewCard();
  }
  if (auto list = cardList_.lock()) list->refreshListAfterDeleted();
}

void QVOrderInfoViewController::didChoosedChannelAtIndex(std::int64_t index) {
  // Only index 0 switches, and only when account info exists; "01" blocks the switch in both
  // modes.
  if (index != 0 || !_supportAccountPayMode) return;
  if (QVDataContainer::instance()->limitPayMethod == std::optional<std::string>("01")) return;
  if (payMode_ == kPayTypeAccount) {
    pushViewToDirectPay();
  } else {
    pushViewToAccountPay();
  }
}

void QVOrderInfoViewController::showBindCardsList() {
  resignFocus();
  auto list = QVListView::initWithFrame(view()->bounds(), _bindCardDescriptions);
  list->editable = true;
  list->selectedIndex = _commCardIndex;
  list->headerTitle = text(17004);
  const auto& other = QVDataContainer::instance()->mOtherCard_info;
  // The footer shows the "label" of mOtherCard_info when there is one. The list is held weakly, so
  // this screen does not keep it alive.
  list->footerTitle = other ? platform::stringMember(*other, "label") : std::nullopt;
  list->delegate = self<QVOrderInfoViewController>();
  view()->addSubview(list);
  cardList_ = list;
}

void QVOrderInfoViewController::listView(QVListView&, std::int64_t index) {
  const auto count = static_cast<std::int64_t>(_bindCardDescriptions.size());
  // An index in range selects that card. An index past the cards opens card input; a negative one
  // does nothing.
  if (index >= 0 && index < count) {
    _commCardIndex = index;
    if (commCardView_) commCardView_->setText(_bindCardDescriptions[static_cast<std::size_t>(index)]);
    QVQuorvelManager::trackEvent("bankpay_choose_bankcard", {{"pos", std::to_string(index)}});
    return;
  }
  if (index >= count) pushViewToInputViewController();
}

void QVOrderInfoViewController::listViewDidDeletedAtIndex(std::int64_t index) {
  const auto id = cardId(index);
  if (!id || !_QVMPService) return;
  showLoadingAlertView();
  // The index is kept for refreshCommCard; without an id or a client no request goes out and no
  // overlay is shown.
  _shouldDeletedCardId = index;
  _QVMPService->postUnBindCardRequestWithCardId(*id);
}

namespace {
void pushPage(QVOrderInfoViewController& screen, const std::optional<std::string>& href, const std::string& title) {
  // A missing href is parsed as an empty string.
  if (auto nav = screen.navigationController())
    nav->pushViewController(qvscreens::makeWebViewController(platform::net::Url::parse(href.value_or("")), title), true);
}
}  // namespace

void QVOrderInfoViewController::openLinkPage(const QVDataContainer::Value& link, const std::string& event) {
  // Focus is dropped even when there is no link to open.
  resignFocus();
  if (!link) return;
  pushPage(*this, platform::stringMember(*link, "href"), platform::stringOr(*link, "label"));
  QVQuorvelManager::trackEvent(event);
}

void QVOrderInfoViewController::showFindPwd() { openLinkPage(QVDataContainer::instance()->findPwdUrl, "login_forget_pwd"); }

void QVOrderInfoViewController::showReg() { openLinkPage(QVDataContainer::instance()->RegUrl, "login_by_register"); }

void QVOrderInfoViewController::showSupportedBank() {
  resignFocus();
  pushPage(*this, QVDataContainer::instance()->mBankUrl, text(11002));
  QVQuorvelManager::trackEvent(payKindPrefix(payMode_) + "support_bank");
}

void QVOrderInfoViewController::cancelAction(platform::Control&) {
  resignFocus();
  // Marks that the next OK answers the cancel question, not an ordinary message.
  mExitPlugin = true;
  showAlertViewWithTitle(text(12001), text(13003), text(10004), text(10001));
}

void QVOrderInfoViewController::buttonOKClicked() {
  if (!mExitPlugin) {
    QVBaseViewController::buttonOKClicked();
    return;
  }
  // OK on the cancel question ends the plugin with "cancel".
  dismissAlertView();
  exitWithResult("cancel");
}

void QVOrderInfoViewController::buttonCancelClicked() {
  QVBaseViewController::buttonCancelClicked();
  // Any Cancel clears the mark, so a later message's OK does not end the plugin.
  mExitPlugin = false;
}
