/*
 * Keeps one shared status-bar state and derives its frame from the device's screen width and top
 * safe-area inset.
 */
#include "platform/ui/status_bar.hpp"

#include "platform/foundation/device.hpp"

namespace platform {

StatusBar& StatusBar::shared() {
  static StatusBar bar;
  return bar;
}

Rect StatusBar::frame() const {
  if (hidden) return {};
  return {0, 0, Device::screenBounds().width, Device::profile().safeAreaInsets.top};
}

}  // namespace platform
