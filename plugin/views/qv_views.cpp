/*
 * Factory helpers for the plugin's common widgets: plain and titled text fields, labels, text and
 * indicator buttons, a spinning loading image and a solid-colour image. The titled field gets its
 * left label from textFieldLeftLabelWithTitle, which builds it with normalLabelWithFrame, as
 * wrapLabelWithFrame does too. indicatorButton nests a white panel holding a label and a turned
 * arrow inside the button. widenIndicatorButton relies on that nesting of button, panel and parts
 * to stretch the button.
 */
#include "plugin/views/qv_views.hpp"
#include "plugin/views/qv_look.hpp"

#include <algorithm>
#include <cmath>

#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_string_size.hpp"

using platform::Color;
using platform::Rect;

std::shared_ptr<QVTextField> QVViews::normalTextFieldWithFrame(const Rect& frame, const std::string& placeHolder) {
  auto field = QVTextField::make(frame);
  field->placeholder = placeHolder;
  field->borderStyle = platform::BorderStyle::None;
  field->setBackgroundColor(Color::clear());
  field->clearButtonMode = platform::ViewMode::WhileEditing;
  field->contentVerticalAlignment = platform::ContentVerticalAlignment::Center;
  return field;
}

std::shared_ptr<QVLabel> QVViews::textFieldLeftLabelWithTitle(const std::optional<std::string>& title) {
  // With no title there is no left view, and the titled field then shows none.
  if (!title) return nullptr;
  // Every left title has the width of four characters, so the fields line up; a longer
  // one (the maker's name with "卡号") gets the room it needs rather than losing its end.
  const double width = std::max(sizeWithFontSize("四个字符", 16, 200).width, sizeWithFontSize(*title, 16, 200).width);
  // 10 pt of room is added after the text, and the label has the standard row height.
  return normalLabelWithFrame({0, 0, width + 10, qvlook::kRowHeight}, *title, 16, qvlook::bodyTextColor());
}

std::shared_ptr<QVTextField> QVViews::titleTextFieldWithTitle(const std::optional<std::string>& title, const Rect& frame,
                                                              const std::string& placeHolder) {
  auto field = normalTextFieldWithFrame(frame, placeHolder);
  field->leftView = textFieldLeftLabelWithTitle(title);
  field->leftViewMode = platform::ViewMode::Always;
  field->font = platform::Font::systemFont(16);
  field->textColor = Color::rgb(102, 102, 102);
  return field;
}

std::shared_ptr<platform::ImageView> QVViews::normalImageViewWithFrame(const Rect& frame, platform::ImageRef image) {
  auto view = platform::ImageView::make(std::move(image));
  view->setFrame(frame);
  return view;
}

std::shared_ptr<QVLabel> QVViews::normalLabelWithFrame(const Rect& frame, const std::string& text, double fontSize, const Color& color) {
  auto label = QVLabel::make(frame);
  label->setText(text);
  label->setTextAlignment(platform::TextAlignment::Left);
  label->setFont(platform::Font::systemFont(fontSize));
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  label->setVerticalAlignment(1);
  return label;
}

std::shared_ptr<QVLabel> QVViews::wrapLabelWithFrame(const Rect& frame, const std::string& text, double fontSize, const Color& color) {
  auto label = normalLabelWithFrame(frame, text, fontSize, color);
  label->setNumberOfLines(0);
  // The label takes any number of lines and breaks at any character.
  label->setLineBreakMode(platform::LineBreakMode::CharWrapping);
  return label;
}

std::shared_ptr<platform::Button> QVViews::textButton(const Rect& frame, const std::string& text) {
  auto button = platform::Button::make(platform::ButtonType::Custom, frame);
  button->setTitle(text, platform::Normal);
  button->setTitleColor(Color::blueColor(), platform::Normal);
  button->setTitleColor(Color::lightGrayColor(), platform::Highlighted);
  button->setClipsToBounds(true);
  button->setExclusiveTouch(true);
  return button;
}

std::shared_ptr<platform::Button> QVViews::indicatorButton(const Rect& frame, const std::string& title) {
  auto button = platform::Button::make(platform::ButtonType::Custom, frame);
  button->setBackgroundColor(Color::whiteColor());
  button->setClipsToBounds(true);
  button->setExclusiveTouch(true);
  double width = frame.width(), height = frame.height();
  auto panel = platform::View::make({0, 0, width, height});
  panel->setBackgroundColor(Color::whiteColor());
  // The panel ignores touches, so taps on it reach the button.
  panel->setUserInteractionEnabled(false);
  button->addSubview(panel);
  // The label is inset 12 pt on each side.
  auto label = normalLabelWithFrame({12, 0, width - 24, height}, title, 16, Color::blackColor());
  panel->addSubview(label);
  // Without the arrow image the button holds only the panel and its label.
  if (auto arrow = QVImageManager::instance()->imageNamed(20001)) {
    platform::Size size = realSize(*arrow);
    auto arrowView = platform::ImageView::make(arrow);
    // The arrow is set 12 pt from the right edge and centred vertically, then turned by -π/2. For
    // example, a 300 x 44 button with a 10 x 6 arrow puts it at x 278, y 19.
    arrowView->setFrame({width - 12 - size.width, (height - size.height) / 2, size.width, size.height});
    arrowView->setTransform(platform::AffineTransform::rotation(-M_PI / 2));
    panel->addSubview(arrowView);
  }
  return button;
}

void QVViews::widenIndicatorButton(platform::Button& button, double offset) {
  const auto widen = [offset](platform::View& view) {
    Rect f = view.frame();
    f.size.width += offset;
    view.setFrame(f);
  };
  widen(button);
  // The button and each panel grow by offset. Inside a panel, image views (the arrow) move right
  // by offset while the other parts (the label) grow, so the arrow stays at the edge. An offset of
  // 20 on a 300-wide button gives widths of 320 and moves the arrow 20 pt right.
  for (const auto& panel : button.subviews()) {
    widen(*panel);
    for (const auto& part : panel->subviews()) {
      if (std::dynamic_pointer_cast<platform::ImageView>(part)) {
        const platform::Point c = part->center();
        part->setCenter({c.x + offset, c.y});
      } else {
        widen(*part);
      }
    }
  }
}

std::shared_ptr<platform::ImageView> QVViews::loadingImageViewWithOriginalPoint(platform::Point origin) {
  auto image = QVImageManager::instance()->imageNamed(20009);
  auto view = platform::ImageView::make(image);
  // Without the image, no frame is set here.
  if (image) view->setFrame({origin, realSize(*image)});
  platform::BasicAnimation turn;
  turn.keyPath = "transform.rotation.z";
  turn.fromValue = 0;
  // The view turns from 0 to 3.14 every 0.5 s. Cumulative repeats continue from where the last one
  // ended, and HUGE_VALF makes it repeat without end.
  turn.toValue = 3.14;
  turn.duration = 0.5;
  turn.cumulative = true;
  turn.repeatCount = HUGE_VALF;
  view->layer().addAnimation(turn, "rotationAnimation");
  return view;
}

platform::ImageRef QVViews::imageWithR(double r, double g, double b, double alpha) {
  // Returns a 10 x 10 image filled with the colour. The r, g, b and alpha values pass straight to
  // Color::rgb.
  return platform::Image::ofColor(Color::rgb(r, g, b, alpha), {10, 10});
}
