/*
 * Sizes the view to the height of its text, wrapped by character in the given width, and fills it
 * with a clear-backed label with unlimited lines.
 */
#include "plugin/views/qv_lable_cell.hpp"

#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_views.hpp"

QVLableCell::QVLableCell(const platform::Rect& frame, const std::string& text, const platform::Font& font,
                         const platform::Color& color, platform::TextAlignment aligment)
    : View(frame) {
  const double height = newSizeWithFont(text, font, frame.width(), platform::LineBreakMode::CharWrapping).height;
  setFrame({frame.x(), frame.y(), frame.width(), height});
  setBackgroundColor(platform::Color::clear());
  // The label is made after the frame is resized, so it takes the measured height.
  label_ = QVViews::normalLabelWithFrame(bounds(), text, font.pointSize, color);
  label_->setTextAlignment(aligment);
  label_->setFont(font);
  label_->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  label_->setNumberOfLines(0);
}

// Only the label's frame follows the new bounds; the height is not measured again.
void QVLableCell::willRotateToInterfaceOrientation(platform::Orientation, double) { label_->setFrame(bounds()); }
