/*
 * Builds headless images from PNG bytes or from one colour, makes capped copies, and keeps a
 * process-wide table of named images. fromPng reads only the PNG header, through libpng's
 * simplified API, to learn the pixel size, and keeps the bytes as given. rgbaPixels decodes those
 * bytes again on every call. resizable copies the whole image, so the copy shares the PNG buffer
 * and adds the caps to its origin.
 */
#include "platform/ui/image.hpp"

#include <png.h>

#include <cstdio>
#include <map>

namespace platform {
namespace {

std::map<std::string, ImageRef>& namedImages() {
  // A function-local static holds the one table that named, registerNamed and clearNamed share; it
  // is built on first use.
  static std::map<std::string, ImageRef> images;
  return images;
}

std::string number(double v) {
  char text[32];
  // %g keeps origin text short: 8 gives "8" and 2.5 gives "2.5".
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

ImageRef Image::fromPng(const std::vector<std::uint8_t>& bytes, double scale, const std::string& name) {
  // Written as !(scale > 0) so that a NaN scale is refused too; the eight-byte signature is
  // checked before libpng parses anything.
  if (!(scale > 0) || bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return nullptr;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return nullptr;
  auto width = png.width, height = png.height;
  // Only the size is wanted here, so the read is released straight after the header.
  png_image_free(&png);
  if (width == 0 || height == 0) return nullptr;
  auto image = std::make_shared<Image>(width, height, scale, "png:" + name);
  image->png_ = std::make_shared<const std::vector<std::uint8_t>>(bytes);
  return image;
}

std::vector<std::uint8_t> Image::rgbaPixels() const {
  if (!png_) return {};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, png_->data(), png_->size())) return {};
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

ImageRef Image::ofColor(const Color& color, Size size) {
  auto image = std::make_shared<Image>(size.width, size.height, 1, "color:" + color.description());
  image->color_ = color;
  return image;
}

ImageRef Image::named(const std::string& name) {
  auto it = namedImages().find(name);
  return it == namedImages().end() ? nullptr : it->second;
}
void Image::registerNamed(const std::string& name, ImageRef image) { namedImages()[name] = std::move(image); }
void Image::clearNamed() { namedImages().clear(); }

ImageRef Image::resizable(const EdgeInsets& caps) const {
  auto copy = std::make_shared<Image>(*this);
  copy->caps_ = caps;
  copy->origin_ += "|caps:" + number(caps.top) + "," + number(caps.left) + "," + number(caps.bottom) + "," + number(caps.right);
  return copy;
}

}  // namespace platform
