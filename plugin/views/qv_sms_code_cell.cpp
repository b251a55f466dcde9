/*
 * Builds a verification-code row: a text field limited to six characters, with a get-code button
 * on its right that counts down in whole seconds once pressed. disableButton starts a repeating
 * one-second timer whose tick shows the seconds left and restores the get-code title at the end;
 * enableButton cuts the countdown short. Every title goes through applyTitle, which posts it to
 * the main run loop and drops it if the cell is gone or a later disable or enable has bumped
 * titleGeneration_.
 */
#include "plugin/views/qv_sms_code_cell.hpp"

#include "platform/foundation/text.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"

using platform::Color;

namespace {

// Fills the given seconds into the localized wait text.
std::string waitTitle(long seconds) {
  return QVLocale::instance()->getStringById(QVSmsCodeCell::kTextWait, {std::to_string(seconds)});
}
}  // namespace

void QVSmsCodeCell::initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                                  const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  mMaxLen = 6;
  mTextField->wipesText = true;
  setLeftTitle(qvtext::text(16003));
  const double width = frame.width();
  // Measured on the wait title at the full countdown, so the button has room for it.
  const double buttonWidth = sizeWithFontSize(waitTitle(kCountdownSeconds), 16, width).width;
  mBtnSmsCode = platform::Button::make(platform::ButtonType::Custom, {width - kInset - buttonWidth, 0, buttonWidth, kRowHeight});
  mBtnSmsCode->setClipsToBounds(true);
  mBtnSmsCode->setExclusiveTouch(true);
  mBtnSmsCode->contentHorizontalAlignment = platform::ContentHorizontalAlignment::Right;
  mBtnSmsCode->titleLabel().setFont(platform::Font::systemFont(16));
  for (auto state : {platform::Normal, platform::Highlighted}) mBtnSmsCode->setTitle(qvtext::text(kTextGetCode), state);
  mBtnSmsCode->setTitleColor(QVUtils::navBarColor(), platform::Normal);
  mBtnSmsCode->setTitleColor(Color::rgb(102, 102, 102), platform::Highlighted);
  mBtnSmsCode->setTitleColor(Color::rgb(102, 102, 102), platform::Disabled);
  addSubview(mBtnSmsCode);
  auto field = mTextField->frame();
  // The field ends where the button begins, leaving two insets.
  field.size.width = width - buttonWidth - 2 * kInset;
  mTextField->setFrame(field);
}

// Counts UTF-16 units, so exactly six are needed.
bool QVSmsCodeCell::isLegalLength() { return platform::utf16Length(mTextField->text()) == 6; }

void QVSmsCodeCell::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseCell::willRotateToInterfaceOrientation(orientation, duration);
  auto f = mBtnSmsCode->frame();
  // Moves the button by the width the rotation adds.
  f.origin.x += QVUtils::rotatedOffset();
  mBtnSmsCode->setFrame(f);
}

void QVSmsCodeCell::disableButton() {
  // Two timers would tick twice a second and fight over the title.
  stopTimer();
  // Any title posted before this call is dropped when it runs.
  ++titleGeneration_;
  mBtnSmsCode->setEnabled(false);
  mBtnSmsCode->setTintColor(Color::grayColor());
  mCount = 0;
  applyTitle(waitTitle(kCountdownSeconds));
  // The timer holds the cell weakly, so a destroyed cell gets no more ticks.
  mTimer = platform::RunLoop::main().scheduleWeak<QVSmsCodeCell>(1.0, true, std::static_pointer_cast<QVSmsCodeCell>(shared_from_this()),
                                                                  [](QVSmsCodeCell& cell) { cell.tick(); });
}

// mCount goes from 1 to kCountdownSeconds; tick k shows kCountdownSeconds - k seconds left, and
// the last tick restores the get-code title instead of showing zero.
void QVSmsCodeCell::tick() {
  ++mCount;
  if (mCount != kCountdownSeconds) {
    applyTitle(waitTitle(kCountdownSeconds - mCount));
    return;
  }
  stopTimer();
  applyTitle(qvtext::text(kTextGetCode));
}

void QVSmsCodeCell::enableButton() {
  stopTimer();
  ++titleGeneration_;
  applyTitle(qvtext::text(kTextGetCode));
}

void QVSmsCodeCell::stopTimer() {
  if (mTimer) mTimer->invalidate();
  mTimer = nullptr;
}

// The title lands on a later run-loop turn, not now. The disabled title always changes; only the
// get-code text re-enables the button and sets its normal title, so enabling depends on that exact
// text.
void QVSmsCodeCell::applyTitle(const std::string& title) {
  platform::RunLoop::main().post([weak = std::weak_ptr<QVSmsCodeCell>(std::static_pointer_cast<QVSmsCodeCell>(shared_from_this())),
                                  generation = titleGeneration_, title] {
    auto cell = weak.lock();
    if (!cell || cell->titleGeneration_ != generation) return;
    cell->mBtnSmsCode->setTitle(title, platform::Disabled);
    if (title == qvtext::text(kTextGetCode)) {
      cell->mBtnSmsCode->setEnabled(true);
      cell->mBtnSmsCode->setTitle(title, platform::Normal);
    }
  });
}
