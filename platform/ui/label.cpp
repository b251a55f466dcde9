/*
 * Lays out a label's plain or attributed text and places it in the view's bounds. Attributed text
 * is first split into runs of one font and colour, then handed to layoutText as text runs; plain
 * text goes to layoutText directly. layout() keeps its last result in memo_, and every setter that
 * changes the text or its look clears memo_ through textChanged. A layout pass measures the text
 * in the bounds (textRectForBounds), then lays it out in the resulting rectangle (drawTextInRect),
 * and the memo serves both calls.
 */
#include "platform/ui/label.hpp"

#include <algorithm>
#include <limits>

namespace platform {
std::vector<AttributedString::Run> AttributedString::runs(const Font& font, const Color& color) const {
  // Each code point takes its attributes; neighbours that match merge into one run.
  std::vector<Run> out;
  std::size_t unit = 0;
  for (char32_t c : decodeUtf8(text)) {
    Font f = font;
    Color col = color;
    // Every range is checked, so where ranges overlap the last matching one in the vector wins; a
    // range of length 0 matches nothing.
    for (auto& r : ranges) {
      if (unit >= r.location && unit < r.location + r.length) {
        if (r.font) f = *r.font;
        if (r.color) col = *r.color;
      }
    }
    // Each code point is encoded back to UTF-8 on its own, so the run texts stay UTF-8 and join up
    // to the whole text.
    std::string piece = encodeUtf8(std::u32string(1, c));
    if (!out.empty() && out.back().font == f && out.back().color == col) {
      out.back().text += piece;
    } else {
      out.push_back({piece, f, col});
    }
    // unit counts UTF-16 units: a code point at or above 0x10000 takes two. In "a😀b" the emoji is
    // units 1–2 and "b" is unit 3, so a range at location 1, length 2 covers only the emoji.
    unit += c >= 0x10000 ? 2 : 1;
  }
  return out;
}

// A label takes no touches, so hit testing passes through it.
Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  // With attributed text set, even an equal string goes through, so that the attributes are
  // dropped.
  if (!attributed_ && text == text_) return;  // nothing to lay out anew
  text_ = std::move(text);
  attributed_.reset();
  textChanged();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  // text_ mirrors the attributed string's characters, and is emptied when the attributed text is
  // cleared with nullopt.
  text_ = text ? text->text : std::string();
  attributed_ = std::move(text);
  textChanged();
}

std::vector<TextRun> Label::textRuns() const {
  // Plain text is one run in the label's font; TextRun carries no colour, so the text colour is
  // dropped here and in the attributed runs.
  if (!attributed_) return {{text_, font_}};
  std::vector<TextRun> runs;
  for (auto& r : attributed_->runs(font_, textColor_)) runs.push_back({r.text, r.font});
  return runs;
}

const TextLayout& Label::layout(double width) const {
  static const TextLayout none;
  // Empty text gets a shared empty layout and leaves memo_ as it is.
  if (text_.empty()) return none;
  // A width of 0 or below means no limit.
  const double within = width > 0 ? width : std::numeric_limits<double>::infinity();
  // Example: a memo made at width 200 whose widest line is 150 serves a call for 160; a call for
  // 140 or 210 lays the text out anew.
  if (memo_ && within <= memo_->width && within >= memo_->layout.size.width) return memo_->layout;
  // A label of unlimited lines wraps whatever its mode; the mode then shapes the last line.
  int lines = numberOfLines_ == 0 ? std::numeric_limits<int>::max() : numberOfLines_;
  // Plain text is laid out as it stands, uncopied.
  memo_ = LayoutMemo{within, attributed_ ? layoutText(textRuns(), width, lineBreakMode_, lines)
                                         : layoutText(text_, font_, width, lineBreakMode_, lines)};
  return memo_->layout;
}

Rect Label::textRectForBounds(const Rect& bounds, int) const {
  Size s = layout(bounds.width()).size;
  s.height = std::min(s.height, bounds.height());
  double x = bounds.x();
  // Example: bounds 100 wide, text 60 wide: Center adds 20, Right adds 40. Left, Justified and
  // Natural all start at bounds.x().
  if (alignment_ == TextAlignment::Center) x += (bounds.width() - s.width) / 2;
  if (alignment_ == TextAlignment::Right) x += bounds.width() - s.width;
  // Centred vertically: bounds 44 high, text 20 high puts the text at bounds.y() + 12.
  return {x, bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height};
}

void Label::drawTextInRect(const Rect& rect) {
  textRect_ = rect;
  lines_ = layout(rect.width()).lines;
}

void Label::layoutSubviews() { drawTextInRect(textRectForBounds(bounds(), numberOfLines_)); }

Size Label::sizeThatFits(Size size) const { return layout(size.width).size; }

// The default of one line adds nothing to the view dump.
std::string Label::stateText() const { return numberOfLines_ == 1 ? std::string() : "lines=" + std::to_string(numberOfLines_); }

}  // namespace platform
