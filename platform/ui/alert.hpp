#pragma once
// Alerts: the alert controller (the phone platform's UIAlertController, alert and
// action-sheet styles, actions with styles, text fields) and the older alert view
// (UIAlertView, with its delegate, ordered buttons and dismissal by button index).
//
// Both draw their texts and buttons as ordinary views, so tests find and tap them
// with the UI test helpers. Choices where the platform is silent:
// - An alert controller presents over full screen (the presenter stays on screen). Its
//   buttons follow the order of the actions, except that on a sheet the cancel action
//   goes last. A tapped button dismisses the alert; the action's handler runs once the
//   dismissal has completed, on a later turn. An alert with text fields gives its first
//   field the focus as it appears (the keyboard rises with it); the field resigns when
//   the dismissed alert leaves the window.
// - An alert view's buttons are numbered as the platform numbers them: the cancel
//   button 0 when there is one, then the other titles in order. A tapped button calls
//   clickedButtonAtIndex, then the view dismisses with that index: willDismiss at once,
//   didDismiss on a later turn; dismissWithClickedButtonIndex does the dismissal only.
//   It covers its window and follows it as the device turns. Its title and message
//   wrap in the card, which grows with them; when the card would reach the status bar
//   (or as far from the bottom), the texts scroll above the buttons, which stay on show.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view_controller.hpp"

namespace platform {

class Button;
class Label;
class ScrollView;
class TextField;

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

struct AlertAction {
  std::string title;
  AlertActionStyle style = AlertActionStyle::Default;
  std::function<void(const AlertAction&)> handler;
  bool enabled = true;
};

class AlertController : public ViewController {
 public:
  AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style);
  static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                               AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
  }
  const std::optional<std::string>& message() const { return message_; }
  AlertControllerStyle preferredStyle() const { return style_; }
  void addAction(AlertAction action);
  const std::vector<AlertAction>& actions() const { return actions_; }
  // Text fields exist on alerts only (the platform refuses them on sheets).
  void addTextField(const std::function<void(TextField&)>& configure = {});
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  void tapped(std::size_t actionIndex);
  std::optional<std::string> message_;
  AlertControllerStyle style_;
  std::vector<AlertAction> actions_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  bool dismissing_ = false;
};

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void clickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void willDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void didDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
};

class AlertView : public View {
 public:
  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
            std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);
  static std::shared_ptr<AlertView> make(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                         std::optional<std::string> cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {}) {
    return std::make_shared<AlertView>(std::move(title), std::move(message), std::move(delegate), std::move(cancelButtonTitle),
                                       std::move(otherButtonTitles));
  }
  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  bool isVisible() const { return visible_; }

  // Shows the alert over the key window (it stays off any tree without one).
  void show();
  void dismissWithClickedButtonIndex(int index, bool animated);
  // What the user's tap on a button does.
  void clickButtonAtIndex(int index);

  std::string displayedText() const override { return title_; }
  void layoutSubviews() override;
  // The card as laid out (the renderer draws it behind the texts and buttons), and the
  // view the texts scroll in.
  Rect cardFrame() const { return card_; }
  std::shared_ptr<ScrollView> textArea() const { return textArea_; }

 private:
  void rebuildButtons();
  Rect card_;
  std::shared_ptr<ScrollView> textArea_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  std::string title_, message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  std::vector<std::string> buttonTitles_;
  std::vector<std::shared_ptr<Button>> buttons_;
  int cancelIndex_ = -1;
  bool visible_ = false;
};

}  // namespace platform
