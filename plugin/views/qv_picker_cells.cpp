/*
 * Builds form cells whose value is picked from a list: each subclass fills matching name and code
 * lists, and the base cell hides its own field and lays a clear button with a display-only text
 * field over the entry band. The hidden field holds the chosen code, which param() sends, and the
 * mask field shows the name at the same index. initWithFrame must run prepareLists, then addMask,
 * then the first setDefaultAtIndex, because setDefaultAtIndex writes both fields and reads both
 * lists. A tap opens a QVListView over the delegate's screen, and a pick comes back through
 * listView, which updates the index and both fields.
 */
#include "plugin/views/qv_picker_cells.hpp"

#include <cmath>

#include "platform/foundation/text.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Rect;

namespace {

// Inclusive string-table ids of the certificate entries: prepareLists reads each id from 14001 to
// 14008, which is eight entries.
constexpr int kFirstCertType = 14001, kLastCertType = 14008;


// A table without the text shows no left title at all.
std::optional<std::string> leftTitle(int id) {
  std::string text = qvtext::text(id);
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

void track(const std::optional<std::string>& event) {
  // Types without an event return none, so nothing is recorded for them.
  if (event) QVQuorvelManager::trackEvent(*event);
}

}  // namespace

void QVPickerCell::initWithFrame(const Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                                 const std::optional<std::string>& title) {
  QVBaseCell::initWithFrame(frame, content, delegate, lineFlag, title);
  mMaxLen = 2;
  mTextField->setHidden(true);
  // Names go into mPickerData_ and codes into _valueArray. Both lists grow together, so index i
  // means the same row in each.
  prepareLists(mPickerData_, _valueArray);
  addMask();
  // With empty lists _currentIndex stays -1, so the mask stays blank and param() gives nothing.
  if (!_valueArray.empty()) {
    _currentIndex = 0;
    // Row 0 is shown first. A code equal to _defaultValue then moves the choice, so the matching
    // setDefaultAtIndex runs a second time. With "852" matching row 1, a cell that has a
    // shown-choice event records it twice.
    setDefaultAtIndex(0);
    if (_defaultValue) {
      for (std::size_t i = 0; i < _valueArray.size(); ++i) {
        if (_valueArray[i] == *_defaultValue) {
          _currentIndex = static_cast<std::int64_t>(i);
          setDefaultAtIndex(_currentIndex);
          break;
        }
      }
    }
  }
  // isReadOnly is already settled by the base initWithFrame call above, so a read-only cell gets
  // no arrow.
  if (!isReadOnly()) addArrow();
}

void QVPickerCell::addMask() {
  // The button takes the background view's frame, so it covers the entry band exactly.
  _selectBtn = platform::Button::make(platform::ButtonType::Custom, mBGView->frame());
  _selectBtn->setBackgroundColor(platform::Color::clear());
  _selectBtn->setExclusiveTouch(true);
  _selectBtn->addTarget(std::static_pointer_cast<QVPickerCell>(shared_from_this()), &QVPickerCell::startChoose,
                        platform::TouchUpInside);
  const double width = _selectBtn->bounds().width();
  // The field is inset kInset on each side and is one row high. For example, a button 375 wide
  // with an inset of 12 gives {12, 0, 351, 44}.
  _maskTextField =
      QVViews::titleTextFieldWithTitle(leftTitle(leftTitleId()), {kInset, 0, width - 2 * kInset, kRowHeight}, "");
  // The field only displays text, so touches reach the button beneath it.
  _maskTextField->setUserInteractionEnabled(false);
  _selectBtn->addSubview(_maskTextField);
  addSubview(_selectBtn);
}

void QVPickerCell::addArrow() {
  auto image = QVImageManager::instance()->imageNamed(qvlook::kArrowImage);
  // Without the image, mPullView stays null, and the rotation handler checks for that.
  if (!image) return;
  const platform::Size size = realSize(*image);
  const Rect button = _selectBtn->bounds();
  mPullView = platform::ImageView::make(image);
  // The arrow sits kInset from the button's right edge and is centred vertically, so in a 44-high
  // band its centre y is 22.
  mPullView->setFrame(
      {button.width() - kInset - size.width, (button.height() - size.height) / 2, size.width, size.height});
  mPullView->setTransform(platform::AffineTransform::rotation(-M_PI / 2));
  mPullView->setUserInteractionEnabled(false);
  _selectBtn->addSubview(mPullView);
}

void QVPickerCell::setText(const std::string& text) { _defaultValue = text; }

// The cell can be read-only before its mask exists (the base construction decides it),
// so the whole cell is switched.
void QVPickerCell::shouldReadOnly(bool readOnly) {
  QVBaseCell::shouldReadOnly(readOnly);
  setUserInteractionEnabled(!readOnly);
}

std::optional<crypto::SecureString> QVPickerCell::param() {
  // No name, or no choice (index -1), gives no pair. Otherwise the hidden field's code is paired
  // with the name.
  if (!mName || _currentIndex < 0) return std::nullopt;
  return secretPair(*mName, mTextField->text());
}

void QVPickerCell::setDefaultAtIndex(std::int64_t index) {
  // This range check rejects -1 and any index on empty lists, leaving both fields as they were.
  if (index < 0 || index >= static_cast<std::int64_t>(_valueArray.size())) return;
  const auto i = static_cast<std::size_t>(index);
  mTextField->setText(_valueArray[i]);
  _maskTextField->setText(mPickerData_[i]);
  // Every shown choice reports, including the ones set during construction.
  track(shownChoiceEvent());
}

void QVPickerCell::startChoose(platform::Control&) {
  // Holding a shared pointer keeps this cell alive for the rest of the call, even if the delegate
  // lets go of it.
  auto keep = shared_from_this();
  auto delegate = mDelegate.lock();
  // The notice goes out before the checks below, so a delegate that is not a view controller, or a
  // cell with an empty list, still hears of the tap.
  if (delegate) delegate->textFieldWillChange(*this);
  auto screen = std::dynamic_pointer_cast<platform::ViewController>(delegate);
  if (!screen || mPickerData_.empty()) return;
  auto view = screen->view();
  // The list covers the whole screen view, starts at the current row and is added as the last
  // subview, so it sits on top.
  auto list = QVListView::initWithFrame(view->bounds(), mPickerData_);
  list->delegate = std::static_pointer_cast<QVPickerCell>(shared_from_this());
  list->selectedIndex = _currentIndex;
  list->headerTitle = qvtext::text(listHeaderId());
  view->addSubview(list);
}

void QVPickerCell::listView(QVListView&, std::int64_t index) {
  // A valid pick records the pick event first, and then the shown-choice event through
  // setDefaultAtIndex.
  if (index < 0 || index >= static_cast<std::int64_t>(_valueArray.size())) return;
  track(pickEvent());
  _currentIndex = index;
  setDefaultAtIndex(index);
}

void QVPickerCell::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseCell::willRotateToInterfaceOrientation(orientation, duration);
  // The mask widens by the offset, and the arrow shifts by the same amount, so it stays at the
  // right edge.
  const double offset = QVUtils::rotatedOffset();
  widen(_selectBtn, offset);
  if (mPullView) {
    const platform::Point c = mPullView->center();
    mPullView->setCenter({c.x + offset, c.y});
  }
}

void QVCertSelectCell::prepareLists(std::vector<std::string>& names, std::vector<std::string>& codes) const {
  // "01：身份证": the code, a full-width colon, the name.
  for (int id = kFirstCertType; id <= kLastCertType; ++id) {
    const std::string entry = qvtext::text(id);
    // The first two UTF-16 units are the code, and the name starts at unit 3. An entry of three
    // units or fewer gets an empty name, and a failed substring gives empty text.
    codes.push_back(platform::utf16Substring(entry, 0, 2).value_or(""));
    const std::size_t length = platform::utf16Length(entry);
    names.push_back(length > 3 ? platform::utf16Substring(entry, 3, length - 3).value_or("") : "");
  }
}

// Legal only when the field holds exactly two UTF-16 units.
bool QVCertSelectCell::isLegalLength() { return platform::utf16Length(text()) == 2; }

void QVAreaCodeSelectCell::prepareLists(std::vector<std::string>& names, std::vector<std::string>& codes) const {
  const auto& areaCodes = QVDataContainer::instance()->areaCodes;
  // Missing or non-array area codes leave both lists empty, so the cell has no choice.
  if (!areaCodes || !areaCodes->is_array()) return;
  for (const auto& entry : *areaCodes) {
    // An entry that is not a list of texts has no code to send.
    if (!entry.is_array() || entry.empty() || !entry.front().is_string() || !entry.back().is_string()) continue;
    // The code is the first element and the name is the last, so two-element entries work as well
    // as three-element ones.
    codes.push_back(entry.front().get<std::string>());
    names.push_back(entry.back().get<std::string>());
  }
}
