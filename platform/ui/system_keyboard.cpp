/*
 * Lays out and operates the simulated system keyboard for the focused text field. area decides
 * whether and where it shows, keys builds the key rectangles for the current page and shift, and
 * tap finds the key under a point and applies it to the field. Page and shift live in one shared
 * state owned by a single field at a time, reset whenever another field is asked about.
 */
#include "platform/ui/system_keyboard.hpp"

#include <memory>

#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {

namespace {

enum class Page { Letters, Digits };

// Which page and shift the keyboard shows, for the field that has it: a field that takes
// the focus starts afresh.
struct State {
  // Weak, so a destroyed field never matches and the next one starts afresh.
  std::weak_ptr<const View> field;
  Page page = Page::Letters;
  bool shift = false;
};

State& state() {
  static State s;
  return s;
}

Page openingPage(KeyboardType type) {
  switch (type) {
    case KeyboardType::NumbersAndPunctuation:
    case KeyboardType::NumberPad:
    case KeyboardType::PhonePad:
    case KeyboardType::DecimalPad: return Page::Digits;
    default: return Page::Letters;
  }
}

State& stateFor(const TextField& field) {
  State& s = state();
  // Another field, or an expired one, resets the page to its keyboard type's opening page and
  // clears shift.
  if (s.field.lock().get() != &field) {
    s.field = std::static_pointer_cast<const View>(field.shared_from_this());
    s.page = openingPage(field.keyboardType);
    s.shift = false;
  }
  return s;
}

// One label per byte, so the texts given must be single-byte characters.
std::vector<std::string> characters(const char* text) {
  std::vector<std::string> out;
  for (const char* c = text; *c; ++c) out.emplace_back(1, *c);
  return out;
}

}  // namespace

Rect SystemKeyboard::area(const View& root, const TextField& field) {
  // Only a window is a screen; the keyboard is the screen's, not a view's.
  if (!dynamic_cast<const Window*>(&root)) return {};
  if (field.inputView || !field.isFirstResponder() || !field.isDescendantOf(root)) return {};
  const Rect screen = root.bounds();
  // Wider than high means landscape; e.g. a 375 by 667 window gives {0, 451, 375, 216}.
  const double h = screen.width() > screen.height() ? 162 : 216;
  return {screen.x(), screen.maxY() - h, screen.width(), h};
}

std::vector<SystemKey> SystemKeyboard::keys(const Rect& area, const TextField& field) {
  State& s = stateFor(field);
  const bool letters = s.page == Page::Letters;
  const std::vector<std::string> rows[3] = {
      characters(letters ? "qwertyuiop" : "1234567890"),
      letters ? characters("asdfghjkl") : std::vector<std::string>{"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""},
      characters(letters ? "zxcvbnm" : ".,?!'"),
  };
  // Four rows with 10-point margins above, between and below: 216 high gives keys 41.5 high; ten
  // keys with 6-point gaps span the width, so 375 gives keys 30.9 wide.
  const double gap = 6, keyH = (area.height() - 5 * 10) / 4, keyW = (area.width() - gap) / 10 - gap;
  std::vector<SystemKey> out;
  for (int row = 0; row < 3; ++row) {
    const double y = area.y() + 10 + row * (keyH + 10);
    const auto& labels = rows[row];
    // Each row is centred: ten keys start at 6, the seven bottom letters at 61.35.
    const double x0 = area.x() + (area.width() - static_cast<double>(labels.size()) * (keyW + gap) + gap) / 2;
    for (std::size_t k = 0; k < labels.size(); ++k) {
      std::string label = labels[k];
      if (letters && s.shift) label[0] = static_cast<char>(label[0] - 'a' + 'A');
      out.push_back({{x0 + static_cast<double>(k) * (keyW + gap), y, keyW, keyH}, label, SystemKey::Kind::Character});
    }
    if (row == 2) {
      // Shift and delete fill the room beside the bottom row less a gap on each side (49.35 on the
      // letters page); the digits page has no shift.
      const double side = x0 - area.x() - 2 * gap;
      if (letters) out.push_back({{area.x() + gap, y, side, keyH}, "⇧", SystemKey::Kind::Shift});
      out.push_back({{area.maxX() - gap - side, y, side, keyH}, "⌫", SystemKey::Kind::Delete});
    }
  }
  // The bottom row splits the width less 24 into quarters (87.75 for 375): mode takes one, space
  // two, return one, with 6-point gaps.
  const double y = area.y() + 10 + 3 * (keyH + 10), side = (area.width() - 24) / 4;
  out.push_back({{area.x() + 6, y, side - 6, keyH}, letters ? "123" : "ABC", SystemKey::Kind::Mode});
  out.push_back({{area.x() + 6 + side, y, 2 * side, keyH}, "space", SystemKey::Kind::Space});
  out.push_back({{area.x() + 12 + 3 * side, y, side + 6, keyH}, "return", SystemKey::Kind::Return});
  return out;
}

bool SystemKeyboard::covers(const View& root, Point point) {
  auto field = std::dynamic_pointer_cast<TextField>(View::currentFirstResponder());
  return field && area(root, *field).contains(point);
}

bool SystemKeyboard::tap(View& root, Point point) {
  if (!covers(root, point)) return false;
  auto field = std::dynamic_pointer_cast<TextField>(View::currentFirstResponder());
  const Rect keyboard = area(root, *field);
  for (const SystemKey& key : keys(keyboard, *field)) {
    if (!key.frame.contains(point)) continue;
    State& s = stateFor(*field);
    switch (key.kind) {
      case SystemKey::Kind::Character:
        // A typed character clears shift; the mode key leaves shift as it is.
        s.shift = false;
        field->insertText(key.label);
        break;
      case SystemKey::Kind::Space: field->insertText(" "); break;
      case SystemKey::Kind::Shift: s.shift = !s.shift; break;
      case SystemKey::Kind::Mode: s.page = s.page == Page::Letters ? Page::Digits : Page::Letters; break;
      case SystemKey::Kind::Delete: field->deleteBackward(); break;
      case SystemKey::Kind::Return: field->returnKey(); break;
    }
    break;
  }
  return true;
}

}  // namespace platform
