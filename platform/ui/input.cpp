/*
 * Carries out the input calls on the view tree. tapAt hit tests once to turn away disabled
 * controls, then leaves delivery to View::deliverTap. The typing calls look up the first responder
 * as a text field each time and do nothing when there is none.
 */
#include "platform/ui/input.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/foundation/utf.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/text_field.hpp"

namespace platform::input {
namespace {

// Code points of UTF-8 text, each kept as its own UTF-8 bytes; a byte that begins no
// valid sequence goes alone.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // The max with 1 makes each pass advance, even when no valid sequence starts at i.
    const std::size_t n = std::max<std::size_t>(utf8SequenceLength(text, i), 1);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::shared_ptr<TextField> focusedField() {
  return std::dynamic_pointer_cast<TextField>(View::currentFirstResponder());
}

}  // namespace

ViewRef tapAt(const ViewRef& root, Point point) {
  if (!root) return nullptr;
  ViewRef hit = root->hitTest(point);
  // A disabled control swallows the tap, so nothing beneath it receives it either.
  if (auto control = std::dynamic_pointer_cast<Control>(hit); control && !control->isEnabled()) return nullptr;
  return hit ? View::deliverTap(root, point) : nullptr;
}

bool typeText(const std::string& text) {
  auto field = focusedField();
  if (!field) return false;
  for (const std::string& c : characters(text)) field->insertText(c);
  return true;
}

bool deleteBackward(int count) {
  auto field = focusedField();
  if (!field) return false;
  for (int i = 0; i < count; ++i) field->deleteBackward();
  return true;
}

}  // namespace platform::input
