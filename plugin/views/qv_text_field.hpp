#pragma once
// A text field whose edit menu can leave out paste, select and select all (the PIN and
// wallet-password cells turn all three off).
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
  std::string typeName() const override { return "QVTextField"; }
};
