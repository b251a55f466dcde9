#pragma once
// A one-line text entry (the phone platform's UITextField) with typing as the keyboard
// does it: insertText replaces the selection, deleteBackward removes the selection or
// the whole character before the caret as a person sees it (an emoji with its skin
// tone, a flag, a letter with its combining accent, a joined family); the delegate's
// shouldChangeCharacters is asked first with the range in UTF-16 units.
//
// Focus needs a window: a field in no window answers NO and no keyboard shows. Focus
// posts the platform's keyboard notifications with no object, as the phone does
// (userInfo "UIKeyboardFrameBeginUserInfoKey" and "UIKeyboardFrameEndUserInfoKey"
// {x,y,width,height} in screen points, "UIKeyboardAnimationDurationUserInfoKey" 0.25,
// "UIKeyboardAnimationCurveUserInfoKey" 7): on gaining focus will-change-frame then
// will-show at once, did-change-frame then did-show after the duration on the run-loop
// clock; on losing it the same with hide. Focus moving from one field to another shows
// again without hiding (begin: the previous field's keyboard). The keyboard is the
// custom input view's height (plus the accessory view's), else 216 points (162 in
// landscape), at the screen's bottom; a hidden keyboard's frame lies just below it.
//
// The keyboard stands in the window: while a field is focused its input view joins
// the window at the bottom of the screen, as wide as the screen, with the accessory
// view right above it, the two together filling the reported end frame; they stay the
// window's frontmost subviews and leave the tree when the field resigns. Turning the
// screen moves them to the new bottom and posts the show notifications again.
// Beginning and ending an edit post "UITextFieldTextDidBeginEditingNotification" and
// "UITextFieldTextDidEndEditingNotification" (object: the field).
//
// Focus moving from field A to field B, in the phone's order: B's should-begin, A's
// should-end, A's did-end (its action and notification), B's did-begin (its action and
// notification), then the keyboard's will-change-frame and will-show (no hide between).
// Resigning ends the edit before the hide notifications. A focused field that leaves
// its window resigns whatever its delegate answers (it is still asked), and so does
// endEditing with force: the keyboard goes and the hide notifications are posted.
//
// Keys as the phone's keyboard handles them: the clear button (a tap on it, or clear())
// empties the field with
// the editing-changed action and the text-did-change notification, as typing does; a
// return key the delegate agrees to sends editing-did-end-on-exit and, when a target
// listens for it, resigns the field. A secure field that takes focus again with text in
// it replaces that whole text on the next keystroke (a typed character replaces it, a
// delete empties it).
//
// A field whose text is a secret (`wipesText`) zeroes its text's storage before the
// text changes, is cleared or goes with the field, and the working copies of a
// keystroke after use; its storage is edited in place, so the buffer that held the text
// is the one that is wiped.
#include "platform/ui/control.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/label.hpp"

namespace platform {

inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* kKeyboardFrameBeginKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

struct TextRange {
  std::size_t location = 0, length = 0;  // UTF-16 units
  bool operator==(const TextRange&) const = default;
};

class TextField;

// Every operation is optional: the defaults answer as a delegate that lacks it.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool shouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class BorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class ViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class KeyboardType { Default = 0, ASCIICapable = 1, NumbersAndPunctuation = 2, URL = 3, NumberPad = 4, PhonePad = 5, NamePhonePad = 6, EmailAddress = 7, DecimalPad = 8 };

class TextField : public Control {
 public:
  explicit TextField(const Rect& frame = {});
  ~TextField() override;
  static std::shared_ptr<TextField> make(const Rect& frame = {}) { return std::make_shared<TextField>(frame); }

  const std::string& text() const { return text_; }
  // Setting the text moves the caret to its end and notifies nobody, as on the phone.
  void setText(std::string text);
  std::string placeholder;
  Font font = Font::systemFont(17);
  Color textColor = Color::blackColor();
  TextAlignment textAlignment = TextAlignment::Natural;
  BorderStyle borderStyle = BorderStyle::None;
  ViewMode clearButtonMode = ViewMode::Never;
  ViewRef leftView, rightView;
  ViewMode leftViewMode = ViewMode::Never, rightViewMode = ViewMode::Never;
  KeyboardType keyboardType = KeyboardType::Default;
  bool secureTextEntry = false;
  bool wipesText = false;
  ViewRef inputView, inputAccessoryView;
  std::weak_ptr<TextFieldDelegate> delegate;

  bool isEditing() const { return isFirstResponder(); }
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange range);  // clamped to the text

  // Typing. Both return whether the text changed. A field whose keys go elsewhere (a
  // custom input view that keeps what is typed) overrides them, as the phone lets a
  // field's subclass take a hardware keyboard's keys.
  virtual bool insertText(const std::string& text);
  virtual bool deleteBackward();
  // The clear button and the return key.
  bool clear();
  // Where the clear button shows, in the field's bounds: empty while it does not (no
  // text, its mode, or a right view in its place). A tap there clears the field (and
  // focuses it first when it was not).
  Rect clearButtonRect() const;
  bool returnKey();
  // The edit menu: "cut:", "copy:", "paste:", "select:", "selectAll:". Copying and
  // cutting need a selection and no secure entry; paste needs text on the pasteboard.
  virtual bool canPerformAction(const std::string& action) const;
  static std::string& pasteboard();

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override { return endEditingSession(false); }
  bool forceResignFirstResponder() override { return endEditingSession(true); }
  void touchesEnded(const Touch& touch) override;
  // The window calls this on the focused field once the screen has turned.
  void screenDidRotate();
  std::string typeName() const override { return "TextField"; }
  std::string displayedText() const override { return secureTextEntry ? std::string(utf16Length(text_), '*') : text_; }
  std::string stateText() const override;

 private:
  bool replace(TextRange range, const std::string& replacement);
  bool endEditingSession(bool forced);
  // The range the next keystroke replaces: the whole text after a secure field's refocus.
  TextRange keystrokeRange(TextRange selection);
  // Takes the new text into the field's own storage, wiping the old first when the
  // text is a secret.
  void store(std::string_view text);
  std::string text_;
  TextRange selection_;
  bool replacesOnKeystroke_ = false;
  Rect keyboard_;  // the end frame last reported for this field's keyboard
  std::weak_ptr<Window> keyboardWindow_;  // where its input views stand while it is focused
};

}  // namespace platform
