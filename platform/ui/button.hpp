#pragma once
// Buttons (the phone platform's UIButton): per-state titles, title colours, images and
// background images; a state without its own value shows the normal state's.
// A system button's normal title colour is the tint colour (default 0,122,255).
#include <map>

#include "platform/ui/control.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/label.hpp"

namespace platform {

class ImageView;

enum class ButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {});
  static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom, const Rect& frame = {}) {
    return std::make_shared<Button>(type, frame);
  }
  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, std::uint32_t state);
  void setTitleColor(std::optional<Color> color, std::uint32_t state);
  void setImage(ImageRef image, std::uint32_t state);
  void setBackgroundImage(ImageRef image, std::uint32_t state);
  std::optional<std::string> titleForState(std::uint32_t state) const;
  std::optional<Color> titleColorForState(std::uint32_t state) const;
  ImageRef imageForState(std::uint32_t state) const;
  ImageRef backgroundImageForState(std::uint32_t state) const;
  std::string currentTitle() const { return titleForState(state()).value_or(""); }
  std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
  ImageRef currentImage() const { return imageForState(state()); }
  ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

  Label& titleLabel() { return *titleLabel_; }
  EdgeInsets contentEdgeInsets, titleEdgeInsets, imageEdgeInsets;

  // Image then title, side by side, placed in the content rectangle by the content
  // alignment; each then moved by its own insets.
  void layoutSubviews() override;
  Rect imageRect() const { return imageRect_; }
  Rect titleRect() const { return titleLabel_->frame(); }
  Size sizeThatFits(Size size) const override;
  std::string displayedText() const override { return currentTitle(); }

 protected:
  void stateChanged() override;

 private:
  template <class T>
  static T lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state) {
    auto it = values.find(state);
    if (it == values.end()) it = values.find(Normal);
    return it == values.end() ? T{} : it->second;
  }
  ButtonType type_;
  std::map<std::uint32_t, std::optional<std::string>> titles_;
  std::map<std::uint32_t, std::optional<Color>> titleColors_;
  std::map<std::uint32_t, ImageRef> images_, backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  Rect imageRect_;
};

}  // namespace platform
