#pragma once
// The plugin's modal overlay: a dimmed layer with a centred card, either loading (logo,
// message, spinner) or an alert (title, message, one or two buttons). It never removes
// itself; its owner calls dismissAlertView. An alert taller than the screen allows is
// cut to it and its title and message scroll inside the card above the buttons, so a
// server text of any length never pushes the buttons off the screen.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/device.hpp"
#include "platform/foundation/json.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/scroll_view.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/views/qv_passkey.hpp"

// Called with the action name the server attached to the tapped button, if any.
using QVAlertActionBlock = std::function<void(const std::optional<std::string>& action)>;

class QVAlertViewExDelegate {
 public:
  virtual ~QVAlertViewExDelegate() = default;
  virtual void buttonOKClicked() = 0;
  virtual void buttonCancelClicked() = 0;
};

class QVAlertViewEx : public platform::View {
 public:
  // initWithFrame: the only way to make one.
  static std::shared_ptr<QVAlertViewEx> make(const platform::Rect& frame);
  QVAlertViewEx(QVPasskey<QVAlertViewEx>, const platform::Rect& frame) : View(frame) {}

  void showLoadingViewWithMessage(const Text& message, std::weak_ptr<QVAlertViewExDelegate> delegate);
  void showAlertViewWithTitle(const Text& title, const Text& message, const Text& btnOk, const Text& btnCancel,
                              std::weak_ptr<QVAlertViewExDelegate> delegate);
  // A server message box {"title", "text", "func": {"label", "action"}, "cancel": {...}}.
  void showAlertViewWithItem(const platform::Json& item, QVAlertActionBlock actionBlock);
  void dismissAlertView() { removeFromSuperview(); }

  void buttonOKClicked(platform::Control&);
  void buttonCancelClicked(platform::Control&);
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  QVAlertActionBlock button_action_block;
  Text ok_block_action;
  Text cancel_block_action;

  bool loadingStyle() const { return _loadingStyle; }
  double mWidth() const { return mWidth_; }
  double mHeight() const { return mHeight_; }
  platform::ViewRef baseView() const { return mBaseView; }
  platform::ViewRef opacityView() const { return _opacityView; }
  std::shared_ptr<platform::Layer> subLayer() const { return _subLayer; }
  std::shared_ptr<platform::Button> okButton() const { return _ok; }
  std::shared_ptr<platform::Button> cancelButton() const { return _cancel; }
  std::shared_ptr<platform::Label> titleLabel() const { return _title; }
  std::shared_ptr<platform::Label> messageLabel() const { return _message; }
  std::shared_ptr<platform::ImageView> loadingImageView() const { return _loadingImageView; }
  std::shared_ptr<platform::ImageView> logoView() const { return _logoView; }
  // The scroll view holding the title and message of a card cut to the screen, or none.
  std::shared_ptr<platform::ScrollView> textScrollView() const { return textScrollView_; }

 private:
  void caculateSizeWithWaiting(bool waiting, const Text& title, const Text& message, const Text& btnOK, const Text& btnCancel);
  void addBaseView();
  void addTextHolder();
  void addTitle(const std::string& title);
  void addMessage(const std::string& message, bool waiting);
  void addOKButton(const Text& ok, const Text& cancel);
  std::shared_ptr<platform::Button> makeButton(const std::string& title, void (QVAlertViewEx::*action)(platform::Control&));
  platform::Size measure(const std::string& text, const platform::Font& font) const;

  bool _loadingStyle = false;
  double mWidth_ = 0, mHeight_ = 0;
  double textBottom_ = 0;  // where the title and message end, uncut
  double overflow_ = 0;    // what the card lost to the screen's height
  platform::ViewRef textHolder_;
  std::shared_ptr<platform::ScrollView> textScrollView_;
  platform::Size mTitleSize, mMsgSize, mImgSize;
  platform::ViewRef mBaseView;
  platform::Font mTitleFont = platform::Font::systemFont(16);
  platform::Font mMsgFont = platform::Font::systemFont(16);
  platform::ImageRef mLogo;
  platform::ViewRef _opacityView;
  std::shared_ptr<platform::Layer> _subLayer;
  std::shared_ptr<platform::ImageView> _logoView;
  std::shared_ptr<platform::Button> _ok, _cancel;
  std::shared_ptr<platform::Label> _title, _message;
  std::shared_ptr<platform::ImageView> _loadingImageView;
  std::weak_ptr<QVAlertViewExDelegate> mDelegate;
};
