// Build-time tool: draws the plugin's built-in images and writes them, PNG-encoded, as
// a C++ source of constant byte arrays (the plugin needs no image files in the host).
#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
  unsigned char r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kGrey{153, 153, 153, 255};
constexpr Rgba kLightGrey{204, 204, 204, 255};
constexpr Rgba kBlue{92, 163, 218, 255};
constexpr Rgba kDarkKey{45, 45, 45, 255};
constexpr Rgba kTeal{21, 138, 152, 255};

enum class Format { Rgba, Rgb, Palette };

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height, kClear) {}
  int width() const { return width_; }
  int height() const { return height_; }
  const Rgba& at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  void set(int x, int y, Rgba colour) { pixels_[size_t(y) * width_ + x] = colour; }

  // Paints every pixel whose centre satisfies the predicate.
  void paint(const std::function<bool(double, double)>& inside, Rgba colour) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (inside(x + 0.5, y + 0.5)) pixels_[size_t(y) * width_ + x] = colour;
  }
  void fill(Rgba colour) {
    paint([](double, double) { return true; }, colour);
  }
  void disc(double cx, double cy, double r, Rgba colour) {
    paint([=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; }, colour);
  }
  // A ring, optionally leaving a gap of `gap` radians open at the top.
  void ring(double cx, double cy, double r, double thickness, Rgba colour, double gap = 0) {
    paint(
        [=](double x, double y) {
          const double d = std::hypot(x - cx, y - cy);
          const double angle = std::atan2(x - cx, cy - y);  // 0 at the top
          return std::abs(d - r) <= thickness / 2 && std::abs(angle) >= gap / 2;
        },
        colour);
  }
  // A stroke of the given width from (x0, y0) to (x1, y1) with round ends.
  void line(double x0, double y0, double x1, double y1, double width, Rgba colour) {
    paint(
        [=](double x, double y) {
          const double dx = x1 - x0, dy = y1 - y0;
          const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2;
        },
        colour);
  }
  void roundRect(double x0, double y0, double x1, double y1, double radius, Rgba colour) {
    paint(
        [=](double x, double y) {
          const double qx = std::max({x0 + radius - x, 0.0, x - (x1 - radius)});
          const double qy = std::max({y0 + radius - y, 0.0, y - (y1 - radius)});
          return x >= x0 && x <= x1 && y >= y0 && y <= y1 && std::hypot(qx, qy) <= radius;
        },
        colour);
  }

 private:
  int width_, height_;
  std::vector<Rgba> pixels_;
};

// Draws with cairo (smooth edges, text) over what the canvas holds.
void smooth(Canvas& c, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width(), c.height());
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const unsigned char* p = data + y * stride + x * 4;  // premultiplied B, G, R, A
      const double a = p[3] / 255.0;
      if (a <= 0) continue;
      const Rgba under = c.at(x, y);
      const double ua = under.a / 255.0, out = a + ua * (1 - a);
      auto mix = [&](unsigned char top, unsigned char below) {
        return static_cast<unsigned char>(std::lround((top / 255.0 + below / 255.0 * ua * (1 - a)) / out * 255));
      };
      c.set(x, y, {mix(p[2], under.r), mix(p[1], under.g), mix(p[0], under.b), static_cast<unsigned char>(std::lround(out * 255))});
    }
  }
  cairo_surface_destroy(surface);
}

void source(cairo_t* cr, Rgba colour) { cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0); }

// A stroked path of points with round ends and joins.
void stroke(cairo_t* cr, std::initializer_list<std::pair<double, double>> points, double width, Rgba colour) {
  bool first = true;
  for (const auto& [x, y] : points) {
    if (first) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    first = false;
  }
  source(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// One line of text, `pixels` high, its left edge at x and its middle at y; gives its width.
double text(cairo_t* cr, const char* words, double pixels, bool bold, Rgba colour, double x, double y, bool measureOnly = false) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(bold ? "Sans Bold" : "Sans");
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, words, -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  if (!measureOnly) {
    source(cr, colour);
    cairo_move_to(cr, x - logical.x, y - (ink.y + ink.height / 2.0));
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  return logical.width;
}

void check(Canvas& c, double x0, double y0, double x1, double y1, double x2, double y2, double w, Rgba colour) {
  c.line(x0, y0, x1, y1, w, colour);
  c.line(x1, y1, x2, y2, w, colour);
}

// A white check mark in a filled disc that spans the canvas.
void checkedDisc(Canvas& c, Rgba colour) {
  const double k = c.width() / 60.0;
  c.disc(c.width() / 2.0, c.height() / 2.0, c.width() / 2.0 - 1, colour);
  check(c, 16 * k, 31 * k, 26 * k, 41 * k, 45 * k, 21 * k, 5 * k, kWhite);
}

// The delete key's glyph: an outlined tag pointing left with a cross inside.
void deleteGlyph(Canvas& c, Rgba colour) {
  const double h = c.height(), w = c.width();
  const double left = w * 0.22, right = w * 0.78, top = h * 0.28, bottom = h * 0.72, tip = w * 0.12;
  c.line(tip, h / 2, left, top, 3, colour);
  c.line(tip, h / 2, left, bottom, 3, colour);
  c.line(left, top, right, top, 3, colour);
  c.line(left, bottom, right, bottom, 3, colour);
  c.line(right, top, right, bottom, 3, colour);
  c.line(w * 0.40, h * 0.38, w * 0.60, h * 0.62, 3, colour);
  c.line(w * 0.60, h * 0.38, w * 0.40, h * 0.62, 3, colour);
}

void pill(Canvas& c, Rgba body, bool knobRight) {
  const double h = c.height(), r = h / 2;
  c.roundRect(0, 0, c.width(), h, r, body);
  c.disc(knobRight ? c.width() - r : r, r, r - 4, kWhite);
}

struct Image {
  int id, width, height;
  Format format;
  std::function<void(Canvas&)> draw;
};

const std::vector<Image>& images() {
  static const std::vector<Image> all{
      {20001, 38, 24, Format::Rgba, [](Canvas& c) { check(c, 4, 5, 19, 19, 34, 5, 4, kGrey); }},
      // The bar's back button: a white chevron pointing left, as tall as the image.
      {20002, 33, 60, Format::Rgba,
       [](Canvas& c) { smooth(c, [](cairo_t* cr) { stroke(cr, {{26, 5}, {6, 30}, {26, 55}}, 6, kWhite); }); }},
      // The bar's close button: a white cross.
      {20003, 48, 48, Format::Rgba,
       [](Canvas& c) {
         smooth(c, [](cairo_t* cr) {
           stroke(cr, {{8, 8}, {40, 40}}, 5, kWhite);
           stroke(cr, {{40, 8}, {8, 40}}, 5, kWhite);
         });
       }},
      {20004, 60, 60, Format::Rgba, [](Canvas& c) { checkedDisc(c, kBlue); }},
      {20005, 73, 53, Format::Rgba,
       [](Canvas& c) {
         c.roundRect(0, 0, 73, 53, 6, kDarkKey);
         deleteGlyph(c, kWhite);
       }},
      {20006, 73, 53, Format::Rgba, [](Canvas& c) { deleteGlyph(c, kWhite); }},
      // The keypad's title: a padlock and the keypad's name, light on the dark title bar.
      {20007, 415, 50, Format::Rgba,
       [](Canvas& c) {
         smooth(c, [](cairo_t* cr) {
           const char* name = "Tavrion安全键盘";
           const double width = text(cr, name, 30, false, kLightGrey, 0, 0, true);
           const double lock = 26, gap = 12, x = (415 - (lock + gap + width)) / 2;
           // The padlock: a shackle over a body with a keyhole.
           cairo_new_path(cr);
           cairo_arc(cr, x + lock / 2, 19, 7.5, M_PI, 2 * M_PI);
           source(cr, kLightGrey);
           cairo_set_line_width(cr, 3.5);
           cairo_stroke(cr);
           cairo_rectangle(cr, x + 2, 19, lock - 4, 21);
           cairo_fill(cr);
           cairo_arc(cr, x + lock / 2, 28, 3, 0, 2 * M_PI);
           source(cr, kDarkKey);
           cairo_fill(cr);
           text(cr, name, 30, false, kLightGrey, x + lock + gap, 25);
         });
       }},
      // The maker's logo: a gold round mark with a white "T" and the name beside it, white
      // outlined in the bar's blue, so that it reads on the blue bar and on light screens.
      {20008, 459, 120, Format::Rgba,
       [](Canvas& c) {
         smooth(c, [](cairo_t* cr) {
           const Rgba gold{230, 173, 39, 255}, deepBlue{38, 99, 150, 255};
           cairo_arc(cr, 60, 60, 52, 0, 2 * M_PI);
           source(cr, gold);
           cairo_fill(cr);
           text(cr, "T", 70, true, kWhite, 60 - text(cr, "T", 70, true, kWhite, 0, 0, true) / 2, 60);
           PangoLayout* layout = pango_cairo_create_layout(cr);
           PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
           pango_font_description_set_absolute_size(font, 78 * PANGO_SCALE);
           pango_layout_set_font_description(layout, font);
           pango_layout_set_text(layout, "Tavrion", -1);
           PangoRectangle ink, logical;
           pango_layout_get_pixel_extents(layout, &ink, &logical);
           const double room = 459 - 130 - 6, k = std::min(1.0, room / ink.width);
           cairo_translate(cr, 130, 60);
           cairo_scale(cr, k, k);
           cairo_move_to(cr, -ink.x, -(ink.y + ink.height / 2.0));
           pango_cairo_layout_path(cr, layout);
           source(cr, deepBlue);
           cairo_set_line_width(cr, 8);
           cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
           cairo_stroke_preserve(cr);
           source(cr, kWhite);
           cairo_fill(cr);
           pango_font_description_free(font);
           g_object_unref(layout);
         });
       }},
      {20009, 60, 60, Format::Rgba, [](Canvas& c) { c.ring(30, 30, 25, 6, kLightGrey, 1.2); }},
      {20010, 39, 28, Format::Rgba, [](Canvas& c) { check(c, 4, 14, 14, 24, 35, 4, 4, kBlue); }},
      {20011, 60, 60, Format::Rgba, [](Canvas& c) { c.ring(30, 30, 27, 3, kLightGrey); }},
      {20012, 1, 44, Format::Rgba, [](Canvas& c) { c.fill({230, 173, 39, 255}); }},
      {20013, 1, 44, Format::Rgba, [](Canvas& c) { c.fill({221, 169, 45, 255}); }},
      {20014, 1, 44, Format::Rgba, [](Canvas& c) { c.fill({248, 199, 85, 255}); }},
      {20015, 153, 87, Format::Rgba, [](Canvas& c) { pill(c, kBlue, true); }},
      {20016, 153, 87, Format::Rgba, [](Canvas& c) { pill(c, kLightGrey, false); }},
      {20017, 20, 20, Format::Rgb, [](Canvas& c) { c.fill({63, 63, 63, 255}); }},
      {20018, 20, 20, Format::Rgb, [](Canvas& c) { c.fill(kDarkKey); }},
      {20019, 72, 72, Format::Rgba, [](Canvas& c) { checkedDisc(c, kTeal); }},
      {20020, 20, 10, Format::Palette,
       [](Canvas& c) {
         c.paint([](double x, double y) { return std::abs(x - 10) <= y; }, {251, 235, 184, 255});
       }},
      {20021, 99, 99, Format::Rgba,
       [](Canvas& c) {
         smooth(c, [](cairo_t* cr) {
           cairo_arc(cr, 49.5, 49.5, 47, 0, 2 * M_PI);
           source(cr, kWhite);
           cairo_fill_preserve(cr);
           source(cr, kLightGrey);
           cairo_set_line_width(cr, 2);
           cairo_stroke(cr);
           stroke(cr, {{33, 33}, {66, 66}}, 6, kGrey);
           stroke(cr, {{66, 33}, {33, 66}}, 6, kGrey);
         });
       }},
  };
  return all;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<unsigned char> encode(const Canvas& canvas, Format format) {
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);

  // A palette image keeps its colours in order of first use; index 0 is the clear one.
  std::vector<Rgba> palette{kClear};
  const int colourType = format == Format::Rgba  ? PNG_COLOR_TYPE_RGB_ALPHA
                         : format == Format::Rgb ? PNG_COLOR_TYPE_RGB
                                                 : PNG_COLOR_TYPE_PALETTE;
  const int channels = format == Format::Rgba ? 4 : format == Format::Rgb ? 3 : 1;
  std::vector<std::vector<unsigned char>> rows(canvas.height());
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Rgba p = canvas.at(x, y);
      if (format == Format::Palette) {
        const auto same = [&](const Rgba& q) { return q.r == p.r && q.g == p.g && q.b == p.b && q.a == p.a; };
        auto it = std::find_if(palette.begin(), palette.end(), same);
        if (it == palette.end()) it = palette.insert(palette.end(), p);
        rows[y].push_back(static_cast<unsigned char>(it - palette.begin()));
        continue;
      }
      rows[y].insert(rows[y].end(), {p.r, p.g, p.b});
      if (channels == 4) rows[y].push_back(p.a);
    }
  }
  png_set_IHDR(png, info, canvas.width(), canvas.height(), 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  if (format == Format::Palette) {
    for (const auto& p : palette) {
      colours.push_back({p.r, p.g, p.b});
      alphas.push_back(p.a);
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.cpp\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Generated by qv_image_gen; do not edit.\n#include \"plugin/protocol/qv_image_data.hpp\"\n\n"
         "namespace {\n";
  for (const auto& image : images()) {
    Canvas canvas(image.width, image.height);
    image.draw(canvas);
    const auto bytes = encode(canvas, image.format);
    if (bytes.empty()) return 1;
    out << "constexpr unsigned char k" << image.id << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) out << (i % 24 ? "" : "\n ") << ' ' << int(bytes[i]) << ',';
    out << "\n};\n";
  }
  out << "}  // namespace\n\nstd::span<const unsigned char> qvImagePng(int id) {\n  switch (id) {\n";
  for (const auto& image : images()) out << "    case " << image.id << ": return k" << image.id << ";\n";
  out << "    default: return {};\n  }\n}\n";
  return out ? 0 : 1;
}
