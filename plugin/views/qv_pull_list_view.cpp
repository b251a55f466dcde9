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
constexpr double kTop = 13, kStrip = 21, kArrowRight = 10;

bool nonEmptyArray(const std::optional<platform::Json>& value) { return value && value->is_array() && !value->empty(); }

}  // namespace

std::shared_ptr<QVPullListView> QVPullListView::initWithFrame(const Rect& frame, std::weak_ptr<QVPullListViewDelegate> delegate, int style) {
  auto panel = std::make_shared<QVPullListView>(frame);
  panel->build(std::move(delegate), style);
  return panel;
}

void QVPullListView::build(std::weak_ptr<QVPullListViewDelegate> delegate, int style) {
  setClipsToBounds(true);
  setExclusiveTouch(true);
  setBackgroundColor(platform::Color::whiteColor());
  animationDidStop_ = true;
  touchable_ = true;
  delegate_ = std::move(delegate);
  if (style == 2) {
    expand_ = true, hidden_ = false, touchable_ = false;
  } else {
    expand_ = false, hidden_ = style == 1;
  }
  addOrderInfo();
  if (touchable_) {
    addBtnArrow();
  } else {
    setUserInteractionEnabled(false);
  }
  addLines();
  const Rect f = frame();
  setFrame({f.x(), f.y(), f.width(), viewHeight_});
}

double QVPullListView::arrowWidth() {
  auto image = QVImageManager::instance()->imageNamed(qvlook::kArrowImage);
  return image ? realSize(*image).width : 0;
}

void QVPullListView::addOrderInfo() {
  const auto container = QVDataContainer::instance();
  const double w = bounds().width() - 2 * kInset;
  const bool results = nonEmptyArray(container->mPayResultArray);
  const auto& rows = results ? container->mPayResultArray : container->mOrderInfoArray;
  auto order = QVOrderInfoRegion::make({0, 0, w - arrowWidth(), 0}, rows);
  keyValueHeight_ = hidden_ ? kStrip : order->mKeyValueHeight;
  std::shared_ptr<QVRiskInfoRegion> risk;
  if (!results && container->mRiskInfo) risk = QVRiskInfoRegion::make({0, 0, w - arrowWidth(), 0}, container->mRiskInfo);
  orderView_ = QVOrderView::make({0, 0, w, 0}, order, risk);
  orderView_->setClipsToBounds(true);
  orderViewHeight_ = orderView_->frame().height();
  const double shown = expand_ ? orderViewHeight_ : keyValueHeight_;
  orderView_->setFrame({kInset, kTop, w, shown});
  addSubview(orderView_);
  viewHeight_ = shown + 23;
  visibleHeiht_ = viewHeight_;
}

void QVPullListView::addBtnArrow() {
  auto image = QVImageManager::instance()->imageNamed(qvlook::kArrowImage);
  if (!image) return;
  arrowSize_ = realSize(*image);
  arrowOriginYOffset_ = arrowSize_.height + (qvlook::kRowHeight - image->size().height / 2) / 2;
  arrowView_ = platform::ImageView::make(image);
  arrowView_->setFrame({bounds().width() - kArrowRight - arrowSize_.width, viewHeight_ - arrowOriginYOffset_, arrowSize_.width, arrowSize_.height});
  addSubview(arrowView_);
}

void QVPullListView::addLines() {
  const double w = bounds().width();
  if (frame().y() != 0) {
    topLine_ = QVLineView::make({0, 0, w, 1}, qvlook::lineColor());
    addSubview(topLine_);
  }
  bottomLine_ = QVLineView::make({0, viewHeight_, w, 1}, qvlook::lineColor());
  addSubview(bottomLine_);
  viewHeight_ += 1;
}

void QVPullListView::touchesEnded(const platform::Touch&) {
  if (!animationDidStop_ || !touchable_) return;
  animationDidStop_ = false;
  double target;
  if (expand_) {
    if (arrowView_) arrowView_->setTransform(platform::AffineTransform::identity());
    target = visibleHeiht_;
  } else {
    if (arrowView_) arrowView_->setTransform(platform::AffineTransform::rotation(M_PI));
    target = orderViewHeight_ + 20;
  }
  const Rect f = frame();
  animationWithDlegate({0, f.y(), f.width(), target});
}

void QVPullListView::animationWithDlegate(const Rect& target) {
  auto me = std::static_pointer_cast<QVPullListView>(shared_from_this());
  platform::Animations::animate(
      qvlook::kSlideDuration, 0, platform::CurveEaseInOut,
      [me, target] {
        if (auto d = me->delegate_.lock()) d->pullListAnimationDidStart(target.height() - me->frame().height());
        me->changeViewFrame(target);
      },
      // The frame is already the target's when an animation is cut short, so the panel
      // takes the state it shows either way; otherwise it would stay deaf to taps.
      [me](bool) {
        me->expand_ = !me->expand_;
        me->animationDidStop_ = true;
      });
}

void QVPullListView::changeViewFrame(const Rect& target) {
  const Rect order = orderView_->frame();
  orderView_->setFrame({order.x(), order.y(), order.width(), expand_ ? keyValueHeight_ : orderViewHeight_});
  if (arrowView_) {
    const Rect arrow = arrowView_->frame();
    arrowView_->setFrame({arrow.x(), target.height() - arrowOriginYOffset_, arrow.width(), arrow.height()});
  }
  bottomLine_->setFrame({0, target.height() - 1, target.width(), 1});
  setFrame(target);
}

void QVPullListView::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  platform::Animations::beginAnimations("BaseView");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  const Rect order = orderView_->frame();
  orderView_->setFrame({order.x(), order.y(), order.width() + offset, order.height()});
  const Rect line = bottomLine_->frame();
  bottomLine_->setFrame({line.x(), line.y(), line.width() + offset, line.height()});
  if (arrowView_) {
    const Rect arrow = arrowView_->frame();
    arrowView_->setFrame({arrow.x() + offset, arrow.y(), arrow.width(), arrow.height()});
  }
  platform::Animations::commitAnimations();
  orderView_->willRotateToInterfaceOrientation(orientation, duration);
}
