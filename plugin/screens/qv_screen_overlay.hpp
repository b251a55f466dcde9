#pragma once
// The single overlay of a screen: an alert, the loading card or a server message box,
// one at a time over the screen's view. Showing one removes the one before; the screen
// answers its buttons (the screen is the overlay's QVAlertViewExDelegate). The back swipe
// is off while an overlay is up: the hook hears false when one comes and true when it goes.
//
// The server's message boxes (the opening, expiry and restriction ones) wait in the
// session model until a screen shows the first of them and clears them all.
//
// The overlay lives inside its screen and is never copied; it holds no reference that
// could keep the screen alive.
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/json.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/views/qv_alert_view_ex.hpp"

class QVScreenOverlay {
 public:
  using BackSwipe = std::function<void(bool enabled)>;

  // `screen` must be a QVAlertViewExDelegate; `backSwipe` may be empty.
  QVScreenOverlay(platform::ViewController& screen, BackSwipe backSwipe);
  QVScreenOverlay(const QVScreenOverlay&) = delete;
  QVScreenOverlay& operator=(const QVScreenOverlay&) = delete;

  void showAlertViewWithTitle(const Text& title, const Text& msg, const Text& btnCancel, const Text& btnOK);
  // The kit's notice: its title and one OK.
  void showAlertViewWithMessage(const Text& msg);
  // A server message box; none (no box) only removes the overlay that is up.
  void showAlertWithAlertBox(const std::optional<platform::Json>& box, QVAlertActionBlock actionBlock);
  void showLoadingAlertView();
  void dismissAlertView();

  // The first pending server message box, and their clearing.
  static std::optional<platform::Json> alertBox();
  static void cleanAlertBox();

  // The overlay on show, if any.
  std::shared_ptr<QVAlertViewEx> mAlertView;
  // A failure ended the session: the OK of its message ends the plugin.
  bool mClientMustBeTerminated = false;

 private:
  // Removes the overlay that is up and lays a new one over the screen's view.
  void cover();

  platform::ViewController& screen_;
  BackSwipe backSwipe_;
};
