#pragma once
// A tappable text link: the text turns to the pressed colour while touched and the
// action goes to the target on the next run-loop turn after a touch released inside.
#include <functional>

#include "platform/ui/button.hpp"
#include "plugin/views/qv_passkey.hpp"

class QVUnderLineButton : public platform::View {
 public:
  // Keeps the frame's origin and takes the size the title needs within its width.
  static std::shared_ptr<QVUnderLineButton> make(const platform::Rect& frame, std::string title, const platform::Font& font);
  QVUnderLineButton(QVPasskey<QVUnderLineButton>, const platform::Rect& frame, std::string title, const platform::Font& font);

  // The target is not retained; the selector is sent only while the target lives.
  void setMTarget(const std::shared_ptr<void>& target) { mTarget = target; }
  void setMSelector(std::function<void()> selector) { mSelector = std::move(selector); }

  const std::string& title() const { return title_; }
  platform::Label& label() { return *label_; }
  platform::Button& button() { return *button_; }

 private:
  void build();
  void touchDown(platform::Control&);
  void touchUpOutside(platform::Control&);
  void touchUpInside(platform::Control&);

  std::string title_;
  platform::Font font_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::Button> button_;
  std::weak_ptr<void> mTarget;
  std::function<void()> mSelector;
};
