// Text through pango. Every font of the kit maps to one compact family that holds both
// Latin and CJK glyphs, so a Chinese screen draws as readily as an English one.
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/render/canvas.hpp"

namespace platform::render::detail {
namespace {

constexpr const char* kFamily = "WenQuanYi Micro Hei,DejaVu Sans,sans-serif";
constexpr double kMostCondensed = 1.35;  // the widest line drawn condensed, over its frame

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

PangoFontDescription* describe(const Font& font) {
  PangoFontDescription* d = pango_font_description_from_string(kFamily);
  pango_font_description_set_absolute_size(d, font.pointSize * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return d;
}

Layout makeLayout(cairo_t* cr) {
  Layout layout(pango_cairo_create_layout(cr));
  // Unhinted metrics: the glyphs keep their widths whatever the scale.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout.get());
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  return layout;
}

PangoEllipsizeMode ellipsizeFor(LineBreakMode mode) {
  if (mode == LineBreakMode::TruncatingHead) return PANGO_ELLIPSIZE_START;
  if (mode == LineBreakMode::TruncatingMiddle) return PANGO_ELLIPSIZE_MIDDLE;
  return PANGO_ELLIPSIZE_END;
}

guint16 channel(double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535 + 0.5); }

// A run of a line with its look; the line's text is the runs' texts joined.
struct Piece {
  std::string text;
  Font font;
  Color color;
};

double drawPieces(cairo_t* cr, const std::vector<Piece>& pieces, const Rect& box, TextAlignment alignment, LineBreakMode mode) {
  if (pieces.empty() || box.width() <= 0) return 0;
  Layout layout = makeLayout(cr);
  std::string text;
  PangoAttrList* attrs = pango_attr_list_new();
  bool visible = false;
  for (const Piece& p : pieces) {
    auto start = static_cast<guint>(text.size());
    text += p.text;
    auto end = static_cast<guint>(text.size());
    PangoFontDescription* d = describe(p.font);
    PangoAttribute* fontAttr = pango_attr_font_desc_new(d);
    pango_font_description_free(d);
    PangoAttribute* colorAttr = pango_attr_foreground_new(channel(p.color.red), channel(p.color.green), channel(p.color.blue));
    PangoAttribute* alphaAttr = pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(p.color.alpha)));
    for (PangoAttribute* a : {fontAttr, colorAttr, alphaAttr}) {
      a->start_index = start, a->end_index = end;
      pango_attr_list_insert(attrs, a);
    }
    visible = visible || p.color.alpha > 0;
  }
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout.get(), attrs);
  pango_attr_list_unref(attrs);
  // The metric and the real glyphs differ by a few per cent: a line a little too wide
  // for its frame is condensed to fit, one much too wide is ellipsized as the mode says.
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout.get(), &ink, &logical);
  double width = static_cast<double>(logical.width) / PANGO_SCALE, condense = 1;
  if (width > box.width() && mode != LineBreakMode::Clipping) {
    if (width <= box.width() * kMostCondensed) {
      condense = box.width() / width;
    } else {
      pango_layout_set_width(layout.get(), static_cast<int>(box.width() * PANGO_SCALE));
      pango_layout_set_ellipsize(layout.get(), ellipsizeFor(mode));
      pango_layout_get_extents(layout.get(), &ink, &logical);
      width = static_cast<double>(logical.width) / PANGO_SCALE;
    }
  }
  const double drawn = std::min(box.width(), width * condense);
  double x = box.x();
  if (alignment == TextAlignment::Center) x = box.midX() - drawn / 2;
  if (alignment == TextAlignment::Right) x = box.maxX() - drawn;
  const double height = static_cast<double>(logical.height) / PANGO_SCALE;
  cairo_save(cr);
  // Glyphs overhanging their advance stay inside the frame; above and below, a line
  // may reach out as far as it is high, as text does on the phone.
  cairo_rectangle(cr, box.x(), box.y() - height, box.width(), box.height() + 2 * height);
  cairo_clip(cr);
  // Pango takes alpha 0 for "unset"; the smallest alpha stands for clear text.
  if (visible) {
    cairo_translate(cr, x, box.y() + (box.height() - height) / 2);
    cairo_scale(cr, condense, 1);
    cairo_move_to(cr, -static_cast<double>(logical.x) / PANGO_SCALE, 0);
    pango_cairo_show_layout(cr, layout.get());
  }
  cairo_restore(cr);
  return drawn;
}

// The look of each character of a laid-out line: the line's characters are matched to
// the source text in order; a "…" takes the look of the character it stands for and
// skips the characters it replaced.
std::vector<Piece> piecesOf(const std::u32string& line, const std::vector<AttributedString::Run>& runs, std::size_t& pos,
                            const std::vector<std::size_t>& runOf, const std::u32string& source) {
  std::vector<Piece> pieces;
  auto push = [&](char32_t c, std::size_t at) {
    const auto& run = runs[runOf[std::min(at, runOf.size() - 1)]];
    std::string piece = encodeUtf8(std::u32string(1, c));
    if (!pieces.empty() && pieces.back().font == run.font && pieces.back().color == run.color) {
      pieces.back().text += piece;
    } else {
      pieces.push_back({piece, run.font, run.color});
    }
  };
  while (pos < source.size() && source[pos] == U'\n') ++pos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char32_t c = line[i];
    if (pos < source.size() && source[pos] == c) {
      push(c, pos++);
    } else if (c == U'\u2026') {
      push(c, pos);
      // What follows the "…" on this line is the end of its paragraph.
      std::size_t paragraphEnd = source.find(U'\n', pos);
      if (paragraphEnd == std::u32string::npos) paragraphEnd = source.size();
      std::size_t rest = line.size() - i - 1;
      pos = rest == 0 ? paragraphEnd : std::max(pos, paragraphEnd - std::min(rest, paragraphEnd));
    } else {
      push(c, pos);
    }
  }
  return pieces;
}

}  // namespace

double drawTextLine(cairo_t* cr, const std::string& text, const Font& font, const Color& color, const Rect& box,
                    TextAlignment alignment, LineBreakMode mode) {
  if (text.empty()) return 0;
  return drawPieces(cr, {{text, font, color}}, box, alignment, mode);
}

void drawLabelText(cairo_t* cr, const Label& label) {
  const auto& lines = label.lines();
  if (lines.empty()) return;
  const Rect bounds = label.bounds(), text = label.textRect();
  std::vector<AttributedString::Run> runs;
  if (label.attributedText()) {
    runs = label.attributedText()->runs(label.font(), label.textColor());
  } else {
    runs.push_back({label.text(), label.font(), label.textColor()});
  }
  std::u32string source;
  std::vector<std::size_t> runOf;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (char32_t c : decodeUtf8(runs[r].text)) source.push_back(c), runOf.push_back(r);
  }
  if (runOf.empty()) return;
  // The box each line may use: from the text's start to the far edge of the bounds, so
  // glyphs a little wider than the metric still fit before they are ellipsized.
  double left = text.x(), right = bounds.maxX();
  const TextAlignment align = label.textAlignment();
  if (align == TextAlignment::Right) left = bounds.x(), right = text.maxX();
  if (align == TextAlignment::Center) {
    const double half = std::max(0.0, std::min(text.midX() - bounds.x(), bounds.maxX() - text.midX()));
    left = text.midX() - half, right = text.midX() + half;
  }
  std::size_t pos = 0;
  double y = text.y();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto pieces = piecesOf(decodeUtf8(lines[i]), runs, pos, runOf, source);
    double h = label.font().lineHeight();
    if (!pieces.empty()) {
      h = 0;
      for (auto& p : pieces) h = std::max(h, p.font.lineHeight());
    }
    // Lines below the text rectangle are the ones the frame had no room for.
    if (i > 0 && y + h > text.maxY() + 0.5) break;
    drawPieces(cr, pieces, {left, y, right - left, h}, align, label.lineBreakMode());
    y += h;
  }
}

}  // namespace platform::render::detail
