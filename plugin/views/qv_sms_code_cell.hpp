#pragma once
// The SMS-code cell: six digits on the keypad and, at the row's right, the get-code
// button. After a successful SMS request the button counts down from 60 to 1, one step a
// second on the run loop's clock, and is usable again at 60 s, or at once when the code's
// own request fails (enableButton).
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "plugin/views/qv_base_cell.hpp"

class QVSmsCodeCell : public QVBaseCell {
 public:
  static constexpr int kCountdownSeconds = 60;
  static constexpr int kTextGetCode = 10003;  // the idle title
  static constexpr int kTextWait = 10013;     // "... (%d)", the countdown title

  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  bool isLegalLength() override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  // The button's tap goes to the target's action while the target lives.
  template <class T>
  void addSmsCodeTarget(const std::shared_ptr<T>& target, void (T::*action)(platform::Control&)) {
    mBtnSmsCode->addTarget(target, action, platform::TouchUpInside);
  }
  // Starts the countdown; a countdown already running is stopped first.
  void disableButton();
  // Ends any countdown at once; the button is usable again.
  void enableButton();

  const std::shared_ptr<platform::Button>& smsCodeButton() const { return mBtnSmsCode; }
  long count() const { return mCount; }
  bool isCountingDown() const { return mTimer != nullptr; }
  std::string typeName() const override { return "QVSmsCodeCell"; }

 protected:
  std::optional<std::string> firstInputEvent() const override { return eventPrefix() + "input_msg"; }

 private:
  void tick();
  void stopTimer();
  // Title changes are queued to the main thread; one queued for an earlier countdown or
  // stop is dropped, so it never re-enables the button of a later countdown.
  void applyTitle(const std::string& title);

  std::shared_ptr<platform::Button> mBtnSmsCode;
  platform::TimerRef mTimer;
  long mCount = 0;
  std::uint64_t titleGeneration_ = 0;
};
