#pragma once
// A read-only text view (the phone platform's UILabel): plain or attributed text laid
// out with the text metric of font.hpp. Defaults as on the phone: system font 17,
// black text, one line, tail truncation, user interaction off.
// textRectForBounds and drawTextInRect are the hooks subclasses override to move the
// text; the laid-out lines are kept for tests and the view dump.
#include <optional>

#include "platform/ui/font.hpp"
#include "platform/ui/view.hpp"

namespace platform {

// The platform's numbering.
enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

// Text with colour and font ranges; ranges count UTF-16 units, later ranges win.
struct AttributedString {
  struct Attributes {
    std::size_t location = 0, length = 0;
    std::optional<Color> color;
    std::optional<Font> font;
  };
  std::string text;
  std::vector<Attributes> ranges;
  // Runs of one font and colour each, with `font` and `color` where no range applies.
  struct Run {
    std::string text;
    Font font;
    Color color;
  };
  std::vector<Run> runs(const Font& font, const Color& color) const;
};

class Label : public View {
 public:
  explicit Label(const Rect& frame = {});
  static std::shared_ptr<Label> make(const Rect& frame = {}) { return std::make_shared<Label>(frame); }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::optional<AttributedString>& attributedText() const { return attributed_; }
  // Setting attributed text replaces the plain text by its characters.
  void setAttributedText(std::optional<AttributedString> text);
  const Font& font() const { return font_; }
  void setFont(const Font& font) { font_ = font, textChanged(); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color) { textColor_ = color; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment, setNeedsLayout(); }
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines) { numberOfLines_ = lines, textChanged(); }
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode, textChanged(); }

  // The text's layout within a width (0: unlimited) and the label's line limit; it
  // stands until the next call or a change of the text or its look.
  const TextLayout& layout(double width) const;
  // Where the text goes in `bounds`: the laid-out size, centred vertically, placed
  // horizontally by the alignment (as the platform draws a label).
  virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
  // Lays the text out in the rectangle; the result is what lines() shows.
  virtual void drawTextInRect(const Rect& rect);
  // The lines and rectangle of the last layout pass (textRect is in bounds).
  const std::vector<std::string>& lines() const { return lines_; }
  Rect textRect() const { return textRect_; }

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  std::string displayedText() const override { return text_; }
  std::string stateText() const override;

 private:
  std::vector<TextRun> textRuns() const;
  void textChanged() { memo_.reset(), setNeedsLayout(); }
  std::string text_;
  std::optional<AttributedString> attributed_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
  std::vector<std::string> lines_;
  Rect textRect_;
  // The last layout made and the width it was made for (unlimited for 0). The same lines
  // come out at any width from their widest up to that one, so a pass that measures the
  // text in the bounds and then lays it out in its own rectangle lays it out once.
  struct LayoutMemo {
    double width;
    TextLayout layout;
  };
  mutable std::optional<LayoutMemo> memo_;
};

}  // namespace platform
