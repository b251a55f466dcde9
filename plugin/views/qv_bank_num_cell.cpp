/*
 * Implements the card-number cell. Keypad keystrokes go through the base cell's insert and delete
 * at the caret. Every change that lands is followed by regroup, which rebuilds the field's text
 * from its bare digits and puts the caret back. digits() is the one source of the number for the
 * pair, the length check and regrouping, so group blanks never reach the server. A read-only
 * element hides the whole entry layout and draws a one-line row, plus an optional tip band,
 * instead.
 */
#include "plugin/views/qv_bank_num_cell.hpp"

#include <algorithm>

#include "platform/foundation/text.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Color;
using platform::Json;

namespace {
// "isCheck" counts only as the boolean true or the number 1; a text is not true.
bool ruleWantsLuhn(const Json& rule) {
  // A missing key means no Luhn check; the number is compared as a double, so 1.0 also counts and
  // 2 does not.
  const Json* check = platform::member(rule, "isCheck");
  if (!check) return false;
  if (check->is_boolean()) return check->get<bool>();
  if (check->is_number()) return check->get<double>() == 1;
  return false;
}

// Past any text: the field puts the caret at the end.
constexpr std::size_t kCaretAtEnd = static_cast<std::size_t>(-1);

// Counts ASCII digits only, so group blanks and any other characters are skipped: "1234 56" gives
// 6.
std::size_t digitCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}
}  // namespace

void QVBankNumCell::initWithFrame(const platform::Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                  const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  // Set after the base's setup; the base's edit paths read this flag on each keystroke, so every
  // later working copy is wiped.
  mTextField->wipesText = true;
  if (const Json* rules = platform::arrayMember(content, "regex")) mRegex_ = *rules;
  // Replaces the base's 32 with room for 19 digits and their blanks; the base's insertAtCaret
  // refuses plain keys against this limit.
  mMaxLen = kMaxLength;
  // Replaces whatever left title the caller passed with the localized card-number title.
  setLeftTitle(QVLocale::instance()->getStringById(kTitle));
  if (_readOnly) {
    redrawReadOnly();
  } else if (!isEmpty()) {
    // A server's number shows in groups like a typed one, so the length limit counts
    // the same blanks.
    regroup(kCaretAtEnd, 0);
  }
}

std::string QVBankNumCell::text() const { return QVUtils::getNormalCardID(mTextField->text()); }

crypto::SecureString QVBankNumCell::digits() const {
  const std::string& shown = mTextField->text();
  crypto::SecureString out;
  // Reserving the shown length means the pushes below never need to grow the buffer.
  out.reserve(shown.size());
  for (char c : shown)
    if (c != ' ') out.push_back(c);
  return out;
}

std::optional<crypto::SecureString> QVBankNumCell::param() {
  // As in the base, an empty or unnamed cell gives no pair, but the pair carries the digits rather
  // than the grouped text.
  if (isEmpty() || !mName) return std::nullopt;
  return secretPair(*mName, digits());
}

bool QVBankNumCell::isLegalLength() {
  const crypto::SecureString number = digits();
  if (mRegex_) {
    // Rules without a pattern, or whose pattern does not match, are passed over; the first match
    // returns, so rule order decides.
    for (const Json& rule : *mRegex_) {
      const auto pattern = platform::stringMember(rule, "pattern");
      if (!pattern || !QVUtils::matchesPattern(number, *pattern)) continue;
      if (ruleWantsLuhn(rule)) {
        // The prefix goes in front of the digits, in wiped storage, before the Luhn check: prefix
        // "9" and digits "1234" are checked as "91234".
        crypto::SecureString prefixed(platform::stringMember(rule, "prefix").value_or(""));
        prefixed.append(number);
        return QVUtils::checkCardId(prefixed.view());
      }
      // A matching rule without the check accepts any length from 13 to 19 digits, with or without
      // a valid Luhn digit.
      return number.size() >= 13 && number.size() <= 19;
    }
  }
  // With no rules, or none matching, the plain Luhn check decides.
  return QVUtils::checkCardId(number.view());
}

void QVBankNumCell::textChanged(const std::string& typed) {
  // Keeps the cell owned until the edit ends, whatever the calls below do to its other owners.
  auto keep = shared_from_this();
  const std::string& shown = mTextField->text();
  // A selected blank frees no room: the field never holds more than 19 digits.
  const auto selection = mTextField->selectedRange();
  // The selection is in UTF-16 units; it is turned into byte offsets before its digits are
  // counted, so selecting "4 56" in "1234 5678" counts 3.
  const std::size_t from = platform::utf8Offset(shown, selection.location);
  const std::string_view rest = std::string_view(shown).substr(from);
  const std::size_t selected = digitCount(rest.substr(0, platform::utf8Offset(rest, selection.length)));
  // With 19 digits shown, nothing selected and one digit typed, 19 - 0 + 1 = 20 > 19, so the key
  // is dropped before the base sees it.
  if (digitCount(shown) - selected + digitCount(typed) > kMaxDigits) return;
  // Measured before the base's insert so that a key the base refused can be told from one it took.
  const std::size_t lengthBefore = platform::utf16Length(shown);
  QVBaseCell::textChanged(typed);
  // A full field dropped the key.
  if (selection.length == 0 && platform::utf16Length(mTextField->text()) == lengthBefore) return;
  // The caret (a UTF-16 offset) lands on a group's blank after every fourth digit.
  const std::size_t caret = mTextField->selectedRange().location;
  // With "1234" and the caret at 4, typing 5 leaves the caret at 5. In "1234 5" that offset sits
  // before the 5, so 5 % 5 == 0 moves it to 6.
  regroup(caret % 5 == 0 ? caret + 1 : caret, mTextField->selectedRange().length);
}

void QVBankNumCell::deleteClick() {
  auto keep = shared_from_this();
  QVBaseCell::deleteClick();
  const auto selection = mTextField->selectedRange();
  // Regroups with the caret where the base's deletion left it, so the blanks close up around the
  // gap.
  regroup(selection.location, selection.length);
}

void QVBankNumCell::regroup(std::size_t caret, std::size_t selectionLength) {
  // The field keeps its own copy of the text; the local buffer, whatever the move left in it, is
  // then wiped over its full capacity.
  std::string next = QVUtils::formatCardID(digits());
  mTextField->setText(std::move(next));
  crypto::secureWipe(next.data(), next.capacity());
  // The selection is set after the text, since its offsets refer to the regrouped text.
  mTextField->setSelectedRange({caret, selectionLength});
}

void QVBankNumCell::redrawReadOnly() {
  // Hides the base's title row, entry row, lines and tip rather than removing them.
  for (const auto& view : subviews()) view->setHidden(true);
  const double width = frame().width();
  readOnlyRow_ = platform::View::make({0, 0, width, kRowHeight});
  readOnlyRow_->setBackgroundColor(Color::whiteColor());
  // An absent label or value leaves its part out rather than showing a placeholder word.
  std::string line = platform::stringMember(content_, "label").value_or("");
  // Label "Card" and value "6222" give "Card 6222"; a value alone gives "6222", with no leading
  // blank.
  if (const auto value = platform::stringMember(content_, "value"); value && !value->empty()) line += (line.empty() ? "" : " ") + *value;
  auto label = QVViews::normalLabelWithFrame({kInset, 0, width - kInset, kRowHeight}, line, 16, qvlook::bodyTextColor());
  // Middle truncation keeps both the start of the label and the end of the value in view.
  label->setLineBreakMode(platform::LineBreakMode::TruncatingMiddle);
  readOnlyRow_->addSubview(label);
  addSubview(readOnlyRow_);
  double height = kRowHeight;
  if (const auto tip = platform::stringMember(content_, "tip"); tip && !tip->empty()) {
    if (auto image = QVImageManager::instance()->imageNamed(kTipImage)) {
      const auto size = realSize(*image);
      // The tip image sits on the row's bottom edge, as in the base's layout.
      addSubview(QVViews::normalImageViewWithFrame({kInset, kRowHeight - size.height, size.width, size.height}, image));
    }
    auto tipText = QVLableCell::make({kInset, kInset, width, 0}, *tip, platform::Font::systemFont(14), Color::rgb(102, 102, 102));
    auto band = platform::View::make({0, kRowHeight, width, tipText->frame().height() + 24});
    band->setBackgroundColor(Color::rgb(251, 235, 184));
    band->addSubview(tipText);
    addSubview(band);
    // Five points more than the band itself, which is the tip text plus 24.
    height = kRowHeight + tipText->frame().height() + 29;
  }
  // The frame's height is replaced to fit the row and any band, so the owner can lay out by it.
  auto f = frame();
  f.size.height = height;
  setFrame(f);
}
