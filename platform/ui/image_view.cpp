/*
 * Works out what the image view shows and when the activity indicator shows. The image view stores
 * only the run-loop time at which its animation began. isAnimating and displayedImage work out the
 * state from the clock on every call, so no timer runs. The indicator keeps two flags and sets its
 * hidden state from them.
 */
#include "platform/ui/image_view.hpp"

#include <cmath>

#include "platform/foundation/run_loop.hpp"

namespace platform {

ImageView::ImageView(ImageRef image) : image_(std::move(image)) {
  setUserInteractionEnabled(false);
  if (image_) setFrame({{0, 0}, image_->size()});
}

void ImageView::startAnimating() {
  if (!animationImages.empty()) animatingSince_ = RunLoop::main().now();
}

double ImageView::duration() const {
  // Six frames with no duration set give 0.2 s a round.
  return animationDuration > 0 ? animationDuration : static_cast<double>(animationImages.size()) / 30.0;
}

bool ImageView::isAnimating() const {
  if (!animatingSince_ || animationImages.empty()) return false;
  // With 3 repeats of 0.2 s, the animation ends 0.6 s after the start, and isAnimating turns false
  // without stopAnimating.
  return animationRepeatCount <= 0 || RunLoop::main().now() - *animatingSince_ < duration() * animationRepeatCount;
}

ImageRef ImageView::displayedImage() const {
  if (!isAnimating()) return highlighted && highlightedImage ? highlightedImage : image_;
  double perFrame = duration() / static_cast<double>(animationImages.size());
  // The epsilon lets a time that lands on a frame boundary show the new frame: 6 frames over 0.6 s
  // at 0.3 s give k = 3. The modulo wraps later rounds.
  auto k = static_cast<std::size_t>(std::floor((RunLoop::main().now() - *animatingSince_) / perFrame + 1e-9));
  return animationImages[k % animationImages.size()];
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

std::string ImageView::stateText() const {
  auto shown = displayedImage();
  return shown ? shown->origin() : std::string();
}

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle s) : View(Rect{0, 0, s == ActivityIndicatorStyle::WhiteLarge ? 37.0 : 20.0, s == ActivityIndicatorStyle::WhiteLarge ? 37.0 : 20.0}), style(s) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating, the indicator stays visible, and the new setting applies at the next stop.
  if (!animating_) setHidden(hides);
}

void ActivityIndicator::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

}  // namespace platform
