/*
 * Builds the result screen shown once a payment has gone through, with all of its content read
 * from the shared data container. Each appearance rebuilds the scroll view's content. If a success
 * message is present, a white band holds an icon, the styled message, any promotion and instalment
 * notes and the temporary-pay note. Otherwise a centred title sits above a pull list. A button
 * then exits the plugin with "success". When the lucky-draw flag is "0" a spinner shows while the
 * draw request runs, and the lucky-draw event swaps it for a table of offers that open in-plugin
 * web pages.
 */
#include "plugin/screens/qv_succeed_view_controller.hpp"

#include "platform/foundation/text.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_ad_bar.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"

using platform::Color;
using platform::Rect;

namespace {
using qvlook::kBarHeight;
using qvlook::kInset;
using qvlook::kRowHeight;
const Color kSecondaryText = Color::rgb(102, 102, 102);
const Color kSeparator = Color::rgb(229, 229, 229);

// Zero lines lets the label wrap, by character, onto as many lines as it needs. The caller must
// size the frame to the text, which it does with textHeight below.
std::shared_ptr<platform::Label> wrapLabel(const Rect& frame, const std::string& text, double size, const Color& colour) {
  auto label = platform::Label::make(frame);
  label->setFont(platform::Font::systemFont(size));
  label->setTextColor(colour);
  label->setNumberOfLines(0);
  label->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  label->setText(text);
  return label;
}
// The height of text at a font size when wrapped to the given width.
double textHeight(const std::string& text, double size, double width) { return sizeWithFontSize(text, size, width).height; }
}  // namespace

std::shared_ptr<QVSucceedViewController> QVSucceedViewController::make() { return std::make_shared<QVSucceedViewController>(); }

QVSucceedViewController::~QVSucceedViewController() { promotions = platform::Json::array(); }

// Reads one markup span "<colour#text>": the first '<' and the first '>' bound it, and text
// outside it stays plain. For example, "Paid <FF0000#10.00> now" shows "Paid 10.00 now" in the
// base colour, plus a range at UTF-16 offset 5, length 5, in the parsed colour. Plain input comes
// back unchanged when a bracket is missing, when '>' comes before '<', or when the span has no '#'
// or more than one.
platform::AttributedString QVSucceedViewController::atrributedStringFromInfo(const std::string& info, const Color& colour) {
  platform::AttributedString plain{.text = info, .ranges = {{.location = 0, .length = platform::utf16Length(info), .color = colour, .font = std::nullopt}}};
  const auto open = info.find('<');
  const auto close = info.find('>');
  // Ranges are counted in UTF-16 units, as attributed text measures them, not in bytes.
  if (open == std::string::npos || close == std::string::npos || close < open) return plain;
  std::string span;
  for (char c : info.substr(open, close - open + 1))
    if (c != '<' && c != '>') span += c;
  const auto hash = span.find('#');
  if (hash == std::string::npos || span.find('#', hash + 1) != std::string::npos) return plain;
  const std::string highlighted = span.substr(hash + 1);
  const std::string prefix = info.substr(0, open);
  const std::string shown = prefix + highlighted + info.substr(close + 1);
  platform::AttributedString result{.text = shown, .ranges = {{.location = 0, .length = platform::utf16Length(shown), .color = colour, .font = std::nullopt}}};
  // A colour that does not parse still has its markup stripped but adds no second range.
  // makePaySuccessInfo tests for that by the range count.
  if (auto highlight = hexToColor(span.substr(0, hash)))
    result.ranges.push_back({.location = platform::utf16Length(prefix), .length = platform::utf16Length(highlighted), .color = *highlight, .font = std::nullopt});
  return result;
}

// Only the default pay mode is stored here. The content itself is built in viewWillAppear.
void QVSucceedViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // No advert bar on this screen, whatever the base made.
  if (_adBar) _adBar->removeFromSuperview();
  if (service()) service()->storageUserDefaultPayMode(QVDataContainer::instance()->defaultPayMode);
}

void QVSucceedViewController::addNavigationBar() {
  _navigationBar =
      QVNavigationBar::make({0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), kBarHeight},
                            QVDataContainer::instance()->viewControllerTitle);
  view()->addSubview(_navigationBar);
}

// Content is rebuilt on every appearance. The scroll view's children are listed first and then
// removed, and the old offers table is dropped, so a return from a web page does not stack a
// second copy.
void QVSucceedViewController::viewWillAppear(bool animated) {
  const std::vector<platform::ViewRef> children = mScrollView->subviews();
  for (const auto& child : children) child->removeFromSuperview();
  _tableView.reset();
  addSubViews();
  QVBaseViewController::viewWillAppear(animated);
}

// Any screens under this one, such as the confirmation screen, are dropped, so no back step can
// reach a paid order's screens again.
void QVSucceedViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  if (auto nav = navigationController()) {
    if (nav->viewControllers().size() != 1) nav->setViewControllers({shared_from_this()}, false);
  }
  if (pullList) pullList->setUserInteractionEnabled(false);
  QVQuorvelManager::trackPageBegin("result_View");
}

void QVSucceedViewController::viewDidDisappear(bool animated) {
  QVQuorvelManager::trackPageEnd("result_View");
  QVBaseViewController::viewDidDisappear(animated);
}

// Lays the content out top to bottom and carries y from block to block. The button sits 12 below
// the info block, and y then moves 56 past that point for the spinner row.
void QVSucceedViewController::addSubViews() {
  auto data = QVDataContainer::instance();
  const double width = mScrollView->frame().width();
  double y = data->paySuccessMessage ? makePaySuccessInfo() : makeOldPaySuccessInfo();
  addBtnNextWithTitle(qvtext::text(10005), {kInset, y + 12, width - 2 * kInset, kRowHeight}, true, mScrollView);
  y += 12 + 56;
  if (data->luckRrawFlag == "0") {
    _indicator = platform::ActivityIndicator::make(platform::ActivityIndicatorStyle::Gray);
    _indicator->setFrame({12, y, 20, 20});
    _indicator->startAnimating();
    mScrollView->addSubview(_indicator);
    _waitLabel = platform::Label::make({12 + 20 + 5, y, width - 49, 20});
    _waitLabel->setFont(platform::Font::systemFont(16));
    _waitLabel->setTextColor(qvlook::bodyTextColor());
    _waitLabel->setText("正在获取抽奖信息...");
    mScrollView->addSubview(_waitLabel);
    // The spinner stays until the draw reply comes in as kEventLuckyDraw or as a failure. Both
    // handlers remove it.
    if (service()) service()->postBingoPromotionRequest();
    y += 32;
  }
  mScrollView->setContentSize({width, y});
}

// Needs paySuccessMessage to be set, since it is dereferenced; addSubViews makes that choice. With
// a 40-point icon on a 375-point view, the text starts at x 57 and is 306 wide.
double QVSucceedViewController::makePaySuccessInfo() {
  auto data = QVDataContainer::instance();
  const double width = mScrollView->frame().width();
  _successInfoView = platform::View::make({0, 0, width, 0});
  _successInfoView->setBackgroundColor(Color::whiteColor());
  mScrollView->addSubview(_successInfoView);
  auto icon = QVImageManager::instance()->imageNamed(20019);
  const platform::Size iconSize = icon ? icon->size() : platform::Size{};
  auto iconView = platform::ImageView::make(icon);
  iconView->setFrame({12, 12, iconSize.width, iconSize.height});
  _successInfoView->addSubview(iconView);

  const double x = 12 + iconSize.width + 5;
  const double textWidth = view()->bounds().width() - x - 12;
  const auto styled = atrributedStringFromInfo(*data->paySuccessMessage, qvlook::bodyTextColor());
  // The icon's height is the minimum, so a one-line message does not leave the icon hanging below
  // the band.
  const double height = std::max(textHeight(styled.text, 20, textWidth), iconSize.height);
  _successLabel = wrapLabel({x, 12, textWidth, height}, styled.text, 20, qvlook::bodyTextColor());
  if (styled.ranges.size() > 1) _successLabel->setAttributedText(styled);
  _successInfoView->addSubview(_successLabel);
  double y = 12 + height;
  // Each present note goes 5 below the previous block, in 16-point secondary text.
  for (const auto* note : {&data->promotionMessage, &data->instalmentMessage}) {
    if (!*note) continue;
    y += 5;
    const double h = textHeight(**note, 16, textWidth);
    _successInfoView->addSubview(wrapLabel({x, y, textWidth, h}, **note, 16, kSecondaryText));
    y += h;
  }
  const double y2 = addTemporaryPay(y);
  _successInfoView->addSubview(separatorLine(y2 + 12));
  // The band reaches y2 + 13 so that the 1-point separator at y2 + 12 lies inside it.
  _successInfoView->setFrame({0, 0, width, y2 + 13});
  return y2 + 13;
}

// The older form: a 48-point title row with the pull list below it. The return value is the bottom
// of the temporary-pay note, or of the list if there is no note, plus 12.
double QVSucceedViewController::makeOldPaySuccessInfo() {
  const double width = QVUtils::displayWidth();
  _successInfoView = platform::View::make({0, 0, width, 48});
  _successInfoView->setBackgroundColor(Color::whiteColor());
  _successTitleLabel = platform::Label::make({0, 0, width, 48});
  _successTitleLabel->setFont(platform::Font::systemFont(24));
  _successTitleLabel->setTextColor(QVUtils::resultTitleColor());
  _successTitleLabel->setTextAlignment(platform::TextAlignment::Center);
  _successTitleLabel->setText(QVDataContainer::instance()->successInfo.value_or(""));
  _successInfoView->addSubview(_successTitleLabel);
  mScrollView->addSubview(_successInfoView);
  pullList = QVPullListView::initWithFrame({0, 48, width, 0}, self<QVBaseViewController>(), 2);
  mScrollView->addSubview(pullList);
  return addTemporaryPay(48 + pullList->frame().height()) + 12;
}

// Adds the box only when mTemporaryFlag is "0" and the text exists; otherwise y comes back
// unchanged. The label is cleared first so that rotation never widens a label left over from an
// earlier build.
double QVSucceedViewController::addTemporaryPay(double y) {
  auto data = QVDataContainer::instance();
  _tempPayInfoLabel.reset();
  if (data->mTemporaryFlag != "0" || !data->mTemporaryInfo) return y;
  const double width = mScrollView->frame().width();
  const double h = textHeight(*data->mTemporaryInfo, 16, width - 44);
  tempPayBox_ = platform::View::make({12, y + 12, width - 24, h + 20});
  tempPayBox_->layer().cornerRadius = 3;
  tempPayBox_->setBackgroundColor(Color::rgb(239, 239, 244));
  // Inside the box the label is inset 10 on each side: (width - 24) - 20 = width - 44.
  _tempPayInfoLabel = wrapLabel({10, 10, width - 44, h}, *data->mTemporaryInfo, 16, qvlook::bodyTextColor());
  tempPayBox_->addSubview(_tempPayInfoLabel);
  // The note sits in the band in the newer form, below the order panel in the older.
  (_successInfoView && data->paySuccessMessage ? _successInfoView : platform::ViewRef(mScrollView))
      ->addSubview(tempPayBox_);
  return y + 12 + h + 20;
}

std::shared_ptr<platform::View> QVSucceedViewController::separatorLine(double y) const {
  auto line = platform::View::make({0, y, mScrollView->frame().width(), 1});
  line->setBackgroundColor(kSeparator);
  return line;
}

void QVSucceedViewController::nextAction(platform::Control&) {
  QVQuorvelManager::trackEvent("pay_success_back_merchant");
  exitWithResult("success");
}

// Either view may be null when no lucky draw was requested.
void QVSucceedViewController::removeSpinner() {
  if (_indicator) _indicator->removeFromSuperview();
  if (_waitLabel) _waitLabel->removeFromSuperview();
}

void QVSucceedViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  if (event == kEventLuckyDraw) makeLuckView();
}

// A failure of any type only clears the spinner. This screen shows no alert and leaves the payer
// on the result.
void QVSucceedViewController::comunicateToQVMPDidFailWithErrorType(long, const Text&) { removeSpinner(); }

// The table goes where the spinner was, or at the end of the content if there was none. With no
// options, only the spinner goes away.
void QVSucceedViewController::makeLuckView() {
  const double y = _indicator ? _indicator->frame().y() : mScrollView->contentSize().height;
  removeSpinner();
  const auto& luck = QVDataContainer::instance()->luckPromotions;
  const platform::Json* options = luck ? platform::arrayMember(*luck, "options") : nullptr;
  promotions = options ? *options : platform::Json::array();
  if (promotions.empty()) return;
  const double width = mScrollView->frame().width();
  // The extra 22 points hold the 21-point header and the 1-point footer line. For example, three
  // offers take 3 × kRowHeight + 22.
  _tableView = platform::TableView::make({0, y, width, promotions.size() * kRowHeight + 22});
  _tableView->scrollEnabled = false;
  _tableView->separatorStyle = platform::TableViewCellSeparatorStyle::SingleLine;
  _tableView->separatorInset = {0, 0, 0, 0};
  _tableView->setBackgroundColor(Color::clear());
  _tableView->dataSource = std::static_pointer_cast<platform::TableViewDataSource>(self<QVSucceedViewController>());
  _tableView->tableDelegate = std::static_pointer_cast<platform::TableViewDelegate>(self<QVSucceedViewController>());
  mScrollView->addSubview(_tableView);
  mScrollView->setContentSize({width, y + _tableView->frame().height() + 12});
}

int QVSucceedViewController::numberOfRows(platform::TableView&, int) { return static_cast<int>(promotions.size()); }

std::shared_ptr<platform::TableViewCell> QVSucceedViewController::cellForRow(platform::TableView&, const platform::IndexPath& path) {
  auto cell = platform::TableViewCell::make();
  cell->setBackgroundColor(Color::whiteColor());
  cell->textLabel().setFont(platform::Font::systemFont(16));
  cell->textLabel().setLineBreakMode(platform::LineBreakMode::TruncatingMiddle);
  // Each cell shows the offer's "label" string, cut in the middle when it is too long.
  cell->textLabel().setText(platform::stringOr(promotions.at(static_cast<std::size_t>(path.row)), "label"));
  cell->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
  return cell;
}

// The header shows the lucky-draw "label" over a line in the table's separator colour. It falls
// back to the body colour if the fixed hex does not parse.
platform::ViewRef QVSucceedViewController::viewForHeader(platform::TableView& table, int) {
  const double width = table.frame().width();
  auto header = platform::View::make({0, 0, width, 21});
  const auto& luck = QVDataContainer::instance()->luckPromotions;
  auto label = platform::Label::make({12, 0, width - 24, 16});
  label->setFont(platform::Font::systemFont(16));
  label->setTextColor(hexToColor("FF9E4F").value_or(qvlook::bodyTextColor()));
  label->setText(luck ? platform::stringOr(*luck, "label") : "");
  header->addSubview(label);
  auto line = platform::View::make({0, 20, width, 1});
  line->setBackgroundColor(table.separatorColor);
  header->addSubview(line);
  return header;
}

platform::ViewRef QVSucceedViewController::viewForFooter(platform::TableView& table, int) {
  auto line = platform::View::make({0, 0, table.frame().width(), 1});
  line->setBackgroundColor(table.separatorColor);
  return line;
}

// The click is tracked only when the offer has a label. The offer's "url" then opens in a web page
// with an empty bar title.
void QVSucceedViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  table.deselectRow(path, true);
  const auto& offer = promotions.at(static_cast<std::size_t>(path.row));
  if (auto label = platform::stringMember(offer, "label"))
    QVQuorvelManager::trackEvent("pay_success_click_activity", platform::Json{{"pos", std::to_string(path.row)}, {"name", *label}});
  if (auto nav = navigationController())
    nav->pushViewController(qvscreens::makeWebViewController(platform::net::Url::parse(platform::stringOr(offer, "url")), ""), true);
}

// The band and the older title follow the rotated width inside one animation block. The
// temporary-pay label is widened by the rotation offset instead.
void QVSucceedViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  const double width = QVUtils::rotatedWidth();
  for (const platform::ViewRef& v : {_successInfoView, platform::ViewRef(_successTitleLabel)}) {
    if (!v) continue;
    Rect f = v->frame();
    v->setFrame({f.x(), f.y(), width, f.height()});
  }
  QVBaseCell::widen(_tempPayInfoLabel, QVUtils::rotatedOffset());
  platform::Animations::commitAnimations();
}

std::shared_ptr<QVSucceedViewController> qvscreens::makeSucceedViewController() { return QVSucceedViewController::make(); }
