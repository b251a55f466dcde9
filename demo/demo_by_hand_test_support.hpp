#pragma once
// A person paying through row 4 by hand, for tests: from the environment screen, through
// the plugin's screens, to the result toast. Every tap is one at a point of the screen, on
// what shows there: the row, the fields (found by their placeholders), the plugin
// keypad's keys (found by the digit or "完成" they show), the buttons. The test says how
// a tap reaches the app (a click in the demo window, or a tap through hit testing) and
// how time passes while it waits.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/geometry.hpp"

namespace platform {
class Window;
}

namespace qvpaydemo::testing {

struct ByHand {
  std::shared_ptr<platform::Window> window;
  // A tap at a point of the screen (points); false when it reached nothing.
  std::function<bool(platform::Point)> tapAt;
  // Lets time pass until the condition holds; false when it did not in good time.
  std::function<bool(const std::function<bool()>&)> wait;

  // Taps the control that shows the text (a field by its placeholder), once it shows.
  std::string tapText(const std::string& text) const;
  // Types on the plugin's keypad by tapping its keys; '!' is the done key.
  std::string typeOnKeypad(const std::string& keys) const;
  // The new-card payment of the sandbox's plugin scenario through row 4, to its toast:
  // "" when the toast shows "success", else what went wrong.
  std::string payRow4() const;
};

// The text of the newest result toast in the window ("" when none shows).
std::string toastText(const platform::Window& window);

}  // namespace qvpaydemo::testing
