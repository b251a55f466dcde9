/*
 * Builds the read-only rows of the form and of the order panel through static make factories. Each
 * factory lays out its children from top to bottom, lets QVLableCell measure each label's height,
 * and sets its own frame to the height of the content, so the height of the frame it is given is
 * ignored. The order view stacks a QVOrderInfoRegion of QVOrderItemCell rows above a
 * QVRiskInfoRegion that holds one QVStringCell. On rotation the order view widens both regions by
 * QVUtils::rotatedOffset inside one animation. Each region then sets its children from its own new
 * width, so a parent must be resized before a child's willRotateToInterfaceOrientation runs.
 */
#include "plugin/views/qv_display_rows.hpp"

#include <algorithm>
#include <cmath>

#include "platform/storage/user_defaults.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_params.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Color;
using platform::Font;
using platform::Json;
using platform::Rect;

namespace {
// Locale text id whose string labels the security-code row that QVOrderInfoRegion::make appends.
constexpr int kTextSecurityCode = 11009;

using qvtext::nonEmpty;

// Changes only the width and keeps the origin and height; every rotation handler below resizes
// through it.
void setWidth(const platform::ViewRef& view, double width) {
  auto f = view->frame();
  f.size.width = width;
  view->setFrame(f);
}
}  // namespace

// --- hidden pair -----------------------------------------------------------------------

QVHiddenCell::QVHiddenCell(const Rect&, const std::optional<std::string>& name_, const std::optional<std::string>& value_)
    : View(Rect{}) {
  // The given frame is ignored and the view is built with an empty Rect. The two texts are kept
  // only together: a lone name or value leaves both unset, so param() returns none.
  if (name_ && value_) name = name_, value = value_;
  setHidden(true);
}

std::shared_ptr<QVHiddenCell> QVHiddenCell::make(const Rect& frame, const std::optional<std::string>& name,
                                                 const std::optional<std::string>& value) {
  return std::make_shared<QVHiddenCell>(frame, name, value);
}

std::optional<std::string> QVHiddenCell::param() const {
  if (!name || !value) return std::nullopt;
  // An empty value still yields a pair, and paramsPair escapes the texts, as the test shows with
  // an embedded quote.
  return paramsPair(*name, *value);
}

// --- label and value -------------------------------------------------------------------

std::shared_ptr<QVStringCell> QVStringCell::make(const Rect& frame, const std::optional<std::string>& label,
                                                 const std::optional<std::string>& value, const std::optional<std::string>&,
                                                 double titleFontSize, double) {
  // Both lines use the title size: the callers pass the same size twice.
  auto row = std::make_shared<QVStringCell>(frame);
  const double width = frame.width();
  const Font font = Font::systemFont(titleFontSize);
  // y runs down the content. A label sets it to the label's measured height plus a 10-point gap,
  // and that gap stays in the height even when no value follows: a 20-point label gives 30.
  double y = 0;
  // nonEmpty treats an empty string like a missing one, so the value line then starts at 0.
  if (nonEmpty(label)) {
    // Height 0 is a placeholder: QVLableCell::make measures the wrapped text and sets the height
    // itself.
    row->_label = QVLableCell::make({0, 0, width, 0}, *label, font, qvlook::bodyTextColor());
    row->addSubview(row->_label);
    y = row->_label->frame().height() + 10;
  }
  if (nonEmpty(value)) {
    row->_value = QVLableCell::make({0, y, width, 0}, *value, font, qvlook::bodyTextColor());
    row->addSubview(row->_value);
    y += row->_value->frame().height();
  }
  // The row's height is the stacked content. At 16 points, a 20-point label, a 10-point gap and a
  // 20-point value put the value at 30 and make the row 50 high.
  row->setFrame({frame.x(), frame.y(), width, y});
  row->setBackgroundColor(Color::clear());
  return row;
}

void QVStringCell::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  // Each present line takes the row's current width less 10, so the owner must already have
  // widened the row.
  for (const auto& line : {_label, _value}) {
    if (!line) continue;
    setWidth(line, frame().width() - 10);
    line->willRotateToInterfaceOrientation(orientation, duration);
  }
}

// --- order rows ------------------------------------------------------------------------

std::shared_ptr<QVOrderItemCell> QVOrderItemCell::make(const Rect& frame, const Json& content) {
  auto row = std::make_shared<QVOrderItemCell>(frame);
  row->orderContent = content;
  const double width = frame.width();
  const Font font = Font::systemFont(16);
  // The key column is as wide as this four-character sample measured with no width limit, whatever
  // the label says; a longer label wraps onto more lines within that width.
  const double keyWidth = newSizeWithFont("订单金额", font, 0, platform::LineBreakMode::CharWrapping).width;
  row->_keyLabel = QVLableCell::make({0, 0, keyWidth, 0}, platform::stringMember(content, "label").value_or(""), font,
                                     qvlook::bodyTextColor());
  // hexToColor gives none when "style" is absent or is not a colour it accepts, and that one
  // result picks both the bold font and the colour.
  const auto styleColor = hexToColor(platform::stringMember(content, "style").value_or(""));
  const Font valueFont = styleColor ? Font::boldSystemFont(16) : font;
  const std::string value = platform::stringMember(content, "value").value_or("");
  // The value is measured within the width left after the key column and a 12-point gap, so a long
  // value wraps. For a 375-wide row with a 64-wide key, the limit is 299 and the value starts at x
  // 76.
  const double valueWidth = newSizeWithFont(value, valueFont, width - keyWidth - 12, platform::LineBreakMode::CharWrapping).width;
  row->_valueLabel = QVLableCell::make({keyWidth + 12, 0, valueWidth, 0}, value, valueFont, styleColor.value_or(Color::rgb(102, 102, 102)));
  row->addSubview(row->_keyLabel);
  row->addSubview(row->_valueLabel);
  // The taller column sets the row height: a two-line key beside a one-line value gives 40.
  row->setFrame({frame.x(), frame.y(), width, std::max(row->_keyLabel->frame().height(), row->_valueLabel->frame().height())});
  row->setBackgroundColor(Color::clear());
  return row;
}

std::shared_ptr<QVOrderInfoRegion> QVOrderInfoRegion::make(const Rect& frame, const std::optional<Json>& rows) {
  auto region = std::make_shared<QVOrderInfoRegion>(frame);
  const double width = frame.width();
  double y = 0;
  const auto addRow = [&](const Json& content) {
    auto row = QVOrderItemCell::make({0, y, width, 0}, content);
    region->addSubview(row);
    region->rows_.push_back(row);
    // Each row starts on a whole point, because y moves past the row and a 5-point gap and is then
    // floored.
    y = std::floor(y + row->frame().height() + 5);
  };
  // Rows that are missing or are not a JSON array add nothing.
  if (rows && rows->is_array()) {
    for (const Json& content : *rows) {
      addRow(content);
      // Set right after the second row, so the security-code row never counts. It is the bottom of
      // row two without its gap, for example 25 + 20 + 5 - 5 = 45 for 20-point rows. It stays 0
      // with a single server row, even when the code row follows.
      if (region->rows_.size() == 2) region->mKeyValueHeight = y - 5;
    }
  }
  // Read from the user defaults at each build, so a code stored later appears only in regions made
  // afterwards; an empty string adds no row.
  if (const auto code = platform::UserDefaults::standard().string(kCheckCodeDefault); nonEmpty(code)) {
    addRow(Json{{"label", QVLocale::instance()->getStringById(kTextSecurityCode)}, {"value", *code}});
  }
  // Without rows there is no last gap to take back: the region is empty, not negative.
  region->setFrame({frame.x(), frame.y(), width, std::max(0.0, y - 5)});
  region->setBackgroundColor(Color::clear());
  return region;
}

void QVOrderInfoRegion::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  for (const auto& row : rows_) {
    setWidth(row, frame().width() - 10);
    row->willRotateToInterfaceOrientation(orientation, duration);
  }
}

std::shared_ptr<QVRiskInfoRegion> QVRiskInfoRegion::make(const Rect& frame, const std::optional<Json>& risk) {
  auto region = std::make_shared<QVRiskInfoRegion>(frame);
  const Json empty = Json::object();
  // A missing notice becomes an empty object, so both members are absent and the cell and the
  // region are 0 high.
  const Json& notice = risk ? *risk : empty;
  region->_cell = QVStringCell::make({0, 0, frame.width(), 0}, platform::stringMember(notice, "label"),
                                     platform::stringMember(notice, "value"), std::nullopt, 12, 12);
  region->addSubview(region->_cell);
  region->setFrame({frame.x(), frame.y(), frame.width(), region->_cell->frame().height()});
  region->setBackgroundColor(Color::clear());
  return region;
}

void QVRiskInfoRegion::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  // Unlike the order rows, the cell takes the region's full width.
  setWidth(_cell, frame().width());
  _cell->willRotateToInterfaceOrientation(orientation, duration);
}

std::shared_ptr<QVOrderView> QVOrderView::make(const Rect& frame, const std::shared_ptr<QVOrderInfoRegion>& orderRegion,
                                               const std::shared_ptr<QVRiskInfoRegion>& riskRegion) {
  auto view = std::make_shared<QVOrderView>(frame);
  view->mOrderInfo = orderRegion;
  view->mRiskInfo = riskRegion;
  double y = 0;
  if (orderRegion) {
    view->addSubview(orderRegion);
    // The order region keeps its own frame origin; only its floored height moves the risk notice
    // down.
    y = std::floor(orderRegion->frame().height());
  }
  double height = y;
  if (riskRegion) {
    auto f = riskRegion->frame();
    // Only the risk region's y changes; its x and width stay as the caller made them.
    f.origin.y = y + 6;
    riskRegion->setFrame(f);
    view->addSubview(riskRegion);
    // Adds 7 below the notice: 45 + 6 + 40 + 7 = 98. Without a risk region the height is just the
    // order region's, and with neither region it is 0.
    height = std::floor(y + 6 + f.height() + 7);
  }
  view->setFrame({frame.x(), frame.y(), frame.width(), height});
  view->setBackgroundColor(Color::clear());
  return view;
}

void QVOrderView::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  // One animation with the caller's duration. Each region is widened by the offset first and only
  // then told to rotate, so its rows read the new width.
  platform::Animations::animate(duration, 0, platform::CurveEaseInOut, [&] {
    if (mOrderInfo) {
      setWidth(mOrderInfo, mOrderInfo->frame().width() + offset);
      mOrderInfo->willRotateToInterfaceOrientation(orientation, duration);
    }
    if (mRiskInfo) {
      setWidth(mRiskInfo, mRiskInfo->frame().width() + offset);
      mRiskInfo->willRotateToInterfaceOrientation(orientation, duration);
    }
  });
}

// --- default card row ------------------------------------------------------------------

QVDefaultCardView::QVDefaultCardView(const Rect& frame, double lineLeftMargin)
    : Control({frame.x(), frame.y(), frame.width(), qvlook::kRowHeight}), _leftMargin(lineLeftMargin) {}

std::shared_ptr<QVDefaultCardView> QVDefaultCardView::make(const Rect& frame, const std::string& text, double lineLeftMargin) {
  auto row = std::make_shared<QVDefaultCardView>(frame, lineLeftMargin);
  // The row is always kRowHeight tall whatever frame height is passed, and the constructor forces
  // the same height.
  const double width = frame.width(), height = qvlook::kRowHeight;
  row->setBackgroundColor(Color::whiteColor());
  double arrowWidth = 0;
  // Without the arrow image the arrow width stays 0 and the text takes that space.
  if (auto arrow = QVImageManager::instance()->imageNamed(qvlook::kArrowImage)) {
    const auto size = realSize(*arrow);
    arrowWidth = size.width;
    row->_indicatorImageView = platform::ImageView::make(arrow);
    // Placed 12 points in from the right edge and centred vertically, using the unrotated size;
    // the quarter turn then swaps the frame's width and height about the same centre.
    row->_indicatorImageView->setFrame({width - 12 - size.width, (height - size.height) / 2, size.width, size.height});
    row->_indicatorImageView->setTransform(platform::AffineTransform::rotation(-M_PI / 2));
    row->addSubview(row->_indicatorImageView);
  }
  // 12 points in on the left; on the right, 12 plus the arrow's unrotated width.
  row->_textLabel = QVViews::normalLabelWithFrame({12, 0, width - 24 - arrowWidth, height}, text, 16, Color::blackColor());
  row->_textLabel->setLineBreakMode(platform::LineBreakMode::TruncatingMiddle);
  row->_textLabel->setUserInteractionEnabled(false);
  row->addSubview(row->_textLabel);
  // The top and bottom separators both start at the left margin and take the full row width.
  for (double y : {0.0, height - 1}) {
    auto line = QVLineView::make({lineLeftMargin, y, width, 1}, qvlook::lineColor());
    row->lines_.push_back(line);
    row->addSubview(line);
  }
  return row;
}

void QVDefaultCardView::setText(const std::string& text) { _textLabel->setText(text); }

void QVDefaultCardView::willRotateToInterfaceOrientation(platform::Orientation, double) {
  const double offset = QVUtils::rotatedOffset();
  // The row and its text label grow by the offset. The duration is not used, so this change is not
  // animated here.
  for (const platform::ViewRef& view : {platform::ViewRef(shared_from_this()), platform::ViewRef(_textLabel)}) setWidth(view, view->frame().width() + offset);
  for (const auto& line : lines_) setWidth(line, line->frame().width() + offset);
  if (_indicatorImageView) {
    const platform::Point c = _indicatorImageView->center();
    // Moving the centre by the offset keeps the arrow at the same distance from the widened right
    // edge.
    _indicatorImageView->setCenter({c.x + offset, c.y});
  }
}
