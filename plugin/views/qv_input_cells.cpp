/*
 * Sets up the card-detail input cells on top of QVBaseCell and decides when their input is legal.
 * Each initWithFrame first runs the base setup and then fixes its maximum length, left title and
 * field flags. The PIN cell shows one '*' mark per key press, while param() and givesSecret() read
 * the secret from its keyboard. textChanged and deleteClick keep the marks and the empty and
 * non-empty messages in step. The telephone cell can add a button labelled from the element's
 * "button_label" that reports its tap to the telephone delegate.
 */
#include "plugin/views/qv_input_cells.hpp"

#include "platform/foundation/text.hpp"
#include "platform/ui/button.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_texts.hpp"

using platform::Json;
using platform::Rect;

namespace {

// The value of the leading decimal digits, 0 when there are none (a text's intValue).
int leadingNumber(std::string_view text) {
  // "07" gives 7 and "a1" gives 0, because parsing stops at the first non-digit.
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}
}  // namespace

void QVCvn2Cell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                               const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  mMaxLen = 3;
  setLeftTitle(qvtext::text(16005));
  mTextField->secureTextEntry = true;
  mTextField->wipesText = true;
}

// Legal only at exactly three UTF-16 units.
bool QVCvn2Cell::isLegalLength() { return platform::utf16Length(mTextField->text()) == 3; }

void QVValidDateCell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                    const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  mMaxLen = 4;
  setLeftTitle(qvtext::text(16006));
  mTextField->wipesText = true;
}

bool QVValidDateCell::isLegalLength() {
  const std::string& date = mTextField->text();
  if (platform::utf16Length(date) != 4) return false;
  const std::string year = QVUtils::getCurrentYear();
  // The current two-digit year is taken from characters 2 and 3 of the year text. A text shorter
  // than four characters gives 0, which lets any expiry year pass.
  const int currentYear = year.size() >= 4 ? leadingNumber(std::string_view(year).substr(2, 2)) : 0;
  // The date is read as MMYY. "1305" fails on month 13, and "0920" fails once the current
  // two-digit year is above 20.
  return leadingNumber(std::string_view(date).substr(0, 2)) <= 12 && leadingNumber(std::string_view(date).substr(2, 2)) >= currentYear;
}

void QVPasswordCell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                   const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  // Marks stand only for keys the payer pressed: a server "value" would pass for a PIN
  // whose store is empty.
  mTextField->setText("");
  // textChanged stops adding marks once they reach kPinLength.
  mMaxLen = kPinLength;
  setLeftTitle(title());
  mKeyboard->setSecurity(true);
  mTextField->setTag(kSecureFieldTag);
  mTextField->secureTextEntry = true;
  mTextField->wipesText = true;
  mTextField->allowPaste = false;
  mTextField->allowSelect = false;
  mTextField->allowSelectAll = false;
}

std::optional<std::string> QVPasswordCell::title() const { return qvtext::text(16007); }

// Counts the marks in the field, not the keys: legal only at exactly kPinLength marks.
bool QVPasswordCell::isLegalLength() { return platform::utf16Length(text()) == kPinLength; }

std::optional<crypto::SecureString> QVPasswordCell::param() {
  // No secret without at least one mark and a field name.
  if (isEmpty() || !mName) return std::nullopt;
  const auto& card = QVDataContainer::instance()->mMessageBlock;
  // The container's message block, when present, is handed to the keyboard as a view, and an empty
  // view is passed otherwise. A keyboard that returns none yields no pair.
  const auto block = mKeyboard->getMessage(card ? card->view() : std::string_view());
  if (!block) return std::nullopt;
  return secretPair(*mName, *block);
}

// The same conditions as param(), except that the keyboard is only asked whether it could give the
// message.
bool QVPasswordCell::givesSecret() { return !isEmpty() && mName && mKeyboard->canGiveMessage(); }

// The wallet variant needs no field name and asks the keyboard about pay data instead of the
// message.
bool QVWalletPwdCell::givesSecret() { return !isEmpty() && mKeyboard->canGivePayData(); }

void QVPasswordCell::textChanged(const std::string&) {
  // Holds a reference so that the cell stays alive through the delegate callbacks below.
  auto keep = shared_from_this();
  // Reported before a mark is added, while the field is still empty for the first key.
  reportFirstInputIfEmpty();
  // The marks stand for stored keystrokes, so they only ever grow at the end.
  if (platform::utf16Length(text()) >= kPinLength) return;
  mTextField->setText(text() + "*");  // never a digit, whatever arrives
  // kBecameNonEmpty is sent only when the first mark appears.
  if (platform::utf16Length(text()) == 1) sendChangeType(QVTextFieldDelegate::kBecameNonEmpty);
}

void QVPasswordCell::deleteClick() {
  auto keep = shared_from_this();
  // Works on UTF-16 units, so one deletion removes exactly one '*'.
  auto units = platform::toUtf16(text());
  if (!units.empty()) units.pop_back();
  mTextField->setText(platform::fromUtf16(units));
  const bool empty = units.empty();
  wipeIfSecret(units);
  // Sent whenever the field ends up empty, including after a delete on a field that was already
  // empty.
  if (empty) sendChangeType(QVTextFieldDelegate::kBecameEmpty);
}

void QVTelephoneCell::initWithFrame(const Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                    const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  mMaxLen = 11;
  setLeftTitle(qvtext::text(16002));
  // None when the delegate is not a QVTelephoneCellDelegate; modifyAction then only tracks the
  // event and sets the prefix.
  mTelephoneDelegate = std::dynamic_pointer_cast<QVTelephoneCellDelegate>(delegate);
  const auto buttonLabel = platform::stringMember(content, "button_label");
  // Without "button_label" the field keeps its full width and no button is made.
  if (!buttonLabel) return;
  const double width = frame.width();
  // The label's width at 16 points plus 5; the field shrinks by the same amount to leave room for
  // the button.
  const double buttonWidth = sizeWithFontSize(*buttonLabel, 16, width).width + 5;
  auto field = mTextField->frame();
  field.size.width -= buttonWidth;
  mTextField->setFrame(field);
  _resetPhoneBtn = platform::Button::make(platform::ButtonType::Custom, {width - kInset - buttonWidth, 0, buttonWidth, kRowHeight});
  for (auto state : {platform::Normal, platform::Highlighted}) {
    _resetPhoneBtn->setTitle(*buttonLabel, state);
    _resetPhoneBtn->setTitleColor(platform::Color::rgb(102, 102, 102), state);
  }
  _resetPhoneBtn->titleLabel().setFont(platform::Font::systemFont(16));
  _resetPhoneBtn->setClipsToBounds(true);
  _resetPhoneBtn->setExclusiveTouch(true);
  // shared_from_this requires the cell to be held by a shared_ptr already when initWithFrame runs.
  _resetPhoneBtn->addTarget(std::static_pointer_cast<QVTelephoneCell>(shared_from_this()), &QVTelephoneCell::resetTapped,
                            platform::TouchUpInside);
  addSubview(_resetPhoneBtn);
}

// The element's regexp when it has one, else kDefaultPattern.
bool QVTelephoneCell::isLegalLength() { return QVUtils::isValidateTextField(text(), mRegexP ? *mRegexP : kDefaultPattern); }

void QVTelephoneCell::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseCell::willRotateToInterfaceOrientation(orientation, duration);
  if (!_resetPhoneBtn) return;
  auto f = _resetPhoneBtn->frame();
  // Shifted right by the same offset the row widens by, so the button stays at the right edge.
  f.origin.x += QVUtils::rotatedOffset();
  _resetPhoneBtn->setFrame(f);
}

void QVTelephoneCell::modifyAction() {
  auto keep = shared_from_this();
  const std::string kind = payKindPrefix();
  QVQuorvelManager::trackEvent(kind + "change_phoneNO");
  // Stored in the shared data container after the event is tracked and before the delegate is
  // called.
  QVDataContainer::instance()->qvPayPrefix = kind + "phoneNO_change_";
  if (auto delegate = mTelephoneDelegate.lock()) delegate->modifyAction();
}
