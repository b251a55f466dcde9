#include "testing/payer/qv_payer_check.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/views/qv_alert_view_ex.hpp"
#include "plugin/views/qv_check_box_view.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_toast.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/support/harness_cpu.hpp"

namespace qvtest {
namespace {

using platform::RunLoop;
using platform::net::UrlConnection;

bool shown(const platform::View& view) { return !view.isHidden() && !view.isClear(); }

// The views on screen, in tree order: the window and those inside it that neither are,
// nor sit in a view that is, hidden or clear. A look passes over a hidden subtree at once.
void collectShown(const platform::ViewRef& view, std::vector<platform::ViewRef>& out) {
  if (!shown(*view)) return;
  out.push_back(view);
  for (const auto& sub : view->subviews()) collectShown(sub, out);
}

std::vector<platform::ViewRef> shownViews(const platform::ViewRef& window) {
  std::vector<platform::ViewRef> out;
  if (window) collectShown(window, out);
  return out;
}

// A spinner: an activity indicator or a frame animation going, or a view turning for
// ever (the plugin's own spinner image).
bool turning(const platform::ViewRef& view) {
  if (auto indicator = dynamic_cast<const platform::ActivityIndicator*>(view.get())) return indicator->isAnimating();
  if (auto image = dynamic_cast<const platform::ImageView*>(view.get()); image && image->isAnimating() && image->animationRepeatCount == 0)
    return true;
  // Read through a const view: asking a view's layer to change would make one.
  const platform::Layer& layer = std::as_const(*view).layer();
  for (const auto& key : layer.animationKeys()) {
    const auto* animation = layer.animationForKey(key);
    if (animation && animation->keyPath.rfind("transform.rotation", 0) == 0 && animation->repeatCount > 1e6) return true;
  }
  return false;
}

bool inBar(const platform::View& view) {
  for (const platform::View* v = &view; v; v = v->superview().get()) {
    if (dynamic_cast<const QVNavigationBar*>(v)) return true;
  }
  return false;
}

bool takesTaps(const platform::ViewRef& view) {
  if (auto control = dynamic_cast<const platform::Control*>(view.get())) return control->isEnabled();
  if (dynamic_cast<const platform::TableViewCell*>(view.get())) return true;
  for (const auto& recognizer : view->gestureRecognizers()) {
    if (recognizer->isEnabled() && recognizer->accepts(1)) return true;
  }
  return false;
}

}  // namespace

PayerCheck::PayerCheck(std::shared_ptr<platform::Window> window, Count results, Count requests, Options options)
    : window_(std::move(window)), results_(std::move(results)), requests_(std::move(requests)), options_(options) {
  // What the servers saw before belongs to earlier sessions.
  PaymentServer::forEachRunning([this](std::uint64_t number, const PaymentServer& server) { requestsLookedAt_[number] = server.seenCount(); });
}

std::string PayerCheck::checkPays() {
  HarnessCpu::Scope looking;
  std::string broken;
  PaymentServer::forEachRunning([&](std::uint64_t number, const PaymentServer& server) {
    auto& from = requestsLookedAt_[number];
    const std::size_t count = server.seenCount();
    if (count == from) return;
    if (count < from) from = 0;  // the server forgot what it saw: a new session
    const auto seen = server.seen();
    for (; from < seen.size(); ++from) {
      // A request the server refused committed to nothing.
      if (!seen[from].fault.empty() || !seen[from].envelope) continue;
      const platform::Json* params = platform::member(*seen[from].envelope, "params");
      if (params && offers_.isPay(seen[from].command()) && broken.empty()) broken = offers_.paid(*params);
      if (seen[from].reply) offers_.replied(*seen[from].reply);
    }
  });
  return broken;
}

void PayerCheck::payerActs() {
  std::string broken = checkPays();
  if (heldFault_.empty()) heldFault_ = std::move(broken);
  HarnessCpu::Scope looking;
  offers_.look(window_);
}

std::vector<platform::ViewRef> PayerCheck::tappable() const {
  HarnessCpu::Scope looking;
  std::vector<platform::ViewRef> out;
  for (const auto& view : shownViews(window_)) {
    if (view != window_ && takesTaps(view) && platform::uitest::canTap(view)) out.push_back(view);
  }
  return out;
}

bool PayerCheck::loadingShown() const { return loadingShown(nullptr); }

bool PayerCheck::loadingShown(std::vector<platform::ViewRef>* tappableNow) const {
  HarnessCpu::Scope looking;
  // The bar's own spinner (a page loading) hides nothing, nor does a spinner beside
  // something the payer can use (the result screen's wait for its lottery).
  bool spinning = false;
  for (const auto& view : shownViews(window_)) {
    if (auto overlay = dynamic_cast<const QVAlertViewEx*>(view.get()); overlay && overlay->loadingStyle()) return true;
    if (auto toast = dynamic_cast<const QVToast*>(view.get()); toast && toast->isLoading()) return true;
    if (!spinning && turning(view) && !inBar(*view)) spinning = true;
  }
  if (!spinning) return false;
  auto tappableViews = tappable();
  const bool onlyTheBar = std::all_of(tappableViews.begin(), tappableViews.end(), [](const auto& view) { return inBar(*view); });
  if (tappableNow) *tappableNow = std::move(tappableViews);
  return onlyTheBar;
}

bool PayerCheck::pluginShown() {
  auto host = window_->rootViewController();
  const bool shown = host && host->presentedViewController();
  sawPlugin_ = sawPlugin_ || shown;
  return shown;
}

bool PayerCheck::exited() const {
  auto host = window_->rootViewController();
  return results_() > 0 && host && !host->presentedViewController();
}

// Posted work and the answers of requests in flight, for at most the real wait. A
// request whose reply is held back (as the server says, else as the real wait ran out)
// is left to the clock, so that its time-out fires; a further request is waited for again.
void PayerCheck::drain(std::optional<std::size_t>& heldRequest) const {
  const auto& held = options_.repliesHeld;
  const bool waitForAnswers = held || !heldRequest || *heldRequest != requests_();
  RunLoop::main().runUntil(
      [&] {
        const bool answered = !waitForAnswers || UrlConnection::runningCount() == 0 || (held && held());
        return answered && RunLoop::main().pendingWork() == 0;
      },
      options_.realWaitSeconds);
  heldRequest = UrlConnection::runningCount() > 0 ? std::optional(requests_()) : std::nullopt;
}

std::string PayerCheck::fault(const std::string& what) const {
  HarnessCpu::Scope looking;
  auto host = window_->rootViewController();
  auto plugin = host ? std::dynamic_pointer_cast<platform::NavigationController>(host->presentedViewController()) : nullptr;
  auto top = plugin ? plugin->topViewController() : nullptr;
  return what + (top ? " on " + top->typeName() : std::string()) + " (clock " + std::to_string(RunLoop::main().now()) + " s)\n" +
         platform::uitest::dumpTree(window_);
}

std::string PayerCheck::checkAfterExit() {
  if (!sawExit_) {
    sawExit_ = true;
    requestsAtExit_ = requests_();
  }
  if (results_() > 1) return fault("the host got " + std::to_string(results_()) + " results");
  if (requests_() > requestsAtExit_) return fault("a request was sent after the exit");
  return "";
}

std::string PayerCheck::settle() {
  auto& loop = RunLoop::main();
  const double start = loop.now();
  std::optional<std::size_t> heldRequest;
  for (;;) {
    drain(heldRequest);
    if (onLook) onLook();
    std::string broken = std::exchange(heldFault_, {});
    if (broken.empty()) broken = checkPays();
    if (!broken.empty()) return fault(broken);
    if (results_() > 1) return fault("the host got " + std::to_string(results_()) + " results");
    if (exited()) return checkAfterExit();
    const bool inFlight = heldRequest.has_value();
    // Gone without a result: the host's own screen may take taps, the payment never ends.
    const bool leftWithoutResult = !pluginShown() && sawPlugin_;
    bool payerCanAct = false;
    if (!inFlight) {
      HarnessCpu::Scope looking;  // one look, one reading of the clock
      std::vector<platform::ViewRef> tappableNow;
      if (!loadingShown(&tappableNow)) payerCanAct = !tappableNow.empty() || !tappable().empty();
    }
    if (payerCanAct && results_() == 0 && !leftWithoutResult) {
      // What the payer sees of the offers before the next tap, for the pay it may send.
      HarnessCpu::Scope looking;
      offers_.look(window_);
      return "";
    }
    if (loop.now() - start > options_.horizonSeconds) {
      if (results_() > 0) return fault("the host has its result but the plugin stays on screen");
      if (leftWithoutResult) return fault("the plugin left the screen without a result");
      if (inFlight) return fault("a request is still in flight after every time-out");
      return fault(loadingShown() ? "a loading overlay is left up with nothing pending" : "nothing on screen takes a tap");
    }
    loop.advance(options_.stepSeconds);
  }
}

// How far the clock moves to the next look after the exit: a step (a request held in
// flight among them); or, while nothing is in flight or posted, on to the next timer (no
// less than a step, no further than `end`).
// Nothing can change before that timer fires, and a look at every step on the way would
// turn the loop where a device's would sleep, at the kit's CPU cost.
double PayerCheck::idleStep(double end) const {
  auto& loop = RunLoop::main();
  const double step = options_.stepSeconds;
  if (UrlConnection::runningCount() > 0 || loop.pendingWork() > 0) return step;
  const double now = loop.now();
  return std::max(step, std::min(loop.nextTimerDue().value_or(end), end) - now);
}

void PayerCheck::runOut() {
  auto& loop = RunLoop::main();
  std::optional<std::size_t> heldRequest;
  for (const double start = loop.now(); loop.now() - start < options_.horizonSeconds;) {
    drain(heldRequest);
    loop.advance(idleStep(start + options_.horizonSeconds));
  }
  drain(heldRequest);
}

std::string PayerCheck::finish() {
  if (!exited()) return fault("the plugin has not exited");
  if (auto broken = checkAfterExit(); !broken.empty()) return broken;
  runOut();
  return checkAfterExit();
}

std::string PayerCheck::endSession(const std::shared_ptr<platform::ViewController>& host) {
  dropPayerSession(host);
  const std::size_t atEnd = results_();
  if (atEnd > 1) return fault("the host got " + std::to_string(atEnd) + " results");
  runOut();
  if (results_() > atEnd) return fault("a result reached the host after the session ended");
  return "";
}

std::vector<std::shared_ptr<QVCheckBoxView>> untickedRequiredBoxes(const std::shared_ptr<platform::Window>& window) {
  HarnessCpu::Scope looking;
  std::vector<std::shared_ptr<QVCheckBoxView>> out;
  for (const auto& view : shownViews(window)) {
    auto box = std::dynamic_pointer_cast<QVCheckBoxView>(view);
    if (box && platform::member(box->boxContent(), "required") && !box->mSelected() && platform::uitest::canTap(box)) out.push_back(box);
  }
  return out;
}

void dropPayerSession(const std::shared_ptr<platform::ViewController>& host) {
  auto& loop = RunLoop::main();
  if (host && host->presentedViewController()) host->dismissViewController(false);
  for (int i = 0; i < 4 && UrlConnection::runningCount() > 0; ++i) {
    loop.runUntil([] { return UrlConnection::runningCount() == 0; }, 2);
    loop.advance(61);
  }
  loop.advance(61);
}

}  // namespace qvtest
