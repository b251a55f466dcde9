#pragma once
// The status bar over the screen: its style and whether it hides, as the controller on top
// asks (ViewController::setNeedsStatusBarAppearanceUpdate); the application object gives
// the same state under its own names (Application::statusBarStyle, statusBarHidden). Its
// frame and orientation are the device profile's. Main thread.
#include "platform/foundation/geometry.hpp"

namespace platform {

// The platform's status-bar styles and their numbers.
enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

struct StatusBar {
  static StatusBar& shared();

  StatusBarStyle style = StatusBarStyle::Default;
  bool hidden = false;
  // Full screen width, as high as the top safe-area inset; empty while hidden.
  Rect frame() const;
};

}  // namespace platform
