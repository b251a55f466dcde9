#pragma once
// The card-number cell: digits on the keypad shown in groups of four, judged by the
// server's card rules ("regex": [{"pattern", "isCheck", "prefix"}]) and the Luhn check,
// and sent as the bare digits. A read-only element shows "label value" as one text row.
// The number is a secret: its field wipes its storage, and every working copy the cell
// makes of it (the digits, the regrouped text, the pair) is wiped storage too.
#include "plugin/views/qv_base_cell.hpp"

class QVBankNumCell : public QVBaseCell {
 public:
  static constexpr std::size_t kMaxLength = 23;  // 19 digits and 4 group blanks
  static constexpr std::size_t kMaxDigits = 19;
  static constexpr int kTitle = 16001;

  void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                     const std::optional<std::string>& leftTitle) override;

  // The digits, without the group blanks.
  std::string text() const override;
  crypto::SecureString digits() const;
  std::optional<crypto::SecureString> param() override;
  // The first rule whose pattern matches the whole number decides: with "isCheck" true
  // (or 1) the Luhn check of "prefix" and the digits, otherwise 13 to 19 digits. No
  // matching rule: the Luhn check of the digits.
  bool isLegalLength() override;
  void textChanged(const std::string& text) override;
  void deleteClick() override;

  const std::optional<platform::Json>& mRegex() const { return mRegex_; }
  // The one-line row of a read-only element, none otherwise.
  const platform::ViewRef& readOnlyRow() const { return readOnlyRow_; }

 protected:
  std::optional<std::string> firstInputEvent() const override { return payKindPrefix() + "input_cardNO"; }

 private:
  // Regroups the field's digits in fours, the caret where the payer typed.
  void regroup(std::size_t caret, std::size_t selectionLength);
  void redrawReadOnly();

  std::optional<platform::Json> mRegex_;
  platform::ViewRef readOnlyRow_;
};
