#pragma once
// The promise every payment path keeps to the payer, checked after each server reply on
// the manual clock: within the flow's timers something on screen takes a tap and no
// loading overlay is left up once nothing is pending (no request in flight, nothing
// more the timers bring); the plugin never leaves the screen without a result, even
// where the host's own screen under it takes taps; the host hears at most one result;
// nothing is sent after the plugin's exit; and every pay that the payment servers of the
// process are sent commits to the offers as the payer last saw them (OfferCheck). Used by
// the whole-payment suite and by the fuzz entry.
//
//   qvtest::PayerCheck check(window, [&] { return results.size(); }, [&] { return server->seenCount(); });
//   ... a reply arrives ...
//   EXPECT_EQ(check.settle(), "");   // "" when the promise holds, else what broke, with the screen
//   ... after the exit ...
//   EXPECT_EQ(check.finish(), "");
//   ... the session is over ...
//   EXPECT_EQ(check.endSession(host), "");
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.hpp"
#include "testing/payer/qv_offer_check.hpp"

namespace platform {
class ViewController;
class Window;
}  // namespace platform
class QVCheckBoxView;

namespace qvtest {

class PayerCheck {
 public:
  using Count = std::function<std::size_t()>;
  struct Options {
    // The longest the flow's own timers keep the payer waiting: a 60 s query window
    // started by a reply that came just before a request's 60 s time-out, with room.
    double horizonSeconds = 150;
    // How far the clock moves between looks once nothing is in flight.
    double stepSeconds = 0.5;
    // Real time a request in flight may take before its time-out is let fire.
    double realWaitSeconds = 10;
    // Whether every request in flight waits for a reply the server holds back, so that
    // only the clock (the request's time-out) ends it; the clock then moves at once. With
    // it, a slow reply is waited for (up to the real wait); without it, any request still
    // in flight after the real wait counts as held.
    std::function<bool()> repliesHeld{};
  };

  // `results` counts what the host's delegate received, `requests` what the server saw.
  PayerCheck(std::shared_ptr<platform::Window> window, Count results, Count requests, Options options);
  PayerCheck(std::shared_ptr<platform::Window> window, Count results, Count requests)
      : PayerCheck(std::move(window), std::move(results), std::move(requests), Options()) {}

  // Runs the session (posted work, answers of requests in flight, then the manual clock
  // step by step) until the payer can act or the plugin has exited. Returns "" when the
  // promise holds, else the fault and the window's tree.
  std::string settle();
  // After the exit: runs out the timers and checks that no request and no second result
  // followed. "" or the fault.
  std::string finish();
  // Ends the session however it stands (as dropPayerSession does) and runs out the
  // timers once more: one payment, one result, and none once the session has ended. By
  // its end the host has at most one result, and none follows. "" or the fault.
  std::string endSession(const std::shared_ptr<platform::ViewController>& host);

  // What the payer can tap now, in tree order: enabled controls, table cells and views
  // with a tap recogniser that hit testing reaches.
  std::vector<platform::ViewRef> tappable() const;
  // A loading overlay is shown: the overlay in its loading style, a loading toast, or a
  // spinner outside the bar with nothing but the bar's buttons to tap beside it (a splash
  // still turning), all of which leave the payer only the way out.
  bool loadingShown() const;
  // Called at every look the check takes, so a caller can follow what passes on screen.
  std::function<void()> onLook;
  // Just before each of the payer's taps, typing or gestures, also those that follow
  // another with no settle between: the pays the servers have already been sent are held
  // to the offers as last looked at (a fault waits for the next settle), and the offers
  // are looked at as they stand now, for the pay this action may send.
  void payerActs();
  // The host has its result and the plugin's stack is gone.
  bool exited() const;

 private:
  void drain(std::optional<std::size_t>& heldRequest) const;
  // Runs posted work, answers and the clock's timers over the horizon.
  void runOut();
  double idleStep(double end) const;
  // As loadingShown(); where it had to find what the payer can tap, it hands that over.
  bool loadingShown(std::vector<platform::ViewRef>* tappableNow) const;
  // The plugin's stack is presented over the host (noted at every look).
  bool pluginShown();
  std::string fault(const std::string& what) const;
  std::string checkAfterExit();
  // The pays sent since the last look, against what the payer saw of the offers then.
  std::string checkPays();

  std::shared_ptr<platform::Window> window_;
  Count results_;
  Count requests_;
  Options options_;
  bool sawPlugin_ = false;
  bool sawExit_ = false;
  std::size_t requestsAtExit_ = 0;
  OfferCheck offers_;
  // The first fault payerActs found, for the next settle to report.
  std::string heldFault_;
  // By payment server: how many of its requests were looked at.
  std::map<std::uint64_t, std::size_t> requestsLookedAt_;
};

// The boxes marked "required" (any value) that the payer can reach now, shown and where a
// tap lands, and has not ticked: a pay command must wait until none is left.
std::vector<std::shared_ptr<QVCheckBoxView>> untickedRequiredBoxes(const std::shared_ptr<platform::Window>& window);

// Ends a session whatever state it is in: dismisses what the host presents and runs the
// clock until no request of it is left, so nothing of it reaches the next session.
void dropPayerSession(const std::shared_ptr<platform::ViewController>& host);

}  // namespace qvtest
