#pragma once
// The system keyboard as the stand-in shows it: a focused field without an input view
// has it at the bottom of the screen (216 points high, 162 in landscape), under the
// field's accessory view. It is no view of the window's tree; its keys are laid out
// here once, for the picture the renderer draws and for the clicks the demo window
// delivers, so a key types what it shows and nothing under the keyboard gets the click.
// (The test helpers' taps still reach the views under it, as the scenario files expect.)
//
// Two pages: letters (q to m, shift, delete; "123", space, return) and digits with
// punctuation (1 to 0, - / : ; ( ) $ & @ ", . , ? ! ', delete; "ABC", space, return).
// A field whose keyboard type is for numbers opens on the digits; the mode key turns
// the page. Shift capitalizes the next letter only.
#include <string>
#include <vector>

#include "platform/ui/ui_geometry.hpp"

namespace platform {

class View;
class TextField;

struct SystemKey {
  enum class Kind { Character, Shift, Delete, Mode, Space, Return };
  Rect frame;         // in the screen's coordinates
  std::string label;  // what the key shows (the character it types, for characters)
  Kind kind = Kind::Character;
  // Shift, delete, mode and return are the grey keys; the others white.
  bool grey() const { return kind != Kind::Character && kind != Kind::Space; }
};

class SystemKeyboard {
 public:
  // The keyboard's area on the screen of `root` while `field` is focused and has no
  // input view; an empty rectangle otherwise.
  static Rect area(const View& root, const TextField& field);
  // The keys as they show now for the focused field (its page, shift).
  static std::vector<SystemKey> keys(const Rect& area, const TextField& field);
  // A tap at a point of `root`'s screen. When the focused field shows the system
  // keyboard and the point lies on it, the key under the point acts (a gap between keys
  // does nothing) and true is returned: the tap is the keyboard's.
  static bool tap(View& root, Point point);
  // Whether the system keyboard is up on `root`'s screen over that point.
  static bool covers(const View& root, Point point);
};

}  // namespace platform
