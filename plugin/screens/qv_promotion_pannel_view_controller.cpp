// The promotion panel, its tab strip and its paged content.
#include "plugin/screens/qv_promotion_pannel_view_controller.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/screens/qv_promotion_pannel_pages.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_params.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"

using platform::Color;
using platform::Json;
using platform::Rect;

namespace {
// The green used for the chosen tab's title and for the cursor line under it.
const Color kTabGreen = Color::rgb(0, 180, 171);
// kAsking is the text shown on the points page while a points request is out; kNoPoints replaces
// it once the reply count reaches kMaxScoreReplies.
constexpr const char* kAsking = "正在查询...";
constexpr const char* kNoPoints = "无行业积分可以使用";
// The image id asked of QVImageManager for the close button; the button's size comes from that
// image.
constexpr int kCloseImage = 20021;

using qvtext::member;
using qvtext::text;
// A key counts as present only when its member is not null, so a key holding null reads as absent.
bool has(const Json& object, const char* key) { return !member(object, key).is_null(); }
// Groups of any other type are skipped both by initWithContent and by addSubviews, which keeps tab
// i over page i.
bool knownType(const std::string& type) { return type == "discount" || type == "point" || type == "upoint" || type == "coupon"; }
}  // namespace

// Tab strip.

std::shared_ptr<QVPromotionTabBarViewController> QVPromotionTabBarViewController::initWithButtonNames(std::vector<std::string> names) {
  // Only the names are stored here; the buttons are built when the view loads.
  auto bar = std::make_shared<QVPromotionTabBarViewController>();
  bar->tabNameArr = std::move(names);
  return bar;
}

// The strip spans the display width and is kHeight tall; the bottom line and the buttons are
// placed against that height.
void QVPromotionTabBarViewController::loadView() { setView(platform::View::make({0, 0, QVUtils::displayWidth(), kHeight})); }

void QVPromotionTabBarViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  addbutionsStyle1();
  // The line is added after the buttons, so it lies on top of them; with interaction off, taps on
  // it still reach the buttons.
  auto line = QVLineView::make({0, kHeight - 1, view()->frame().width(), 1}, Color::rgb(229, 229, 229));
  line->setUserInteractionEnabled(false);
  view()->addSubview(line);
}

void QVPromotionTabBarViewController::addbutionsStyle1() {
  // Buttons take a shared pointer as their target, so the bar must already be owned by a
  // shared_ptr, as initWithButtonNames makes it.
  auto self = std::static_pointer_cast<QVPromotionTabBarViewController>(shared_from_this());
  double x = 20;
  for (const auto& name : tabNameArr) {
    // The width is the title's measured width, capped at 200; a title measuring 240 gets a
    // 200-wide button.
    const double width = std::min(sizeWithFontSize(name, 16, 200).width, 200.0);
    auto button = platform::Button::make(platform::ButtonType::Custom, {x, 0, width, kHeight});
    button->titleLabel().setFont(platform::Font::boldSystemFont(16));
    button->setTitle(name, platform::Normal);
    button->setTitleColor(Color::blackColor(), platform::Normal);
    button->setTitleColor(kTabGreen, platform::Highlighted);
    button->addTarget(self, &QVPromotionTabBarViewController::buttonAction, platform::TouchUpInside);
    view()->addSubview(button);
    tabButtonArray_.push_back(button);
    // The first button starts at x 20 and each later one 30 past the previous: with widths 64 and
    // 48, the second starts at 114 and a third at 192.
    x += width + 30;
  }
}

void QVPromotionTabBarViewController::deselectButtons() {
  // Only the Normal color is reset; the green Highlighted color set at creation stays.
  for (const auto& button : tabButtonArray_) button->setTitleColor(Color::blackColor(), platform::Normal);
}

void QVPromotionTabBarViewController::selectButtonAtIndex(std::size_t index) {
  if (index >= tabButtonArray_.size()) return;
  deselectButtons();
  // This index is what buttonAction reports and what showPannel reads to decide whether to ask for
  // points.
  _selectIndex = index;
  const auto& tab = tabButtonArray_[index];
  tab->setTitleColor(kTabGreen, platform::Normal);
  const Rect f = tab->frame();
  // The cursor reaches 3 points past each side of the button and fills its bottom 2 points: a
  // button at x 20, width 64, height 44 gets {17, 42, 70, 2}.
  const Rect cursor{f.x() - 3, f.maxY() - 2, f.width() + 6, 2};
  // The cursor is made on the first selection and only moved after that.
  if (!cursorline_) {
    cursorline_ = QVLineView::make(cursor, kTabGreen);
    cursorline_->setUserInteractionEnabled(false);
    view()->addSubview(cursorline_);
  } else {
    cursorline_->setFrame(cursor);
  }
}

void QVPromotionTabBarViewController::buttonAction(platform::Control& sender) {
  // Holding a strong reference keeps the bar alive through the delegate call, even if that call
  // releases it.
  auto keep = shared_from_this();
  for (std::size_t i = 0; i < tabButtonArray_.size(); ++i)
    if (tabButtonArray_[i].get() == &sender) selectButtonAtIndex(i);
  // If the sender matches no button, the delegate still gets the previous index.
  if (auto delegate = myDelegate.lock()) delegate->promotionTabBarSelect(_selectIndex);
}

// Content.

std::shared_ptr<QVPromotionContentView> QVPromotionContentView::initWithFrame(const Rect& frame, const Json& groups) {
  auto content = std::make_shared<QVPromotionContentView>(frame);
  // The groups must be set before addSubviews, which reads them.
  content->myContentDics = groups;
  content->addSubviews();
  return content;
}

void QVPromotionContentView::addSubviews() {
  const double w = frame().width(), h = frame().height();
  // Scrolling is off, so pages change only through scrollToPage.
  scrollEnabled = false;
  // The content is four pages wide, whatever the number of groups.
  setContentSize({4 * w, h});
  setBackgroundColor(qvpromotion::pageBackground());
  // page counts only groups that got a page, so page n lines up with tab n.
  std::size_t page = 0;
  for (const auto& group : myContentDics) {
    const std::string type = text(group, "type");
    if (!knownType(type)) continue;
    // Each page is one frame width to the right of the last: with w 375, the third page starts at
    // x 750.
    const Rect frame{static_cast<double>(page) * w, 0, w, h};
    // The controller is stored under its type; a second group of the same type replaces the
    // earlier entry in the map, while the earlier view stays on its page.
    auto addList = [&](const std::string& key, const Json& options) {
      auto list = QVPromotionListViewController::initWithFrame(frame);
      // Options that are not an array leave the list's own data source as it is.
      if (options.is_array()) list->myDataSource = options;
      addSubview(list->view());
      myListControllers_[key] = list;
    };
    // discount and coupon are matched before the button check, so only point and upoint groups can
    // get the login page.
    if (type == "discount") {
      addList("discount", member(group, "options"));
    } else if (type == "coupon") {
      couponView_ = QVPromotionCouponView::initWithFrame(frame, group);
      addSubview(couponView_);
    } else if (has(group, "button")) {
      addSubview(QVPromotionLoginView::initWithFrame(frame, group));
    } else if (type == "upoint" && has(group, "empty_info")) {
      // A upoint group with an empty message gets only that message and no list controller, so
      // nothing can select or refresh it later.
      showWalletMessage(text(group, "empty_info"), page);
    } else {
      // A point list starts empty and is filled by refreshScoreListWithData once the points reply
      // arrives; a upoint list shows its options at once.
      addList(type, type == "upoint" ? member(group, "options") : Json::array());
    }
    // The page count advances for every known group, including those with no list controller.
    ++page;
  }
}

std::shared_ptr<platform::Label> QVPromotionContentView::messageLabel(const Rect& strip, const std::string& message) {
  // The label's position is relative to the strip's own size: for a 375×376 strip it sits at
  // {47.5, 180, 280, 16}.
  auto label = platform::Label::make({(strip.width() - 280) / 2, (strip.height() - 16) / 2, 280, 16});
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setTextColor(Color::rgb(102, 102, 102));
  label->setText(message);
  return label;
}

void QVPromotionContentView::showScoreMessage(const std::string& message) {
  // While a message is up, a new one only changes the text, so repeated calls never stack views.
  if (loadingView && _myLabel) {
    _myLabel->setText(message);
    return;
  }
  // The cover lies over the page currently scrolled to, taken from the content offset.
  const Rect strip{contentOffset().x, 0, frame().width(), frame().height()};
  loadingView = platform::View::make(strip);
  loadingView->setBackgroundColor(qvpromotion::pageBackground());
  _myLabel = messageLabel(strip, message);
  loadingView->addSubview(_myLabel);
  addSubview(loadingView);
}

void QVPromotionContentView::hideScoreMessage() {
  if (loadingView) loadingView->removeFromSuperview();
  // Both references are dropped, so the next showScoreMessage builds a fresh cover.
  loadingView.reset();
  _myLabel.reset();
}

void QVPromotionContentView::showWalletMessage(const std::string& message, std::size_t page) {
  // Unlike the score message, this one is placed at the given page and is never removed.
  const Rect strip{static_cast<double>(page) * frame().width(), 0, frame().width(), frame().height()};
  auto holder = platform::View::make(strip);
  holder->addSubview(messageLabel(strip, message));
  addSubview(holder);
}

void QVPromotionContentView::refreshScoreListWithData(const Json& options) {
  auto found = myListControllers_.find("point");
  // Only the point list is refreshed; with no point list (a login or message page instead) the
  // reply is dropped.
  if (found == myListControllers_.end()) return;
  // A non-array reply empties the list rather than keeping old options.
  found->second->myDataSource = options.is_array() ? options : Json::array();
  found->second->tableReload();
}

void QVPromotionContentView::refreshCouponViewWithData(const Json& coupon) {
  if (couponView_) couponView_->refreshViewWithData(coupon);
}

void QVPromotionContentView::deselectAllListView() {
  for (auto& [type, list] : myListControllers_) {
    // -1 marks no selected row in every list.
    list->selectedIndex = -1;
    list->tableReload();
  }
}

void QVPromotionContentView::selectListViewDefaultCell(const std::string& type) {
  auto found = myListControllers_.find(type);
  // A type without a list controller, such as coupon, marks nothing.
  if (found == myListControllers_.end()) return;
  // The mark goes where the offer's default is: the list's first option the pay can send.
  found->second->selectedIndex = firstAvailableOption(found->second->myDataSource);
  found->second->tableReload();
}

// Panel.

// The points client reports here, so the panel knows which of its clients answered.
struct QVPromotionPannelViewController::ScoreReports : QVMPServiceDelegate {
  // The reference is weak because the panel owns this reporter; it must not keep the panel alive.
  std::weak_ptr<QVPromotionPannelViewController> pannel;
  // Event-only successes from the points client are ignored.
  void comunicateToQVMPDidSucceedWithEvent(long) override {}
  void comunicateToQVMPDidSucceedWithEvent(long event, const Json& data) override {
    // Only the points event is forwarded; any other event with data is dropped.
    if (auto p = pannel.lock(); p && event == kEventPoints) p->scoreDidSucceed(data);
  }
  void comunicateToQVMPDidFailWithErrorType(long errorType, const std::optional<std::string>& error) override {
    auto p = pannel.lock();
    if (!p) return;
    // The flag is cleared before the failure is shown, so a later stopRequests neither replaces
    // the client nor sets firstGetPoints again; the failed points are not re-asked on the next
    // opening.
    p->scoreAsking_ = false;
    p->scoreDidFail(errorType, error);
  }
};

QVPromotionPannelViewController::QVPromotionPannelViewController() = default;

QVPromotionPannelViewController::~QVPromotionPannelViewController() {
  // A late reply must reach nothing of the panel.
  if (_QVMPService) _QVMPService->delegate.reset();
  // The points client is cut off the same way.
  if (scoreService_) scoreService_->delegate.reset();
  // The gesture's target is the panel, so it is detached from the mask, which may outlive it.
  if (maskView_ && maskGesture) maskView_->removeGestureRecognizer(maskGesture);
}

std::shared_ptr<QVPromotionPannelViewController> qvscreens::makePromotionPannelViewController() {
  // The panel must be owned by a shared_ptr: self() and every weak reference to it rely on
  // shared_from_this.
  return std::make_shared<QVPromotionPannelViewController>();
}

void QVPromotionPannelViewController::initWithContent(const Json& content) {
  // Every per-offer value is reset, so a second call starts from a clean state.
  myContentDic = content;
  firstOpenPannel = firstGetPoints = true;
  scoreRequestCount_ = 0;
  // The sheet is 600 tall on iPad and 420 elsewhere.
  pannelHeight_ = QVUtils::iPadDevice() ? 600 : 420;
  groups_ = Json::array();
  itemIndexes_.clear();
  const Json& items = member(content, "items");
  if (items.is_array()) {
    // Items of types ["discount", "gift", "point"] give groups_ = [discount, point] and
    // itemIndexes_ = [0, 2].
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!knownType(text(items[i], "type"))) continue;
      groups_.push_back(items[i]);
      itemIndexes_.push_back(static_cast<std::int64_t>(i));
    }
  }
  // Observers hold only a weak reference, so a notification after the panel is gone calls nothing.
  std::weak_ptr<QVPromotionPannelViewController> weak = self();
  auto& center = platform::NotificationCenter::defaultCenter();
  // observations_ then holds only the tokens of this call's three observers.
  observations_.clear();
  auto observe = [&](const char* name, void (QVPromotionPannelViewController::*handler)(const platform::Notification&)) {
    observations_.push_back(center.addObserver(name, [weak, handler](const platform::Notification& n) {
      if (auto p = weak.lock()) ((*p).*handler)(n);
    }));
  };
  observe(qvpromotion::kListViewCoupon, &QVPromotionPannelViewController::panelViewSelectCoupon);
  observe(qvpromotion::kVerifyCoupon, &QVPromotionPannelViewController::couponViewVerify);
  observe(qvpromotion::kCouponErr, &QVPromotionPannelViewController::couponFormatErr);
}

// This maps a place in "items" to a tab: with itemIndexes_ [0, 2], item 2 gives tab 1, while item
// 1 or -1 gives nullopt.
std::optional<std::size_t> QVPromotionPannelViewController::groupIndex(std::int64_t itemIndex) const {
  for (std::size_t i = 0; i < itemIndexes_.size(); ++i)
    if (itemIndexes_[i] == itemIndex) return i;
  return std::nullopt;
}

void QVPromotionPannelViewController::initQVMPService() {
  // With no tn in the session there is no coupon client, and viewDidLoad makes no points client
  // either.
  _QVMPService = qvtext::nonEmpty(QVDataContainer::instance()->mTN) ? QVMPServiceConsumption::create() : nullptr;
  if (_QVMPService) _QVMPService->delegate = self();
}

void QVPromotionPannelViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // The panel gets its own clients; its view is the sheet over the whole screen.
  initQVMPService();
  // The points client exists only alongside the coupon client.
  if (_QVMPService) makeScoreService();
  const double w = QVUtils::displayWidth(), h = QVUtils::displayHeight();
  auto root = platform::View::make({0, 0, w, h});
  root->setBackgroundColor(Color::clear());
  setView(root);

  maskView_ = platform::View::make({0, 0, w, h});
  maskView_->setBackgroundColor(Color::blackColor());
  // The mask starts fully transparent; showPannel fades it to 0.5. A tap on it closes the sheet.
  maskView_->setAlpha(0);
  maskGesture = platform::TapGestureRecognizer::make();
  maskGesture->addTarget(self(), &QVPromotionPannelViewController::maskTapped);
  maskView_->addGestureRecognizer(maskGesture);
  root->addSubview(maskView_);

  // The sheet starts just below the screen at y = h; showPannel slides it up.
  pannelView_ = platform::View::make({0, h, w, pannelHeight_});
  pannelView_->setBackgroundColor(Color::whiteColor());
  root->addSubview(pannelView_);

  std::vector<std::string> titles;
  // Titles come from each group's "label" in group order, so tab i is groups_[i].
  for (const auto& group : groups_) titles.push_back(text(group, "label"));
  myTabBar_ = QVPromotionTabBarViewController::initWithButtonNames(titles);
  myTabBar_->myDelegate = self();
  auto strip = myTabBar_->view();
  strip->setBackgroundColor(Color::whiteColor());
  pannelView_->addSubview(strip);
  addChildViewController(myTabBar_);

  const double top = strip->frame().height();
  // The pages fill the sheet below the strip: 420 - 44 = 376 tall on a phone.
  myContentView_ = QVPromotionContentView::initWithFrame({0, top, strip->frame().width(), pannelHeight_ - top}, groups_);
  pannelView_->addSubview(myContentView_);

  const Json& index = member(myContentDic, "default_item_idx");
  // A missing or non-integer default reads as -1, which matches no group.
  const std::int64_t itemIndex = index.is_number_integer() ? index.get<std::int64_t>() : -1;
  const auto tab = groupIndex(itemIndex);
  if (tab) {
    myTabBar_->selectButtonAtIndex(*tab);
    // The tab is marked and promotionTabBarSelect is called directly, since selectButtonAtIndex
    // never notifies the delegate; that call also marks the default cell and may ask for points.
    promotionTabBarSelect(*tab);
  } else {
    // A default outside the groups marks nothing and asks nothing; the pages scroll to
    // where that page would be.
    firstOpenPannel = false;
    // Negative values clamp to page 0, so an absent default shows the first page; an item index of
    // 5 that is not a group scrolls to offset 5 × width.
    scrollToPage(static_cast<std::size_t>(std::max<std::int64_t>(itemIndex, 0)));
  }

  auto image = QVImageManager::instance()->imageNamed(kCloseImage);
  // Without the image, the close button is zero-sized.
  const platform::Size size = image ? realSize(*image) : platform::Size{0, 0};
  // The close button's y is a placeholder; placeSheet keeps it 16 above the sheet's top.
  closeButton_ = platform::Button::make(platform::ButtonType::Custom, {w - 38, h - 16, size.width, size.height});
  closeButton_->setBackgroundImage(image, platform::Normal);
  closeButton_->addTarget(self(), &QVPromotionPannelViewController::closeTapped, platform::TouchUpInside);
  root->addSubview(closeButton_);
}

void QVPromotionPannelViewController::makeScoreService() {
  scoreService_ = QVMPServiceConsumption::create();
  // The reporter points back to the panel weakly and is owned by the panel, so the client's
  // delegate stays valid for as long as the panel lives.
  scoreReports_ = std::make_shared<ScoreReports>();
  scoreReports_->pannel = self();
  scoreService_->delegate = scoreReports_;
}

void QVPromotionPannelViewController::stopRequests() {
  // Invalidating the timer cancels any pending re-ask.
  if (scoreTimer_) scoreTimer_->invalidate();
  scoreTimer_.reset();
  if (scoreAsking_) {
    // A client's request ends with the client; the next opening asks again.
    scoreAsking_ = false;
    firstGetPoints = true;
    if (scoreService_) {
      // The old client's delegate is cleared first, so its late reply reaches no reporter; the new
      // client starts with none in flight.
      scoreService_->delegate.reset();
      makeScoreService();
    }
    if (myContentView_) myContentView_->hideScoreMessage();
  }
  // The coupon overlay still being up means a coupon request is out. A fresh coupon client
  // replaces the old one, and it is null if the session no longer has a tn.
  if (couponLoading_.lock()) {
    initQVMPService();
    dismissCouponLoading();
  }
}

void QVPromotionPannelViewController::askScore(std::size_t index) {
  // A tab index past the groups asks nothing.
  if (index >= groups_.size()) return;
  const Json& group = groups_[index];
  if (text(group, "type") == "point" && firstGetPoints && !has(group, "button")) {
    getScore(text(group, "action"), uuid_);
    // firstGetPoints goes false even when getScore returned without sending, for lack of a client
    // or a command.
    firstGetPoints = false;
  }
}

void QVPromotionPannelViewController::placeSheet(double sheetTop, double maskAlpha) {
  Rect sheet = pannelView_->frame();
  sheet.origin.y = sheetTop;
  pannelView_->setFrame(sheet);
  maskView_->setAlpha(maskAlpha);
  Rect close = closeButton_->frame();
  // The close button sits 16 above the sheet's top at every position.
  close.origin.y = sheetTop - 16;
  closeButton_->setFrame(close);
}

double QVPromotionPannelViewController::coveredHeight() {
  auto over = view()->superview();
  // If the view is in no superview yet, the display height is used.
  return over ? over->bounds().height() : QVUtils::displayHeight();
}

void QVPromotionPannelViewController::showPannel() {
  auto root = view();
  // This is set before the slide, so the completion of an earlier closeAction can see the sheet
  // was shown again and keep it.
  sheetShown_ = true;
  // Laid out for the whole display, the sheet's foot (the coupon page's use button)
  // would hang below a screen that is shorter, out of the payer's reach.
  if (auto over = root->superview()) {
    root->setFrame(over->bounds());
    // The root and the mask follow the host's bounds; the sheet's width and height stay as built.
    maskView_->setFrame(root->bounds());
  }
  const double h = coveredHeight();
  // Covering 812 with a 420 sheet puts its top at 392 and the close button at 376.
  platform::Animations::animate(kSlide, [this, h] { placeSheet(h - pannelHeight_, 0.5); });
  if (myTabBar_) askScore(myTabBar_->selectIndex());
}

void QVPromotionPannelViewController::closeAction() {
  // A panel whose view never loaded has nothing to slide away.
  if (!isViewLoaded()) return;
  sheetShown_ = false;
  stopRequests();
  const double h = coveredHeight();
  std::weak_ptr<QVPromotionPannelViewController> weak = self();
  // The sheet slides to the bottom edge, just off screen, and the mask fades out; the completion
  // holds only a weak reference.
  platform::Animations::animate(kSlide, [this, h] { placeSheet(h, 0); }, [weak](bool) {
    // Shown again before the slide ended: the sheet stays.
    if (auto p = weak.lock()) p->leaveIfClosed();
  });
}

void QVPromotionPannelViewController::leaveIfClosed() {
  // A failure's message that came while the sheet went stays until its OK.
  if (!sheetShown_ && !overlay_.mAlertView && isViewLoaded()) view()->removeFromSuperview();
}

const Json* QVPromotionPannelViewController::firstGroupOfType(const std::string& type) const {
  // The first point group supplies the command used for re-asks.
  for (const auto& group : groups_)
    if (text(group, "type") == type) return &group;
  return nullptr;
}

void QVPromotionPannelViewController::scrollToPage(std::size_t page) {
  // The move is not animated: page n is offset n × content width.
  myContentView_->setContentOffset({static_cast<double>(page) * myContentView_->frame().width(), 0}, false);
}

void QVPromotionPannelViewController::promotionTabBarSelect(std::size_t index) {
  scrollToPage(index);
  // The default cell is marked only on the first tab selection after initWithContent.
  if (firstOpenPannel) {
    firstOpenPannel = false;
    const Json& idx = member(myContentDic, "default_item_idx");
    if (auto tab = groupIndex(idx.is_number_integer() ? idx.get<std::int64_t>() : -1))
      myContentView_->selectListViewDefaultCell(text(groups_[*tab], "type"));
  }
  askScore(index);
}

void QVPromotionPannelViewController::getScore(const std::string& cmd, const std::optional<std::string>& uuid) {
  // A points tab that names no command has nothing to ask: an envelope without one is no
  // request of the protocol.
  if (!scoreService_ || cmd.empty()) return;
  // The flag marks the request as in flight, so stopRequests can cancel it.
  scoreAsking_ = true;
  scoreService_->postPromotionScore(cmd, uuid);
  myContentView_->showScoreMessage(kAsking);
}

void QVPromotionPannelViewController::getCoupon(const std::string& cmd, const std::string& element) {
  if (!_QVMPService) return;
  _QVMPService->postPromotionCoupon(cmd, element);
  showLoadingAlertView();
  // This records the overlay shown by this request, so dismissCouponLoading removes only it.
  couponLoading_ = overlay_.mAlertView;
}

void QVPromotionPannelViewController::dismissCouponLoading() {
  // Only the coupon request's own overlay: a message shown since (a points failure's,
  // which may end the session) stays for the payer to read and answer.
  if (overlay_.mAlertView && overlay_.mAlertView == couponLoading_.lock()) dismissAlertView();
  couponLoading_.reset();
}

void QVPromotionPannelViewController::scoreDidSucceed(const Json& reply) {
  // Every successful reply counts, pending ones included; the count resets only in
  // initWithContent. With kMaxScoreReplies 6, replies 0 to 4 are handled, and the sixth (n = 5)
  // shows kNoPoints.
  const int n = scoreRequestCount_++;
  scoreAsking_ = false;
  if (n >= kMaxScoreReplies - 1) {
    myContentView_->showScoreMessage(kNoPoints);
    return;
  }
  const Json& params = member(reply, "params");
  if (text(params, "status") == kQueryStatusPending) {
    // The saved uuid is read again when the timer fires, so the re-ask sends the latest one.
    uuid_ = platform::stringMember(params, "uuid");
    const Json* points = firstGroupOfType("point");
    // With no point group there is nothing to re-ask, and scoreAsking_ stays false.
    if (!points) return;
    const std::string action = text(*points, "action");
    std::weak_ptr<QVPromotionPannelViewController> weak = self();
    // The flag stays set while the re-ask is only due, so closing cancels the timer and restores
    // firstGetPoints.
    scoreAsking_ = true;
    scoreTimer_ = platform::RunLoop::main().after(kScoreRequery, [weak, action] {
      if (auto p = weak.lock()) p->getScore(action, p->uuid_);
    });
    return;
  }
  // A reply with neither key leaves the asking message up.
  if (has(params, "empty_info")) {
    myContentView_->showScoreMessage(text(params, "empty_info"));
  } else if (has(params, "options")) {
    myContentView_->hideScoreMessage();
    myContentView_->refreshScoreListWithData(member(params, "options"));
  }
}

void QVPromotionPannelViewController::scoreDidFail(long errorType, const Text& error) {
  myContentView_->hideScoreMessage();
  // The failure goes to the shared reply table first; it may show its own message or mark the
  // session to end.
  replies_.failureArrived(error);
  replies_.showFailure(errorType, error, nullptr);
  // Errors the table leaves silent still end in one visible message.
  if (!overlay_.mAlertView) showAlertViewWithMessage(error && !error->empty() ? *error : text(12003));
}

// Event-only successes dismiss whatever overlay is up.
void QVPromotionPannelViewController::comunicateToQVMPDidSucceedWithEvent(long) { dismissAlertView(); }

void QVPromotionPannelViewController::comunicateToQVMPDidSucceedWithEvent(long event, const Json& data) {
  if (event != kEventCoupon) return;
  dismissCouponLoading();
  const Json& options = member(member(data, "params"), "options");
  // Only the first option is passed on; an empty or non-array list passes a null Json.
  myContentView_->refreshCouponViewWithData(options.is_array() && !options.empty() ? options[0] : Json());
}

void QVPromotionPannelViewController::comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) {
  // Coupon failures clear the coupon overlay first, then take the same path as points failures.
  dismissCouponLoading();
  scoreDidFail(errorType, error);
}

void QVPromotionPannelViewController::comunicateToQVMPPollingEndedWithoutReport() {
  // A poll that ended with no report is shown as a timeout failure with the table's
  // unknown-outcome text.
  comunicateToQVMPDidFailWithErrorType(kErrorOutcomeTimeout, QVScreenReplies::unknownOutcomeText());
}

void QVPromotionPannelViewController::buttonCancelClicked() {
  dismissAlertView();
  // A message that held the view while the sheet closed can now let it go.
  leaveIfClosed();
}

void QVPromotionPannelViewController::buttonOKClicked() {
  dismissAlertView();
  // Without a terminate flag, OK only dismisses the message and, if the sheet is closed, removes
  // the view.
  if (!overlay_.mClientMustBeTerminated) {
    leaveIfClosed();
    return;
  }
  // The panel is on no stack of its own: the plugin ends through the screen below.
  closeAction();
  if (auto screen = hostScreen.lock()) screen->exitWithResult("fail");
}

void QVPromotionPannelViewController::panelViewSelectCoupon(const platform::Notification& notification) {
  // The pointer is null when the notification's object is not a Json, and an empty Json is passed
  // on instead.
  const Json* option = std::any_cast<Json>(&notification.object);
  myContentView_->deselectAllListView();
  auto controller = myController.lock();
  // With no offer controller, the lists are still cleared but nothing is sent and the sheet stays
  // open.
  if (!controller) return;
  controller->panelViewWithCoupon(option ? *option : Json());
  closeAction();
}

void QVPromotionPannelViewController::couponViewVerify(const platform::Notification& notification) {
  const Json* object = std::any_cast<Json>(&notification.object);
  // A notification without a Json object sends no request.
  if (!object) return;
  getCoupon(text(*object, "button_action"), paramsPair(text(*object, "name"), text(*object, "value")));
}

void QVPromotionPannelViewController::couponFormatErr(const platform::Notification&) {
  // A badly formatted code shows text 12016 and sends nothing.
  showAlertViewWithMessage(text(12016));
}
