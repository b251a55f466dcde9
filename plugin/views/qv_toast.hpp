#pragma once
// A short notice: a black box with white text over a light shade covering the target
// view. It fades in over 0.25 s; the notice kinds remove themselves 1.5 s after that,
// the loading kind stays until dismissed.
#include <optional>
#include <string>

#include "platform/ui/animation.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/label.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/views/qv_passkey.hpp"

class QVToast : public platform::View, public platform::AnimationDelegate {
 public:
  enum class Kind { Stay, Notice, Loading };

  // A tap is ignored.
  static std::shared_ptr<QVToast> initWithStayMessage(const Text& message, const platform::ViewRef& view);
  // A tap removes it at once.
  static std::shared_ptr<QVToast> initWithMessage(const Text& message, const platform::ViewRef& view);
  // With a spinner; stays until dismiss or hide.
  static std::shared_ptr<QVToast> initWithLoadingMessage(const Text& message, const platform::ViewRef& view);
  // Without a target view the toast is built over nothing and showing it does nothing.
  QVToast(QVPasskey<QVToast>, Kind kind, const platform::ViewRef& view)
      : View(view ? view->bounds() : platform::Rect{}), realSuperView(view), _loading(kind == Kind::Loading) {}

  void show();
  void dismiss() { hide(); }
  // Removes the toast at once; removing it again does nothing.
  void hide();
  void handleTap(platform::GestureRecognizer&) { dismiss(); }
  static platform::Size calcuateMessageSize(const Text& text);
  // The end action of the notice kinds' fade-in: the removal 1.5 s later.
  void didShowToastOnCenter();

  platform::ViewRef realSuperView;
  platform::ViewRef contentView() const { return _contentView; }
  platform::ViewRef backgroundView() const { return _bacgroundView; }
  std::shared_ptr<platform::Label> titleLabel() const { return _titleLabel; }
  bool isLoading() const { return _loading; }

  void animationDidStop(const std::string& name, bool finished) override;

 private:
  static std::shared_ptr<QVToast> make(Kind kind, const Text& message, const platform::ViewRef& view);
  void build(const Text& message);

  platform::ViewRef _contentView;
  platform::ViewRef _bacgroundView;
  std::shared_ptr<platform::Label> _titleLabel;
  bool _loading = false;
  bool _isShowwingToastMessage = false;
  bool fadingIn_ = false;
};
