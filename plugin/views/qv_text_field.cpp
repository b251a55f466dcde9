/*
 * While the plugin keypad is the input view, typed text becomes keypad presses: each digit presses
 * its key and delete presses kDeleteTag. Success is judged by whether the field's UTF-16 length
 * changed.
 */
#include "plugin/views/qv_text_field.hpp"

#include "platform/ui/font.hpp"
#include "plugin/views/qv_keyboard.hpp"

namespace {
std::shared_ptr<QVKeyboard> keypadOf(const platform::TextField& field) {
  return std::dynamic_pointer_cast<QVKeyboard>(field.inputView);
}
}  // namespace

bool QVTextField::insertText(const std::string& text) {
  auto pad = keypadOf(*this);
  if (!pad) return TextField::insertText(text);
  // Keeps the field alive while the keypad presses run.
  auto keep = shared_from_this();
  const std::size_t before = platform::utf16Length(this->text());
  for (const char c : text) {
    if (c >= '0' && c <= '9') pad->press(c - '0');
  }
  return platform::utf16Length(this->text()) != before;
}

bool QVTextField::deleteBackward() {
  auto pad = keypadOf(*this);
  if (!pad) return TextField::deleteBackward();
  auto keep = shared_from_this();
  const std::size_t before = platform::utf16Length(text());
  pad->press(QVKeyboard::kDeleteTag);
  return platform::utf16Length(text()) != before;
}
