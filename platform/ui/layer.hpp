#pragma once
// The drawing layer behind a view (the phone platform's CALayer, CAGradientLayer and
// CABasicAnimation). Headless: the fields are kept for tests and the view dump, and
// animations added to a layer are recorded, never run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/geometry.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/transform.hpp"

namespace platform {

// A recorded property animation. Values are numbers (opacity, rotation in radians,
// a scale); the key path names what they animate ("transform.rotation.z", "opacity").
struct BasicAnimation {
  std::string keyPath;
  std::optional<double> fromValue, toValue, byValue;
  double duration = 0.25;
  double repeatCount = 0;  // a huge value (HUGE_VALF on the phone) repeats for ever
  bool cumulative = false;
  bool autoreverses = false;
  bool removedOnCompletion = true;
  std::string timingFunction = "default";  // "linear", "easeIn", "easeOut", "easeInEaseOut"
};

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  virtual ~Layer() = default;
  static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

  Rect frame;
  double opacity = 1;
  double cornerRadius = 0;
  double borderWidth = 0;
  std::optional<Color> borderColor;  // none draws nothing (the platform's default is opaque black)
  std::optional<Color> backgroundColor;
  std::optional<Color> shadowColor;
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
  bool masksToBounds = false;
  AffineTransform affineTransform;

  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
  void removeFromSuperlayer();

  // Adding under a key already used replaces that animation.
  void addAnimation(const BasicAnimation& animation, const std::string& key);
  const BasicAnimation* animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations() { animations_.clear(); }

  // The class name (platform::className of the layer's own class).
  virtual std::string typeName() const;

 private:
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::weak_ptr<Layer> superlayer_;
  std::vector<std::pair<std::string, BasicAnimation>> animations_;
};

// A linear gradient: colours at locations 0...1 (none spreads them evenly) along the
// line from startPoint to endPoint in unit coordinates of the layer.
class GradientLayer : public Layer {
 public:
  static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }
  std::vector<Color> colors;
  std::vector<double> locations;
  Point startPoint{0.5, 0};
  Point endPoint{0.5, 1};
};

}  // namespace platform
