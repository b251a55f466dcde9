#pragma once
// Images (the phone platform's UIImage), headless: an image knows its pixel size, its
// scale and where it came from. PNG data is checked and sized by libpng and kept as
// given, undecoded, for whoever draws it and for pixel comparisons (decoded on request);
// point size = pixel size / scale.
//
// origin() names the source for tests and the view dump: "png:<name>" (the name given
// when it was read), "color:<r,g,b,a>" (components over 255), and a resizable copy
// appends "|caps:<top>,<left>,<bottom>,<right>".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/geometry.hpp"
#include "platform/ui/color.hpp"

namespace platform {

class Image;
using ImageRef = std::shared_ptr<const Image>;

class Image {
 public:
  // None when the bytes are not a readable PNG or the scale is not positive.
  static ImageRef fromPng(const std::vector<std::uint8_t>& bytes, double scale = 1, const std::string& name = {});
  // An image of one colour, `size` in points at scale 1.
  static ImageRef ofColor(const Color& color, Size size = {1, 1});

  // Images by name (the app bundle's images); tests and the kit's resource loader add them.
  static ImageRef named(const std::string& name);
  static void registerNamed(const std::string& name, ImageRef image);
  static void clearNamed();

  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return static_cast<int>(pixelWidth_); }
  int pixelHeight() const { return static_cast<int>(pixelHeight_); }
  const std::string& origin() const { return origin_; }
  std::optional<Color> color() const { return color_; }
  // The PNG bytes an image was read from; none for a colour image.
  const std::shared_ptr<const std::vector<std::uint8_t>>& pngData() const { return png_; }
  // The pixels of an image read from PNG data, RGBA with 8 bits a channel, rows top
  // first; empty for any other image.
  std::vector<std::uint8_t> rgbaPixels() const;
  // A copy that stretches inside the caps (resizableImageWithCapInsets:).
  ImageRef resizable(const EdgeInsets& caps) const;
  std::optional<EdgeInsets> capInsets() const { return caps_; }

  Image(double pixelWidth, double pixelHeight, double scale, std::string origin)
      : pixelWidth_(pixelWidth), pixelHeight_(pixelHeight), scale_(scale), origin_(std::move(origin)) {}

 private:
  double pixelWidth_, pixelHeight_, scale_;
  std::string origin_;
  std::optional<Color> color_;
  std::optional<EdgeInsets> caps_;
  std::shared_ptr<const std::vector<std::uint8_t>> png_;
};

}  // namespace platform
