/*
 * Places the text rect at the top, middle or bottom of the bounds, and always draws into that
 * rect, not the one passed in.
 */
#include "plugin/views/qv_label.hpp"

platform::Rect QVLabel::textRectForBounds(const platform::Rect& bounds, int numberOfLines) const {
  platform::Rect rect = Label::textRectForBounds(bounds, numberOfLines);
  switch (verticalAlignment_) {
    case 0: rect.origin.y = bounds.y(); break;
    case 2: rect.origin.y = bounds.maxY() - rect.height(); break;
    // Any alignment other than 0 or 2 centres the text vertically.
    default: rect.origin.y = bounds.y() + (bounds.height() - rect.height()) / 2; break;
  }
  return rect;
}

void QVLabel::drawTextInRect(const platform::Rect&) { Label::drawTextInRect(textRectForBounds(bounds(), numberOfLines())); }
