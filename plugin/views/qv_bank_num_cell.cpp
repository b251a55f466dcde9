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
  const Json* check = platform::member(rule, "isCheck");
  if (!check) return false;
  if (check->is_boolean()) return check->get<bool>();
  if (check->is_number()) return check->get<double>() == 1;
  return false;
}

std::size_t digitCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}
}  // namespace

void QVBankNumCell::initWithFrame(const platform::Rect& frame, const Json& content, const Delegate& delegate, bool lineFlag,
                                  const std::optional<std::string>& leftTitle) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, leftTitle);
  if (const Json* rules = platform::arrayMember(content, "regex")) mRegex_ = *rules;
  mMaxLen = kMaxLength;
  setLeftTitle(QVLocale::instance()->getStringById(kTitle));
  if (_readOnly) {
    redrawReadOnly();
  } else if (!isEmpty()) {
    // A server's number shows in groups like a typed one, so the length limit counts
    // the same blanks.
    regroup(QVUtils::getFormatCardID(text()).value_or("").size(), 0);
  }
}

std::string QVBankNumCell::text() const { return QVUtils::getNormalCardID(mTextField->text()); }

std::optional<std::string> QVBankNumCell::param() {
  if (isEmpty() || !mName) return std::nullopt;
  return paramsPair(*mName, text());
}

bool QVBankNumCell::isLegalLength() {
  const std::string digits = text();
  if (mRegex_) {
    for (const Json& rule : *mRegex_) {
      const auto pattern = platform::stringMember(rule, "pattern");
      if (!pattern || !QVUtils::isValidateTextField(digits, *pattern)) continue;
      if (ruleWantsLuhn(rule)) return QVUtils::checkCardId(platform::stringMember(rule, "prefix").value_or("") + digits);
      return digits.size() >= 13 && digits.size() <= 19;
    }
  }
  return QVUtils::checkCardId(digits);
}

void QVBankNumCell::textChanged(const std::string& typed) {
  auto keep = shared_from_this();
  const std::string shown = mTextField->text();
  // A selected blank frees no room: the field never holds more than 19 digits.
  const auto selection = mTextField->selectedRange();
  const std::string selected = platform::utf16Substring(shown, selection.location, selection.length).value_or("");
  if (digitCount(shown) - digitCount(selected) + digitCount(typed) > kMaxDigits) return;
  QVBaseCell::textChanged(typed);
  if (mTextField->text() == shown) return;  // a full field dropped the key
  const std::size_t caret = mTextField->selectedRange().location;
  const std::size_t before = platform::utf16Length(platform::utf16Substring(mTextField->text(), 0, caret).value_or(""));
  regroup(before % 5 == 0 ? caret + 1 : caret, mTextField->selectedRange().length);
}

void QVBankNumCell::deleteClick() {
  auto keep = shared_from_this();
  QVBaseCell::deleteClick();
  const auto selection = mTextField->selectedRange();
  regroup(selection.location, selection.length);
}

void QVBankNumCell::regroup(std::size_t caret, std::size_t selectionLength) {
  mTextField->setText(QVUtils::getFormatCardID(text()).value_or(""));
  mTextField->setSelectedRange({caret, selectionLength});
}

void QVBankNumCell::redrawReadOnly() {
  for (const auto& view : subviews()) view->setHidden(true);
  const double width = frame().width();
  readOnlyRow_ = platform::View::make({0, 0, width, kRowHeight});
  readOnlyRow_->setBackgroundColor(Color::whiteColor());
  // An absent label or value leaves its part out rather than showing a placeholder word.
  std::string line = platform::stringMember(content_, "label").value_or("");
  if (const auto value = platform::stringMember(content_, "value"); value && !value->empty()) line += (line.empty() ? "" : " ") + *value;
  auto label = QVViews::normalLabelWithFrame({kInset, 0, width - kInset, kRowHeight}, line, 16, qvlook::bodyTextColor());
  label->setLineBreakMode(platform::LineBreakMode::TruncatingMiddle);
  readOnlyRow_->addSubview(label);
  addSubview(readOnlyRow_);
  double height = kRowHeight;
  if (const auto tip = platform::stringMember(content_, "tip"); tip && !tip->empty()) {
    if (auto image = QVImageManager::instance()->imageNamed(kTipImage)) {
      const auto size = realSize(*image);
      addSubview(QVViews::normalImageViewWithFrame({kInset, kRowHeight - size.height, size.width, size.height}, image));
    }
    auto tipText = QVLableCell::make({kInset, kInset, width, 0}, *tip, platform::Font::systemFont(14), Color::rgb(102, 102, 102));
    auto band = platform::View::make({0, kRowHeight, width, tipText->frame().height() + 24});
    band->setBackgroundColor(Color::rgb(251, 235, 184));
    band->addSubview(tipText);
    addSubview(band);
    height = kRowHeight + tipText->frame().height() + 29;
  }
  auto f = frame();
  f.size.height = height;
  setFrame(f);
}
