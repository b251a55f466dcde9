/*
 * Text layout turns UTF-8 runs into glyphs whose advances come from the font metric, starting a
 * new paragraph at each "\n". It then wraps, truncates or clips each paragraph into lines by mode,
 * applies the line limit, and adds "…" when truncation drops lines. Finally it turns the lines
 * back into UTF-8 text with a width for each and a total size. The set of known font names is one
 * process-wide set, read by named and changed by register and unregister. The UTF-8 and UTF-16
 * helpers share the same decoder as layout.
 */
#include "platform/ui/font.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "platform/foundation/text.hpp"

namespace platform {
namespace {

// The function-local static builds the set on first use, so every caller sees the same set,
// including names registered earlier.
std::set<std::string>& knownNames() {
  static std::set<std::string> names{"Helvetica", "Helvetica-Bold", "HelveticaNeue", "HelveticaNeue-Bold", "Arial", "PingFangSC-Regular"};
  return names;
}

constexpr char32_t kEllipsis = U'\u2026';

struct Glyph {
  char32_t c;
  // Points at the run's font, so a glyph is valid only while the runs passed to layoutRuns live.
  const Font* font;
  double advance;
};
using Glyphs = std::vector<Glyph>;

// Sums the advances of the half-open range [from, to).
double widthOf(const Glyphs& g, std::size_t from, std::size_t to) {
  double w = 0;
  for (std::size_t i = from; i < to; ++i) w += g[i].advance;
  return w;
}

// One laid-out line and its width.
struct Line {
  Glyphs glyphs;
  double width = 0;
};

Line makeLine(const Glyphs& g, std::size_t from, std::size_t to, bool trimTrailingSpaces) {
  Line line;
  line.glyphs.assign(g.begin() + static_cast<std::ptrdiff_t>(from), g.begin() + static_cast<std::ptrdiff_t>(to));
  // Trailing spaces stay in the line's glyphs but not in its width: "ab " at 10 pt measures 10,
  // not 12.5.
  std::size_t counted = line.glyphs.size();
  if (trimTrailingSpaces) {
    while (counted > 0 && line.glyphs[counted - 1].c == U' ') --counted;
  }
  line.width = widthOf(line.glyphs, 0, counted);
  return line;
}

void wrap(const Glyphs& g, double width, bool byWord, std::vector<Line>& out) {
  if (g.empty()) {
    // An empty paragraph still yields one empty line, so a blank line between two "\n" takes
    // height.
    out.push_back({});
    return;
  }
  std::size_t start = 0;
  while (start < g.size()) {
    // The longest run of characters from `start` that fits (at least one).
    std::size_t end = start;
    double w = 0;
    // The first character is always taken, so each pass moves forward even when the width is
    // narrower than one glyph; in word mode spaces are always taken, so they hang past the edge.
    while (end < g.size() && (end == start || w + g[end].advance <= width || (byWord && g[end].c == U' '))) {
      w += g[end].advance;
      ++end;
    }
    // With width 30 at 10 pt, "abc defg" runs to before "f" (32.5 > 30); backing up to just after
    // the space gives "abc " (width 15) and then "defg" (20). A single word longer than the line
    // keeps its character break.
    if (byWord && end < g.size()) {
      // Back up to the last space inside the line, when there is one.
      std::size_t brk = end;
      while (brk > start && g[brk - 1].c != U' ') --brk;
      if (brk > start) end = brk;
    }
    out.push_back(makeLine(g, start, end, byWord));
    start = end;
  }
}

// The "…" takes the font of a neighbouring glyph and, being non-ASCII, advances 1.0 times its
// size.
Glyph ellipsisFor(const Glyph& near) { return {kEllipsis, near.font, near.font->advance(kEllipsis)}; }

// Fits one line into the width by dropping characters and showing "…".
Line truncate(const Glyphs& g, double width, LineBreakMode mode) {
  Line full = makeLine(g, 0, g.size(), false);
  if (full.width <= width || g.empty()) return full;
  // Head truncation keeps the tail, so the dots take the last glyph's font.
  Glyph dots = ellipsisFor(mode == LineBreakMode::TruncatingHead ? g.back() : g.front());
  // When even "…" is wider than the width, room is negative, nothing is kept, and the line is "…"
  // alone, wider than the width.
  double room = width - dots.advance;
  std::size_t head = 0, tail = 0;  // characters kept at each end
  auto fitsWith = [&](std::size_t h, std::size_t t) { return widthOf(g, 0, h) + widthOf(g, g.size() - t, g.size()) <= room; };
  if (mode == LineBreakMode::TruncatingTail) {
    while (head < g.size() && fitsWith(head + 1, 0)) ++head;
  } else if (mode == LineBreakMode::TruncatingHead) {
    while (tail < g.size() && fitsWith(0, tail + 1)) ++tail;
  } else {  // middle: characters join the head and the tail in turn, the head first
    // "abcdef" at 10 pt in width 30: room 20, and the kept part grows head 5, tail 10, head 15,
    // tail 20; the next head would reach 25, so the result is "ab…ef".
    for (bool toHead = true; head + tail < g.size(); toHead = !toHead) {
      if (toHead ? !fitsWith(head + 1, tail) : !fitsWith(head, tail + 1)) break;
      ++(toHead ? head : tail);
    }
  }
  Glyphs kept(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(head));
  kept.push_back(dots);
  kept.insert(kept.end(), g.end() - static_cast<std::ptrdiff_t>(tail), g.end());
  return makeLine(kept, 0, kept.size(), false);
}

bool isTruncating(LineBreakMode m) { return m == LineBreakMode::TruncatingHead || m == LineBreakMode::TruncatingTail || m == LineBreakMode::TruncatingMiddle; }

// Calls `use` with each code point of the UTF-8 text in turn; an invalid byte is U+FFFD.
template <class F>
void forEachCodePoint(const std::string& s, F&& use) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // ASCII, most of what the kit shows
      use(char32_t{b});
      ++i;
      continue;
    }
    // A lead byte of 110xxxxx needs one continuation byte, 1110xxxx two and 11110xxx three; any
    // other non-ASCII byte is invalid.
    int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
    // A sequence that would run past the end of the string counts as invalid.
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto cont = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cont >> 6) != 2) ok = false;
      c = (c << 6) | (cont & 0x3f);
    }
    if (!ok) {
      use(char32_t{U'\uFFFD'});
      // Only the bad lead byte is consumed, so the bytes after it are decoded again on their own.
      ++i;
      continue;
    }
    use(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
}

// A run given by reference, so that laying out one string copies nothing.
struct RunRef {
  const std::string& text;
  const Font& font;
};

template <class Runs>
TextLayout layoutRuns(const Runs& runs, double width, LineBreakMode mode, int maxLines) {
  // A width of zero or less means unlimited, which no advance can exceed.
  if (width <= 0) width = INFINITY;
  // "a\n" gives two paragraphs, the second empty, so a trailing newline adds an empty last line.
  std::vector<Glyphs> paragraphs(1);
  for (auto& run : runs) {
    paragraphs.back().reserve(paragraphs.back().size() + run.text.size());
    forEachCodePoint(run.text, [&](char32_t c) {
      if (c == U'\n') {
        paragraphs.emplace_back();
      } else {
        paragraphs.back().push_back({c, &run.font, run.font.advance(c)});
      }
    });
  }
  TextLayout layout;
  bool empty = paragraphs.size() == 1 && paragraphs[0].empty();
  // Empty text, or no runs, gives zero size rather than one empty line; this also keeps the use of
  // the first run's font below valid.
  if (empty || std::empty(runs)) return layout;

  std::vector<Line> lines;
  bool wraps = mode == LineBreakMode::WordWrapping || mode == LineBreakMode::CharWrapping;
  for (auto& p : paragraphs) {
    if (wraps) {
      wrap(p, width, mode == LineBreakMode::WordWrapping, lines);
    } else if (isTruncating(mode) && maxLines > 1) {
      // With several lines, a truncating mode first wraps by word; the "…" is added only if the
      // limit below drops lines.
      wrap(p, width, true, lines);  // several lines: wrapped by word, the last one truncated below
    } else if (isTruncating(mode)) {
      lines.push_back(truncate(p, width, mode));
    } else {
      Line l = makeLine(p, 0, p.size(), false);
      // Clipping keeps every character but reports at most the width.
      l.width = std::min(l.width, width);
      lines.push_back(std::move(l));
    }
  }
  if (maxLines > 0 && lines.size() > static_cast<std::size_t>(maxLines)) {
    lines.resize(static_cast<std::size_t>(maxLines));
    if (isTruncating(mode) && !lines.back().glyphs.empty()) {
      Glyphs last = lines.back().glyphs;
      while (last.size() > 1 && last.back().c == U' ') last.pop_back();
      last.push_back(ellipsisFor(last.back()));  // force the "…" in: the text goes on past this line
      Line t = makeLine(last, 0, last.size(), false);
      // If the forced "…" makes the line too wide, tail truncation fits it again.
      lines.back() = t.width <= width ? t : truncate(last, width, LineBreakMode::TruncatingTail);
    }
  }
  const Font& base = std::begin(runs)->font;
  layout.lines.reserve(lines.size());
  layout.lineWidths.reserve(lines.size());
  for (auto& l : lines) {
    // An empty line uses the first run's font; otherwise the line is as tall as its tallest glyph
    // font, so 14 pt and 16 pt glyphs give 20.
    double h = base.lineHeight();
    if (!l.glyphs.empty()) {
      h = 0;
      for (auto& g : l.glyphs) h = std::max(h, g.font->lineHeight());
    }
    std::string text;
    text.reserve(l.glyphs.size());
    for (auto& g : l.glyphs) appendUtf8(text, g.c);
    layout.lines.push_back(std::move(text));
    layout.lineWidths.push_back(l.width);
    layout.size.width = std::max(layout.size.width, l.width);
    layout.size.height += h;
  }
  return layout;
}

}  // namespace

std::optional<Font> Font::named(const std::string& name, double size) {
  if (!knownNames().contains(name)) return std::nullopt;
  // A registered "PingFangSC-Medium" counts as bold because its name contains "Medium".
  bool bold = name.find("Bold") != std::string::npos || name.find("Medium") != std::string::npos;
  return Font{name, size, bold};
}
void Font::registerFontName(const std::string& name) { knownNames().insert(name); }
void Font::unregisterFontName(const std::string& name) { knownNames().erase(name); }

// 14 pt gives 16.8, rounded up to 17.
double Font::lineHeight() const {
  // The small allowance keeps 15 × 1.2 at 18 despite binary rounding.
  return std::ceil(pointSize * 1.2 - 1e-9);
}

double Font::advance(char32_t ch) const {
  double factor = 1.0;
  if (ch == U' ') {
    factor = 0.25;
  } else if (ch >= U'0' && ch <= U'9') {
    factor = 0.55;
  } else if (ch >= U'A' && ch <= U'Z') {
    factor = 0.65;
  } else if (ch > U' ' && ch < 0x7f) {
    factor = 0.5;
  }
  // "Ab1 " at 10 pt: 6.5 + 5 + 5.5 + 2.5 = 19.5.
  return pointSize * factor;
}

TextLayout layoutText(const std::vector<TextRun>& runs, double width, LineBreakMode mode, int maxLines) {
  return layoutRuns(runs, width, mode, maxLines);
}

TextLayout layoutText(const std::string& text, const Font& font, double width, LineBreakMode mode, int maxLines) {
  const RunRef run[] = {{text, font}};
  return layoutRuns(run, width, mode, maxLines);
}

Size measureText(const std::string& text, const Font& font, double width, LineBreakMode mode) {
  return layoutText(text, font, width, mode).size;
}

double textWidth(const std::string& text, const Font& font) {
  double w = 0;
  // There is no line breaking here; "\n" falls outside every ASCII range above and adds a full 1.0
  // times the size.
  forEachCodePoint(text, [&](char32_t c) { w += font.advance(c); });
  return w;
}

std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  forEachCodePoint(s, [&](char32_t c) { out.push_back(c); });
  return out;
}

std::string encodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

std::size_t utf16Length(const std::string& text) {
  std::size_t n = 0;
  // Code points at or above 0x10000 take a surrogate pair in UTF-16, so they count as 2.
  forEachCodePoint(text, [&](char32_t c) { n += c >= 0x10000 ? 2 : 1; });
  return n;
}

}  // namespace platform
