/*
 * Implements TextField's editing, focus and keyboard. Every text change goes through store, which
 * wipes the old storage first for a secret field. Every keystroke goes through replace, which asks
 * the delegate, rebuilds the text from UTF-16 offsets, puts the caret after the insertion and
 * sends editing-changed plus the text-did-change notification. Focus is gained in
 * becomeFirstResponder and lost in endEditingSession, and a file-level flag set around the
 * handover tells the outgoing field to post no hide. The keyboard frame is computed from the
 * screen and input views, kept in keyboard_, and reported by postKeyboard, whose did-notifications
 * come later from the main run loop.
 */
#include "platform/ui/text_field.hpp"

#include <utility>

#include <openssl/crypto.h>

#include "platform/foundation/device.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

constexpr double kKeyboardDuration = 0.25;
// Set only while View::becomeFirstResponder runs for a field taking over from another field;
// endEditingSession reads it during that call.
bool handingFocusOver = false;  // a field takes the focus from another: no hide

// Zeroes a text's whole storage, its in-object buffer included.
template <class Text>
void wipe(Text& text) {
  // Clears capacity, not size, so bytes past the current length and a short string's in-object
  // buffer are zeroed too; OPENSSL_cleanse keeps the write from being optimised away.
  OPENSSL_cleanse(text.data(), text.capacity() * sizeof(typename Text::value_type));
}

Rect keyboardFrame(const TextField& field, bool shown) {
  Size screen = Device::screenBounds();
  bool landscape = screen.width > screen.height;
  // The height comes from a custom input view, else 216 points, or 162 when the screen is wider
  // than tall. On a 320x480 screen with a 44-point accessory view, h is 260 and the shown
  // keyboard's y is 220.
  double h = field.inputView ? field.inputView->frame().height() : (landscape ? 162 : 216);
  if (field.inputAccessoryView) h += field.inputAccessoryView->frame().height();
  // A hidden keyboard keeps its size, with its top at the screen's bottom.
  return {0, shown ? screen.height - h : screen.height, screen.width, h};
}

// The hidden keyboard of the same size, just below the screen.
Rect belowScreen(const Rect& keyboard) { return {keyboard.x(), Device::screenBounds().height, keyboard.width(), keyboard.height()}; }

Json frameJson(const Rect& r) { return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }

// Posted with no object, as the phone posts them: observers cannot tell which field.
void postKeyboard(bool show, const Rect& begin, const Rect& end) {
  // One notification serves all four posts: only its name changes between them, and the
  // payload is built once rather than copied into every post and into the timer.
  Notification note{kKeyboardWillChangeFrameNotification, {},
                    {{kKeyboardFrameBeginKey, frameJson(begin)},
                     {kKeyboardFrameEndKey, frameJson(end)},
                     {kKeyboardAnimationDurationKey, kKeyboardDuration},
                     {"UIKeyboardAnimationCurveUserInfoKey", 7}}};
  // Will-change-frame is posted before will-show or will-hide, both at once.
  auto& center = NotificationCenter::defaultCenter();
  center.post(note);
  note.name = show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification;
  center.post(note);
  // The note moves into the timer. After 0.25 seconds on the main run loop, did-change-frame and
  // then did-show or did-hide are posted.
  RunLoop::main().after(kKeyboardDuration, [show, note = std::move(note)]() mutable {
    auto& center = NotificationCenter::defaultCenter();
    note.name = kKeyboardDidChangeFrameNotification;
    center.post(note);
    note.name = show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification;
    center.post(note);
  });
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {}

TextField::~TextField() {
  // A secret's bytes are zeroed before the string frees its buffer.
  if (wipesText) wipe(text_);
}

void TextField::store(std::string_view text) {
  // Wiping before assign means the old bytes are gone even if assign must move to a larger buffer.
  if (wipesText) wipe(text_);
  text_.assign(text);
}

// A function-local static: one pasteboard shared by every field, created on first use.
std::string& TextField::pasteboard() {
  static std::string text;
  return text;
}

void TextField::setText(std::string text) {
  store(text);
  // The parameter is this function's own copy, so a secret's copy is zeroed once store has taken
  // it. The caret goes to the end in UTF-16 units: "a中😀" puts it at 4.
  if (wipesText) wipe(text);
  selection_ = {utf16Length(text_), 0};
}

void TextField::setSelectedRange(TextRange r) {
  std::size_t n = utf16Length(text_);
  // Both ends are clamped, and location is clamped first so n - location cannot underflow. For 3
  // units, {5, 2} becomes {3, 0} and {1, 9} becomes {1, 2}.
  r.location = std::min(r.location, n);
  r.length = std::min(r.length, n - r.location);
  selection_ = r;
}

bool TextField::replace(TextRange range, const std::string& replacement) {
  auto d = delegate.lock();
  // Holds the field alive across delegate calls and actions that may drop its last owner; the
  // field must be owned by a shared_ptr.
  auto keep = shared_from_this();
  // A refused edit leaves both the text and the selection untouched.
  if (d && !d->shouldChangeCharacters(*this, range, replacement)) return false;
  std::string next = utf16Replaced(text_, range.location, range.length, replacement);
  store(next);
  if (wipesText) wipe(next);
  // The caret goes after the inserted text: replacing {1, 2} of "abcd" with "xy" leaves it at 3.
  selection_ = {range.location + utf16Length(replacement), 0};
  sendActionsForControlEvents(EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, keep);
  return true;
}

TextRange TextField::keystrokeRange(TextRange selection) {
  // The flag is consumed by the first keystroke after a secure refocus only.
  if (!std::exchange(replacesOnKeystroke_, false)) return selection;
  return {0, utf16Length(text_)};
}

bool TextField::insertText(const std::string& text) {
  if (text.empty()) return false;
  // Re-clamped so a stale selection cannot point past the current text.
  setSelectedRange(selection_);
  return replace(keystrokeRange(selection_), text);
}

bool TextField::deleteBackward() {
  setSelectedRange(selection_);
  TextRange r = keystrokeRange(selection_);
  // With a bare caret, the range grows back to the start of the previous whole character: in "a😀"
  // a caret at 3 gives {1, 2}.
  if (r.length == 0) {
    // At the start there is nothing to delete, and the delegate is not asked.
    if (r.location == 0) return false;
    std::u16string units = toUtf16(text_);
    const std::size_t start = previousCharacterStart(units, r.location);
    // The UTF-16 working copy of a secret is zeroed once its offsets are known.
    if (wipesText) wipe(units);
    r = {start, r.location - start};
  }
  return replace(r, "");
}

bool TextField::clear() {
  auto d = delegate.lock();
  // The delegate is asked even for an empty field; an empty field then reports success without
  // sending actions.
  if (d && !d->textFieldShouldClear(*this)) return false;
  if (text_.empty()) return true;
  auto keep = shared_from_this();
  store("");
  selection_ = {};
  // Clearing also cancels a pending secure replace-all.
  replacesOnKeystroke_ = false;
  sendActionsForControlEvents(EditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, keep);
  return true;
}

bool TextField::returnKey() {
  auto keep = shared_from_this();
  auto d = delegate.lock();
  bool answer = !d || d->textFieldShouldReturn(*this);
  if (!answer) return false;
  // Only a field that someone listens to for the exit resigns on return.
  const bool exits = targetCount(EditingDidEndOnExit) > 0;
  sendActionsForControlEvents(EditingDidEndOnExit);
  if (exits) resignFirstResponder();
  return true;
}

bool TextField::canPerformAction(const std::string& action) const {
  bool hasText = !text_.empty();
  // A secure field never offers copy or cut.
  if (action == "copy:" || action == "cut:") return selection_.length > 0 && !secureTextEntry;
  if (action == "paste:") return !pasteboard().empty();
  if (action == "select:" || action == "selectAll:") return hasText && selection_.length == 0;
  return false;
}

bool TextField::becomeFirstResponder() {
  // An already focused field answers yes without asking the delegate or posting again.
  if (isFirstResponder()) return true;
  auto window = this->window();
  if (!window || !canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  auto previous = std::dynamic_pointer_cast<TextField>(currentFirstResponder());
  // The flag is reset right after the base call, so it covers only the resign that happens inside
  // it.
  handingFocusOver = previous != nullptr;
  bool took = View::becomeFirstResponder();
  handingFocusOver = false;
  if (!took) return false;
  selection_ = {utf16Length(text_), 0};
  // A secure field refocused with text replaces it all on the next keystroke.
  replacesOnKeystroke_ = secureTextEntry && !text_.empty();
  if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(EditingDidBegin);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, keep);
  keyboard_ = keyboardFrame(*this, true);
  // A weak pointer, so removal still finds the window after the field has left it.
  keyboardWindow_ = window;
  window->showInputViews(inputView, inputAccessoryView, keyboard_);
  // A handover starts from the previous field's keyboard; otherwise it starts from below the
  // screen.
  postKeyboard(true, previous ? previous->keyboard_ : belowScreen(keyboard_), keyboard_);
  return true;
}

bool TextField::endEditingSession(bool forced) {
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  // A forced end still asks the delegate but ignores a refusal.
  if (auto d = delegate.lock(); d && !d->textFieldShouldEndEditing(*this) && !forced) return false;
  // Read before the base resign runs.
  bool handover = handingFocusOver;
  replacesOnKeystroke_ = false;
  View::resignFirstResponder();
  // The field may have left its window already (leaving it is what resigns it).
  if (auto window = std::exchange(keyboardWindow_, {}).lock()) window->removeInputViews();
  if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(EditingDidEnd);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, keep);
  // A field losing focus to another posts no hide; the new field's show follows instead.
  if (!handover) postKeyboard(false, keyboard_, belowScreen(keyboard_));
  return true;
}

void TextField::screenDidRotate() {
  auto window = this->window();
  if (!isFirstResponder() || !window) return;
  // The begin frame is the one from the old orientation.
  const Rect begin = keyboard_;
  keyboard_ = keyboardFrame(*this, true);
  window->showInputViews(inputView, inputAccessoryView, keyboard_);
  postKeyboard(true, begin, keyboard_);
}

Rect TextField::clearButtonRect() const {
  // The editing state is read once for all three checks.
  const auto shows = [editing = isEditing()](ViewMode mode) {
    return mode == ViewMode::Always || (mode == ViewMode::WhileEditing && editing) || (mode == ViewMode::UnlessEditing && !editing);
  };
  // The rect is also empty while a shown right view takes the button's place.
  if (text_.empty() || !shows(clearButtonMode) || (rightView && shows(rightViewMode))) return {};
  const Rect b = bounds();
  const double right = b.maxX() - (borderStyle == BorderStyle::None ? 0 : 7);
  // For bounds 200x30 with no border the rect is (181, 5.5, 19, 19); any border moves it 7 points
  // left to x 174.
  return {right - 19, b.midY() - 9.5, 19, 19};
}

void TextField::touchesEnded(const Touch& touch) {
  Control::touchesEnded(touch);
  if (!isEnabled()) return;
  // The button takes a finger a little beside its disc, over the field's whole height.
  const Rect button = clearButtonRect();
  const Point at = touch.locationIn(*this);
  // The target runs from 7 points left of the disc to the field's right edge, over the full
  // height: x 174 to 200 in the borderless example.
  const bool onClear = button.width() > 0 && at.x >= button.x() - 7 && at.x <= bounds().maxX() && at.y >= bounds().y() &&
                       at.y <= bounds().maxY();
  // Focus comes first, and the clear happens only if focus succeeds. A field already focused
  // answers yes, so it clears on the first tap.
  if (becomeFirstResponder() && onClear) clear();
}

std::string TextField::stateText() const {
  std::string s = Control::stateText();
  // Parts are joined with single blanks, with no leading blank when a part comes first.
  if (isFirstResponder()) s += s.empty() ? "editing" : " editing";
  if (text_.empty() && !placeholder.empty()) s += (s.empty() ? "placeholder=" : " placeholder=") + placeholder;
  return s;
}

}  // namespace platform
