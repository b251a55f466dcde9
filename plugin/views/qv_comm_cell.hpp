#pragma once
// The cells on the system keyboard: free text ("text"), certificate number ("cert_id"),
// login name and password, and the coupon code of the promotion panel. They drop the
// keypad, show the Done bar above the keyboard, carry view tag 9999, and pass the field's
// messages on to the screen, reporting the payer's first input into an empty field. The
// length limit of 32 is a legality rule only: typing is never cut.
#include "plugin/views/qv_base_cell.hpp"

class QVCommCell : public QVBaseCell, public platform::TextFieldDelegate {
 public:
  static constexpr int kSystemKeyboardFieldTag = 9999;

  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;

  // The field's messages, passed on to the screen.
  void textFieldDidBeginEditing(platform::TextField& field) override;
  bool textFieldShouldEndEditing(platform::TextField& field) override;
  bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range, const std::string& replacement) override;
  bool textFieldShouldClear(platform::TextField& field) override;
  // The Done bar's button.
  void editDone();

  // The element, kept only for a "cert_id" cell.
  std::optional<platform::Json> myContent;

 protected:
  std::optional<std::string> firstInputEvent() const override;
  bool isCertificateNumber() const;
};

class QVUserNameCell : public QVCommCell {
 public:
  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;
  // The element's "regexp" over the whole name when it has a non-empty one, else at most
  // 32 characters.
  bool isLegalLength() override;

 protected:
  std::optional<std::string> firstInputEvent() const override { return "login_user"; }
};

class QVUserPwdCell : public QVCommCell {
 public:
  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate,
                     bool lineFlag, const std::optional<std::string>& leftTitle) override;

 protected:
  std::optional<std::string> firstInputEvent() const override { return "login_pwd"; }
};

class QVCouponCell : public QVCommCell {
 public:
 protected:
  std::optional<std::string> firstInputEvent() const override { return payKindPrefix() + "input_coupon"; }
};
