#pragma once
// A separator: a clear view drawn all over in its line colour, so a frame one point
// high is a one-point line.
#include "platform/ui/view.hpp"

class QVLineView : public platform::View {
 public:
  QVLineView(const platform::Rect& frame, const platform::Color& color) : View(frame), lineColor(color) {
    setBackgroundColor(platform::Color::clear());
  }
  static std::shared_ptr<QVLineView> make(const platform::Rect& frame, const platform::Color& color) {
    return std::make_shared<QVLineView>(frame, color);
  }
  platform::Color lineColor;
  std::string stateText() const override { return "line=" + lineColor.description(); }
};
