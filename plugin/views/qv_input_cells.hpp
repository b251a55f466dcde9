#pragma once
// The keypad cells of the payment form: CVN2, expiry (MMYY), card PIN and wallet pay
// password on the secure keypad, and the mobile number with its change button. Each is
// the base cell with its own length, title, legality and first-input event.
#include "plugin/views/qv_base_cell.hpp"

namespace platform {
class Button;
class Control;
}  // namespace platform

class QVCvn2Cell : public QVBaseCell {
 public:
  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  bool isLegalLength() override;

 protected:
  std::optional<std::string> firstInputEvent() const override { return eventPrefix() + "input_cvn2"; }
};

// MMYY: legal with 4 characters, a month of at most 12 and a year not before the
// current one (two digits, on the run loop's clock). Month 00 and past months of the
// current year pass.
class QVValidDateCell : public QVBaseCell {
 public:
  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  bool isLegalLength() override;

 protected:
  std::optional<std::string> firstInputEvent() const override { return eventPrefix() + "select_availdata"; }
};

// The PIN cell on the secure keypad: the field holds one mark per key, never a digit;
// the pair carries the keypad's RSA-wrapped PIN block for the session's card number.
class QVPasswordCell : public QVBaseCell {
 public:
  static constexpr int kSecureFieldTag = 73581;
  static constexpr std::size_t kPinLength = 6;

  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  bool isLegalLength() override;
  // None while empty, or when the keypad's key set has no PIN-block key.
  std::optional<crypto::SecureString> param() override;
  // Whether the marks give their protected form (here the pair of param()), without
  // wrapping it: checking the form must not cost the RSA operation that sending it does.
  virtual bool givesSecret();
  void textChanged(const std::string& text) override;
  void deleteClick() override;

 protected:
  std::optional<std::string> firstInputEvent() const override { return eventPrefix() + "bank_pwd"; }
  virtual std::optional<std::string> title() const;
};

// The wallet pay password: as the PIN cell, but it gives no pair; the form takes the
// keypad's pay data instead, which is its protected form.
class QVWalletPwdCell : public QVPasswordCell {
 public:
  std::optional<crypto::SecureString> param() override { return std::nullopt; }
  bool givesSecret() override;

 protected:
  std::optional<std::string> title() const override { return "支付密码"; }
};

class QVTelephoneCellDelegate {
 public:
  virtual ~QVTelephoneCellDelegate() = default;
  // The change-phone button was tapped (the platform's sender argument is always
  // absent, so it is left out).
  virtual void modifyAction() = 0;
};

// The mobile number: eleven digits starting with 1, or the element's "regexp" when it
// has one (even an empty one). With "button_label" a change-phone button sits at the
// row's right.
class QVTelephoneCell : public QVBaseCell {
 public:
  static constexpr const char* kDefaultPattern = "1[0123456789]\\d{9}";

  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  bool isLegalLength() override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;
  // The change-phone button's action.
  void modifyAction();

  // The same screen as the base's delegate, when it takes the change-phone message.
  std::weak_ptr<QVTelephoneCellDelegate> mTelephoneDelegate;
  const std::shared_ptr<platform::Button>& resetPhoneBtn() const { return _resetPhoneBtn; }

 protected:
  std::optional<std::string> firstInputEvent() const override { return eventPrefix() + "input_phoneNO"; }

 private:
  void resetTapped(platform::Control&) { modifyAction(); }
  std::shared_ptr<platform::Button> _resetPhoneBtn;
};
