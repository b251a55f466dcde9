/*
 * make builds the toast for its kind and lays out its parts in build, and only the Notice kind
 * gets a tap that dismisses it. show adds the toast to its target view and animates its alpha from
 * 0 to 1. For the non-loading kinds the toast is the animation delegate, and animationDidStop then
 * schedules hide on the main run loop kStay seconds later. The loading kind has no delegate, so it
 * stays until hide or dismiss.
 */
#include "plugin/views/qv_toast.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/views/qv_string_size.hpp"

using platform::Color;

namespace {
constexpr double kFadeIn = 0.25;
constexpr double kStay = 1.5;
}  // namespace

std::shared_ptr<QVToast> QVToast::make(Kind kind, const Text& message, const platform::ViewRef& view) {
  auto toast = std::make_shared<QVToast>(QVPasskey<QVToast>(), kind, view);
  toast->build(message);
  if (kind == Kind::Notice) {
    auto tap = platform::TapGestureRecognizer::make();
    tap->addTarget(toast, &QVToast::handleTap);
    toast->addGestureRecognizer(tap);
  }
  return toast;
}

std::shared_ptr<QVToast> QVToast::initWithStayMessage(const Text& message, const platform::ViewRef& view) {
  return make(Kind::Stay, message, view);
}
std::shared_ptr<QVToast> QVToast::initWithMessage(const Text& message, const platform::ViewRef& view) {
  return make(Kind::Notice, message, view);
}
std::shared_ptr<QVToast> QVToast::initWithLoadingMessage(const Text& message, const platform::ViewRef& view) {
  return make(Kind::Loading, message, view);
}

void QVToast::build(const Text& message) {
  setBackgroundColor(Color::clear());
  setAlpha(0);
  // This flag decides in show whether the fade-in ends in a timed removal.
  _isShowwingToastMessage = !_loading;
  const platform::Rect target = bounds();
  platform::Size text = calcuateMessageSize(message);
  // The box pads the text by 10 pt on each side, which matches the label's origin at 10, 10.
  platform::Size box{text.width + 20, text.height + 20};
  // A loading box keeps 60 pt below the text for the spinner, so a 100 x 17 text gives a 120 x 77
  // box. With no text at all the box is a 60 x 60 square.
  if (_loading)
    box = text.width == 0 && text.height == 0 ? platform::Size{60, 60}
                                              : platform::Size{text.width + 20, text.height + 60};

  _contentView = platform::View::make({{0, 0}, box});
  _contentView->setBackgroundColor(Color::blackColor());
  _contentView->layer().cornerRadius = 3;
  _contentView->setAlpha(0.8);
  // The box sits a little below the middle: on a 480-high view its centre is at y 254.4.
  _contentView->setCenter({target.width() / 2, target.height() * 0.53});
  addSubview(_contentView);

  _titleLabel = platform::Label::make({10, 10, text.width, text.height});
  _titleLabel->setText(message.value_or(""));
  _titleLabel->setFont(platform::Font::systemFont(14));
  _titleLabel->setTextColor(Color::whiteColor());
  _titleLabel->setTextAlignment(platform::TextAlignment::Center);
  _titleLabel->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  _titleLabel->setNumberOfLines(0);
  _titleLabel->setBackgroundColor(Color::clear());
  _contentView->addSubview(_titleLabel);

  if (_loading) {
    auto spinner = platform::ActivityIndicator::make(platform::ActivityIndicatorStyle::White);
    spinner->setFrame({0, 0, 30, 30});
    // The spinner's centre sits 30 pt above the box's bottom, inside the room reserved for it.
    spinner->setCenter({box.width / 2, box.height - 30});
    spinner->startAnimating();
    _contentView->addSubview(spinner);
  }

  _bacgroundView = platform::View::make({{0, 0}, target.size});
  _bacgroundView->setBackgroundColor(Color::blackColor());
  _bacgroundView->setAlpha(0.3);
  // The shade covers the whole target and lies under the box, so the box draws over it.
  insertSubviewBelow(_bacgroundView, _contentView);
}

platform::Size QVToast::calcuateMessageSize(const Text& text) {
  // A missing message measures 0 x 0, which makes a loading toast use the square box.
  if (!text) return {};
  // The text wraps within at most 250 pt.
  return newSizeWithFont(*text, platform::Font::systemFont(14), 250, platform::LineBreakMode::WordWrapping);
}

void QVToast::show() {
  // With no target view nothing is added or animated.
  if (!realSuperView) return;
  auto self = std::static_pointer_cast<QVToast>(shared_from_this());
  realSuperView->addSubview(self);
  realSuperView->bringSubviewToFront(self);
  // animationDidStop acts only while this flag is set and then clears it, so each show schedules
  // the removal at most once.
  fadingIn_ = _isShowwingToastMessage;
  platform::Animations::beginAnimations("block");
  platform::Animations::setAnimationDuration(kFadeIn);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  // Only the non-loading kinds get the delegate callback that leads to their removal.
  if (fadingIn_) platform::Animations::setAnimationDelegate(std::static_pointer_cast<platform::AnimationDelegate>(self));
  setAlpha(1);
  platform::Animations::commitAnimations();
}

void QVToast::animationDidStop(const std::string&, bool) {
  if (!fadingIn_) return;
  fadingIn_ = false;
  didShowToastOnCenter();
}

void QVToast::didShowToastOnCenter() {
  // The pending removal keeps the toast alive until it runs.
  auto self = std::static_pointer_cast<QVToast>(shared_from_this());
  // The removal runs 1.5 s after the 0.25 s fade-in has ended.
  platform::RunLoop::main().after(kStay, [self] { self->hide(); });
}

void QVToast::hide() { removeFromSuperview(); }
