#pragma once
// The navigation controller the plugin shows its screens in: it fixes the orientation,
// records a pending size transition in the session and forwards the keyboard
// notifications to the screen on top.
#include <optional>
#include <string>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/navigation_controller.hpp"

// What the controller asks of the screens on its stack; each operation reports whether
// the screen implements it.
class QVNavScreen {
 public:
  virtual ~QVNavScreen() = default;
  virtual platform::ViewRef pullListView() { return nullptr; }
  virtual bool keyBoardWillChangeFrame(const platform::Notification&) { return false; }
  virtual bool keyboareWillHide(const platform::Notification&) { return false; }
  // The result of the payment as far as the screen knows it, when the host closes the
  // plugin on it: none when the payer has simply not finished ("cancel").
  virtual std::optional<std::string> resultWhenClosed() const { return std::nullopt; }
  // The host closed the plugin: nothing more may be sent or reported.
  virtual void sessionClosed() {}
};

class QVNavController : public platform::NavigationController {
 public:
  // Use initWithRootViewController, which also dresses the platform's bar.
  explicit QVNavController(const platform::ViewControllerRef& root) : NavigationController(root) {}
  ~QVNavController() override;
  static std::shared_ptr<QVNavController> initWithRootViewController(const platform::ViewControllerRef& root);

  // The session on show in this stack ends without the plugin's exit when the host
  // dismisses the stack or lets go of the screen it was presented over: its teardown
  // runs then, and the host hears the result the top screen knows ("success" once the
  // payment is known to be done, "fail" while its outcome is pending, else "cancel") on
  // a later turn. The stack takes no more taps, its screens send nothing more, and its
  // view leaves the window (a host replacing its root leaves it there).
  void viewDidDisappear(bool animated) override;
  void endSessionClosedByHost();
  bool sessionEnded() const { return sessionEnded_; }

  platform::StatusBarStyle preferredStatusBarStyle() const override { return platform::StatusBarStyle::LightContent; }
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotateToInterfaceOrientation(platform::Orientation orientation) const override;
  void viewDidLoad() override;

  void keyboareWillShow(const platform::Notification& notification);
  void keyboareDidShow(const platform::Notification& notification);
  void keyboareWillHide(const platform::Notification& notification);
  void keyboareDidHide(const platform::Notification& notification);

  void viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator& coordinator) override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(platform::Orientation fromOrientation) override;

  bool nowOrientating() const { return _nowOrientating; }
  std::string typeName() const override { return "QVNavController"; }

 private:
  std::shared_ptr<QVNavScreen> topScreen();
  std::string resultWhenClosed();
  void setPullListTouches(bool enabled);

  bool _nowOrientating = false;
  bool sessionEnded_ = false;
  // From a size transition's start to its completion: the screens then relay themselves
  // alongside it, so the old rotation call that follows must not relay them again.
  bool sizeTransitionRunning_ = false;
  std::vector<platform::Observation> observers_;
};
