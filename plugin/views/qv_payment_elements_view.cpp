/*
 * Builds a payment form from the server's element list. Each element becomes one cell chosen by
 * its type, stacked downward with separator lines, with the instalment view placed under the
 * card-number cell. paramViews_ keeps, in element order, the views that give request params,
 * including zero-size hidden cells. The param builders, checks and cleanups all walk that list.
 * The points cell reports offset changes to the form and its delegate, and the form shifts what
 * lies below it.
 */
#include "plugin/views/qv_payment_elements_view.hpp"

#include <algorithm>
#include <cctype>

#include "platform/ui/control.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_bank_num_cell.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_instalment_view.hpp"
#include "plugin/views/qv_keyboard.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_picker_cells.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"

using platform::Color;
using platform::Rect;

namespace {
// Locale string ids for the three check messages.
constexpr int kTextSystemError = 12003;
constexpr int kTextEmpty = 12004;
constexpr int kTextIllegal = 12007;

Color separatorColor() { return Color::rgb(229, 229, 229); }

std::string lowered(std::string text) {
  // Converting through unsigned char keeps tolower defined for bytes above 127, and lowering makes
  // the type match ignore case.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::shared_ptr<QVLineView> line(const Rect& frame) {
  auto view = QVLineView::make(frame, separatorColor());
  view->setUserInteractionEnabled(false);
  return view;
}

// The field's name in messages: its placeholder, else the element's label, else its
// request name, so the payer is never told that "" is missing. The label as the server
// gave it, not the title row: the points cell rewrites its title as the payer types.
std::string fieldName(const QVBaseCell& cell) {
  if (auto placeholder = cell.value(); placeholder && !placeholder->empty()) return *placeholder;
  if (auto label = platform::stringMember(cell.content(), "label"); label && !label->empty()) return *label;
  return cell.mName.value_or("");
}
}  // namespace

std::shared_ptr<QVPaymentElementsView> QVPaymentElementsView::make(const Rect& frame, const platform::Json& elements,
                                                                   const Delegate& delegate,
                                                                   const std::shared_ptr<QVInstalmentViewBase>& instalmentView,
                                                                   double toplineLeftMargin) {
  // The form must be owned by a shared pointer before build, which calls shared_from_this to
  // register with the points cell.
  auto form = std::make_shared<QVPaymentElementsView>();
  form->_toplineLeftMargin = toplineLeftMargin;
  form->_delegate = delegate;
  form->textDelegate_ = delegate;
  form->build(frame, elements, instalmentView);
  return form;
}

void QVPaymentElementsView::build(const Rect& frame, const platform::Json& elements,
                                  const std::shared_ptr<QVInstalmentViewBase>& instalmentView) {
  const double width = frame.width();
  // The height stays 0 until every row is placed, then the end of build sets it to the total.
  setFrame({frame.x(), frame.y(), width, 0});
  setBackgroundColor(Color::clear());
  const auto delegate = _delegate.lock();
  const QVBaseCell::Delegate cellDelegate = delegate;
  double y = 0;
  // A non-array or empty list gives a form with no rows and no lines.
  const std::size_t count = elements.is_array() ? elements.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& element = elements[i];
    // The top line appears only when at least one element exists, starting at the given left
    // margin.
    if (i == 0) {
      addSubview(line({_toplineLeftMargin, 0, width, 1}));
      y = 1;
    }
    const Rect at{0, y, width, 0};
    // A missing type becomes "", which matches no branch.
    const std::string type = lowered(platform::stringMember(element, "type").value_or(""));
    std::shared_ptr<QVBaseCell> cell;
    platform::ViewRef shown;
    if (type == "pan") {
      _bankNumCell = QVBaseCell::make<QVBankNumCell>(at, element, cellDelegate);
      cell = _bankNumCell;
    } else if (type == "mobile") {
      cell = QVBaseCell::make<QVTelephoneCell>(at, element, cellDelegate);
    } else if (type == "sms") {
      auto sms = QVBaseCell::make<QVSmsCodeCell>(at, element, cellDelegate);
      // The SMS button is wired only if the delegate is alive during the build.
      if (delegate) sms->addSmsCodeTarget(delegate, &QVPaymentElementsViewDelegate::smsCodeAction);
      cell = sms;
    } else if (type == "cvn2") {
      cell = QVBaseCell::make<QVCvn2Cell>(at, element, cellDelegate);
    } else if (type == "expire") {
      cell = QVBaseCell::make<QVValidDateCell>(at, element, cellDelegate);
    } else if (type == "pwd") {
      _securityCell = QVBaseCell::make<QVPasswordCell>(at, element, cellDelegate);
      cell = _securityCell;
    } else if (type == "wallet_pay_pwd") {
      _securityWalletCell = QVBaseCell::make<QVWalletPwdCell>(at, element, cellDelegate);
      cell = _securityWalletCell;
    } else if (type == "text" || type == "cert_id") {
      cell = QVBaseCell::make<QVCommCell>(at, element, cellDelegate);
    } else if (type == "cert_type") {
      cell = QVBaseCell::make<QVCertSelectCell>(at, element, cellDelegate);
    } else if (type == "area_code") {
      cell = QVBaseCell::make<QVAreaCodeSelectCell>(at, element, cellDelegate);
    } else if (type == "user_name") {
      cell = QVBaseCell::make<QVUserNameCell>(at, element, cellDelegate);
    } else if (type == "password") {
      cell = QVBaseCell::make<QVUserPwdCell>(at, element, cellDelegate);
    } else if (type == "point") {
      _pointCell = QVBaseCell::make<QVPointCell>(at, element, cellDelegate);
      // The shared container records this points cell; the destructor clears it only while it is
      // still this one.
      QVDataContainer::instance()->pointCell = _pointCell;
      cell = _pointCell;
    } else if (type == "hidden") {
      // A hidden cell takes no height and is never shown, yet its name and value pair is still
      // sent with the params.
      auto hidden = QVHiddenCell::make({0, y, 0, 0}, platform::stringMember(element, "name"), platform::stringMember(element, "value"));
      hidden->setHidden(true);
      addSubview(hidden);
      paramViews_.push_back(hidden);
    } else if (type == "string") {
      // String rows are display-only: they stay out of paramViews_, so they give no param and face
      // no check.
      shown = QVStringCell::make(at, platform::stringMember(element, "label"), platform::stringMember(element, "value"), std::nullopt);
    }
    if (cell) {
      shown = cell;
      paramViews_.push_back(cell);
    }
    if (shown) {
      addSubview(shown);
      y += shown->frame().height();
    }
    // Only the first card-number element gets the instalment view. A view that already has a
    // superview is not moved. It keeps its size with x reset to 0.
    if (instalmentView && type == "pan" && !instalmentView->superview()) {
      const Rect own = instalmentView->frame();
      instalmentView->setFrame({0, y, own.width(), own.height()});
      addSubview(instalmentView);
      y += own.height();
    }
    // Separators sit on a row's last pixel. The last element's separator runs full width, and the
    // others are inset by kSeparatorInset.
    if (i + 1 == count) {
      addSubview(line({0, y - 1, width, 1}));
    } else {
      addSubview(line({kSeparatorInset, y - 1, width - kSeparatorInset, 1}));
    }
  }
  if (_pointCell) {
    _pointCell->addOffsetObserver(std::static_pointer_cast<QVPaymentElementsView>(shared_from_this()));
    if (delegate) _pointCell->addOffsetObserver(delegate);
  }
  setFrame({frame.x(), frame.y(), width, y});
}

QVPaymentElementsView::~QVPaymentElementsView() {
  textDelegate_.reset();
  if (_pointCell) {
    // Detaching the observers stops the points cell from calling back into a form being destroyed.
    _pointCell->removeAllObservers();
    // A newer form's points cell stays where it is.
    // A form going after the session's end must not start a new session model.
    auto container = QVDataContainer::existing();
    if (container && container->pointCell == _pointCell) container->pointCell.reset();
  }
}

crypto::SecureString QVPaymentElementsView::smsParams() {
  ParamsFragment out;
  // The SMS request takes only hidden pairs and the pairs of the card-number, phone and area-code
  // cells, in element order.
  for (const auto& view : paramViews_) {
    if (auto hidden = std::dynamic_pointer_cast<QVHiddenCell>(view)) {
      if (const auto pair = hidden->param()) out.append(*pair);
    } else if (std::dynamic_pointer_cast<QVBankNumCell>(view) || std::dynamic_pointer_cast<QVTelephoneCell>(view) ||
               std::dynamic_pointer_cast<QVAreaCodeSelectCell>(view)) {
      // The static cast holds because one of the dynamic casts above has already matched.
      if (const auto pair = std::static_pointer_cast<QVBaseCell>(view)->param()) out.append(*pair);
    }
  }
  return out.take();
}

// Every param view is asked. Views that give no pair add nothing.
crypto::SecureString QVPaymentElementsView::paymentParams() {
  ParamsFragment out;
  for (const auto& view : paramViews_) {
    if (auto hidden = std::dynamic_pointer_cast<QVHiddenCell>(view)) {
      if (const auto pair = hidden->param()) out.append(*pair);
    } else if (const auto pair = std::static_pointer_cast<QVBaseCell>(view)->param()) {
      out.append(*pair);
    }
  }
  return out.take();
}

std::optional<std::string> QVPaymentElementsView::walletPayData() {
  if (!_securityWalletCell) return std::nullopt;
  // Without a wallet password cell there is no pay data.
  return _securityWalletCell->keyboard()->getPayData();
}

std::optional<std::string> QVPaymentElementsView::firstProblem(bool smsOnly) {
  auto locale = QVLocale::instance();
  // Cells are checked in element order and the first problem wins. Within a cell, emptiness comes
  // before length, and length before the protected form.
  for (const auto& cell : elementArray()) {
    const bool isPoint = std::dynamic_pointer_cast<QVPointCell>(cell) != nullptr;
    // For SMS only card-number and phone cells are checked; the area code is not.
    if (smsOnly && !std::dynamic_pointer_cast<QVBankNumCell>(cell) && !std::dynamic_pointer_cast<QVTelephoneCell>(cell)) continue;
    // The points cell may be left empty.
    if (cell->isEmpty() && !isPoint) return locale->getStringById(kTextEmpty, {fieldName(*cell)});
    // Read-only cells skip the length check.
    if (!cell->isReadOnly() && !cell->isLegalLength()) return locale->getStringById(kTextIllegal, {fieldName(*cell)});
    // Marks without their protected form (the keypad's keys missing or unusable) must not
    // let a payment go without its PIN, nor a wallet payment without the host's check.
    const auto secure = std::dynamic_pointer_cast<QVPasswordCell>(cell);
    if (!smsOnly && secure && !secure->givesSecret()) return locale->getStringById(kTextSystemError);
  }
  return std::nullopt;
}

std::optional<std::string> QVPaymentElementsView::checkSmsParamsError() { return firstProblem(true); }
std::optional<std::string> QVPaymentElementsView::checkPaymentParamsError() { return firstProblem(false); }

// Keeps element order and drops views that are not QVBaseCell.
std::vector<std::shared_ptr<QVBaseCell>> QVPaymentElementsView::elementArray() const {
  std::vector<std::shared_ptr<QVBaseCell>> cells;
  for (const auto& view : paramViews_) {
    if (auto cell = std::dynamic_pointer_cast<QVBaseCell>(view)) cells.push_back(cell);
  }
  return cells;
}

void QVPaymentElementsView::cleanupSecretInfo() {
  for (const auto& cell : elementArray()) {
    // Read-only fields keep their text.
    if (cell->isReadOnly()) continue;
    if (std::dynamic_pointer_cast<QVPasswordCell>(cell) || std::dynamic_pointer_cast<QVCvn2Cell>(cell) ||
        std::dynamic_pointer_cast<QVValidDateCell>(cell) || std::dynamic_pointer_cast<QVUserPwdCell>(cell)) {
      // Clears the PIN, CVN2, expiry and user-password marks, then the call below wipes each
      // keypad's stored keystrokes.
      cell->textField()->setText("");
    }
  }
  cleanupPassword();
}

std::vector<std::shared_ptr<QVPasswordCell>> QVPaymentElementsView::secureCells() const {
  std::vector<std::shared_ptr<QVPasswordCell>> cells;
  for (const auto& cell : elementArray())
    if (auto secure = std::dynamic_pointer_cast<QVPasswordCell>(cell)) cells.push_back(secure);
  return cells;
}

void QVPaymentElementsView::cleanupPassword() {
  // Every PIN and wallet-password field has a keypad of its own: a form with two must
  // not keep the keystrokes of one behind the other's emptied marks.
  for (const auto& cell : secureCells()) cell->keyboard()->cleanSecurity();
}

void QVPaymentElementsView::cleanupPassword(const platform::TextField& cleared) {
  // The field is matched by address, so only the keypad behind that field is wiped.
  for (const auto& cell : secureCells())
    if (cell->textField().get() == &cleared) cell->keyboard()->cleanSecurity();
}

void QVPaymentElementsView::cleanupPasswordFields() {
  for (const auto& cell : secureCells()) {
    // Both the visible marks and the keypad's stored keystrokes are cleared, so the two stay in
    // step.
    cell->textField()->setText("");
    cell->keyboard()->cleanSecurity();
  }
}

void QVPaymentElementsView::makeKeyboardRandom() {
  for (const auto& cell : secureCells()) cell->keyboard()->refreshKeyBoard();
}

void QVPaymentElementsView::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  const double offset = QVUtils::rotatedOffset();
  for (const auto& view : subviews()) {
    // Cells and string rows are widened and told of the turn, while lines are only widened.
    // Subviews of any other type are left as they are.
    if (auto cell = std::dynamic_pointer_cast<QVBaseCell>(view)) {
      QVBaseCell::widen(cell, offset);
      cell->willRotateToInterfaceOrientation(orientation, duration);
    } else if (auto row = std::dynamic_pointer_cast<QVStringCell>(view)) {
      QVBaseCell::widen(row, offset);
      row->willRotateToInterfaceOrientation(orientation, duration);
    } else if (std::dynamic_pointer_cast<QVLineView>(view)) {
      // The separators run to the form's right edge, as the rows they part.
      QVBaseCell::widen(view, offset);
    }
  }
}

void QVPaymentElementsView::observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) {
  // Ignores other key paths, a zero shift, and the case where the container no longer holds a
  // points cell.
  if (keyPath != QVPointCell::kKeyPath || !QVDataContainer::instance()->pointCell || value == 0) return;
  const double bottom = cell.frame().maxY();
  for (const auto& view : subviews()) {
    const Rect frame = view->frame();
    // The cell's own separator sits on its last point and goes down with it.
    if (view.get() != &cell && frame.y() >= bottom - 1) view->setFrame({frame.x(), frame.y() + value, frame.width(), frame.height()});
  }
  const Rect own = frame();
  // The form grows by the same amount, so its owner can move what lies below it.
  setFrame({own.x(), own.y(), own.width(), own.height() + value});
}
