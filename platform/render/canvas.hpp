#pragma once
// The renderer's insides, shared by its source files: a cairo context in points with
// the images decoded once per picture, and the drawing steps the views use.
#include <cairo.h>

#include <map>
#include <memory>
#include <string>

#include "platform/render/render.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/label.hpp"

namespace platform::render::detail {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct Canvas {
  cairo_t* cr;
  double scale;  // pixels per point, for hairlines
  // Decoded PNGs by their bytes' address (an image's bytes are shared, never changed).
  std::map<const void*, Surface> decoded;
};

// A bitmap of the size in points at the scale, and back.
Surface makeSurface(Size points, double scale);
Bitmap toBitmap(cairo_surface_t* surface, double scale);
Surface fromBitmap(const Bitmap& bitmap);

void setColor(cairo_t* cr, const Color& color);
void roundedRect(cairo_t* cr, const Rect& rect, double radius);
// The rectangle an image of `image` points takes in `bounds` by the content mode.
Rect placeImage(ContentMode mode, Size image, const Rect& bounds);
// Draws the image stretched over `dest` (nine-part stretch for resizable images).
void drawImage(Canvas& canvas, const Image& image, const Rect& dest);

// One line of text in `box`, centred vertically, placed by the alignment, ellipsized
// by `mode` when the real glyphs are wider than the box. Returns the drawn width.
double drawTextLine(cairo_t* cr, const std::string& text, const Font& font, const Color& color, const Rect& box,
                    TextAlignment alignment, LineBreakMode mode = LineBreakMode::TruncatingTail);
// A label's laid-out lines in its text rectangle, with its colours and fonts.
void drawLabelText(cairo_t* cr, const Label& label);

}  // namespace platform::render::detail
