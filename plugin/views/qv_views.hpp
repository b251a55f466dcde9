#pragma once
// The factory of the plugin's standard labels, fields, buttons and images.
#include <optional>
#include <string>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/views/qv_label.hpp"
#include "plugin/views/qv_text_field.hpp"

class QVViews {
 public:
  QVViews() = delete;

  static std::shared_ptr<QVTextField> normalTextFieldWithFrame(const platform::Rect& frame, const std::string& placeHolder);
  // Every left title is as wide as four CJK characters, so the fields line up.
  static std::shared_ptr<QVLabel> textFieldLeftLabelWithTitle(const std::optional<std::string>& title);
  static std::shared_ptr<QVTextField> titleTextFieldWithTitle(const std::optional<std::string>& title, const platform::Rect& frame,
                                                              const std::string& placeHolder);
  static std::shared_ptr<platform::ImageView> normalImageViewWithFrame(const platform::Rect& frame, platform::ImageRef image);
  static std::shared_ptr<QVLabel> normalLabelWithFrame(const platform::Rect& frame, const std::string& text, double fontSize,
                                                       const platform::Color& color);
  static std::shared_ptr<QVLabel> wrapLabelWithFrame(const platform::Rect& frame, const std::string& text, double fontSize,
                                                     const platform::Color& color);

  template <class T>
  static std::shared_ptr<platform::Button> textButtonWithFrame(const platform::Rect& frame, const std::string& text,
                                                               const std::shared_ptr<T>& target, void (T::*action)(platform::Control&)) {
    auto button = textButton(frame, text);
    if (target && action) button->addTarget(target, action, platform::TouchUpInside);
    return button;
  }
  template <class T>
  static std::shared_ptr<platform::Button> indicatorButtonWithFrame(const platform::Rect& frame, const std::string& title,
                                                                    const std::shared_ptr<T>& target, void (T::*action)(platform::Control&)) {
    auto button = indicatorButton(frame, title);
    if (target && action) button->addTarget(target, action, platform::TouchUpInside);
    return button;
  }

  // Re-fits an indicator button made above to a width changed by the offset: the title
  // widens, the arrow keeps its place at the right edge.
  static void widenIndicatorButton(platform::Button& button, double offset);

  // The spinner: image 20009 turning endlessly, its origin at the point.
  static std::shared_ptr<platform::ImageView> loadingImageViewWithOriginalPoint(platform::Point origin);
  // A 10 x 10 image of one colour (components over 255, alpha 0-1).
  static platform::ImageRef imageWithR(double r, double g, double b, double alpha);

 private:
  static std::shared_ptr<platform::Button> textButton(const platform::Rect& frame, const std::string& text);
  static std::shared_ptr<platform::Button> indicatorButton(const platform::Rect& frame, const std::string& title);
};
