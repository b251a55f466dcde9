/*
 * Two text measurers: newSizeWithFont passes straight to the platform's measureText, and
 * sizeWithFontSize fixes the system font and word wrapping first.
 */
#include "plugin/views/qv_string_size.hpp"

platform::Size newSizeWithFont(const std::string& text, const platform::Font& font, double width,
                               platform::LineBreakMode lineBreakMode) {
  return platform::measureText(text, font, width, lineBreakMode);
}

platform::Size sizeWithFontSize(const std::string& text, double fontSize, double width) {
  return newSizeWithFont(text, platform::Font::systemFont(fontSize), width, platform::LineBreakMode::WordWrapping);
}
