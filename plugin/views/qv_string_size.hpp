#pragma once
// Text measuring as the widgets and screens size their labels: the bounding size of
// the text within a width and an unlimited height, fractional, never rounded.
#include <string>

#include "platform/ui/font.hpp"

platform::Size newSizeWithFont(const std::string& text, const platform::Font& font, double width,
                               platform::LineBreakMode lineBreakMode);
// The system font of the size, word wrapping.
platform::Size sizeWithFontSize(const std::string& text, double fontSize, double width);
