#pragma once
// Pictures of view trees: draws a view or a whole screen into an RGBA bitmap at the
// device's scale (750 x 1334 pixels for the default 375 x 667 phone at scale 2), for
// people (the demo walk's pictures) and for tests (pixels sampled, a picture kept when
// a test fails). Drawing never feeds back into layout: frames, lines and truncation
// come from the platform's own text metric, and drawing fits the real glyphs into the
// frames layout gave (a line wider in the real font is ellipsized inside its frame).
//
// What is drawn, bottom to top for each view that is not hidden and not transparent:
// background (rounded by the layer's corner radius), the layer's sublayers (gradients),
// the view's own content (label text, image, field text or placeholder, bar and button
// backgrounds, a navigation bar's title, a spinner, a cell's accessory, a web view's blank page and address), the subviews (clipped when the view
// clips, and always for scroll views, which clip on the phone), then the border; the
// view's alpha applies to all of it as a group. Layer shadows are not drawn.
// A screen adds what the phone draws outside the window's tree: the status bar, and
// the keyboard of the focused field (its custom input view when that is in no tree).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.hpp"

namespace platform::render {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) alpha
  bool operator==(const Rgba&) const = default;
};

struct Bitmap {
  int width = 0, height = 0;
  double scale = 1;               // pixels per point
  std::vector<std::uint8_t> rgba;  // rows top-down, 4 bytes a pixel

  // Transparent black outside the bitmap.
  Rgba pixel(int x, int y) const;
  // The pixel under a point (points times the scale, rounded down).
  Rgba at(Point point) const { return pixel(static_cast<int>(point.x * scale), static_cast<int>(point.y * scale)); }
};

// Renders the view's bounds (its own frame and transform are not applied), at `scale`
// pixels per point (0: the device's). The tree is laid out first, as before a frame
// is drawn on the phone.
Bitmap renderView(View& view, double scale = 0);
// Renders the screen that shows `window`: the window's tree, then the status bar and
// the focused field's keyboard.
Bitmap renderScreen(View& window, double scale = 0);
// A grid of thumbnails, each captioned (the demo's contact sheet of a walk).
Bitmap contactSheet(const std::vector<std::pair<std::string, Bitmap>>& pictures, int columns = 5, double thumbnailWidth = 220);

// PNG encoding and decoding (8-bit RGBA). Decoding gives scale 1; none when the bytes
// are not a PNG.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);
std::optional<Bitmap> decodePng(const std::vector<std::uint8_t>& bytes);
// Writes the PNG, creating the folders on the way; false when it cannot be written.
bool writePng(const Bitmap& bitmap, const std::string& path);

}  // namespace platform::render
