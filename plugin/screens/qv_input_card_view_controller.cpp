/*
 * Card-number entry, used either to pay with a new card or, with _isForAccount, to bind one to the
 * account. The screen stacks the order summary, the bank card cell, an optional link to the
 * supported banks and Next. Next checks the card through legalCardCell, clears any earlier card id
 * and sends either a bind-card-rules request or a rules request for the card's digits. The reply
 * event routes to the confirmation or activation screen through takeDefaultStep. Page time is
 * tracked as "inputCard_View".
 */
#include "plugin/screens/qv_input_card_view_controller.hpp"

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_under_line_button.hpp"

namespace {
using qvlook::kInset;
using qvlook::kRowHeight;
using qvtext::text;
}  // namespace

// Builds the screen with the account flag set; makeInputCardViewController passes false.
std::shared_ptr<QVInputCardViewController> QVInputCardViewController::initForAccount(bool forAccount) {
  auto screen = std::make_shared<QVInputCardViewController>();
  screen->_isForAccount = forAccount;
  return screen;
}

void QVInputCardViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  addSubViews();
}

void QVInputCardViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  QVQuorvelManager::trackPageBegin("inputCard_View");
}

void QVInputCardViewController::viewDidDisappear(bool animated) {
  QVQuorvelManager::trackPageEnd("inputCard_View");
  QVBaseViewController::viewDidDisappear(animated);
}

void QVInputCardViewController::addNavigationBar() {
  addBackNavigationBar(text(_isForAccount ? 17011 : 17010));
}

void QVInputCardViewController::addSubViews() {
  auto data = QVDataContainer::instance();
  const double width = QVUtils::displayWidth();
  // The 10 is in place when addOrderViewWithStyle runs; the card cell then starts 15 points below
  // the y that call returns.
  mYOffset = 10;
  mYOffset = addOrderViewWithStyle(1) + 10 + 5;
  const double y = mYOffset;
  mBankCell = QVNewBankCardCell::make({0, y, width, 60}, data->mInputInfoItem.value_or(platform::Json::object()),
                                      self<QVBaseViewController>());
  mScrollView->addSubview(mBankCell);
  // Rows without a card-number row leave Next free to say so (message 12014); the bar
  // still goes back.
  form_.mTextFieldsArray.clear();
  if (mBankCell->bankCell) {
    mBankCell->bankCell->setLabelText(text(_isForAccount ? 17002 : 17001));
    form_.mTextFieldsArray.push_back(mBankCell->bankCell);
  }
  // The link appears only for a non-empty bank URL. It is right-aligned 12 points from the edge at
  // the cell's top, and its width is measured from its text.
  if (data->mBankUrl && !data->mBankUrl->empty()) {
    const std::string title = text(13011);
    const auto font = platform::Font::systemFont(16);
    const double w = newSizeWithFont(title, font, view()->bounds().width(), platform::LineBreakMode::WordWrapping).width;
    _supportBanks = QVUnderLineButton::make({width - 12 - w, y, w, 16}, title, font);
    std::weak_ptr<QVInputCardViewController> weak = self<QVInputCardViewController>();
    _supportBanks->setMTarget(shared_from_this());
    // The selector holds only a weak reference, so a tap after the screen is gone does nothing.
    _supportBanks->setMSelector([weak] {
      if (auto screen = weak.lock()) screen->showSupportedBank();
    });
    mScrollView->addSubview(_supportBanks);
  }
  // Next sits 30 points below the cell, and the content extends 74 points past Next's top. Its
  // enabled state is read once, here.
  const double nextY = y + mBankCell->frame().height() + 30;
  addBtnNextWithTitle(text(10016), {kInset, nextY, width - 2 * kInset, kRowHeight}, canEnableNextButton(), mScrollView);
  mScrollView->setContentSize({width, nextY + 74});
}

// Focus is dropped before the web screen opens on the bank URL (an empty string if none). The
// event name takes the pay-kind prefix.
void QVInputCardViewController::showSupportedBank() {
  resignFocus();
  if (auto nav = navigationController())
    nav->pushViewController(qvscreens::makeWebViewController(platform::net::Url::parse(QVDataContainer::instance()->mBankUrl.value_or("")),
                                                             text(11002)),
                            true);
  QVQuorvelManager::trackEvent(QVBaseCell::payKindPrefix() + "support_bank");
}

// The overlay goes up before any check, so every early path must replace it (message 12014) or
// dismiss it. The bind path sends the cell's param, or an empty SecureString when it has none. The
// pay path stores the digits as mEntrustedCard and marks this as a first pay of "0" before asking
// for rules.
void QVInputCardViewController::nextAction(platform::Control& sender) {
  QVBaseViewController::nextAction(sender);
  showLoadingAlertView();
  QVQuorvelManager::trackEvent(QVBaseCell::payKindPrefix() + "input_cardNO_next");
  auto cell = mBankCell->legalCardCell();
  if (!cell) {
    showAlertViewWithMessage(text(12014));
    return;
  }
  // Without a client nothing would ever answer the overlay.
  if (!service()) {
    dismissAlertView();
    return;
  }
  // A new card has no id yet: a bound card chosen before must not be named for it.
  QVDataContainer::instance()->mCardId.reset();
  if (_isForAccount) {
    service()->postBindCardRulesRequestWithParams(cell->param().value_or(crypto::SecureString()));
    return;
  }
  auto data = QVDataContainer::instance();
  data->mEntrustedCard = cell->digits();
  data->mFirstPayFlag = "0";
  service()->postRulesRequestWithFlag("0", *data->mEntrustedCard, "1", "1");
}

// The overlay is dismissed for every event; events other than these two only dismiss it.
void QVInputCardViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  dismissAlertView();
  if (event == kEventRules) takeDefaultStep(&QVInputCardViewController::pushViewControllerToPayingViewController);
  if (event == kEventRulesNeedActivation)
    takeDefaultStep(&QVInputCardViewController::pushViewControllerToEntrustViewController);
}

void QVInputCardViewController::pushViewControllerToPayingViewController() {
  resignFocus();
  if (auto nav = navigationController()) nav->pushViewController(qvscreens::makePayingViewController(true), true);
}

void QVInputCardViewController::pushViewControllerToEntrustViewController() {
  resignFocus();
  if (auto nav = navigationController()) nav->pushViewController(qvscreens::makeEntrustViewController(), true);
}

void QVInputCardViewController::pullListAnimationDidStart(double change) {
  // The focus reference stays: the field is only out of the keypad's way.
  if (form_.mFocusTextField) form_.mFocusTextField->resignFirstResponder();
  // _supportBanks is null when there is no bank URL, and is passed as it stands.
  shiftViews({mBankCell, _supportBanks, form_.mBtnNext}, change);
}

void QVInputCardViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  // The cell is widened inside the animation, and its own rotation handling runs after the commit.
  QVBaseCell::widen(mBankCell, QVUtils::rotatedOffset());
  platform::Animations::commitAnimations();
  mBankCell->willRotateToInterfaceOrientation(orientation, duration);
}

std::shared_ptr<QVInputCardViewController> qvscreens::makeInputCardViewController() { return QVInputCardViewController::initForAccount(false); }
