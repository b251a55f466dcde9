/*
 * Builds the channel rows once, in the layout pass that finds the tag at kUnbuiltTag. It clears
 * old subviews, adds the heading and then the rows with separators, sets its own height to the
 * total and reports to the data source. A row's tag is its index, which selectedAction hands to
 * the delegate. On rotation every subview is widened by the shared offset.
 */
#include "plugin/views/qv_pay_channel_view.hpp"

#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_lable_cell.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Rect;

namespace {

using qvlook::kInset;
using qvlook::kRowHeight;
// Locale string ids for the two heading texts, chosen by the container's medium mode.
constexpr int kTermsOfPayment = 11017, kAlternative = 11014;

void addLine(platform::View& view, const Rect& frame) {
  auto line = QVLineView::make(frame, qvlook::lineColor());
  line->setUserInteractionEnabled(false);
  view.addSubview(line);
}

}  // namespace

std::shared_ptr<QVPayChannelView> QVPayChannelView::initWithFrame(const Rect& frame) { return std::make_shared<QVPayChannelView>(frame); }

void QVPayChannelView::layoutSubviews() {
  View::layoutSubviews();
  reloadPayChannels();
}

void QVPayChannelView::reloadPayChannels() {
  const int t = tag();
  // The tag is bumped before the build, so any later layout pass, including one set off by the
  // resize below, sees a value past kUnbuiltTag and returns.
  setTag(t + 1);
  if (t != kUnbuiltTag) return;
  // Holds a strong reference so the view outlives the data-source callback at the end, even if the
  // owner lets it go there.
  auto keep = shared_from_this();
  // The loop runs over a copy, since removing views changes the live list.
  for (auto subviews = this->subviews(); auto& v : subviews) v->removeFromSuperview();
  _viewHeight = 0;
  double y = addLabel(0);
  y = addChannels(y);
  _viewHeight = y;
  const Rect f = frame();
  setFrame({f.x(), f.y(), f.width(), _viewHeight});
  if (auto source = dataSource.lock()) source->didPayChannelViewFinishedLayout(*this);
}

double QVPayChannelView::addLabel(double y) {
  const auto container = QVDataContainer::instance();
  // Only mode "0" picks the terms heading; any other value, or none, picks the alternative.
  const int id = container->mediumMode == std::optional<std::string>("0") ? kTermsOfPayment : kAlternative;
  _title = QVLableCell::make({kInset, y, bounds().width() - 2 * kInset, 16}, QVLocale::instance()->getStringById(id),
                             platform::Font::systemFont(16), qvlook::bodyTextColor(), platform::TextAlignment::Left);
  addSubview(_title);
  // The result is the next y only because the heading is placed at y = 0.
  return _title->frame().height() + 5;
}

double QVPayChannelView::addChannels(double y) {
  auto source = dataSource.lock();
  const std::int64_t n = source ? source->numberOfSectionsInPayChannelView() : 0;
  // With no live data source or no rows, the view shows only the heading, with no lines.
  if (n < 1) return y;
  const double w = bounds().width();
  addLine(*this, {0, y, w, 1});
  y += 1;
  auto me = std::static_pointer_cast<QVPayChannelView>(shared_from_this());
  for (std::int64_t i = 0; i < n; ++i) {
    auto row = QVViews::indicatorButtonWithFrame({0, y, w, kRowHeight}, source->titleOfSectionsAtIndex(i), me, &QVPayChannelView::selectedAction);
    // The row's tag carries its index back to selectedAction.
    row->setTag(static_cast<int>(i));
    addSubview(row);
    y += kRowHeight;
    // Separators between rows are inset on the left and overlap the row's last pixel. The final
    // line runs the full width below the last row.
    if (i < n - 1) {
      addLine(*this, {kInset, y - 1, w - kInset, 1});
    } else {
      addLine(*this, {0, y, w, 1});
    }
  }
  return y;
}

void QVPayChannelView::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  for (const auto& view : subviews()) {
    // Buttons are widened through QVViews; any other subview only has its width grown.
    if (auto row = std::dynamic_pointer_cast<platform::Button>(view)) {
      QVViews::widenIndicatorButton(*row, offset);
    } else {
      Rect f = view->frame();
      f.size.width += offset;
      view->setFrame(f);
    }
  }
  if (_title) _title->willRotateToInterfaceOrientation(orientation, duration);
}

void QVPayChannelView::selectedAction(platform::Control& row) {
  if (auto d = delegate.lock()) d->didChoosedChannelAtIndex(row.tag());
}
