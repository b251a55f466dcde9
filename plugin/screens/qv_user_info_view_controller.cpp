// The account-pay screen's layout: the account data, the offers, the bound card with its
// form (or the new-card entry, or the message), the agreement part and Next.
#include "plugin/screens/qv_user_info_view_controller.hpp"

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_screen_layout.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_under_line_button.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Json;
using platform::Rect;

namespace {
using qvlook::kInset;
using qvlook::kRowHeight;
using qvscreen::areaWidth;
using qvtext::nonEmpty;
using qvtext::text;
// The bound cards as the user-info reply gave them: each an array of card id and two texts.
const Json& userCards() {
  // A static empty array gives callers a reference that stays valid when the container has no
  // cards.
  static const Json none = Json::array();
  const auto& cards = QVDataContainer::instance()->mUserCards;
  // An absent card list, or one that is not an array, counts as no cards.
  return cards && cards->is_array() ? *cards : none;
}
std::string cardText(const Json& card, std::size_t index) {
  // Returns "" when the card is not an array, the index is past its end, or the entry is not a
  // string. For ["id","Bank","1234"], index 1 gives "Bank".
  return card.is_array() && index < card.size() && card[index].is_string() ? card[index].get<std::string>() : "";
}
}  // namespace

std::shared_ptr<QVUserInfoViewController> qvscreens::makeUserInfoViewController() {
  return std::make_shared<QVUserInfoViewController>();
}

QVUserInfoViewController::~QVUserInfoViewController() {
  // existing() is used so that a screen destroyed after the exit does not create a new data
  // container just to clean it.
  releaseLocalDatas();
  // A screen going away after the exit must not start a new session model.
  if (auto data = QVDataContainer::existing()) data->makeUserInfoClean();
  endWalletWait();
}

// True only when limitPayMethod is exactly "01" and a user id is present; an absent limitPayMethod
// compares unequal to the optional and gives false.
bool QVUserInfoViewController::limitedToAccount() const {
  auto data = QVDataContainer::instance();
  return data->limitPayMethod == std::optional<std::string>("01") && data->mUser_id;
}

void QVUserInfoViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  initLocalDatas();
  addSubViews();
}

void QVUserInfoViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  // An alert still pending when the screen appears is closed with its default action.
  if (alertBox()) handleAlertBoxWithDefaultAction(nullptr);
  // Paired with trackPageEnd in viewDidDisappear, so each visit is timed from appearance to
  // disappearance.
  QVQuorvelManager::trackPageBegin("loginpay_View");
}

void QVUserInfoViewController::viewDidDisappear(bool animated) {
  QVQuorvelManager::trackPageEnd("loginpay_View");
  QVBaseViewController::viewDidDisappear(animated);
}

void QVUserInfoViewController::addNavigationBar() {
  const Rect frame{0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), kRowHeight};
  // When the payer is limited to account pay, the left action cancels the payment instead of going
  // back.
  if (limitedToAccount()) {
    _navigationBar = QVNavigationBar::make(frame, text(11021), text(10004), self<QVUserInfoViewController>(),
                                           &QVUserInfoViewController::cancelAction, false);
  } else {
    _navigationBar = QVNavigationBar::make(frame, text(11021), text(10006), self<QVBaseViewController>(),
                                           &QVBaseViewController::backAction, true);
  }
  view()->addSubview(_navigationBar);
}

// The offers are moved out of the container, and its copies are reset, so a later call (as from
// refreshCardRulesView) sees only offers the container has been given since. Each card description
// joins the card's entries 1 and 2 with a space, for example "Bank 1234".
void QVUserInfoViewController::initLocalDatas() {
  auto data = QVDataContainer::instance();
  offers_._promotion.reset();
  offers_._instalment.reset();
  if (data->promotion) offers_._promotion = *data->promotion;
  if (data->instalment) offers_._instalment = *data->instalment;
  data->promotion.reset();
  data->instalment.reset();
  _bindCardDescriptions.clear();
  for (const auto& card : userCards()) _bindCardDescriptions.push_back(cardText(card, 1) + " " + cardText(card, 2));
}

void QVUserInfoViewController::releaseLocalDatas() {
  offers_._promotion.reset();
  offers_._instalment.reset();
  _bindCardDescriptions.clear();
}

// Lays out the main view from y = 0 in three cases: bound cards with their rules, a new-card entry
// when addCardTip is set, or only the empty-account message. Each step adds its height to y, and
// _mainView sits 15 below the order view.
void QVUserInfoViewController::addSubViews() {
  auto data = QVDataContainer::instance();
  const double width = QVUtils::displayWidth();
  const double h = addOrderViewWithStyle(1);
  _mainView = platform::View::make({0, h + 15, width, 0});
  mScrollView->addSubview(_mainView);
  double y = addUserInfosViewWithOriginY(0);
  if (offers_._promotion) y += makePromotionViewAtY(y) + kInset;
  std::string title;
  bool withAgreement = true;
  if (!userCards().empty()) {
    // Only the bound-card branch sets mFirstPayFlag to "1".
    data->mFirstPayFlag = "1";
    title = text(10002);
    // The -1 overlaps the card row with the next part by one point.
    y += addCardListViewWithOriginY(y) - 1;
    if (offers_._instalment) y += makeInstalmentViewAtY(y);
    y += addCardRules(data->mUserRules.value_or(Json::array()), y - 1);
  } else if (nonEmpty(data->addCardTip)) {
    _noBindCards = true;
    title = *data->addCardTip;
    y += makeInputAtY(y);
  } else {
    _noBindCards = true;
    withAgreement = false;
    title = text(10006);
    y += showNoCardInfoAtY(y) + kInset;
  }
  if (withAgreement) y += addIndicatorViewWithOriginY(y) + kInset;
  // Without the agreement part, Next is enabled from the start; otherwise canEnableNextButton
  // decides.
  addBtnNextWithTitle(title, {kInset, y, width - 2 * kInset, kRowHeight}, withAgreement ? canEnableNextButton() : true, _mainView);
  // Example: with an order view of 100 and y at 300, the main view starts at 115, and the content
  // is 445 + kRowHeight, 30 of which is bottom margin.
  _mainView->setFrame({0, h + 15, width, y + kRowHeight});
  mScrollView->setContentSize({width, h + 15 + y + kRowHeight + 30});
}

double QVUserInfoViewController::addUserInfosViewWithOriginY(double y) {
  const auto& info = QVDataContainer::instance()->mUserInfo;
  // Missing account info builds an empty form instead of failing.
  _userInfoView = QVPaymentElementsView::make({kInset, y, areaWidth(), 0}, info.value_or(Json::array()),
                                              self<QVBaseViewController>(), nullptr, kInset);
  _mainView->addSubview(_userInfoView);
  return _userInfoView->frame().height();
}

double QVUserInfoViewController::makePromotionViewAtY(double y) {
  // The promotion is drawn with indent 0, the instalment below it with kInset.
  offers_._promotionView = QVPromotionView::make({0, y, QVUtils::displayWidth(), 0}, *offers_._promotion, 0,
                                                 QVPromotionView::kPromotion, self<QVBaseViewController>());
  _mainView->addSubview(offers_._promotionView);
  return offers_._promotionView->frame().height();
}

double QVUserInfoViewController::makeInstalmentViewAtY(double y) {
  offers_._instalmentView = QVPromotionView::make({0, y, QVUtils::displayWidth(), 0}, *offers_._instalment, kInset,
                                                  QVPromotionView::kInstalment, self<QVBaseViewController>());
  _mainView->addSubview(offers_._instalmentView);
  return offers_._instalmentView->frame().height();
}

double QVUserInfoViewController::addCardListViewWithOriginY(double y) {
  // The old card row is removed first, so a refresh replaces the row instead of stacking a second
  // one.
  if (_defaultCardView) _defaultCardView->removeFromSuperview();
  // A negative index wraps to a huge size_t, falls outside the list, and shows an empty
  // description.
  const auto index = static_cast<std::size_t>(_selectedCardIndex);
  _defaultCardView = QVDefaultCardView::make({0, y, QVUtils::displayWidth(), kRowHeight},
                                             index < _bindCardDescriptions.size() ? _bindCardDescriptions[index] : "");
  _defaultCardView->addTarget(self<QVUserInfoViewController>(), &QVUserInfoViewController::cardRowTapped, platform::TouchUpInside);
  _mainView->addSubview(_defaultCardView);
  return _defaultCardView->frame().height();
}

double QVUserInfoViewController::addCardRules(const Json& rules, double y) {
  // The old form is removed before the new one; initTextFieldArray runs only after the new form is
  // in place.
  if (form_._paymentElementsView) form_._paymentElementsView->removeFromSuperview();
  form_._paymentElementsView = QVPaymentElementsView::make({0, y, QVUtils::displayWidth(), 0}, rules,
                                                           self<QVBaseViewController>(), nullptr, kInset);
  _mainView->addSubview(form_._paymentElementsView);
  initTextFieldArray();
  return form_._paymentElementsView->frame().height() + kInset;
}

double QVUserInfoViewController::makeInputAtY(double y) {
  auto data = QVDataContainer::instance();
  const double width = QVUtils::displayWidth();
  _cardInputCell = QVNewBankCardCell::make({0, y, width, 0}, data->mInputInfoItem.value_or(Json::array()), self<QVBaseViewController>());
  // The field list is emptied, so it holds only the bank cell, when the input cell has one.
  form_.mTextFieldsArray.clear();
  if (_cardInputCell->bankCell) {
    _cardInputCell->bankCell->setLabelText(text(17002));
    form_.mTextFieldsArray.push_back(_cardInputCell->bankCell);
  }
  _mainView->addSubview(_cardInputCell);
  // The supported-bank link appears only when mBankUrl is set. It is right-aligned on the card
  // row: with width 320 and a text 80 wide, x is 240 - kInset.
  if (nonEmpty(data->mBankUrl)) {
    const std::string title = text(13011);
    const double linkWidth = sizeWithFontSize(title, 16, width).width;
    auto link = QVUnderLineButton::make({width - kInset - linkWidth, y, linkWidth, kRowHeight}, title, platform::Font::systemFont(16));
    // The closure holds the screen only weakly; once the screen is gone, a tap on the link does
    // nothing.
    std::weak_ptr<QVUserInfoViewController> weak = self<QVUserInfoViewController>();
    link->setMTarget(self<QVUserInfoViewController>());
    link->setMSelector([weak] {
      if (auto screen = weak.lock()) screen->showSupportedBank();
    });
    _mainView->addSubview(link);
    bankLink_ = link;
  }
  return _cardInputCell->frame().height() + kInset;
}

double QVUserInfoViewController::showNoCardInfoAtY(double y) {
  // The message is measured at font 16 in the main view's width minus both insets. The returned
  // height has no margin; the caller adds kInset.
  const double width = _mainView->frame().width() - 2 * kInset;
  const std::string message = QVDataContainer::instance()->userEmptyInfo.value_or("");
  const double height = sizeWithFontSize(message, 16, width).height;
  auto label = QVViews::wrapLabelWithFrame({kInset, y, width, height}, message, 16, qvlook::bodyTextColor());
  _mainView->addSubview(label);
  return height;
}

// Builds the agreement box when UserServiceUrl is an object, then the bind link 9 below it when
// UserBindUrl is an object. With neither, the height is 0, yet the caller still adds kInset.
double QVUserInfoViewController::addIndicatorViewWithOriginY(double y) {
  auto data = QVDataContainer::instance();
  const double width = areaWidth();
  if (_indicatorView) _indicatorView->removeFromSuperview();
  _indicatorView = platform::View::make({0, y, width, 0});
  double height = 0;
  if (data->UserServiceUrl && data->UserServiceUrl->is_object()) {
    const Json& service = *data->UserServiceUrl;
    Json box = {
        {"label", text(13006)},     {"href_label", text(service, "label")},   {"required", "0"},
        {"checked", "0"},           {"href_title", text(kTextUserAgreement)}, {"href_url", text(service, "href")},
        {"error_info", text(12006)}};
    height = addCheckBox(box, {kInset, 0, width, 40}, kAgreementBoxTag, *_indicatorView)->frame().height();
  }
  if (data->UserBindUrl && data->UserBindUrl->is_object()) {
    auto link = QVUnderLineButton::make({kInset, height + 9, width, 0}, text(*data->UserBindUrl, "label"), platform::Font::systemFont(16));
    std::weak_ptr<QVUserInfoViewController> weak = self<QVUserInfoViewController>();
    link->setMTarget(self<QVUserInfoViewController>());
    link->setMSelector([weak] {
      if (auto screen = weak.lock()) screen->pushViewToBindUrlViewContriller();
    });
    _indicatorView->addSubview(link);
    // Each link adds kInset plus its own height, although it was placed 9 below the box.
    height += kInset + link->frame().height();
  }
  const Rect f = _indicatorView->frame();
  _indicatorView->setFrame({f.x(), f.y(), f.width(), height});
  _mainView->addSubview(_indicatorView);
  return height;
}

// Rebuilds everything below the account form after a card change. Unlike addSubViews, it uses
// mPayElementArray instead of mUserRules and always gives the bound-card title and the agreement
// part.
void QVUserInfoViewController::refreshCardRulesView() {
  auto data = QVDataContainer::instance();
  const double width = QVUtils::displayWidth();
  initLocalDatas();
  for (auto* offer : {&offers_._promotionView, &offers_._instalmentView}) {
    if (*offer) (*offer)->removeFromSuperview();
    offer->reset();
  }
  double y = _userInfoView ? _userInfoView->frame().height() : 0;
  if (offers_._promotion) y += makePromotionViewAtY(y) + kInset;
  y += addCardListViewWithOriginY(y);
  // The instalment view is shifted up by 1, and its height shortened by 1, to close the gap under
  // the card row.
  if (offers_._instalment) y += makeInstalmentViewAtY(y - 1) - 1;
  y += addCardRules(data->mPayElementArray.value_or(Json::array()), y - 2);
  y += addIndicatorViewWithOriginY(y) + kInset;
  // The previous Next button is removed, so the screen never holds two.
  if (form_.mBtnNext) form_.mBtnNext->removeFromSuperview();
  addBtnNextWithTitle(text(10002), {kInset, y, width - 2 * kInset, kRowHeight}, canEnableNextButton(), _mainView);
  // A fixed 74 is added here, where addSubViews adds kRowHeight.
  y += 74;
  const Rect main = _mainView->frame();
  _mainView->setFrame({main.x(), main.y(), main.width(), y});
  // The content ends at the main view's bottom, without the 30-point margin that addSubViews adds.
  mScrollView->setContentSize({mScrollView->contentSize().width, _mainView->frame().maxY()});
}

// A null view is ignored; only the origin moves, so the size is kept.
void QVUserInfoViewController::resetFrameOfView(const platform::ViewRef& view, double yOffset) {
  if (!view) return;
  Rect f = view->frame();
  f.origin.y += yOffset;
  view->setFrame(f);
}

// The main view and the scroll content grow by the same offset, so the content keeps covering the
// main view.
void QVUserInfoViewController::growMain(double offset) {
  const Rect main = _mainView->frame();
  _mainView->setFrame({main.x(), main.y(), main.width(), main.height() + offset});
  auto content = mScrollView->contentSize();
  content.height += offset;
  mScrollView->setContentSize(content);
}

// Focus is dropped before the main view moves by the change, and the content height follows by the
// same amount.
void QVUserInfoViewController::pullListAnimationDidStart(double change) {
  resignFocus();
  resetFrameOfView(_mainView, change);
  auto content = mScrollView->contentSize();
  content.height += change;
  mScrollView->setContentSize(content);
}

// Acts only for QVPointCell's key path, when the container has a pointCell and the main view
// exists. Children whose top lies below the cell's bottom move by value, and the main view grows
// to match. Children overlapping the cell stay in place.
void QVUserInfoViewController::observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) {
  if (keyPath != QVPointCell::kKeyPath || !QVDataContainer::instance()->pointCell || !_mainView) return;
  const Rect rect = cell.convertRect(cell.bounds(), _mainView.get());
  // The cell's rect is converted separately into scroll-view coordinates, because scrolling needs
  // them there.
  mScrollView->scrollRectToVisible(cell.convertRect(cell.bounds(), mScrollView.get()), true);
  for (const auto& child : _mainView->subviews())
    if (child->frame().y() > rect.maxY()) resetFrameOfView(child, value);
  growMain(value);
}

void QVUserInfoViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
  // The four views are widened by the same offset inside one "BaseView" animation block, so they
  // change together over the rotation's duration.
  const double offset = QVUtils::rotatedOffset();
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  for (const platform::ViewRef& v : {platform::ViewRef(_cardListView), _mainView, platform::ViewRef(_userInfoView), platform::ViewRef(_cardInputCell)})
    QVBaseCell::widen(v, offset);
  platform::Animations::commitAnimations();
  // The bound-card row re-fits itself, as on the order screen.
  if (_defaultCardView) _defaultCardView->willRotateToInterfaceOrientation(orientation, duration);
  // The account form and the card entry get the rotation too, after the animation block has been
  // committed.
  if (_userInfoView) _userInfoView->willRotateToInterfaceOrientation(orientation, duration);
  if (_cardInputCell) _cardInputCell->willRotateToInterfaceOrientation(orientation, duration);
}
