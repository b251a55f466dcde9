#pragma once
// An image view (the phone platform's UIImageView) and the activity indicator
// (UIActivityIndicatorView). Frame animation is read off the run-loop clock: frame
// k of n shows from start + k·duration/n; a repeat count above 0 stops the animation
// after that many rounds (0 repeats for ever). Both take no touches by default.
#include "platform/ui/image.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class ImageView : public View {
 public:
  explicit ImageView(ImageRef image = nullptr);
  static std::shared_ptr<ImageView> make(ImageRef image = nullptr) { return std::make_shared<ImageView>(std::move(image)); }
  ImageRef image() const { return image_; }
  void setImage(ImageRef image) { image_ = std::move(image); }
  ImageRef highlightedImage;
  bool highlighted = false;
  std::vector<ImageRef> animationImages;
  double animationDuration = 0;  // 0: 1/30 s per frame, as the platform does
  int animationRepeatCount = 0;
  void startAnimating();
  void stopAnimating() { animatingSince_.reset(); }
  bool isAnimating() const;
  // The image shown now: the animation's frame while animating, else the image.
  ImageRef displayedImage() const;
  Size sizeThatFits(Size size) const override;
  std::string stateText() const override;

 private:
  double duration() const;
  ImageRef image_;
  std::optional<double> animatingSince_;
};

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  static std::shared_ptr<ActivityIndicator> make(ActivityIndicatorStyle style = ActivityIndicatorStyle::White) {
    return std::make_shared<ActivityIndicator>(style);
  }
  ActivityIndicatorStyle style;
  std::optional<Color> color;
  // When set, the indicator is hidden while stopped (the platform's default).
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  std::string stateText() const override { return animating_ ? "animating" : ""; }

 private:
  bool animating_ = false, hidesWhenStopped_ = true;
};

}  // namespace platform
