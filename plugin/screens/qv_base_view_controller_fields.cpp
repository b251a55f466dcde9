// The field and keyboard rules: when Next may be tapped, what the points field takes, and
// the form making room for the keyboard.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_point_cell.hpp"
#include "plugin/views/qv_text_field.hpp"

namespace {
using qvlook::kBarHeight;
}  // namespace

// Fields.

bool QVBaseViewController::isEmptyCell(const platform::ViewRef& cell) const {
  auto base = std::dynamic_pointer_cast<QVBaseCell>(cell);
  return base && base->isEmpty();
}

namespace {
bool isPointsCell(const platform::ViewRef& cell) {
  auto base = std::dynamic_pointer_cast<QVBaseCell>(cell);
  return base && base->textField() && base->textField()->tag() == QVBaseViewController::kPointsFieldTag;
}
}  // namespace

bool QVBaseViewController::canEnableNextButton() const {
  for (const auto& cell : mTextFieldsArray) {
    // The points field may stay empty.
    if (!isPointsCell(cell) && isEmptyCell(cell)) return false;
  }
  return true;
}

void QVBaseViewController::applyNextEnabled(bool enabled) {
  if (mBtnNext) mBtnNext->setEnabled(enabled);
}

void QVBaseViewController::textFieldChangeType(long type) {
  if (type == kBecameNonEmpty || type == kBecameEmpty) applyNextEnabled(canEnableNextButton());
}

void QVBaseViewController::initTextFieldArray() {
  if (!_paymentElementsView) return;
  mTextFieldsArray.clear();
  for (const auto& cell : _paymentElementsView->elementArray()) mTextFieldsArray.push_back(cell);
}

void QVBaseViewController::textFieldDidBeginEditing(platform::TextField& field) {
  _keyboardWillHidden = false;
  mFocusTextField = std::static_pointer_cast<platform::TextField>(field.shared_from_this());
  if (auto box = field.superview()) box->layer().borderColor = QVUtils::focusedTextFieldBorderColor();
  if (field.tag() == kSecureFieldTag && _paymentElementsView) _paymentElementsView->makeKeyboardRandom();
}

bool QVBaseViewController::textFieldShouldEndEditing(platform::TextField& field) {
  if (auto box = field.superview()) box->layer().borderColor = QVUtils::borderColor();
  mFocusTextField.reset();
  applyNextEnabled(canEnableNextButton());
  _keyboardWillHidden = true;
  return true;
}

bool QVBaseViewController::textFieldShouldClear(platform::TextField& field) {
  if (field.tag() == kSecureFieldTag && _paymentElementsView) _paymentElementsView->cleanupPassword(field);
  if (field.tag() == kPointsFieldTag) {
    if (auto points = QVDataContainer::instance()->pointCell) points->shouldChangeAmout(0.0);
  }
  scheduleFieldCheck(std::static_pointer_cast<platform::TextField>(field.shared_from_this()));
  return true;
}

void QVBaseViewController::scheduleFieldCheck(const std::shared_ptr<platform::TextField>& field) {
  auto weak = weakSelf();
  std::weak_ptr<platform::TextField> weakField = field;
  platform::RunLoop::main().after(kFieldCheckDelay, [weak, weakField] {
    auto screen = weak.lock();
    auto f = weakField.lock();
    if (screen && f) screen->checkTextFieldClear(f);
  });
}

void QVBaseViewController::checkTextFieldClear(const std::shared_ptr<platform::TextField>& field) {
  if (field->text().empty()) applyNextEnabled(canEnableNextButton());
}

bool QVBaseViewController::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                                  const std::string& replacement) {
  auto fieldRef = std::static_pointer_cast<platform::TextField>(field.shared_from_this());
  const std::string current = field.text();
  const bool allowed = field.tag() != kPointsFieldTag || pointsChangeAllowed(field, range, replacement);
  // Quick rule: Next follows the keystroke at once instead of after the delayed check.
  if (allowed && range.location == 0) {
    std::size_t empty = 0;
    for (const auto& cell : mTextFieldsArray)
      if (isEmptyCell(cell)) ++empty;
    const bool points = field.tag() == kPointsFieldTag;
    if (empty == 1 && current.empty() && !replacement.empty()) {
      applyNextEnabled(true);
    } else if (current.size() == 1 && replacement.empty() && !points) {
      applyNextEnabled(false);
    } else if (range.length == current.size() && replacement.empty() && !points) {
      applyNextEnabled(false);
    }
  }
  scheduleFieldCheck(fieldRef);
  return allowed;
}

namespace {
// The field's text with the range replaced (ranges count UTF-16 units; the points field
// holds digits and a point only).
std::string replaced(const std::string& text, platform::TextRange range, const std::string& replacement) {
  const std::size_t from = std::min(range.location, text.size());
  const std::size_t length = std::min(range.length, text.size() - from);
  return text.substr(0, from) + replacement + text.substr(from + length);
}
bool isNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}
}  // namespace

bool QVBaseViewController::pointsChangeAllowed(platform::TextField& field, platform::TextRange range,
                                               const std::string& replacement) {
  auto points = QVDataContainer::instance()->pointCell;
  const std::string next = replaced(field.text(), range, replacement);
  if (!isNumber(replacement) && replacement != ".") {
    if (!replacement.empty()) return false;
    if (points) points->shouldChangeAmout(next);
    return true;
  }
  if (!QVUtils::isValidateTextField(next, "^[0-9]*\\.?[0-9]{0,2}$")) return false;
  if (QVDataContainer::instance()->maxCanUsePoint <= 0 || !points) return true;
  // Exact decimals, as the cell judges them: a cap the cell then refused would leave
  // the payer with an entry they never typed and cannot pay with.
  const auto capped = points->exceedsMaximum(next) ? points->cappedMaximum() : std::nullopt;
  if (!capped) {
    points->shouldChangeAmout(next);
    return true;
  }
  field.setText(*capped);
  points->shouldChangeAmout(*capped);
  return false;
}

// Keyboard.

bool QVBaseViewController::keyBoardWillChangeFrame(const platform::Notification& notification) {
  // A screen on top of the stack whose view has not loaded yet (pushed, its transition
  // still queued) has no form to make room in; it lays out for the keyboard it finds.
  if (!mScrollView) return false;
  if (_keyboardWillHidden && !mFocusTextField) return true;
  const auto& end = notification.userInfo.value("UIKeyboardFrameEndUserInfoKey", platform::Json::object());
  const double keyboard = std::min(end.value("height", 0.0), end.value("width", 0.0));
  const double duration = notification.userInfo.value("UIKeyboardAnimationDurationUserInfoKey", 0.25);
  // Where the form was before the keyboard first came, so that it goes back there once
  // the keyboard has gone (a keyboard that only changes keeps the first place).
  if (!offsetBeforeKeyboard_) offsetBeforeKeyboard_ = mScrollView->contentOffset();
  platform::Animations::beginAnimations("keyboard");
  platform::Animations::setAnimationDuration(duration);
  platform::Rect f = mScrollView->frame();
  mScrollView->setFrame(
      {f.x(), f.y(), f.width(), QVUtils::displayHeight() - QVUtils::statusBarHeight() - kBarHeight - keyboard});
  platform::Animations::commitAnimations();
  if (mFocusTextField)
    mScrollView->scrollRectToVisible(mFocusTextField->convertRect(mFocusTextField->bounds(), mScrollView.get()), true);
  return true;
}

bool QVBaseViewController::keyboareWillHide(const platform::Notification& notification) {
  if (!mScrollView) return false;
  const double duration = notification.userInfo.value("UIKeyboardAnimationDurationUserInfoKey", 0.25);
  platform::Animations::beginAnimations("keyboard");
  platform::Animations::setAnimationDuration(duration);
  mScrollView->setFrame(contentFrame());
  if (const auto before = std::exchange(offsetBeforeKeyboard_, std::nullopt)) {
    // Held within the content as it now fits (the screen may have turned meanwhile).
    const double bottom = std::max(0.0, mScrollView->contentSize().height - mScrollView->frame().height());
    mScrollView->setContentOffset({before->x, std::clamp(before->y, 0.0, bottom)});
  }
  platform::Animations::commitAnimations();
  return true;
}
