/*
 * Builds a cell's views top to bottom from the server element, carrying a running height y, then
 * makes y the frame's height. Keypad keys reach the cell as its keyboard's delegate. textChanged
 * and deleteClick edit the field at its selection through insertAtCaret and deleteAtCaret, and
 * each reports the empty or non-empty change to the weakly held screen. Subclasses override text,
 * param, isLegalLength and the key handlers, calling these bases first. The cell must already be
 * owned by a shared_ptr before initWithFrame runs, since the keypad delegate and the edits use
 * shared_from_this.
 */
#include "plugin/views/qv_base_cell.hpp"

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/text.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Color;
using platform::Rect;

namespace {

using qvtext::unlessEmpty;
}  // namespace

QVBaseCell::~QVBaseCell() = default;

void QVBaseCell::initWithFrame(const Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                               const std::optional<std::string>& leftTitle) {
  const double width = frame.width();
  // Kept whole so that subclasses can read their own keys from it after this returns.
  content_ = content;
  const auto label = unlessEmpty(platform::stringMember(content, "label"));
  const auto tip = unlessEmpty(platform::stringMember(content, "tip"));
  const auto initial = unlessEmpty(platform::stringMember(content, "value"));
  // Each init resets the limit; subclasses set their own after calling this.
  mMaxLen = 32;
  mName = platform::stringMember(content, "name");
  mPlaceHolder = platform::stringMember(content, "placeholder");

  double y = 0;
  // With a title row, the entry row starts five points below it: a 20-point title puts it at y =
  // 25.
  if (label) {
    mLabelCell = QVLableCell::make({kInset, 0, width - 2 * kInset, 0}, *label, platform::Font::systemFont(16),
                                   qvlook::bodyTextColor(), platform::TextAlignment::Left);
    addSubview(mLabelCell);
    y = mLabelCell->frame().height() + 5;
  }
  // The width is set first because addBGViewAtY sizes the white row from frame().width(); the
  // height stays 0 until y is known.
  setFrame({frame.x(), frame.y(), width, 0});
  addBGViewAtY(y);
  if (lineFlag) {
    _topLine = QVLineView::make({0, y, width, 1}, qvlook::lineColor());
    // Lines take no touches, so the bottom line, added above the field, does not swallow taps
    // meant for it.
    _topLine->setUserInteractionEnabled(false);
    addSubview(_topLine);
  }
  mTextField = QVViews::titleTextFieldWithTitle(leftTitle, {kInset, y, width - 2 * kInset, kRowHeight}, mPlaceHolder.value_or(""));
  addSubview(mTextField);
  y += kRowHeight;
  if (lineFlag) {
    _bottomLine = QVLineView::make({0, y - 1, width, 1}, qvlook::lineColor());
    _bottomLine->setUserInteractionEnabled(false);
    addSubview(_bottomLine);
  }
  mKeyboard = QVKeyboard::init();
  // self() needs the cell already held by a shared_ptr, which make<Cell> ensures by creating it
  // before calling this.
  mKeyboard->setMDelegate(std::static_pointer_cast<QVKeyboardDelegate>(self()));
  // The cell's keypad replaces the system keyboard as the field's input view, with no bar above
  // it.
  mTextField->inputView = mKeyboard;
  mTextField->inputAccessoryView = nullptr;

  if (tip) {
    if (auto image = QVImageManager::instance()->imageNamed(kTipImage)) {
      const auto size = realSize(*image);
      // The tip image sits on the entry row's bottom edge, overlapping it.
      tipImageView_ = QVViews::normalImageViewWithFrame({kInset, y - size.height, size.width, size.height}, image);
      addSubview(tipImageView_);
    }
    mTipCell = QVLableCell::make({kInset, kInset, width - 2 * kInset, 0}, *tip, platform::Font::systemFont(14), Color::rgb(102, 102, 102),
                                 platform::TextAlignment::Left);
    // The band is 24 points taller than the tip text's measured height.
    const double bandHeight = mTipCell->frame().height() + 24;
    tipBand_ = platform::View::make({0, y, width, bandHeight});
    tipBand_->setBackgroundColor(Color::rgb(251, 235, 184));
    tipBand_->addSubview(mTipCell);
    addSubview(tipBand_);
    y += bandHeight;
  }
  // The final height is the running y: title row, entry row and tip band.
  setFrame({frame.x(), frame.y(), width, y});
  setBackgroundColor(Color::clear());

  // The initial value goes in before read-only is applied, so a read-only cell still shows it.
  if (initial) setText(*initial);
  mRegexP = platform::stringMember(content, "regexp");
  // Only the exact text "true" makes the cell read-only.
  _readOnly = platform::stringMember(content, "readonly") == "true";
  shouldReadOnly(_readOnly);
  // Both this cell and its field hold the screen weakly, so cells never keep the screen alive.
  setTextFieldDelegate(delegate);
}

void QVBaseCell::addBGViewAtY(double y) {
  mBGView = platform::View::make({0, y, frame().width(), kRowHeight});
  mBGView->setBackgroundColor(Color::whiteColor());
  mBGView->setClipsToBounds(true);
  addSubview(mBGView);
}

void QVBaseCell::setLabelText(const std::string& text) {
  if (mLabelCell) mLabelCell->setLabelText(text);
}

void QVBaseCell::setLeftTitle(const std::optional<std::string>& title) {
  mTextField->leftView = QVViews::textFieldLeftLabelWithTitle(title);
}

void QVBaseCell::setText(const std::string& text) { mTextField->setText(text); }

std::string QVBaseCell::text() const { return mTextField->text(); }

std::optional<crypto::SecureString> QVBaseCell::param() {
  const std::string& current = mTextField->text();
  // The pair holds the text exactly as shown.
  if (current.empty() || !mName) return std::nullopt;
  return secretPair(*mName, current);
}

void QVBaseCell::setTextFieldDelegate(const Delegate& delegate) {
  mDelegate = delegate;
  mTextField->delegate = std::weak_ptr<platform::TextFieldDelegate>(delegate);
}

bool QVBaseCell::isEmpty() const { return mTextField->text().empty(); }

// Lengths are counted in UTF-16 units, the same units as the field's selection offsets.
bool QVBaseCell::isLegalLength() { return platform::utf16Length(mTextField->text()) <= mMaxLen; }

void QVBaseCell::doneClick() { mTextField->resignFirstResponder(); }

void QVBaseCell::textChanged(const std::string& text) {
  // Checked before the insert, while the field can still be empty.
  reportFirstInputIfEmpty();
  insertAtCaret(text);
}

void QVBaseCell::deleteClick() { deleteAtCaret(); }

void QVBaseCell::reportFirstInputIfEmpty() {
  if (!isEmpty()) return;
  if (auto event = firstInputEvent()) QVQuorvelManager::trackEvent(*event);
}

void QVBaseCell::insertAtCaret(const std::string& text) {
  auto keep = shared_from_this();
  const auto selection = mTextField->selectedRange();
  // Only a plain keystroke into a full field is dropped; replacing a selection skips the length
  // check.
  if (selection.length == 0 && platform::utf16Length(mTextField->text()) >= mMaxLen) return;
  std::string next = platform::utf16Replaced(mTextField->text(), selection.location, selection.length, text);
  mTextField->setText(std::move(next));
  wipeIfSecret(next);
  // The caret goes after the inserted text, counted in UTF-16 units.
  mTextField->setSelectedRange({selection.location + platform::utf16Length(text), 0});
  // For a one-unit key, a length of 1 after the insert means the field was empty before it.
  if (platform::utf16Length(mTextField->text()) == 1) sendChangeType(QVTextFieldDelegate::kBecameNonEmpty);
}

void QVBaseCell::deleteAtCaret() {
  auto keep = shared_from_this();
  auto selection = mTextField->selectedRange();
  if (selection.length == 0) {
    // There is nothing before the caret to delete.
    if (selection.location == 0) return;
    // A whole character as the payer sees it, never half of one.
    auto units = platform::toUtf16(mTextField->text());
    // With a character of two UTF-16 units before caret 5, start is 3, and both units are selected
    // for deletion.
    const std::size_t start = platform::previousCharacterStart(units, selection.location);
    // The UTF-16 copy of the text is wiped once the start has been found.
    wipeIfSecret(units);
    selection = {start, selection.location - start};
  }
  std::string next = platform::utf16Replaced(mTextField->text(), selection.location, selection.length, "");
  // Taken before the move, since the move leaves next unusable for this test.
  const bool empty = next.empty();
  mTextField->setText(std::move(next));
  wipeIfSecret(next);
  mTextField->setSelectedRange({selection.location, 0});
  if (empty) sendChangeType(QVTextFieldDelegate::kBecameEmpty);
}

void QVBaseCell::sendChangeType(long type) {
  // If the screen is already gone, nothing is sent and the edit still stands.
  if (auto delegate = mDelegate.lock()) delegate->textFieldChangeType(type);
}

void QVBaseCell::shouldReadOnly(bool readOnly) { mTextField->setUserInteractionEnabled(!readOnly); }

// Read from the field, so it follows later shouldReadOnly calls rather than the element's flag.
bool QVBaseCell::isReadOnly() const { return !mTextField->isUserInteractionEnabled(); }

void QVBaseCell::widen(const platform::ViewRef& view, double offset) {
  if (!view) return;
  auto f = view->frame();
  f.size.width += offset;
  view->setFrame(f);
}

void QVBaseCell::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  // The cell itself is widened by its owner (the form, a card block); the tip text's band
  // goes with the text, or the text would run past its yellow.
  for (const platform::ViewRef& view : {mBGView, platform::ViewRef(mTextField), platform::ViewRef(mKeyboard), platform::ViewRef(mLabelCell),
                                        platform::ViewRef(mTipCell), tipBand_, platform::ViewRef(_topLine), platform::ViewRef(_bottomLine)}) {
    widen(view, offset);
  }
  // The keypad, title and tip also get the rotation, to lay out their own contents again.
  if (mKeyboard) mKeyboard->willRotateToInterfaceOrientation(orientation, duration);
  if (mLabelCell) mLabelCell->willRotateToInterfaceOrientation(orientation, duration);
  if (mTipCell) mTipCell->willRotateToInterfaceOrientation(orientation, duration);
}

std::string QVBaseCell::eventPrefix() {
  const auto data = QVDataContainer::instance();
  // An empty qvPayPrefix counts as unset.
  if (data->qvPayPrefix && !data->qvPayPrefix->empty()) return *data->qvPayPrefix;
  return payKindPrefix();
}

std::string QVBaseCell::payKindPrefix() { return ::payKindPrefix(QVDataContainer::instance()->payType); }
