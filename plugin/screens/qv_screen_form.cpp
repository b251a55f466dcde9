// The form rules: when Next may be tapped, what the points field takes, the form's
// checks, and the form making room for the keyboard.
#include "plugin/screens/qv_screen_form.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_check_box_view.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"
#include "plugin/views/qv_text_field.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvlook::kBarHeight;
using qvtext::text;

bool isEmptyCell(const platform::ViewRef& cell) {
  auto base = std::dynamic_pointer_cast<QVBaseCell>(cell);
  return base && base->isEmpty();
}

bool isPointsCell(const platform::ViewRef& cell) {
  auto base = std::dynamic_pointer_cast<QVBaseCell>(cell);
  return base && base->textField() && base->textField()->tag() == QVScreenForm::kPointsFieldTag;
}

// The form's SMS cell, wherever the screen laid the form out.
std::shared_ptr<QVSmsCodeCell> firstSmsCell(const platform::ViewRef& root) {
  if (!root) return nullptr;
  for (const auto& child : root->subviews()) {
    if (auto cell = std::dynamic_pointer_cast<QVSmsCodeCell>(child)) return cell;
    if (auto inner = firstSmsCell(child)) return inner;
  }
  return nullptr;
}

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

QVScreenForm::QVScreenForm(platform::ViewController& screen, const std::shared_ptr<platform::ScrollView>& scrollView,
                           QVScreenOverlay& overlay)
    : screen_(screen), scrollView_(scrollView), overlay_(overlay) {}

// Next.

bool QVScreenForm::canEnableNextButton() const {
  for (const auto& cell : mTextFieldsArray) {
    // The points field may stay empty.
    if (!isPointsCell(cell) && isEmptyCell(cell)) return false;
  }
  return true;
}

void QVScreenForm::applyNextEnabled(bool enabled) {
  if (mBtnNext) mBtnNext->setEnabled(enabled);
}

// Fields.

void QVScreenForm::textFieldChangeType(long type) {
  if (type == QVTextFieldDelegate::kBecameNonEmpty || type == QVTextFieldDelegate::kBecameEmpty)
    applyNextEnabled(canEnableNextButton());
}

void QVScreenForm::initTextFieldArray() {
  if (!_paymentElementsView) return;
  mTextFieldsArray.clear();
  for (const auto& cell : _paymentElementsView->elementArray()) mTextFieldsArray.push_back(cell);
}

void QVScreenForm::resignFocus() {
  if (mFocusTextField) mFocusTextField->resignFirstResponder();
  mFocusTextField.reset();
}

void QVScreenForm::textFieldDidBeginEditing(platform::TextField& field) {
  _keyboardWillHidden = false;
  mFocusTextField = std::static_pointer_cast<platform::TextField>(field.shared_from_this());
  if (auto box = field.superview()) box->layer().borderColor = QVUtils::focusedTextFieldBorderColor();
  if (field.tag() == kSecureFieldTag && _paymentElementsView) _paymentElementsView->makeKeyboardRandom();
}

bool QVScreenForm::textFieldShouldEndEditing(platform::TextField& field) {
  if (auto box = field.superview()) box->layer().borderColor = QVUtils::borderColor();
  mFocusTextField.reset();
  applyNextEnabled(canEnableNextButton());
  _keyboardWillHidden = true;
  return true;
}

bool QVScreenForm::textFieldShouldClear(platform::TextField& field) {
  if (field.tag() == kSecureFieldTag && _paymentElementsView) _paymentElementsView->cleanupPassword(field);
  if (field.tag() == kPointsFieldTag) {
    if (auto points = QVDataContainer::instance()->pointCell) points->shouldChangeAmout(0.0);
  }
  scheduleFieldCheck(std::static_pointer_cast<platform::TextField>(field.shared_from_this()));
  return true;
}

void QVScreenForm::scheduleFieldCheck(const std::shared_ptr<platform::TextField>& field) {
  // The form lives as long as its screen does.
  std::weak_ptr<platform::ViewController> weak = screen_.weak_from_this();
  std::weak_ptr<platform::TextField> weakField = field;
  platform::RunLoop::main().after(kFieldCheckDelay, [this, weak, weakField] {
    auto screen = weak.lock();
    auto f = weakField.lock();
    if (screen && f) checkTextFieldClear(f);
  });
}

void QVScreenForm::checkTextFieldClear(const std::shared_ptr<platform::TextField>& field) {
  if (field->text().empty()) applyNextEnabled(canEnableNextButton());
}

bool QVScreenForm::shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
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

bool QVScreenForm::pointsChangeAllowed(platform::TextField& field, platform::TextRange range,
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

// Checks and the form's parameters.

bool QVScreenForm::checkSmsParams() {
  if (!_paymentElementsView) return true;
  if (auto problem = _paymentElementsView->checkSmsParamsError()) {
    overlay_.showAlertViewWithMessage(problem);
    return false;
  }
  return true;
}

bool QVScreenForm::checkPaymentParams() {
  if (_paymentElementsView) {
    if (auto problem = _paymentElementsView->checkPaymentParamsError()) {
      overlay_.showAlertViewWithMessage(problem);
      return false;
    }
  }
  if (auto box = std::dynamic_pointer_cast<QVCheckBoxView>(scrollView_ ? scrollView_->viewWithTag(kAgreementBoxTag)
                                                                       : nullptr)) {
    // A box the server did not mark required is an option, never a barrier; one it did
    // mark stops the payment even when it gave no text to say so.
    if (box->isRequired() && !box->mSelected()) {
      overlay_.showAlertViewWithMessage(qvtext::unlessEmpty(box->errorInfo()).value_or(text(12006)));
      return false;
    }
  }
  return true;
}

crypto::SecureString QVScreenForm::smsParams() const {
  return _paymentElementsView ? _paymentElementsView->smsParams() : crypto::SecureString();
}

crypto::SecureString QVScreenForm::paymentParams() const {
  return _paymentElementsView ? _paymentElementsView->paymentParams() : crypto::SecureString();
}

std::optional<std::string> QVScreenForm::walletPayData() const {
  return _paymentElementsView ? _paymentElementsView->walletPayData() : std::nullopt;
}

void QVScreenForm::cleanSecretParams() {
  if (_paymentElementsView) _paymentElementsView->cleanupSecretInfo();
  applyNextEnabled(canEnableNextButton());
}

void QVScreenForm::cleanupPasswordFields() {
  if (!_paymentElementsView) return;
  _paymentElementsView->cleanupPasswordFields();
  applyNextEnabled(canEnableNextButton());
}

void QVScreenForm::enableSmsButton() {
  if (auto sms = firstSmsCell(_paymentElementsView)) sms->enableButton();
}

void QVScreenForm::disableSmsButton() {
  if (auto sms = firstSmsCell(_paymentElementsView)) sms->disableButton();
}

void QVScreenForm::observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) {
  if (keyPath != QVPointCell::kKeyPath || !QVDataContainer::instance()->pointCell || !scrollView_) return;
  const platform::Rect rect = cell.convertRect(cell.bounds(), scrollView_.get());
  scrollView_->scrollRectToVisible(rect, true);
  for (const auto& child : scrollView_->subviews()) {
    platform::Rect f = child->frame();
    if (f.y() > rect.maxY()) {
      f.origin.y += value;
      child->setFrame(f);
    }
  }
  auto content = scrollView_->contentSize();
  content.height += value;
  scrollView_->setContentSize(content);
}

// Keyboard.

bool QVScreenForm::keyBoardWillChangeFrame(const platform::Notification& notification) {
  // A screen on top of the stack whose view has not loaded yet (pushed, its transition
  // still queued) has no form to make room in; it lays out for the keyboard it finds.
  if (!scrollView_) return false;
  if (_keyboardWillHidden && !mFocusTextField) return true;
  const auto& end = notification.userInfo.value("UIKeyboardFrameEndUserInfoKey", platform::Json::object());
  const double keyboard = std::min(end.value("height", 0.0), end.value("width", 0.0));
  const double duration = notification.userInfo.value("UIKeyboardAnimationDurationUserInfoKey", 0.25);
  // Where the form was before the keyboard first came, so that it goes back there once
  // the keyboard has gone (a keyboard that only changes keeps the first place).
  if (!offsetBeforeKeyboard_) offsetBeforeKeyboard_ = scrollView_->contentOffset();
  platform::Animations::beginAnimations("keyboard");
  platform::Animations::setAnimationDuration(duration);
  platform::Rect f = scrollView_->frame();
  scrollView_->setFrame(
      {f.x(), f.y(), f.width(), QVUtils::displayHeight() - QVUtils::statusBarHeight() - kBarHeight - keyboard});
  platform::Animations::commitAnimations();
  if (mFocusTextField)
    scrollView_->scrollRectToVisible(mFocusTextField->convertRect(mFocusTextField->bounds(), scrollView_.get()), true);
  return true;
}

bool QVScreenForm::keyboareWillHide(const platform::Notification& notification, const platform::Rect& contentFrame) {
  if (!scrollView_) return false;
  const double duration = notification.userInfo.value("UIKeyboardAnimationDurationUserInfoKey", 0.25);
  platform::Animations::beginAnimations("keyboard");
  platform::Animations::setAnimationDuration(duration);
  scrollView_->setFrame(contentFrame);
  if (const auto before = std::exchange(offsetBeforeKeyboard_, std::nullopt)) {
    // Held within the content as it now fits (the screen may have turned meanwhile).
    const double bottom = std::max(0.0, scrollView_->contentSize().height - scrollView_->frame().height());
    scrollView_->setContentOffset({before->x, std::clamp(before->y, 0.0, bottom)});
  }
  platform::Animations::commitAnimations();
  return true;
}
