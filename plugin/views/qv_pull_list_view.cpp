/*
 * Builds the order panel from the order or payment-result rows, an optional risk notice, an arrow
 * image and top and bottom lines, and then sizes its own frame from them. build runs addOrderInfo,
 * addBtnArrow and addLines in that order, each working from the _viewHeight the step before left.
 * A tap calls animationWithDlegate, which in one animation tells the delegate the height change
 * and moves the rows, arrow and bottom line through changeViewFrame; the completion flips _expand
 * and lets taps in again. Rotation widens these parts by QVUtils::rotatedOffset inside an
 * animation of its own.
 */
#include "plugin/views/qv_pull_list_view.hpp"

#include <cmath>

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_display_rows.hpp"

using platform::Rect;

namespace {

using qvlook::kInset;
// kTop is the rows' top inset, kStrip the closed height for style 1, and kArrowRight the arrow's
// gap from the right edge.
constexpr double kTop = 13, kStrip = 21, kArrowRight = 10;

bool nonEmptyArray(const std::optional<platform::Json>& value) { return value && value->is_array() && !value->empty(); }

}  // namespace

// The height of the frame passed in is replaced in build.
std::shared_ptr<QVPullListView> QVPullListView::initWithFrame(const Rect& frame, std::weak_ptr<QVPullListViewDelegate> delegate, int style) {
  auto panel = std::make_shared<QVPullListView>(frame);
  panel->build(std::move(delegate), style);
  return panel;
}

void QVPullListView::build(std::weak_ptr<QVPullListViewDelegate> delegate, int style) {
  setClipsToBounds(true);
  setExclusiveTouch(true);
  setBackgroundColor(platform::Color::whiteColor());
  _animationDidStop = true;
  _touchable = true;
  _delegate = std::move(delegate);
  // Style 2 starts open and takes no touches; every other style starts closed, and only style 1
  // closes to the fixed strip.
  if (style == 2) {
    _expand = true, _hidden = false, _touchable = false;
  } else {
    _expand = false, _hidden = style == 1;
  }
  // The order info comes first because it sets _viewHeight, which places the arrow and the bottom
  // line.
  addOrderInfo();
  if (_touchable) {
    addBtnArrow();
  } else {
    setUserInteractionEnabled(false);
  }
  addLines();
  const Rect f = frame();
  // Worked: with first rows 60 high, style 0 gets 60 + 23 = 83, addLines adds 1 for the bottom
  // line, and the frame is 84 high.
  setFrame({f.x(), f.y(), f.width(), _viewHeight});
}

double QVPullListView::arrowWidth() {
  auto image = QVImageManager::instance()->imageNamed(qvlook::kArrowImage);
  // Zero when the image is missing, so the rows take the full inner width.
  return image ? realSize(*image).width : 0;
}

void QVPullListView::addOrderInfo() {
  const auto container = QVDataContainer::instance();
  const double w = bounds().width() - 2 * kInset;
  // Payment-result rows replace the order rows when there are any, and the risk notice goes only
  // with order rows.
  const bool results = nonEmptyArray(container->mPayResultArray);
  const auto& rows = results ? container->mPayResultArray : container->mOrderInfoArray;
  auto order = QVOrderInfoRegion::make({0, 0, w - arrowWidth(), 0}, rows);
  // Style 1 closes to the fixed strip, whatever height the rows have.
  _keyValueHeight = _hidden ? kStrip : order->mKeyValueHeight;
  std::shared_ptr<QVRiskInfoRegion> risk;
  if (!results && container->mRiskInfo) risk = QVRiskInfoRegion::make({0, 0, w - arrowWidth(), 0}, container->mRiskInfo);
  _orderView = QVOrderView::make({0, 0, w, 0}, order, risk);
  _orderView->setClipsToBounds(true);
  // The full height is measured before the frame is cut to the closed height.
  _orderViewHeight = _orderView->frame().height();
  const double shown = _expand ? _orderViewHeight : _keyValueHeight;
  _orderView->setFrame({kInset, kTop, w, shown});
  addSubview(_orderView);
  _viewHeight = shown + 23;
  // The height that closing returns to, taken before addLines adds the bottom line.
  _visibleHeiht = _viewHeight;
}

void QVPullListView::addBtnArrow() {
  auto image = QVImageManager::instance()->imageNamed(qvlook::kArrowImage);
  // Without the image there is no arrow, and later code checks _arrowView before using it.
  if (!image) return;
  _arrowSize = realSize(*image);
  // The arrow's distance from the panel's bottom, which changeViewFrame keeps when the height
  // changes.
  _arrowOriginYOffset = _arrowSize.height + (qvlook::kRowHeight - image->size().height / 2) / 2;
  _arrowView = platform::ImageView::make(image);
  _arrowView->setFrame({bounds().width() - kArrowRight - _arrowSize.width, _viewHeight - _arrowOriginYOffset,
                        _arrowSize.width, _arrowSize.height});
  addSubview(_arrowView);
}

void QVPullListView::addLines() {
  const double w = bounds().width();
  // The top line is added only when the panel is not at y 0.
  if (frame().y() != 0) {
    topLine_ = QVLineView::make({0, 0, w, 1}, qvlook::lineColor());
    addSubview(topLine_);
  }
  _bottomLine = QVLineView::make({0, _viewHeight, w, 1}, qvlook::lineColor());
  addSubview(_bottomLine);
  _viewHeight += 1;
}

void QVPullListView::touchesEnded(const platform::Touch&) {
  // Taps are ignored while a slide runs, and always on style 2.
  if (!_animationDidStop || !_touchable) return;
  _animationDidStop = false;
  double target;
  if (_expand) {
    if (_arrowView) _arrowView->setTransform(platform::AffineTransform::identity());
    target = _visibleHeiht;
  } else {
    if (_arrowView) _arrowView->setTransform(platform::AffineTransform::rotation(M_PI));
    // Opening shows all the rows plus 20: rows of 150 give 170, so an 84-high panel tells its
    // delegate +86.
    target = _orderViewHeight + 20;
  }
  const Rect f = frame();
  animationWithDlegate({0, f.y(), f.width(), target});
}

void QVPullListView::animationWithDlegate(const Rect& target) {
  // The blocks hold the panel strongly, so it lives until the completion has run.
  auto me = std::static_pointer_cast<QVPullListView>(shared_from_this());
  platform::Animations::animate(
      qvlook::kSlideDuration, 0, platform::CurveEaseInOut,
      [me, target] {
        // The change is worked out before the frame moves, and the call comes inside the
        // animation, so the screen's own moves join it.
        if (auto d = me->_delegate.lock()) d->pullListAnimationDidStart(target.height() - me->frame().height());
        me->changeViewFrame(target);
      },
      // The frame is already the target's when an animation is cut short, so the panel
      // takes the state it shows either way; otherwise it would stay deaf to taps.
      [me](bool) {
        me->_expand = !me->_expand;
        me->_animationDidStop = true;
      });
}

void QVPullListView::changeViewFrame(const Rect& target) {
  const Rect order = _orderView->frame();
  // _expand still holds the old state here, so an open panel shrinks its rows to the closed height
  // and a closed one grows them.
  _orderView->setFrame({order.x(), order.y(), order.width(), _expand ? _keyValueHeight : _orderViewHeight});
  if (_arrowView) {
    const Rect arrow = _arrowView->frame();
    _arrowView->setFrame({arrow.x(), target.height() - _arrowOriginYOffset, arrow.width(), arrow.height()});
  }
  _bottomLine->setFrame({0, target.height() - 1, target.width(), 1});
  setFrame(target);
}

void QVPullListView::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  // Widens the rows and the bottom line and shifts the arrow by the same offset, over the
  // rotation's duration.
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  const Rect order = _orderView->frame();
  _orderView->setFrame({order.x(), order.y(), order.width() + offset, order.height()});
  const Rect line = _bottomLine->frame();
  _bottomLine->setFrame({line.x(), line.y(), line.width() + offset, line.height()});
  if (_arrowView) {
    const Rect arrow = _arrowView->frame();
    _arrowView->setFrame({arrow.x() + offset, arrow.y(), arrow.width(), arrow.height()});
  }
  platform::Animations::commitAnimations();
  // The order view adapts its own contents after the panel's changes are committed.
  _orderView->willRotateToInterfaceOrientation(orientation, duration);
}
