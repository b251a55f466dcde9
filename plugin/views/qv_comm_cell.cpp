/*
 * Text cells that use the system keyboard instead of the base cell's keypad, with a toolbar above
 * it. Each cell makes itself its field's delegate and forwards the callbacks to the screen's
 * delegate. On a character change, it first reports the first-input event when the field is empty.
 * A "cert_id" element gets its own title and event. The user-name and password subclasses run the
 * shared setup, then change the title and keyboard, and the password cell hides and wipes its
 * text.
 */
#include "plugin/views/qv_comm_cell.hpp"

#include <algorithm>

#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"

using platform::Json;
using platform::Rect;

namespace {
// Compares ASCII letters without regard to case; strings of different lengths never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

void QVCommCell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                               const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  // A "type" of "cert_id" in any letter case stores the content, and that stored content is what
  // marks the cell as a certificate number.
  if (const auto type = platform::stringMember(content, "type"); type && equalsIgnoringCase(*type, "cert_id")) {
    myContent = content;
    setLeftTitle(QVLocale::instance()->getStringById(16004));
  }
  // Replaces whatever limit the base setup chose, so every system-keyboard cell takes up to 32
  // characters.
  mMaxLen = 32;
  mKeyboard = nullptr;
  // Dropping the custom keypad and clearing `inputView` makes the field bring up the system
  // keyboard instead.
  mTextField->inputView = nullptr;
  auto self = std::static_pointer_cast<QVCommCell>(shared_from_this());
  // The toolbar needs the cell itself, so that its done action reaches `editDone`.
  mTextField->inputAccessoryView = QVUtils::myToolBar(self);
  mTextField->keyboardType = platform::KeyboardType::Default;
  mTextField->setTag(kSystemKeyboardFieldTag);
  // The cell stands between field and screen so it can report first input before the screen sees
  // the change.
  mTextField->delegate = std::weak_ptr<platform::TextFieldDelegate>(std::static_pointer_cast<platform::TextFieldDelegate>(self));
}

bool QVCommCell::isCertificateNumber() const { return myContent.has_value(); }

std::optional<std::string> QVCommCell::firstInputEvent() const {
  // Other system-keyboard cells report no first-input event.
  if (isCertificateNumber()) return eventPrefix() + "input_certId";
  return std::nullopt;
}

void QVCommCell::textFieldDidBeginEditing(platform::TextField& field) {
  if (auto delegate = mDelegate.lock()) delegate->textFieldDidBeginEditing(field);
}

bool QVCommCell::textFieldShouldEndEditing(platform::TextField& field) {
  auto delegate = mDelegate.lock();
  // With the screen gone, editing may end freely.
  return !delegate || delegate->textFieldShouldEndEditing(field);
}

bool QVCommCell::shouldChangeCharacters(platform::TextField& field, platform::TextRange range, const std::string& replacement) {
  // Reported before asking the screen, so the event is sent even if the screen then refuses the
  // change.
  reportFirstInputIfEmpty();
  auto delegate = mDelegate.lock();
  return !delegate || delegate->shouldChangeCharacters(field, range, replacement);
}

bool QVCommCell::textFieldShouldClear(platform::TextField& field) {
  auto delegate = mDelegate.lock();
  return !delegate || delegate->textFieldShouldClear(field);
}

void QVCommCell::editDone() { mTextField->resignFirstResponder(); }

void QVUserNameCell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                   const std::optional<std::string>& leftTitle) {
  QVCommCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  setLeftTitle(QVLocale::instance()->getStringById(16011));
  mTextField->keyboardType = platform::KeyboardType::NumbersAndPunctuation;
}

// Only a non-empty pattern replaces the base length rule.
bool QVUserNameCell::isLegalLength() {
  // An empty pattern would refuse every name and leave the payer unable to log in.
  if (mRegexP && !mRegexP->empty()) return QVUtils::isValidateTextField(text(), *mRegexP);
  return QVCommCell::isLegalLength();
}

void QVUserPwdCell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                  const std::optional<std::string>& leftTitle) {
  QVCommCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  setLeftTitle(QVLocale::instance()->getStringById(16008));
  mTextField->keyboardType = platform::KeyboardType::NumbersAndPunctuation;
  mTextField->secureTextEntry = true;
  // The password text is hidden and wiped along with `secureTextEntry`, on top of the shared
  // setup.
  mTextField->wipesText = true;
}
