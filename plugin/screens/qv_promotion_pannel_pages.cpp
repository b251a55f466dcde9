// The promotion panel's pages: the option list, the coupon page and the log-in page.
#include "plugin/screens/qv_promotion_pannel_pages.hpp"

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_promotion_view.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_table_view_cell.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Color;
using platform::Json;
using platform::Rect;

namespace {
using qvlook::kInset;
using qvlook::kRowHeight;
using qvtext::member;
using qvtext::text;
// The coupon code check: 8 to 32 ASCII letters or digits. The test expects "ABC1234" (7
// characters) and "ABCD-1234" to be refused, and "XYZ98765XYZ" to pass.
constexpr const char* kCouponPattern = "[A-Za-z0-9]{8,32}";

// Reads one element of a Json list without failing. Anything that is not an array, or an index
// past its end, yields one shared null Json, so callers can chain text() and member() on the
// result. A row of -1 cast to std::size_t becomes the largest value, so it also yields the null.
const Json& entry(const Json& list, std::size_t index) {
  static const Json none;
  return list.is_array() && index < list.size() ? list[index] : none;
}
// Posts on the default center; a notification without an object carries an empty std::any.
void post(const char* name, std::any object = {}) { platform::NotificationCenter::defaultCenter().post(name, std::move(object)); }
}  // namespace

Color qvpromotion::pageBackground() { return Color::rgb(239, 239, 244); }

// Rounds and clips the button, then gives it one background per state. The states array and the
// image or colour rows are matched by index, so Normal, Highlighted and Disabled must stay in the
// same order on both sides.
void qvpromotion::styleActionButton(platform::Button& button) {
  button.layer().cornerRadius = 4;
  button.setClipsToBounds(true);
  const platform::ControlState states[] = {platform::Normal, platform::Highlighted, platform::Disabled};
  // With BundleConfig set, the backgrounds come from the image manager; otherwise flat colour
  // images are made from the three rgb rows.
  if (QVDataContainer::instance()->BundleConfig) {
    const int images[] = {20012, 20013, 20014};
    for (int i = 0; i < 3; ++i) button.setBackgroundImage(QVImageManager::instance()->imageNamed(images[i]), states[i]);
  } else {
    const double rgb[3][3] = {{92, 163, 218}, {64, 133, 187}, {153, 153, 153}};
    for (int i = 0; i < 3; ++i) button.setBackgroundImage(QVViews::imageWithR(rgb[i][0], rgb[i][1], rgb[i][2], 1), states[i]);
  }
}

// Option list.

std::shared_ptr<QVPromotionListViewController> QVPromotionListViewController::initWithFrame(const Rect& frame) {
  auto page = std::make_shared<QVPromotionListViewController>();
  page->_myFrame = frame;
  return page;
}

// The table takes the frame stored by initWithFrame, with fixed-height rows and no separators.
// selectedIndex is reset to -1 here, so no row is marked until a choice lands.
void QVPromotionListViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  auto table = tableView();
  table->setFrame(_myFrame);
  table->rowHeight = kRowHeight;
  table->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table->setBackgroundColor(qvpromotion::pageBackground());
  selectedIndex = -1;
}

void QVPromotionListViewController::tableReload() { tableView()->reloadData(); }

int QVPromotionListViewController::numberOfRows(platform::TableView&, int) {
  // A data source that is not an array shows no rows rather than failing.
  return myDataSource.is_array() ? static_cast<int>(myDataSource.size()) : 0;
}

// Gives the cell state. It is 0 when optionAvailable rejects the row's option; an out-of-range row
// gives the null option. Otherwise it is 1 for the marked row and 2 for the rest. didSelectRow
// relies on 0 to ignore taps.
std::int64_t QVPromotionListViewController::stateOfRow(std::int64_t row) const {
  const Json& option = entry(myDataSource, static_cast<std::size_t>(row));
  if (!optionAvailable(option)) return 0;
  return row == selectedIndex ? 1 : 2;
}

std::shared_ptr<platform::TableViewCell> QVPromotionListViewController::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  // Reuses a cell with the "option" identifier when the table has one, and makes a new one
  // otherwise. Every property is set again below because a reused cell keeps the previous row's
  // look and state.
  auto cell = std::dynamic_pointer_cast<QVPromotionListCell>(table.dequeueReusableCell("option"));
  if (!cell) cell = QVPromotionListCell::make(platform::TableViewCellStyle::Default, "option");
  cell->textLabel().setFont(platform::Font::systemFont(16));
  cell->textLabel().setLineBreakMode(platform::LineBreakMode::TruncatingTail);
  cell->textLabel().setText(text(entry(myDataSource, static_cast<std::size_t>(path.row)), "label"));
  cell->setBackgroundColor(Color::clear());
  cell->contentView().setBackgroundColor(Color::clear());
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  cell->setCellState(stateOfRow(path.row));
  return cell;
}

// A tap on a row in state 0 posts nothing, so an unavailable option never reaches the panel.
void QVPromotionListViewController::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
  if (stateOfRow(path.row) == 0) return;
  post(qvpromotion::kListViewCoupon, entry(myDataSource, static_cast<std::size_t>(path.row)));
  // The panel clears every mark when it takes the option; this row's mark follows after.
  std::weak_ptr<QVPromotionListViewController> weak = std::static_pointer_cast<QVPromotionListViewController>(shared_from_this());
  const std::int64_t row = path.row;
  // The mark is set kMarkDelay (0.5 s) later, after the panel has cleared every mark on taking the
  // option. The page is held weakly, so a page already gone is neither kept alive nor touched. In
  // the test, tapping row 2 leaves selectedIndex at -1 at once and at 2 after the slide.
  platform::RunLoop::main().after(kMarkDelay, [weak, row] {
    if (auto page = weak.lock()) {
      page->selectedIndex = row;
      page->tableReload();
    }
  });
}

// Coupon page.

std::shared_ptr<QVPromotionCouponView> QVPromotionCouponView::initWithFrame(const Rect& frame, const Json& content) {
  // The content is stored before addSubviews, which reads the rules and use_button from it.
  auto page = std::make_shared<QVPromotionCouponView>(frame);
  page->myContentDic = content;
  page->addSubviews();
  return page;
}

// Builds the hint from the second rule only when its type is "string", joining label and value
// with a space. {"label":"Hint:","value":"8 to 32 letters or digits"} gives "Hint: 8 to 32 letters
// or digits". Any other rule, or none, gives an empty string.
std::string QVPromotionCouponView::hintLine() const {
  const Json& hint = entry(member(myContentDic, "rules"), 1);
  if (text(hint, "type") != "string") return "";
  return text(hint, "label") + " " + text(hint, "value");
}

// Keeps a single tip label: the old one is removed first, so repeated calls never stack labels.
// The tip sits kInset below the coupon cell when there is one, else kInset from the top. Its
// height is measured for character wrapping at the page width less both insets, so long text grows
// downward.
void QVPromotionCouponView::showTip(const std::string& tip) {
  const double width = frame().width() - 2 * kInset;
  const double y = myCouponCell ? myCouponCell->frame().maxY() + kInset : kInset;
  if (couponTipLabel_) couponTipLabel_->removeFromSuperview();
  couponTipLabel_ = platform::Label::make({kInset, y, width, newSizeWithFont(tip, platform::Font::systemFont(16), width,
                                                                             platform::LineBreakMode::CharWrapping).height});
  couponTipLabel_->setFont(platform::Font::systemFont(16));
  couponTipLabel_->setTextColor(Color::rgb(102, 102, 102));
  couponTipLabel_->setNumberOfLines(0);
  couponTipLabel_->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  couponTipLabel_->setText(tip);
  addSubview(couponTipLabel_);
}

// The verify button and the coupon cell exist only when the first rule's type is "coupon_code";
// otherwise both stay null and every later use checks for that. The button's right edge sits 12
// points inside the page (x = width - 72, width 60), and the cell fills the width left of it.
void QVPromotionCouponView::addSubviews() {
  const double width = frame().width();
  const Json& code = entry(member(myContentDic, "rules"), 0);
  auto self = std::static_pointer_cast<QVPromotionCouponView>(shared_from_this());
  if (text(code, "type") == "coupon_code") {
    verifyButton_ = platform::Button::make(platform::ButtonType::Custom, {width - 72, kInset, 60, kRowHeight});
    verifyButton_->setBackgroundColor(Color::whiteColor());
    verifyButton_->setTitle(text(code, "button_label"), platform::Normal);
    verifyButton_->setTitleColor(QVUtils::underLineNormalColor(), platform::Normal);
    verifyButton_->addTarget(self, &QVPromotionCouponView::verifyTapped, platform::TouchUpInside);
    addSubview(verifyButton_);
    myCouponCell = QVBaseCell::make<QVCouponCell>({kInset, kInset, width - 2 * kInset - 60, 16}, code, self);
    addSubview(myCouponCell);
  }
  const std::string hint = hintLine();
  // An empty hint shows no tip label at first.
  if (!hint.empty()) showTip(hint);
  addUseButtonWithTitle(text(member(myContentDic, "use_button"), "label"));
}

// Puts a 54-point white bar on the page's bottom edge, with the use button 5 points down inside
// it. The button starts disabled, and only refreshViewWithData enables it.
void QVPromotionCouponView::addUseButtonWithTitle(const std::string& title) {
  const Rect f = frame();
  auto bar = platform::View::make({0, f.height() - 54, f.width(), 54});
  bar->setBackgroundColor(Color::whiteColor());
  useButton_ = platform::Button::make(platform::ButtonType::Custom, {kInset, 5, f.width() - 2 * kInset, kRowHeight});
  useButton_->setTitle(title, platform::Normal);
  qvpromotion::styleActionButton(*useButton_);
  useButton_->addTarget(std::static_pointer_cast<QVPromotionCouponView>(shared_from_this()), &QVPromotionCouponView::useTapped,
                        platform::TouchUpInside);
  useButton_->setEnabled(false);
  bar->addSubview(useButton_);
  addSubview(bar);
}

// The same button verifies before a coupon is taken and clears the coupon after; verified_ decides
// which.
void QVPromotionCouponView::verifyTapped(platform::Control&) {
  if (verified_) changeCoupon();
  else verifyAction();
}

// Sends the first rule's button_action and name together with the typed value. The keyboard is
// dismissed in both outcomes. A value that fails kCouponPattern posts kCouponErr and never reaches
// the server; with no coupon cell the value is empty.
void QVPromotionCouponView::verifyAction() {
  const Json& code = entry(member(myContentDic, "rules"), 0);
  const std::string value = myCouponCell ? myCouponCell->text() : "";
  Json object = {{"button_action", text(code, "button_action")}, {"name", text(code, "name")}, {"value", value}};
  if (myCouponCell && myCouponCell->textField()) myCouponCell->textField()->resignFirstResponder();
  if (QVUtils::isValidateTextField(value, kCouponPattern)) post(qvpromotion::kVerifyCoupon, object);
  else post(qvpromotion::kCouponErr);
}

void QVPromotionCouponView::refreshViewWithData(const Json& coupon) {
  // A null reply leaves the page untouched, verified_ included.
  if (coupon.is_null()) return;
  myCouponDic = coupon;
  showTip(text(coupon, "label"));
  // A coupon the pay could not send is shown, with its words, but cannot be used.
  if (useButton_) useButton_->setEnabled(optionAvailable(coupon));
  // The fixed title marks the button as the change action until changeCoupon restores the rule's
  // button_label.
  if (verifyButton_) verifyButton_->setTitle("换一张", platform::Normal);
  verified_ = true;
}

// Undoes refreshViewWithData: empties the field, shows the hint again, disables use and clears
// verified_. myCouponDic keeps the old coupon, but use stays disabled until a new verification.
void QVPromotionCouponView::changeCoupon() {
  if (myCouponCell) myCouponCell->setText("");
  showTip(hintLine());
  if (useButton_) useButton_->setEnabled(false);
  if (verifyButton_)
    verifyButton_->setTitle(text(entry(member(myContentDic, "rules"), 0), "button_label"), platform::Normal);
  verified_ = false;
}

// Posts the verified coupon on the same notification as a list choice, so the panel takes a coupon
// like any option.
void QVPromotionCouponView::useCouponAction() { post(qvpromotion::kListViewCoupon, myCouponDic); }

// Log-in page.

std::shared_ptr<QVPromotionLoginView> QVPromotionLoginView::initWithFrame(const Rect& frame, const Json& content) {
  // Lays out a centred block 84 points high: the 16-point tip, a 24-point gap, then the button,
  // whose top is y + 40. The button is 100 wide and centred, so a 320-point page gives x = 110.
  auto page = std::make_shared<QVPromotionLoginView>(frame);
  page->myContentDic = content;
  const double width = frame.width();
  const double y = (frame.height() - 84) / 2;
  page->tipLabel_ = platform::Label::make({kInset, y, width - 2 * kInset, 16});
  page->tipLabel_->setTextAlignment(platform::TextAlignment::Center);
  page->tipLabel_->setBackgroundColor(Color::clear());
  page->tipLabel_->setText(text(content, "tip"));
  page->addSubview(page->tipLabel_);
  page->loginButton_ =
      platform::Button::make(platform::ButtonType::Custom, {(width - 100) / 2, y + 16 + 24, 100, kRowHeight});
  page->loginButton_->setTitle(text(member(content, "button"), "label"), platform::Normal);
  qvpromotion::styleActionButton(*page->loginButton_);
  page->loginButton_->addTarget(page, &QVPromotionLoginView::loginTapped, platform::TouchUpInside);
  page->addSubview(page->loginButton_);
  return page;
}

// Posts kLogin with no object; the page itself sends no request, as the test checks.
void QVPromotionLoginView::loginAcition() { post(qvpromotion::kLogin); }
