#pragma once
// A text field whose edit menu can leave out paste, select and select all (the PIN and
// wallet-password cells turn all three off).
//
// While the plugin's keypad is its input view, keys typed on a hardware keyboard are
// that keypad's keys: a digit is a tap of that digit's key and the delete key a tap of
// the keypad's, so a secure field's marks and its keystroke store, and a card number's
// grouping, are the same however the payer types; any other character is refused, as
// the keypad has no key for it.
#include "platform/ui/text_field.hpp"

class QVTextField : public platform::TextField {
 public:
  explicit QVTextField(const platform::Rect& frame = {}) : TextField(frame) {}
  static std::shared_ptr<QVTextField> make(const platform::Rect& frame = {}) { return std::make_shared<QVTextField>(frame); }

  bool allowPaste = true;
  bool allowSelect = true;
  bool allowSelectAll = true;

  bool canPerformAction(const std::string& action) const override {
    if (action == "paste:") return allowPaste;
    if (action == "select:") return allowSelect;
    if (action == "selectAll:") return allowSelectAll;
    return TextField::canPerformAction(action);
  }
  bool insertText(const std::string& text) override;
  bool deleteBackward() override;
  std::string typeName() const override { return "QVTextField"; }
};
