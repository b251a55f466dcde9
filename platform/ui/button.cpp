/*
 * Button keeps four maps from state bits to titles, title colours, images and background images.
 * Each setter stores its value and calls stateChanged, which copies the current title and colour
 * into the title label and asks for layout. A lookup tries the exact state, then Normal, then an
 * empty value, so a highlighted button with only a Normal title shows that title. layoutSubviews
 * places the current image and the label side by side inside the content insets, and sizeThatFits
 * reports the size of the same pair with no width limit.
 */
#include "platform/ui/button.hpp"

#include <algorithm>

namespace platform {

// System buttons get a 15-point label and every other type an 18-point one; the label is not a
// subview yet, because stateChanged adds it on the first change.
Button::Button(ButtonType type, const Rect& frame) : Control(frame), type_(type), titleLabel_(Label::make()) {
  titleLabel_->setFont(Font::systemFont(type == ButtonType::System ? 15 : 18));
  titleLabel_->setTextAlignment(TextAlignment::Center);
}

// The key is the exact state value, so a combined value such as Highlighted|Selected is its own
// entry; storing nullopt still creates an entry, and that entry then hides the Normal title.
void Button::setTitle(std::optional<std::string> title, std::uint32_t state) { titles_[state] = std::move(title), stateChanged(); }
void Button::setTitleColor(std::optional<Color> color, std::uint32_t state) { titleColors_[state] = color, stateChanged(); }
void Button::setImage(ImageRef image, std::uint32_t state) { images_[state] = std::move(image), stateChanged(); }
void Button::setBackgroundImage(ImageRef image, std::uint32_t state) { backgrounds_[state] = std::move(image), stateChanged(); }

std::optional<std::string> Button::titleForState(std::uint32_t state) const { return lookup(titles_, state); }
ImageRef Button::imageForState(std::uint32_t state) const { return lookup(images_, state); }
ImageRef Button::backgroundImageForState(std::uint32_t state) const { return lookup(backgrounds_, state); }

// Order of choice: a colour stored for the state or for Normal, then white for every non-system
// type, then the tint colour, then 0,122,255 when tintColor gives none.
std::optional<Color> Button::titleColorForState(std::uint32_t state) const {
  if (auto c = lookup(titleColors_, state)) return c;
  if (type_ != ButtonType::System) return Color::whiteColor();
  return tintColor().value_or(Color::rgb(0, 122, 255));
}

void Button::stateChanged() {
  titleLabel_->setText(currentTitle());
  titleLabel_->setTextColor(currentTitleColor().value_or(Color::whiteColor()));
  // The superview check adds the label once; later state changes only update it.
  if (!titleLabel_->superview()) addSubview(titleLabel_);
  setNeedsLayout();
}

void Button::layoutSubviews() {
  Rect content = insetRect(bounds(), contentEdgeInsets);
  Size image = currentImage() ? currentImage()->size() : Size{};
  Size title = titleLabel_->sizeThatFits({std::max(0.0, content.width() - image.width), 0});
  // The title never gets more width than the content leaves beside the image, and never less than
  // 0.
  title.width = std::min(title.width, std::max(0.0, content.width() - image.width));
  double total = image.width + title.width;
  // Centred by default: with content x 10 and width 100, image 20 and title 40, total is 60 and x
  // = 10 + 20 = 30; Left gives 10 and Right gives 110 - 60 = 50. Fill matches neither test, so it
  // centres too.
  double x = content.x() + (content.width() - total) / 2;
  if (contentHorizontalAlignment == ContentHorizontalAlignment::Left) x = content.x();
  if (contentHorizontalAlignment == ContentHorizontalAlignment::Right) x = content.maxX() - total;
  // Image and title are placed vertically by their own heights; Fill also falls through to
  // centring.
  auto y = [&](double h) {
    if (contentVerticalAlignment == ContentVerticalAlignment::Top) return content.y();
    if (contentVerticalAlignment == ContentVerticalAlignment::Bottom) return content.maxY() - h;
    return content.y() + (content.height() - h) / 2;
  };
  imageRect_ = insetRect(Rect{x, y(image.height), image.width, image.height}, imageEdgeInsets);
  // Insets that leave less room than the image has shrink it, as the phone does, into the
  // content inset by them (its shape kept, centred there): a 33 x 60 picture given
  // 11 x 20 points shows at 11 x 20, not as nothing.
  if (image.width > 0 && image.height > 0 && (imageRect_.width() < image.width || imageRect_.height() < image.height)) {
    const Rect room = insetRect(content, imageEdgeInsets);
    // k never exceeds 1, so the image only shrinks: for a 40 x 10 image in 20 x 20 of room, k =
    // min(1, 0.5, 2) = 0.5, shown at 20 x 5 and centred in the room.
    const double k = std::max(0.0, std::min({1.0, room.width() / image.width, room.height() / image.height}));
    const Size shown{image.width * k, image.height * k};
    imageRect_ = {room.midX() - shown.width / 2, room.midY() - shown.height / 2, shown.width, shown.height};
  }
  // The title starts after the image's natural width, not after imageRect_, so imageEdgeInsets and
  // the shrinking above move only the image.
  titleLabel_->setFrame(insetRect(Rect{x + image.width, y(title.height), title.width, title.height}, titleEdgeInsets));
  titleLabel_->layoutIfNeeded();
}

// The proposed size is ignored, and title and image insets are not counted; only the content
// insets are added around the pair.
Size Button::sizeThatFits(Size) const {
  Size image = currentImage() ? currentImage()->size() : Size{};
  Size title = titleLabel_->sizeThatFits({0, 0});
  return {image.width + title.width + contentEdgeInsets.left + contentEdgeInsets.right,
          std::max(image.height, title.height) + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

}  // namespace platform
