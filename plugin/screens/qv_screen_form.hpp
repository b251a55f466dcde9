#pragma once
// A screen's form rules: the form's cells (mTextFieldsArray, from the payment elements
// view), when Next may be tapped, what the points field takes, the form's checks before
// an SMS request or a payment, the field in focus and the content making room for the
// keyboard.
//
// Next follows the fields: enabled once every cell but the points cell holds text, at
// once on the keystroke that fills or empties the last one, and again after a short
// delay (kFieldCheckDelay) for the changes a keystroke does not tell.
//
// The form lives inside its screen beside the screen's scroll view and overlay, which it
// reads through references the screen gives it, and is never copied. A delayed check
// holds the screen weakly: a screen gone meanwhile is checked no more.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/screens/qv_screen_overlay.hpp"
#include "plugin/views/qv_payment_elements_view.hpp"
#include "plugin/views/qv_point_cell.hpp"

class QVScreenForm {
 public:
  // Tags the form gives its secure fields and the points field, and the one of the
  // agreement box the payment's check reads.
  static constexpr int kSecureFieldTag = 73581;
  static constexpr int kPointsFieldTag = 9998;
  static constexpr int kAgreementBoxTag = 10001;
  static constexpr double kFieldCheckDelay = 0.2;

  QVScreenForm(platform::ViewController& screen, const std::shared_ptr<platform::ScrollView>& scrollView,
               QVScreenOverlay& overlay);
  QVScreenForm(const QVScreenForm&) = delete;
  QVScreenForm& operator=(const QVScreenForm&) = delete;

  // Next.
  bool canEnableNextButton() const;
  void applyNextEnabled(bool enabled);

  // The fields.
  void initTextFieldArray();
  void textFieldChangeType(long type);
  void textFieldDidBeginEditing(platform::TextField& field);
  bool textFieldShouldEndEditing(platform::TextField& field);
  bool textFieldShouldClear(platform::TextField& field);
  bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range, const std::string& replacement);
  void checkTextFieldClear(const std::shared_ptr<platform::TextField>& field);
  void resignFocus();

  // The checks: show the first complaint and answer false. Only a required agreement box
  // (kAgreementBoxTag in the content) blocks the payment.
  bool checkSmsParams();
  bool checkPaymentParams();
  crypto::SecureString smsParams() const;
  crypto::SecureString paymentParams() const;
  std::optional<std::string> walletPayData() const;
  // Empties the form's secret cells and re-evaluates Next.
  void cleanSecretParams();
  // Empties the form's password fields (a failed pay command spent their PIN) and
  // re-evaluates Next.
  void cleanupPasswordFields();
  // The form's SMS button, wherever the screen laid the form out: on while a code may be
  // asked for, off while one is on its way.
  void enableSmsButton();
  void disableSmsButton();
  // The points cell grew or shrank by the value: what lies below it moves with it.
  void observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value);

  // The keyboard: the content shrinks above it with the field in focus in sight, and
  // goes back to `contentFrame` and its place from before once it hides.
  bool keyBoardWillChangeFrame(const platform::Notification& notification);
  bool keyboareWillHide(const platform::Notification& notification, const platform::Rect& contentFrame);

  std::vector<platform::ViewRef> mTextFieldsArray;
  std::shared_ptr<platform::TextField> mFocusTextField;
  std::shared_ptr<platform::Button> mBtnNext;
  std::shared_ptr<QVPaymentElementsView> _paymentElementsView;
  bool _keyboardWillHidden = false;

 private:
  void scheduleFieldCheck(const std::shared_ptr<platform::TextField>& field);
  bool pointsChangeAllowed(platform::TextField& field, platform::TextRange range, const std::string& replacement);

  platform::ViewController& screen_;
  const std::shared_ptr<platform::ScrollView>& scrollView_;
  QVScreenOverlay& overlay_;
  // The form's scroll offset from before the keyboard came, while it shows.
  std::optional<platform::Point> offsetBeforeKeyboard_;
};
