/*
 * Builds the notice bar. `make` constructs the view and then calls `build`, which measures the
 * text at the 15-point system font and sizes the bar from that height. It places a scroll view
 * covering the bar and a multi-line label inside it. `willRotateToChangeOffset` re-measures for
 * the new width and resizes the bar, label and scroll view together in one animation. Colours
 * switch when the shared data container has a `BundleConfig`.
 */
#include "plugin/views/qv_ad_bar.hpp"

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_string_size.hpp"

namespace {

// Text heights at or above this fall back to the fixed bar height and scroll instead of growing
// the bar.
constexpr double kScrollingTextHeight = 35;
constexpr double kScrollingBarHeight = 47;

double textHeight(const std::string& text, double width) {
  return newSizeWithFont(text, platform::Font::systemFont(15), width, platform::LineBreakMode::CharWrapping).height;
}

// The bar is the text plus a 6-point band above and below. Text of 20 gives a bar of 32, while
// text of 40 (40 ≥ 35) gives a bar of 47 and the label scrolls.
double barHeight(double textHeight) { return textHeight >= kScrollingTextHeight ? kScrollingBarHeight : textHeight + 12; }

}  // namespace

std::shared_ptr<QVADBar> QVADBar::make(const platform::Rect& frame, std::string content) {
  auto bar = std::make_shared<QVADBar>(QVPasskey<QVADBar>(), frame, std::move(content));
  bar->build();
  return bar;
}

void QVADBar::build() {
  platform::Rect frame = this->frame();
  setAlpha(0.88);
  setBackgroundColor(qvlook::adBackgroundColor());
  // The label is inset by 12 on each side, so it is measured at the bar width less 24.
  double w = frame.width() - 24;
  double h = textHeight(adContent_, w);
  // Only the height is replaced; the caller's origin and width are kept.
  setFrame({frame.origin, {frame.width(), barHeight(h)}});

  // With a bundle configuration, the scroll view uses the notice colour with white text. Otherwise
  // it uses a fixed pale colour with body text colour.
  bool bundle = QVDataContainer::instance()->BundleConfig.has_value();
  contentScrollView_ = platform::ScrollView::make(bounds());
  contentScrollView_->showsVerticalScrollIndicator = true;
  contentScrollView_->setClipsToBounds(true);
  contentScrollView_->setBackgroundColor(bundle ? qvlook::adBackgroundColor() : platform::Color::rgb(251, 235, 184));
  // The content height is the text plus 12, which matches the label's 6-point top offset and
  // leaves 6 below. Text taller than the bar can therefore scroll to its end.
  contentScrollView_->setContentSize({frame.width(), h + 12});
  addSubview(contentScrollView_);

  contentLabel_ = platform::Label::make({12, 6, w, h});
  contentLabel_->setText(adContent_);
  contentLabel_->setFont(platform::Font::systemFont(15));
  contentLabel_->setTextColor(bundle ? platform::Color::whiteColor() : qvlook::bodyTextColor());
  contentLabel_->setBackgroundColor(platform::Color::clear());
  contentLabel_->setNumberOfLines(0);
  contentLabel_->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  contentScrollView_->addSubview(contentLabel_);
}

// `widthChange` is the signed difference in width after rotation. The label width and text height
// are recomputed for it before the animation starts.
void QVADBar::willRotateToChangeOffset(double widthChange, double duration) {
  double labelWidth = contentLabel_->frame().width() + widthChange;
  double h = textHeight(adContent_, labelWidth);
  // Keeps the bar alive until the animation block has run.
  auto keep = shared_from_this();
  platform::Animations::animate(duration, [&] {
    platform::Rect bar = frame();
    setFrame({bar.origin, {bar.width() + widthChange, barHeight(h)}});
    platform::Rect label = contentLabel_->frame();
    contentLabel_->setFrame({label.origin, {labelWidth, h}});
    platform::Rect scroll = contentScrollView_->frame();
    // The scroll view takes the new label width and the bar's new height, which `setFrame` set
    // just above.
    contentScrollView_->setFrame({scroll.origin, {labelWidth, frame().height()}});
    contentScrollView_->setContentSize({labelWidth, h + 12});
  });
}
