#pragma once
// Fonts and text measuring (the phone platform's UIFont and the string measuring of
// its text system), over a deterministic metric so tests can work sizes out by hand:
//
//   advance of one character, in points, for a font of size s:
//     space 0.25·s · digit 0–9 0.55·s · ASCII capital A–Z 0.65·s
//     any other printable ASCII (small letters, punctuation) 0.5·s
//     anything else (CJK, other scripts, "…") 1.0·s
//   line height: s·1.2 rounded up to a whole point (14 pt: 17; 16 pt: 20; 15 pt: 18)
//   Bold and named fonts use the same advances as the system font of their size.
//
// A measured size is (widest line, lines × line height), fractional, never rounded.
// A line with fonts of several sizes is as tall as its tallest font.
//
// Line breaking, within a width (0 or less: unlimited); "\n" always starts a line:
// - WordWrapping: lines break after spaces; a word wider than the width breaks by
//   characters; spaces at a line's end do not count towards its width.
// - CharWrapping: a line breaks before the first character that does not fit.
// - Clipping and the Truncating modes lay each paragraph out on one line. Clipping
//   keeps the whole line but measures at most the width; truncation replaces the
//   removed head, middle or tail by "…" so that the line fits.
// A line limit (maxLines > 0) keeps the first lines. With a limit above one, the
// truncating modes wrap by word and the last kept line ends with "…" when text was
// dropped (a label of several lines); without one they keep one line per paragraph.
// A width narrower than one character still places one character per line.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/geometry.hpp"

namespace platform {

// The platform's numbering.
enum class LineBreakMode { WordWrapping = 0, CharWrapping = 1, Clipping = 2, TruncatingHead = 3, TruncatingTail = 4, TruncatingMiddle = 5 };

struct Font {
  std::string name;
  double pointSize = 17;
  bool bold = false;

  static Font systemFont(double size) { return {"System", size, false}; }
  static Font boldSystemFont(double size) { return {"System-Bold", size, true}; }
  // A font by name, or none when this device lacks it. Known by default: Helvetica,
  // Helvetica-Bold, HelveticaNeue, HelveticaNeue-Bold, Arial, PingFangSC-Regular.
  // "PingFangSC-Medium" is missing until a test registers it.
  static std::optional<Font> named(const std::string& name, double size);
  static void registerFontName(const std::string& name);
  static void unregisterFontName(const std::string& name);

  Font withSize(double size) const { return {name, size, bold}; }
  double lineHeight() const;
  double advance(char32_t character) const;
  bool operator==(const Font&) const = default;
};

// A run of text in one font (attributed text is a list of these).
struct TextRun {
  std::string text;  // UTF-8
  Font font;
};

struct TextLayout {
  std::vector<std::string> lines;  // UTF-8, as shown (with "…" where truncated)
  std::vector<double> lineWidths;
  Size size;
};

TextLayout layoutText(const std::vector<TextRun>& runs, double width, LineBreakMode mode, int maxLines = 0);
TextLayout layoutText(const std::string& text, const Font& font, double width, LineBreakMode mode, int maxLines = 0);
// The bounding size of the text within the width and unlimited height.
Size measureText(const std::string& text, const Font& font, double width, LineBreakMode mode);
// The width of the text on one line.
double textWidth(const std::string& text, const Font& font);

// UTF-8 and UTF-16 helpers the text views share (ranges in the platform's text are
// counted in UTF-16 units). Invalid UTF-8 bytes decode as U+FFFD.
std::u32string decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::u32string& text);
std::size_t utf16Length(const std::string& text);

}  // namespace platform
