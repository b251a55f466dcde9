#pragma once
// A label whose height follows its text: the frame keeps its origin and width and takes
// the height of the text wrapped by character within that width. Later text, colour and
// font changes go to the inner label without measuring again.
#include <string>

#include "platform/foundation/device.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/label.hpp"
#include "plugin/views/qv_label.hpp"

class QVLableCell : public platform::View {
 public:
  QVLableCell(const platform::Rect& frame, const std::string& text, const platform::Font& font, const platform::Color& color,
              platform::TextAlignment aligment);
  static std::shared_ptr<QVLableCell> make(const platform::Rect& frame, const std::string& text, const platform::Font& font,
                                           const platform::Color& color,
                                           platform::TextAlignment aligment = platform::TextAlignment::Left) {
    auto cell = std::make_shared<QVLableCell>(frame, text, font, color, aligment);
    cell->addSubview(cell->label_);
    return cell;
  }

  QVLabel& label() { return *label_; }
  const QVLabel& label() const { return *label_; }
  void setLabelText(const std::string& text) { label_->setText(text); }
  void setTextColor(const platform::Color& color) { label_->setTextColor(color); }
  void setFont(const platform::Font& font) { label_->setFont(font); }

  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

 private:
  std::shared_ptr<QVLabel> label_;
};
