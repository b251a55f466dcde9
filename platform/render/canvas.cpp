// Bitmaps, PNG files and images: cairo keeps premultiplied native-endian pixels, the
// bitmaps straight RGBA bytes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/render/canvas.hpp"

namespace platform::render {

// Out-of-bounds coordinates give a default Rgba rather than reading past the buffer; pixels are
// stored row by row, four bytes each.
Rgba Bitmap::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

namespace detail {

Surface makeSurface(Size points, double scale) {
  // Rounds up to whole pixels, with a small tolerance so floating-point noise does not add a
  // pixel: 10 points at scale 1.5 give 15, not 16; a surface is never smaller than 1 by 1.
  const int w = std::max(1, static_cast<int>(std::ceil(points.width * scale - 1e-6)));
  const int h = std::max(1, static_cast<int>(std::ceil(points.height * scale - 1e-6)));
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

Bitmap toBitmap(cairo_surface_t* surface, double scale) {
  // Flushes pending drawing so the pixel data read below is current.
  cairo_surface_flush(surface);
  Bitmap b;
  b.width = cairo_image_surface_get_width(surface);
  b.height = cairo_image_surface_get_height(surface);
  b.scale = scale;
  b.rgba.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 4);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < b.height; ++y) {
    // Rows are stride bytes apart, which may be wider than width times 4.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < b.width; ++x) {
      const std::uint32_t px = row[x];
      const unsigned a = px >> 24;
      // Undoes premultiplication with rounding: alpha 128 and stored red 64 give (64 * 255 + 64) /
      // 128 = 128; fully transparent pixels come out as zero colour.
      auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)); };
      std::uint8_t* out = &b.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)) * 4];
      out[0] = straight((px >> 16) & 0xff), out[1] = straight((px >> 8) & 0xff), out[2] = straight(px & 0xff);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return b;
}

Surface fromBitmap(const Bitmap& b) {
  // A zero-sized bitmap still gets a 1 by 1 surface, left as cairo created it.
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, b.width), std::max(1, b.height)));
  cairo_surface_flush(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  for (int y = 0; y < b.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < b.width; ++x) {
      const std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)) * 4];
      const unsigned a = p[3];
      // Premultiplies with rounding: red 255 at alpha 128 gives (32640 + 127) / 255 = 128.
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  // Tells cairo its pixel data was written directly.
  cairo_surface_mark_dirty(s.get());
  return s;
}

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
  // The radius is clamped to half the shorter side: a 100 by 40 rectangle with radius 30 gets 20.
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  cairo_new_sub_path(cr);
  // Four quarter arcs clockwise from the top-right corner, in cairo's y-down space, joined by the
  // straight edges between them.
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

Rect placeImage(ContentMode mode, Size image, const Rect& b) {
  const double w = image.width, h = image.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      if (w <= 0 || h <= 0) return b;
      // Fit takes the smaller ratio so the whole image shows, fill the larger so the bounds are
      // covered: a 50 by 50 image in 200 by 100 bounds becomes 100 by 100 when fitted, or 200 by
      // 200 overlapping top and bottom by 50 when filled.
      const double fit = mode == ContentMode::ScaleAspectFit ? std::min(b.width() / w, b.height() / h) : std::max(b.width() / w, b.height() / h);
      return {b.midX() - w * fit / 2, b.midY() - h * fit / 2, w * fit, h * fit};
    }
    case ContentMode::Center:
      // The other modes keep the image's own size and only align it within the bounds.
      return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    case ContentMode::Top:
      return {b.midX() - w / 2, b.y(), w, h};
    case ContentMode::Bottom:
      return {b.midX() - w / 2, b.maxY() - h, w, h};
    case ContentMode::Left:
      return {b.x(), b.midY() - h / 2, w, h};
    case ContentMode::Right:
      return {b.maxX() - w, b.midY() - h / 2, w, h};
  }
  return b;
}

namespace {

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(closure);
  const auto& bytes = *cursor->first;
  // A read past the end is reported as a read error instead of copying short.
  if (cursor->second + length > bytes.size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(cursor->second), length, data);
  cursor->second += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<std::uint8_t>*>(closure)->insert(static_cast<std::vector<std::uint8_t>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Returns null when the bytes do not decode as PNG.
Surface decodeSurface(const std::vector<std::uint8_t>& bytes) {
  std::pair<const std::vector<std::uint8_t>*, std::size_t> cursor{&bytes, 0};
  Surface s(cairo_image_surface_create_from_png_stream(readBytes, &cursor));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (cairo_image_surface_get_format(s.get()) == CAIRO_FORMAT_ARGB32) return s;
  // Opaque and grey PNGs come as other formats: the bitmaps want alpha in every pixel.
  Surface argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s.get()), cairo_image_surface_get_height(s.get())));
  cairo_t* cr = cairo_create(argb.get());
  cairo_set_source_surface(cr, s.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return argb;
}

cairo_surface_t* surfaceOf(Canvas& canvas, const Image& image) {
  const auto& png = image.pngData();
  if (!png) return nullptr;
  // Decoded surfaces are cached on the canvas by the address of the PNG data; a failed decode
  // leaves the slot empty, so the next draw tries again.
  auto& slot = canvas.decoded[png.get()];
  if (!slot) slot = decodeSurface(*png);
  return slot.get();
}

// Part of the picture (pixel rectangle `from`) stretched over `to` (points).
void drawPart(cairo_t* cr, cairo_surface_t* s, const Rect& from, const Rect& to) {
  if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) return;
  cairo_save(cr);
  // The clip keeps the stretched source inside the destination rectangle.
  cairo_rectangle(cr, to.x(), to.y(), to.width(), to.height());
  cairo_clip(cr);
  cairo_translate(cr, to.x(), to.y());
  cairo_scale(cr, to.width() / from.width(), to.height() / from.height());
  // Offsetting by the source origin puts the corner of from at the corner of to after the scale.
  cairo_set_source_surface(cr, s, -from.x(), -from.y());
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Padding repeats edge pixels, so filtering at the part's border does not blend in transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

void drawImage(Canvas& canvas, const Image& image, const Rect& dest) {
  cairo_t* cr = canvas.cr;
  // A colour image simply fills the destination.
  if (auto color = image.color()) {
    setColor(cr, *color);
    cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
    cairo_fill(cr);
    return;
  }
  cairo_surface_t* s = surfaceOf(canvas, image);
  if (!s) return;
  const double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
  const auto caps = image.capInsets();
  // Without cap insets the whole picture is stretched over the destination.
  if (!caps) return drawPart(cr, s, {0, 0, pw, ph}, dest);
  // Nine parts: the corners keep their size, the edges stretch one way, the middle both.
  const double k = image.scale();
  // Insets are in points: in source pixels they are multiplied by the image scale, so a left inset
  // of 4 at scale 2 takes 8 pixels, drawn 4 points wide in the destination.
  const double xs[4] = {0, caps->left * k, pw - caps->right * k, pw};
  const double ys[4] = {0, caps->top * k, ph - caps->bottom * k, ph};
  const double xd[4] = {dest.x(), dest.x() + caps->left, dest.maxX() - caps->right, dest.maxX()};
  const double yd[4] = {dest.y(), dest.y() + caps->top, dest.maxY() - caps->bottom, dest.maxY()};
  // Nine calls, one per part; parts of zero or negative size are skipped inside drawPart.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      drawPart(cr, s, {xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]},
               {xd[col], yd[row], xd[col + 1] - xd[col], yd[row + 1] - yd[row]});
    }
  }
}

}  // namespace detail

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) {
  auto s = detail::fromBitmap(bitmap);
  std::vector<std::uint8_t> bytes;
  // An empty result means encoding failed.
  if (cairo_surface_write_to_png_stream(s.get(), detail::writeBytes, &bytes) != CAIRO_STATUS_SUCCESS) return {};
  return bytes;
}

std::optional<Bitmap> decodePng(const std::vector<std::uint8_t>& bytes) {
  auto s = detail::decodeSurface(bytes);
  if (!s) return std::nullopt;
  // Decoded images get scale 1.
  return detail::toBitmap(s.get(), 1);
}

bool writePng(const Bitmap& bitmap, const std::string& path) {
  const auto bytes = encodePng(bitmap);
  if (bytes.empty()) return false;
  std::error_code error;
  const auto folder = std::filesystem::path(path).parent_path();
  // A failure to create the folders is not reported here; it shows when the file cannot be
  // written.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // True only if every byte was written and flushed.
  return static_cast<bool>(out.flush());
}

}  // namespace platform::render
