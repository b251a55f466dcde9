// The order screen's data, its frame and the five pay areas.
#include "plugin/screens/qv_order_info_view_controller.hpp"

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_init_view_controller.hpp"
#include "plugin/screens/qv_screen_layout.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_under_line_button.hpp"

using platform::Json;
using platform::Rect;

namespace {
using qvlook::kBarHeight;

using qvlook::kInset;
using qvlook::kRowHeight;
using qvscreen::areaWidth;
using qvtext::text;

// The label is made with zero height, and callers place the next row at its frame height plus 5.
std::shared_ptr<QVLableCell> heading(const std::string& title) {
  return QVLableCell::make({kInset, 0, areaWidth(), 0}, title, platform::Font::systemFont(16), qvlook::bodyTextColor());
}

// Returns the stored value only when it is present and a JSON array, otherwise a static empty
// array. Loops and empty() checks then need no null test, and the returned reference stays valid.
const Json& arrayOr(const QVDataContainer::Value& value) {
  static const Json empty = Json::array();
  return value && value->is_array() ? *value : empty;
}

}  // namespace

// type becomes payMode_; isRoot chooses between the Cancel and Back bars and decides whether the
// pay-channel chooser can appear.
std::shared_ptr<QVOrderInfoViewController> QVOrderInfoViewController::initWithType(long type, bool isRoot) {
  auto screen = std::make_shared<QVOrderInfoViewController>();
  screen->payMode_ = type;
  screen->_isRootViewController = isRoot;
  return screen;
}

std::shared_ptr<QVOrderInfoViewController> qvscreens::makeOrderInfoViewController(long type, bool isRoot) {
  return QVOrderInfoViewController::initWithType(type, isRoot);
}

void QVOrderInfoViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // makeDatas must come first, because the areas read _payChannels, _loginRules and
  // _bindCardDescriptions.
  makeDatas();
  addSubViews();
}

void QVOrderInfoViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  if (auto nav = navigationController()) {
    const auto stack = nav->viewControllers();
    // When the start screen is anywhere in the navigation stack, the stack becomes this screen
    // alone, so Back can never return to the start screen.
    const bool underStart = std::any_of(stack.begin(), stack.end(), [](const platform::ViewControllerRef& screen) {
      return std::dynamic_pointer_cast<QVInitViewController>(screen) != nullptr;
    });
    if (underStart) nav->setViewControllers({shared_from_this()}, false);
  }
  // Paired with the trackPageEnd in viewDidDisappear under the same "order_View" key.
  QVQuorvelManager::trackPageBegin("order_View");
}

void QVOrderInfoViewController::viewDidDisappear(bool animated) {
  QVQuorvelManager::trackPageEnd("order_View");
  QVBaseViewController::viewDidDisappear(animated);
}

void QVOrderInfoViewController::addNavigationBar() {
  const Rect frame{0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), kBarHeight};
  const auto title = QVDataContainer::instance()->orderViewTitle;
  // The root copy's left button runs cancelAction with text 10004; a chooser copy runs backAction
  // with 10006.
  if (_isRootViewController) {
    _navigationBar = QVNavigationBar::make(frame, title, text(10004), self<QVOrderInfoViewController>(),
                                           &QVOrderInfoViewController::cancelAction, false);
  } else {
    _navigationBar = QVNavigationBar::make(frame, title, text(10006), self<QVBaseViewController>(),
                                           &QVBaseViewController::backAction, true);
  }
  view()->addSubview(_navigationBar);
}

void QVOrderInfoViewController::makeDatas() {
  auto data = QVDataContainer::instance();
  // Account pay is offered only when the session holds mAccount_info.
  _supportAccountPayMode = data->mAccount_info.has_value();
  _payChannels.clear();
  if (_supportAccountPayMode) {
    // At most one entry is added, the heading of the other way to pay, so the chooser's index 0 is
    // the only one that matters. Account mode offers card pay (17001) unless limitPayMethod is
    // "01"; card mode offers account login (17002).
    if (payMode_ == kPayTypeAccount && data->limitPayMethod != std::optional<std::string>("01"))
      _payChannels.push_back(text(17001));
    if (payMode_ == kPayTypeCard) _payChannels.push_back(text(17002));
  }
  // Login form rows: a user name of 1 to 64 letters, digits, '.', '@' or '_', and a password. They
  // are rebuilt with empty values on every makeDatas.
  _loginRules = Json::array({
      {{"placeholder", text(17006)}, {"name", "user_name"}, {"value", ""}, {"label", ""}, {"type", "user_name"},
       {"regexp", "[.@_A-Za-z0-9]{1,64}"}, {"tip", ""}},
      {{"placeholder", text(17007)}, {"name", "password"}, {"value", ""}, {"label", ""}, {"type", "password"}, {"tip", ""}},
  });
  _bindCardDescriptions.clear();
  // Each bound card is read as an array: element 0 is the id used by cardId, and elements 1 and 2
  // form the shown text. For example ["c1","Bank","1234"] gives "Bank 1234", and a card that is
  // not an array gives " ".
  for (const Json& card : arrayOr(data->mBindCardArray)) {
    auto part = [&card](std::size_t i) {
      return card.is_array() && card.size() > i && card[i].is_string() ? card[i].get<std::string>() : std::string();
    };
    _bindCardDescriptions.push_back(part(1) + " " + part(2));
  }
}

// The merchant supplied the card number when any input row has type "pan" and readonly is the
// string "true".
bool QVOrderInfoViewController::didHasMerchantPan() const {
  for (const Json& row : arrayOr(QVDataContainer::instance()->mInputInfoItem)) {
    if (platform::stringOr(row, "type") == "pan" && platform::stringOr(row, "readonly") == "true") return true;
  }
  return false;
}

void QVOrderInfoViewController::addSubViews() {
  auto data = QVDataContainer::instance();
  // The order panel comes first. The pay area starts 15 below it, and that point is also the
  // starting scroll height.
  const double order = addOrderViewWithStyle(0);
  _subviewOriginY += order + 15;
  _scrollViewHeight = _subviewOriginY;
  mScrollView->setContentSize({QVUtils::displayWidth(), _scrollViewHeight});
  // With "001" no pay area is built and area_ stays None, so Next only dismisses its loading
  // overlay.
  if (data->limitPayMethod == std::optional<std::string>("001")) return;
  // The card-reader mode is never offered in this system (no reader screen exists).
  if (didHasMerchantPan()) {
    // Order of precedence: merchant card, then account login (account mode with account info
    // only), then bound cards, then new-card entry.
    addSubViewsWithMerchantCard();
  } else if (payMode_ == kPayTypeAccount && _supportAccountPayMode) {
    addSubViewsWithAccount();
  } else if (!arrayOr(data->mBindCardArray).empty()) {
    addSubViewsWithCommCards();
  } else {
    addSubViewsWithNewCard();
  }
}

void QVOrderInfoViewController::placeSubView() {
  mSubView = platform::View::make({0, _subviewOriginY, QVUtils::displayWidth(), 0});
  mSubView->setBackgroundColor(platform::Color::clear());
  mScrollView->addSubview(mSubView);
}

// Grows the area and the scroll content by the same amount; removeSubViews later subtracts the
// area's whole height.
void QVOrderInfoViewController::growSubView(double by) {
  Rect f = mSubView->frame();
  mSubView->setFrame({f.x(), f.y(), f.width(), f.height() + by});
  _scrollViewHeight += by;
  mScrollView->setContentSize({QVUtils::displayWidth(), _scrollViewHeight});
}

void QVOrderInfoViewController::addNextButton(double y, bool enabled) {
  const auto action = QVDataContainer::instance()->orderViewAction;
  // Next's title is the "label" of orderViewAction, or empty when the session has none.
  const std::string title = action ? platform::stringOr(*action, "label") : std::string();
  addBtnNextWithTitle(title, {kInset, y, areaWidth(), kRowHeight}, enabled, mSubView);
}

std::shared_ptr<QVUnderLineButton> QVOrderInfoViewController::addLink(const Rect& frame, const std::string& title, bool bold,
                                                                     void (QVOrderInfoViewController::*action)()) {
  auto link = QVUnderLineButton::make(frame, title, bold ? platform::Font::boldSystemFont(16) : platform::Font::systemFont(16));
  // The closure holds only a weak pointer and does nothing once the screen is gone. The link is
  // also kept in links_, which the login area checks to decide on extra height.
  std::weak_ptr<QVOrderInfoViewController> weak = self<QVOrderInfoViewController>();
  link->setMTarget(shared_from_this());
  link->setMSelector([weak, action] {
    if (auto screen = weak.lock()) ((*screen).*action)();
  });
  mSubView->addSubview(link);
  links_.push_back(link);
  return link;
}

// Links placed against the right edge take their width first.
namespace {
Rect rightAligned(const std::shared_ptr<QVUnderLineButton>& link) {
  Rect f = link->frame();
  // Uses the link's current width, so it must run after the link has sized itself. With an inset
  // of 12 on a 375-wide display, a 100-wide link gets x 263.
  f.origin.x = QVUtils::displayWidth() - kInset - f.width();
  return f;
}
}  // namespace

void QVOrderInfoViewController::addSubViewsWithAccount() {
  area_ = Area::Login;
  mNewCard = false;
  placeSubView();
  auto title = heading(text(17002));
  mSubView->addSubview(title);
  form_._paymentElementsView = QVPaymentElementsView::make({0, title->frame().height() + 5, QVUtils::displayWidth(), 0},
                                                           _loginRules, self<QVBaseViewController>());
  mSubView->addSubview(form_._paymentElementsView);
  // The fields must be collected before fillStoredLoginName searches them for the user-name cell.
  initTextFieldArray();
  fillStoredLoginName();
  const double nextY = form_._paymentElementsView->frame().maxY() + 12;
  addNextButton(nextY, canEnableNextButton());
  // The links share one row 56 below Next's top: find-password on the left, register
  // right-aligned. Only the taller one adds height, plus 12 when any link was placed.
  double height = nextY + 56;
  auto data = QVDataContainer::instance();
  double linkHeight = 0;
  if (data->findPwdUrl) {
    auto link = addLink({kInset, nextY + 56, areaWidth(), 0}, platform::stringOr(*data->findPwdUrl, "label"), false,
                        &QVOrderInfoViewController::showFindPwd);
    linkHeight = std::max(linkHeight, link->frame().height());
  }
  if (data->RegUrl) {
    auto link = addLink({kInset, nextY + 56, areaWidth(), 0}, platform::stringOr(*data->RegUrl, "label"), false,
                        &QVOrderInfoViewController::showReg);
    link->setFrame(rightAligned(link));
    linkHeight = std::max(linkHeight, link->frame().height());
  }
  if (!links_.empty()) height += linkHeight + 12;
  growSubView(height);
  addPayChannelView();
}

void QVOrderInfoViewController::fillStoredLoginName() {
  // Without a service, or when decryption yields nothing, the field stays empty. storeLoginName
  // writes this value after a successful login.
  if (!_QVMPService) return;
  const auto name = _QVMPService->decryptString(QVUtils::readUserIdFromFile("UserAccount"));
  if (!name) return;
  for (const auto& cell : form_.mTextFieldsArray) {
    if (auto user = std::dynamic_pointer_cast<QVUserNameCell>(cell)) {
      user->setText(*name);
      return;
    }
  }
}

double QVOrderInfoViewController::addCommCardView(double y, const platform::ViewRef& onView) {
  // An index outside the descriptions shows an empty row instead of failing.
  const std::string shown = _commCardIndex < static_cast<std::int64_t>(_bindCardDescriptions.size())
                                ? _bindCardDescriptions[static_cast<std::size_t>(_commCardIndex)]
                                : std::string();
  commCardView_ = QVDefaultCardView::make({0, y, QVUtils::displayWidth(), kRowHeight}, shown);
  // Tapping the bound-card row opens the card list.
  commCardView_->addTarget(self<QVOrderInfoViewController>(),
                           std::function<void(QVOrderInfoViewController&, platform::Control&)>(
                               [](QVOrderInfoViewController& screen, platform::Control&) {
                                 screen.showBindCardsList();
                               }),
                           platform::TouchUpInside);
  onView->addSubview(commCardView_);
  return commCardView_->frame().height();
}

void QVOrderInfoViewController::addSubViewsWithCommCards() {
  area_ = Area::BoundCard;
  mNewCard = false;
  placeSubView();
  auto title = heading(text(17001));
  mSubView->addSubview(title);
  const double rowY = title->frame().height() + 5;
  // Next sits 15 below the card row, and the area ends 61 below Next's top.
  const double nextY = rowY + addCommCardView(rowY, mSubView) + 15;
  addNextButton(nextY, true);
  const double height = nextY + 61;
  growSubView(height);
  addPayChannelView();
}

void QVOrderInfoViewController::addCardEntry(Area area, const Json& rows) {
  area_ = area;
  mNewCard = true;
  placeSubView();
  newCardCell_ = QVNewBankCardCell::make({0, 0, QVUtils::displayWidth(), 0}, rows, self<QVBaseViewController>());
  mSubView->addSubview(newCardCell_);
  // Only the card-number cell counts as a field, so nothing else in the block affects whether Next
  // is enabled.
  form_.mTextFieldsArray.clear();
  if (newCardCell_->bankCell) form_.mTextFieldsArray.push_back(newCardCell_->bankCell);
}

void QVOrderInfoViewController::addSubViewsWithNewCard() {
  auto data = QVDataContainer::instance();
  // rows is a copy, so relabelling its first row with the card heading leaves mInputInfoItem
  // unchanged.
  Json rows = arrayOr(data->mInputInfoItem);
  if (!rows.empty() && rows[0].is_object()) rows[0]["label"] = text(17001);
  addCardEntry(Area::NewCard, rows);
  if (data->mBankUrl && !data->mBankUrl->empty()) {
    // At y 0 and right-aligned, the link sits beside the block's top. Next is placed from the
    // block's height alone, so the link moves nothing.
    auto link = addLink({kInset, 0, areaWidth(), 0}, text(13011), false, &QVOrderInfoViewController::showSupportedBank);
    link->setFrame(rightAligned(link));
  }
  const double nextY = newCardCell_->frame().height() + 20;
  addNextButton(nextY, canEnableNextButton());
  const double height = nextY + 64;
  growSubView(height);
  addPayChannelView();
}

void QVOrderInfoViewController::addSubViewsWithMerchantCard() {
  auto data = QVDataContainer::instance();
  // Rows are used unchanged. This area never adds the pay-channel chooser.
  addCardEntry(Area::MerchantCard, arrayOr(data->mInputInfoItem));
  double nextY = newCardCell_->frame().height() + 30;
  if (data->mBankUrl && !data->mBankUrl->empty()) {
    // The bold link goes 15 below the block and pushes Next to 46 below the link's top; without
    // the link, Next is 30 below the block.
    auto link = addLink({kInset, newCardCell_->frame().height() + 15, areaWidth(), 0}, text(13011), true,
                        &QVOrderInfoViewController::showSupportedBank);
    nextY = link->frame().y() + 46;
  }
  addNextButton(nextY, canEnableNextButton());
  const double height = nextY + 74;
  growSubView(height);
}

void QVOrderInfoViewController::addPayChannelView() {
  // Shown only on the root copy and only when there is a channel to offer. It starts with zero
  // height at the area's bottom and grows when it reports its layout.
  if (!_isRootViewController || _payChannels.empty()) return;
  payChannelView_ = QVPayChannelView::initWithFrame({0, mSubView->frame().height(), QVUtils::displayWidth(), 0});
  payChannelView_->delegate = self<QVOrderInfoViewController>();
  payChannelView_->dataSource = self<QVOrderInfoViewController>();
  mSubView->addSubview(payChannelView_);
}

void QVOrderInfoViewController::didPayChannelViewFinishedLayout(QVPayChannelView& chooser) {
  // A layout report that arrives after removeSubViews has nothing to grow.
  if (!mSubView) return;
  growSubView(chooser.viewHeight());
}

std::int64_t QVOrderInfoViewController::numberOfSectionsInPayChannelView() {
  return static_cast<std::int64_t>(_payChannels.size());
}

std::string QVOrderInfoViewController::titleOfSectionsAtIndex(std::int64_t index) {
  // An index outside the channels yields an empty title.
  return index >= 0 && index < numberOfSectionsInPayChannelView() ? _payChannels[static_cast<std::size_t>(index)] : "";
}

void QVOrderInfoViewController::removeSubViews() {
  if (mSubView) {
    // Takes the area's height back out of the scroll height. _subviewOriginY is left as it is, so
    // a rebuilt area lands in the same place.
    _scrollViewHeight -= mSubView->frame().height();
    mSubView->removeFromSuperview();
  }
  mSubView.reset();
  commCardView_.reset();
  payChannelView_.reset();
  newCardCell_.reset();
  links_.clear();
  form_.mBtnNext.reset();
  form_.mTextFieldsArray.clear();
  // The other-card footer data is dropped together with the area.
  QVDataContainer::instance()->mOtherCard_info.reset();
}

void QVOrderInfoViewController::pullListAnimationDidStart(double offset) {
  resignFocus();
  // The pull-down moves the area, its future origin and the scroll content by the same offset,
  // keeping them in step with the order panel.
  _subviewOriginY += offset;
  if (mSubView) {
    Rect f = mSubView->frame();
    f.origin.y += offset;
    mSubView->setFrame(f);
  }
  _scrollViewHeight += offset;
  mScrollView->setContentSize({QVUtils::displayWidth(), _scrollViewHeight});
}

void QVOrderInfoViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
  const double offset = QVUtils::rotatedOffset();
  // The three widths change together in one ease-in-out animation with the rotation's duration;
  // then each present child adjusts its own contents.
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  QVBaseCell::widen(newCardCell_, offset);
  QVBaseCell::widen(mSubView, offset);
  QVBaseCell::widen(payChannelView_, offset);
  platform::Animations::commitAnimations();
  if (payChannelView_) payChannelView_->willRotateToInterfaceOrientation(orientation, duration);
  if (commCardView_) commCardView_->willRotateToInterfaceOrientation(orientation, duration);
  if (newCardCell_) newCardCell_->willRotateToInterfaceOrientation(orientation, duration);
}
