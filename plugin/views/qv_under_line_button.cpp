/*
 * make constructs the link view and then calls build. build sizes the view to its title and adds a
 * label with a clear button of the same size over it. The button's touch events change the label's
 * colour. A release inside posts the stored selector to the main run loop, and the weak target is
 * checked both before posting and when the post runs.
 */
#include "plugin/views/qv_under_line_button.hpp"

#include "platform/foundation/run_loop.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_string_size.hpp"

using platform::Control;

QVUnderLineButton::QVUnderLineButton(QVPasskey<QVUnderLineButton>, const platform::Rect& frame, std::string title, const platform::Font& font)
    : View(frame), title_(std::move(title)), font_(font) {}

std::shared_ptr<QVUnderLineButton> QVUnderLineButton::make(const platform::Rect& frame, std::string title, const platform::Font& font) {
  auto view = std::make_shared<QVUnderLineButton>(QVPasskey<QVUnderLineButton>(), frame, std::move(title), font);
  view->build();
  return view;
}

// Subviews join once the view is owned, so that they can refer back to it.
void QVUnderLineButton::build() {
  platform::Rect frame = this->frame();
  // The title is measured with char wrapping within the given width. The height is whatever the
  // title needs, so the given height is not used.
  platform::Size size = newSizeWithFont(title_, font_, frame.width(), platform::LineBreakMode::CharWrapping);
  setFrame({frame.origin, size});
  label_ = platform::Label::make({0, 0, size.width, size.height});
  label_->setBackgroundColor(platform::Color::clear());
  label_->setFont(font_);
  label_->setText(title_);
  label_->setNumberOfLines(0);
  label_->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  label_->setTextColor(qvlook::underLineNormalColor());
  addSubview(label_);
  button_ = platform::Button::make(platform::ButtonType::Custom, {0, 0, size.width, size.height});
  button_->setBackgroundColor(platform::Color::clear());
  button_->setExclusiveTouch(true);
  addSubview(button_);
  auto self = std::static_pointer_cast<QVUnderLineButton>(shared_from_this());
  button_->addTarget(self, &QVUnderLineButton::touchDown, platform::TouchDown);
  // Touch up outside and touch cancel both restore the normal colour.
  button_->addTarget(self, &QVUnderLineButton::touchUpOutside, platform::TouchUpOutside | platform::TouchCancel);
  button_->addTarget(self, &QVUnderLineButton::touchUpInside, platform::TouchUpInside);
}

void QVUnderLineButton::touchDown(Control&) { label_->setTextColor(qvlook::underLineDownColor()); }

void QVUnderLineButton::touchUpOutside(Control&) { label_->setTextColor(qvlook::underLineNormalColor()); }

void QVUnderLineButton::touchUpInside(Control&) {
  label_->setTextColor(qvlook::underLineNormalColor());
  // With no live target or no selector, the tap only restores the colour.
  if (mTarget.expired() || !mSelector) return;
  // The selector runs on a later run-loop turn, after the touch handling has returned. The target
  // is checked again then, since it may have gone in the meantime.
  platform::RunLoop::main().post([target = mTarget, selector = mSelector] {
    if (auto alive = target.lock()) selector();
  });
}
