// The screen's single overlay and the server's pending message boxes.
#include "plugin/screens/qv_screen_overlay.hpp"

#include <utility>

#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvtext::text;
}  // namespace

// `backSwipe` is moved in and may be empty; every call to it is checked first.
QVScreenOverlay::QVScreenOverlay(platform::ViewController& screen, BackSwipe backSwipe)
    : screen_(screen), backSwipe_(std::move(backSwipe)) {}

void QVScreenOverlay::cover() {
  // Clearing first keeps one overlay at a time. The hook then hears true from the dismissal and
  // false right after, as the test's {false, true, false, true} shows for loading, message,
  // dismiss.
  dismissAlertView();
  if (backSwipe_) backSwipe_(false);
  // The overlay spans the whole display, not just the screen's view bounds.
  mAlertView = QVAlertViewEx::make({0, 0, QVUtils::displayWidth(), QVUtils::displayHeight()});
  screen_.view()->addSubview(mAlertView);
}

void QVScreenOverlay::showAlertViewWithTitle(const Text& title, const Text& msg, const Text& btnCancel,
                                             const Text& btnOK) {
  cover();
  // The alert view takes OK before Cancel, the reverse of this method's own parameters. A missing
  // message shows as an empty string.
  mAlertView->showAlertViewWithTitle(title, msg.value_or(""), btnOK, btnCancel,
                                     std::dynamic_pointer_cast<QVAlertViewExDelegate>(screen_.shared_from_this()));
}

void QVScreenOverlay::showAlertViewWithMessage(const Text& msg) {
  // No cancel button, so only OK is offered.
  showAlertViewWithTitle(text(12001), msg, std::nullopt, text(10001));
}

void QVScreenOverlay::showAlertWithAlertBox(const std::optional<platform::Json>& box, QVAlertActionBlock actionBlock) {
  if (!box) {
    dismissAlertView();
    return;
  }
  cover();
  mAlertView->showAlertViewWithItem(*box, std::move(actionBlock));
}

void QVScreenOverlay::showLoadingAlertView() {
  cover();
  mAlertView->showLoadingViewWithMessage(text(13002),
                                         std::dynamic_pointer_cast<QVAlertViewExDelegate>(screen_.shared_from_this()));
}

void QVScreenOverlay::dismissAlertView() {
  // With nothing up it returns before the hook, so a spare dismissal never turns the swipe on.
  if (!mAlertView) return;
  mAlertView->dismissAlertView();
  mAlertView.reset();
  if (backSwipe_) backSwipe_(true);
}

std::optional<platform::Json> QVScreenOverlay::alertBox() {
  auto data = QVDataContainer::instance();
  // Checked in the order opening, expiry, temporary; the first one set is returned as a copy, and
  // none are cleared here.
  for (const auto* box : {&data->openAlertBox, &data->expiredAlertBox, &data->tempAlertBox})
    if (*box) return **box;
  return std::nullopt;
}

void QVScreenOverlay::cleanAlertBox() {
  auto data = QVDataContainer::instance();
  data->openAlertBox.reset();
  data->expiredAlertBox.reset();
  data->tempAlertBox.reset();
}
