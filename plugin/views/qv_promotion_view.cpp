/*
 * Builds the offer block on a payment screen: a switch row, a card naming the chosen option and,
 * when there is an amount, an amount band below it. QVPromotionView::make creates the view and
 * then builds it. build calls shared_from_this, so it can only run once a shared_ptr owns the
 * view. Taps on the switch reach switchChanged, which records the state and tells the delegate; it
 * does not resize the view, since the height change lives in animationWithStatus. Options are
 * chosen through the delegate's panel for promotions or through a list view for instalments, and
 * the choice comes back through panelViewWithCoupon or listView. optionAvailable decides which
 * options may be shown, chosen and finally sent by optionParams.
 */
#include "plugin/views/qv_promotion_view.hpp"

#include <cmath>
#include <cstdlib>

#include "platform/foundation/analytics.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_params.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"

using platform::Color;
using platform::Json;
using platform::Rect;

namespace {
using qvlook::kInset;
using qvlook::kRowHeight;
using qvtext::member;
using qvtext::text;
constexpr int kImageOn = 20015;
constexpr int kImageOff = 20016;

// Returns a null Json for a non-array, a negative index or one past the end. The -1 that
// firstAvailableOption gives when nothing qualifies therefore yields an empty option, which
// optionAvailable rejects.
Json entryAt(const Json& list, std::int64_t index) {
  if (!list.is_array() || index < 0 || index >= static_cast<std::int64_t>(list.size())) return Json();
  return list[static_cast<std::size_t>(index)];
}
// Gives one label per option, in order, so label indices match plan indices; listView relies on
// this when it indexes both with the same number.
std::vector<std::string> labelsOf(const Json& options) {
  std::vector<std::string> labels;
  if (options.is_array())
    for (const auto& option : options) labels.push_back(text(option, "label"));
  return labels;
}
// The label is followed directly by the value, with no separator; showAmount finds where the value
// starts from the label's length.
std::string amountText(const Json& option) { return text(option, "rel_label") + text(option, "rel_value"); }
// A promotion always has its amount line: without an amount of the option's own it shows
// nothing, rather than an amount that belongs to no option the pay names.
constexpr const char* kNoAmount = " ";

// An option's "available" read as the integer it gives: a text by its leading digits
// (none: 0), a number by its whole part, true as 1 and false as 0; none when absent,
// null or of another kind.
std::optional<std::int64_t> availableNumber(const Json& option) {
  const Json& available = member(option, "available");
  // true reads as 1 and false as 0, so false marks an option available.
  if (available.is_boolean()) return available.get<bool>() ? 1 : 0;
  if (available.is_number_integer()) return available.get<std::int64_t>();
  if (available.is_number_float()) {
    // Its whole part; a value beyond the integers (or not a number) reads as none.
    const double value = available.get<double>();
    // 9.0e18 stays below the int64 maximum (about 9.22e18), so the cast below is defined; NaN and
    // infinities fail isfinite. Example: 2.9 reads as 2 and 0.7 as 0.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  // strtoll takes the leading digits: "12ab" gives 12, "ab" gives 0, and a text beyond the int64
  // range clamps to its limit.
  if (available.is_string()) return std::strtoll(available.get<std::string>().c_str(), nullptr, 10);
  return std::nullopt;
}

// Shows the option's amount line; with a "rel_value_style" colour the value stands out
// in it, bold.
void showAmount(platform::Label& label, const Json& option) {
  const std::string shown = amountText(option);
  const auto style = hexToColor(text(option, "rel_value_style"));
  // Without a readable colour the whole line is plain text, truncated at the tail.
  if (!style) {
    label.setLineBreakMode(platform::LineBreakMode::TruncatingTail);
    label.setTextAlignment(platform::TextAlignment::Natural);
    label.setText(shown);
    return;
  }
  label.setLineBreakMode(platform::LineBreakMode::WordWrapping);
  label.setTextAlignment(platform::TextAlignment::Left);
  // Ranges are counted in UTF-16 units and the value follows the label directly. Example:
  // rel_label "Save " and rel_value "10.00" give a bold range starting at 5 with length 5.
  const std::size_t valueStart = platform::utf16Length(text(option, "rel_label"));
  platform::AttributedString styled{.text = shown,
                                    .ranges = {{.location = 0,
                                                .length = platform::utf16Length(shown),
                                                .color = qvlook::bodyTextColor(),
                                                .font = platform::Font::systemFont(16)},
                                               {.location = valueStart,
                                                .length = platform::utf16Length(text(option, "rel_value")),
                                                .color = *style,
                                                .font = platform::Font::boldSystemFont(16)}}};
  label.setAttributedText(std::move(styled));
}
}  // namespace

// The switch row.

std::shared_ptr<QVToggleView> QVToggleView::make(platform::Point origin, const std::string& title, const std::optional<Json>& urlDic,
                                                 ActionBlock action, LinkBlock link) {
  auto row = std::make_shared<QVToggleView>();
  row->_actionBlcok = std::move(action);
  row->_linkBlock = std::move(link);
  const double screenWidth = platform::Device::screenBounds().width;
  const double x = origin.x;
  auto image = QVImageManager::instance()->imageNamed(kImageOn);
  // A missing on-image gives a zero size, so the checkbox collapses and the title takes the room.
  const platform::Size imageSize = image ? realSize(*image) : platform::Size{0, 0};
  const double titleHeight = sizeWithFontSize(title, 16, screenWidth).height;
  // The row is as tall as the taller of title and image, and it is centred vertically in a band
  // kRowHeight high.
  const double h = std::max(titleHeight, imageSize.height);
  row->setFrame({x, (kRowHeight - h) / 2, screenWidth - x, h});
  row->setBackgroundColor(Color::clear());
  row->titleLabel_ = platform::Label::make({0, 0, screenWidth - imageSize.width - 3 * x, h});
  row->titleLabel_->setFont(platform::Font::systemFont(16));
  row->titleLabel_->setTextColor(qvlook::bodyTextColor());
  row->titleLabel_->setText(title);
  row->addSubview(row->titleLabel_);
  row->_imageView_CheckBox = platform::ImageView::make();
  // The row starts x in from the left and is screenWidth - x wide, so this places the image x in
  // from the row's right edge.
  row->_imageView_CheckBox->setFrame({screenWidth - imageSize.width - 2 * x, (h - imageSize.height) / 2, imageSize.width, imageSize.height});
  row->_imageView_CheckBox->setUserInteractionEnabled(true);
  auto tap = platform::TapGestureRecognizer::make();
  tap->addTarget(row, &QVToggleView::tapped);
  row->_imageView_CheckBox->addGestureRecognizer(tap);
  row->addSubview(row->_imageView_CheckBox);
  // The link button appears only when urlDic is a JSON object.
  if (urlDic && urlDic->is_object()) {
    auto linkButton = platform::Button::make(platform::ButtonType::Custom,
                                             {screenWidth - imageSize.width - x - 110, 0, 100, titleHeight});
    linkButton->setTitle(text(*urlDic, "label"), platform::Normal);
    linkButton->titleLabel().setFont(platform::Font::systemFont(16));
    linkButton->setTitleColor(QVUtils::navBarColor(), platform::Normal);
    linkButton->setTitleColor(qvlook::bodyTextColor(), platform::Highlighted);
    linkButton->addTarget(row, &QVToggleView::linkTapped, platform::TouchUpInside);
    row->addSubview(linkButton);
  }
  // Sets the image for the initial state; otherwise the checkbox would stay blank until its first
  // change.
  row->showState();
  return row;
}

void QVToggleView::tapAction() {
  // Only a user tap runs the action. setSelected changes the image silently, so the offer's own
  // setSelected in build raises no switchChanged.
  _selected = !_selected;
  showState();
  if (_actionBlcok) _actionBlcok(_selected);
}

void QVToggleView::setSelected(bool selected) {
  _selected = selected;
  showState();
}

void QVToggleView::installmentDesAction() {
  if (_linkBlock) _linkBlock();
}

// Both tapAction and setSelected call this after changing _selected, which keeps the image in
// step.
void QVToggleView::showState() { _imageView_CheckBox->setImage(QVImageManager::instance()->imageNamed(_selected ? kImageOn : kImageOff)); }

// The offer.

std::shared_ptr<QVPromotionView> QVPromotionView::make(const Rect& frame, const Json& promotion, double leftMargin, unsigned type,
                                                       const std::shared_ptr<QVPromotionViewDelegate>& delegate) {
  auto view = std::make_shared<QVPromotionView>(frame);
  view->delegate = delegate;
  // build runs only after make_shared because it needs shared_from_this; the delegate is set
  // first, and build's closures read it later at tap time.
  view->build(promotion, leftMargin, type);
  return view;
}

void QVPromotionView::build(const Json& promotion, double leftMargin, unsigned type) {
  const Rect frame = this->frame();
  const double width = frame.width();
  setClipsToBounds(true);
  promotionContent_ = promotion;
  promotionViewType_ = type;
  _leftMargin = leftMargin;
  // Instalments list their plans directly. Promotions take the options of the item at
  // default_item_idx; a missing or non-integer index leaves plans_ null, and the next check turns
  // that into an empty array.
  if (type == kInstalment) {
    plans_ = member(promotion, "options");
  } else {
    const Json& items = member(promotion, "items");
    const Json& index = member(promotion, "default_item_idx");
    if (index.is_number_integer()) plans_ = member(entryAt(items, index.get<std::int64_t>()), "options");
  }
  if (!plans_.is_array()) plans_ = Json::array();
  _promotionLabels = labelsOf(plans_);
  // The option on show from the start is one the pay can send.
  const std::int64_t first = firstAvailableOption(plans_);
  // With no available option, first is -1: the index falls back to 0 while selectOption becomes an
  // empty Json, so optionParams later sends nothing.
  _selectIndex = std::max<std::int64_t>(first, 0);
  selectOption = entryAt(plans_, first);
  // Only promotions keep selectValue; instalments read their value from selectOption when sending.
  if (type == kPromotion) selectValue = text(selectOption, "value");

  auto band = platform::View::make({0, 0, width, kRowHeight});
  band->setBackgroundColor(Color::white(1, 1));
  addSubview(band);
  std::optional<Json> url;
  if (member(promotion, "url").is_object()) url = member(promotion, "url");
  // The closures hold the view weakly, so the switch row the view owns does not keep the view
  // alive.
  std::weak_ptr<QVPromotionView> weak = std::static_pointer_cast<QVPromotionView>(shared_from_this());
  checkBox_ = QVToggleView::make({kInset, 0}, text(promotion, "label"), url,
                                 [weak](bool on) {
                                   if (auto self = weak.lock()) self->switchChanged(on);
                                 },
                                 [weak] {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   const Json& link = member(self->promotionContent_, "url");
                                   // The link opens only while the delegate is alive and the
                                   // promotion's "url" is an object, read at tap time.
                                   if (auto d = self->delegate.lock(); d && link.is_object()) d->promotionViewOpenUrl(text(link, "href"), text(link, "label"));
                                 });
  // The switch starts on only when "checked" is exactly the text "0".
  didSelected_ = text(promotion, "checked") == "0";
  checkBox_->setSelected(didSelected_);
  band->addSubview(checkBox_);
  auto top = QVLineView::make({leftMargin, 0, width, 1}, Color::rgb(229, 229, 229));
  top->setUserInteractionEnabled(false);
  band->addSubview(top);

  _promotionView = QVDefaultCardView::make({0, kRowHeight, width, kRowHeight}, text(selectOption, "label"), leftMargin);
  _promotionView->addTarget(std::static_pointer_cast<QVPromotionView>(shared_from_this()), &QVPromotionView::optionTapped,
                            platform::TouchUpInside);
  // The card takes taps only while the switch is on; switchChanged keeps this in step.
  _promotionView->setUserInteractionEnabled(didSelected_);
  addSubview(_promotionView);
  double y = 2 * kRowHeight;

  std::string amount = amountText(selectOption);
  // Promotions always get an amount band, showing a single space when the option has none.
  // Instalments without an amount get no band, leaving amountLabelBg and _promotionAmountLabel
  // null; animationWithStatus and panelViewWithCoupon check for that.
  if (type == kPromotion && amount.empty()) amount = kNoAmount;
  if (!amount.empty()) {
    // Measured at the label's width; the band adds 5 above and 5 below the text.
    const double textHeight = sizeWithFontSize(amount, 16, width - 2 * kInset).height;
    amountLabelBg = platform::View::make({0, y, width, textHeight + 10});
    amountLabelBg->setBackgroundColor(Color::white(1, 1));
    _promotionAmountLabel = platform::Label::make({kInset, 5, width - 2 * kInset, textHeight});
    _promotionAmountLabel->setNumberOfLines(0);
    _promotionAmountLabel->setFont(platform::Font::systemFont(16));
    _promotionAmountLabel->setTextColor(qvlook::bodyTextColor());
    if (amountText(selectOption).empty()) _promotionAmountLabel->setText(amount);
    else showAmount(*_promotionAmountLabel, selectOption);
    amountLabelBg->addSubview(_promotionAmountLabel);
    // The line sits on the band's last row, at band height minus 1; panelViewWithCoupon keeps that
    // rule when it resizes.
    bottomLine = QVLineView::make({leftMargin, textHeight + 9, width - leftMargin, 1}, Color::rgb(229, 229, 229));
    bottomLine->setUserInteractionEnabled(false);
    amountLabelBg->addSubview(bottomLine);
    addSubview(amountLabelBg);
    y += textHeight + 10;
  }
  // Example: with amount text 19 high, _totalHeight is 2 * kRowHeight + 29. The view shows that
  // height when on and kHideHeight when off, and clipping hides whatever lies beyond the frame.
  _totalHeight = y;
  _hideHeight = kHideHeight;
  setFrame({frame.x(), frame.y(), width, didSelected_ ? _totalHeight : _hideHeight});
}

std::string QVPromotionView::eventPrefix() const { return payKindPrefix(QVDataContainer::instance()->payType); }

void QVPromotionView::switchChanged(bool on) {
  // keep holds the view alive through the delegate call, which may drop the delegate's own
  // reference.
  auto keep = shared_from_this();
  didSelected_ = on;
  // Only switching on is logged, under a promotion or an instalment event name.
  if (on) platform::AnalyticsClient::shared().event(eventPrefix() + (promotionViewType_ == kPromotion ? "agree_reduce_activity" : "agree_installment"));
  _promotionView->setUserInteractionEnabled(on);
  if (auto d = delegate.lock()) d->promotionAndInstalmentCooperate(*this);
}

void QVPromotionView::animationWithStatus(bool on) {
  auto keep = shared_from_this();
  // The step is relative: with _totalHeight 150 and _hideHeight 50, on adds 100 and off subtracts
  // 100, so the frame must be in the opposite state when this is called.
  const double d = (_totalHeight - _hideHeight) * (on ? 1 : -1);
  // The delegate is told inside the block, so the screen's moves are part of the animation.
  platform::Animations::animate(0.25, [this, on, d] {
    // The amount band fades in or out as the height changes.
    if (amountLabelBg) amountLabelBg->setAlpha(on ? 1 : 0);
    const Rect f = frame();
    setFrame({f.x(), f.y(), f.width(), f.height() + d});
    if (auto del = delegate.lock()) del->promotionViewWillChangeFrameWithOffset(*this, d);
  });
}

void QVPromotionView::showPromotionListView() {
  auto keep = shared_from_this();
  auto d = delegate.lock();
  if (d) d->promotionViewWillChange(*this);
  // The panel and the list are added to the delegate's view, so a delegate that is not a view
  // controller gets only the willChange notice.
  auto screen = std::dynamic_pointer_cast<platform::ViewController>(d);
  if (!screen) return;
  auto host = screen->view();
  if (promotionViewType_ != kInstalment) {
    // The panel belongs to the screens: the screen makes it, the offer keeps it.
    if (!myPannel_) {
      // The panel is made on first opening and reused after that; if the screen returns none,
      // nothing shows and the next opening asks again.
      myPannel_ = d->makePromotionPannel(promotionContent_);
      if (!myPannel_) return;
      myPannel_->myController = std::static_pointer_cast<QVPromotionView>(shared_from_this());
    }
    host->addSubview(myPannel_->pannelView());
    myPannel_->showPannel();
    return;
  }
  // An instalment offer with no plans opens no list.
  if (_promotionLabels.empty()) return;
  auto list = QVListView::initWithFrame(host->bounds(), _promotionLabels);
  list->delegate = std::static_pointer_cast<QVPromotionView>(shared_from_this());
  // The list opens with the current choice preselected.
  list->selectedIndex = _selectIndex;
  list->headerTitle = text(promotionContent_, "label");
  host->addSubview(list);
}

void QVPromotionView::listView(QVListView&, std::int64_t index) {
  // An index the plans lack, or a plan the pay could not send, chooses nothing.
  if (index < 0 || index >= static_cast<std::int64_t>(plans_.size()) || !optionAvailable(plans_[static_cast<std::size_t>(index)])) return;
  _selectIndex = index;
  // Labels and plans have the same length, so an index already checked against plans is also
  // within the labels.
  _promotionView->setText(_promotionLabels.at(static_cast<std::size_t>(index)));
  platform::AnalyticsClient::shared().event(eventPrefix() + "select_installment", Json{{"pos", std::to_string(index)}});
  // selectValue is left unchanged; instalments send the value of selectOption.
  selectOption = plans_[static_cast<std::size_t>(index)];
}

void QVPromotionView::refreshInstalmentList(const Json& reply) {
  // The chosen plan, its value and availability follow the refreshed plans.
  plans_ = member(reply, "options");
  if (!plans_.is_array()) plans_ = Json::array();
  _promotionLabels = labelsOf(plans_);
  // Uses the same fallback as build: with no available plan the index is 0 and selectOption is
  // empty.
  const std::int64_t first = firstAvailableOption(plans_);
  _selectIndex = std::max<std::int64_t>(first, 0);
  selectOption = entryAt(plans_, first);
  // The card shows the new first available plan, and any earlier choice is dropped.
  _promotionView->setText(text(selectOption, "label"));
}

void QVPromotionView::panelViewWithCoupon(const Json& option) {
  auto keep = shared_from_this();
  // The panel offers none that the pay could not send; should one come, nothing changes.
  if (!optionAvailable(option)) return;
  _promotionView->setText(text(option, "label"));
  const bool first = selectCouponDic.is_null();
  // The first choice always counts as a change; later ones count only when the rel_value text
  // differs, so switching between coupons of equal value sends no promotionRealPayAmountChange.
  const bool changed = first || text(option, "rel_value") != text(selectCouponDic, "rel_value");
  selectValue = text(option, "value");
  selectCouponDic = option;
  selectOption = option;
  if (changed)
    if (auto d = delegate.lock()) d->promotionRealPayAmountChange();
  platform::AnalyticsClient::shared().event(eventPrefix() + "select_reduce_activity", option.is_object() ? option : Json::object());
  // Offers built without an amount band stop here.
  if (!_promotionAmountLabel) return;
  std::string amount = amountText(option);
  if (amount.empty()) {
    amount = kNoAmount;
    _promotionAmountLabel->setText(amount);
  } else {
    showAmount(*_promotionAmountLabel, option);
  }
  const Rect label = _promotionAmountLabel->frame();
  // d is the text's new height less the label's current height. Example: a label 19 high with new
  // text that wraps to 38 gives d = 19; equal heights change nothing more.
  const double d = sizeWithFontSize(amount, 16, label.width()).height - label.height();
  if (d == 0) return;
  _promotionAmountLabel->setFrame({label.x(), label.y(), label.width(), label.height() + d});
  const Rect band = amountLabelBg->frame();
  amountLabelBg->setFrame({band.x(), band.y(), band.width(), band.height() + d});
  const Rect line = bottomLine->frame();
  // Uses the band's old height plus d, minus 1, so the line stays on the band's last row as in
  // build.
  bottomLine->setFrame({line.x(), band.height() + d - 1, line.width(), 1});
  // The on height follows, so a later close and open moves by the right distance.
  _totalHeight += d;
  const Rect f = frame();
  setFrame({f.x(), f.y(), f.width(), f.height() + d});
  // The delegate gets the same offset so it can move what lies below; no animation is involved
  // here.
  if (auto del = delegate.lock()) del->promotionViewWillChangeFrameWithOffset(*this, d);
}

bool optionAvailable(const Json& option) {
  if (!option.is_object()) return false;
  // An option that does not mention availability counts as available.
  if (!option.contains("available")) return true;
  // The text "0" as the server writes it, or a number or flag that reads as 0.
  const Json& available = member(option, "available");
  // A string must be exactly "0", so "00" does not count. Other kinds go through availableNumber:
  // false, 0 and 0.7 (whole part 0) mark an option available, while null, true and 1 do not.
  return available.is_string() ? available == "0" : availableNumber(option) == 0;
}

// Returns the first index that passes optionAvailable, or -1 when none passes or the list is not
// an array.
std::int64_t firstAvailableOption(const Json& options) {
  if (!options.is_array()) return -1;
  for (std::size_t i = 0; i < options.size(); ++i)
    if (optionAvailable(options[i])) return static_cast<std::int64_t>(i);
  return -1;
}

// Both conditions must hold: with the switch off, even an available option is not sent.
void QVPromotionView::checkAvailable(const Json& option) { isAvailable_ = optionAvailable(option) && didSelected_; }

std::string QVPromotionView::optionParams() {
  const std::string name = text(promotionContent_, "name");
  // Only the option on show goes: none chosen (no options, none that may be sent) sends
  // nothing rather than an empty value.
  const std::string value = promotionViewType_ == kPromotion ? selectValue : text(selectOption, "value");
  // As a side effect this refreshes isAvailable_ on every call, so the flag reflects the last
  // send.
  checkAvailable(selectOption);
  return isAvailable_ ? paramsPair(name, value) : "";
}
