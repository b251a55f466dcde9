#pragma once
// A screen's reply table: what each error type of its protocol client's failure reports
// shows and whether it ends the session, which failures lose a payment's outcome, and
// the back-swipe hold while a pay command's outcome is awaited.
//
// The one rule no screen may break: no failure leaves the payer without a way on. A
// failure the screen does not claim that the table would otherwise leave silent shows
// its text (or "System Error") in place of whatever overlay or splash is up, and its OK
// leads on as every OK of that screen does.
//
// The table lives inside its screen beside the screen's overlay and client, which it
// reads through references the screen gives it, and is never copied.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/screens/qv_screen_overlay.hpp"

class QVMPServiceConsumption;

class QVScreenReplies {
 public:
  // Whether the screen ends a failure of that error type itself.
  using Claimed = std::function<bool(long errorType)>;

  QVScreenReplies(platform::ViewController& screen, QVScreenOverlay& overlay,
                  const std::shared_ptr<QVMPServiceConsumption>& client);
  QVScreenReplies(const QVScreenReplies&) = delete;
  QVScreenReplies& operator=(const QVScreenReplies&) = delete;

  // The swipe of the screen's navigation controller, held off while a pay command's
  // outcome is awaited or was paid.
  void setBackSwipe(bool enabled);
  // Sends the pay command (1004). From then until its outcome is known the back swipe
  // stays off, overlay or not: a swipe in the turn between a paid outcome and the result
  // screen's arrival would bring back the confirmation of a paid order.
  void postPayCommand(const std::string& cmd, std::string_view elements);
  // The pay command's outcome was paid: the screen takes no more taps (no second pay, no
  // Back, no Cancel) while the result screen comes, and the swipe stays off.
  void payCommandPaid();

  // A failure report arrived: no outcome of a pay command is awaited any more (the swipe
  // comes back with the overlay's dismissal) and the failure is tracked.
  void failureArrived(const Text& error);
  // The table: the type's message in place of the overlay; a type the table has no row
  // for and the screen does not claim shows the error's text, or "System Error".
  void showFailure(long errorType, const Text& error, const Claimed& claimed);

  // Whether the failure leaves a payment the server may have taken without an outcome: a
  // reply to the pay command lost, failed or garbled on the way, or any failure of its
  // outcome query. The payer must then not be offered to pay again.
  bool paymentOutcomeLost(long errorType) const;
  // Where the outcome was lost (above), the plugin ends on the message's OK, and the
  // message is the one of an outcome not known, as after the time-out (never "retry");
  // true when it did so.
  bool endOnLostOutcome(long errorType, const Text& error);
  // A command the server's rules left without a name cannot be sent: the payer is told
  // (12003) and stays on the screen, where Back still leads away. True when refused.
  bool refuseUnnamedCommand(const std::string& cmd);
  // The text of an outcome not known: the rules' time-out message, else the kit's own.
  static std::string unknownOutcomeText();

 private:
  void trackFailure(const std::string& message) const;

  platform::ViewController& screen_;
  QVScreenOverlay& overlay_;
  const std::shared_ptr<QVMPServiceConsumption>& client_;
  bool backSwipeHeld_ = false;  // a pay command's outcome is awaited or was paid
};
