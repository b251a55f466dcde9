#pragma once
// The payment form: the server's element list as a column of cells, one per element, in
// the server's order. It is the screens' one way in: the SMS and payment fragments, the
// first input problem in words, the wallet password enciphered, wiping secrets, and
// fresh key orders for the secure keypads. It keeps its height in step with its points
// cell.
//
// The screen is the form's delegate, every cell's delegate and the points cell's second
// height observer; it is held weakly. The form owns its cells, lines and the
// instalment view once placed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/json.hpp"
#include "platform/ui/view.hpp"
#include "plugin/views/qv_base_cell.hpp"
#include "plugin/views/qv_point_cell.hpp"

namespace platform {
class Control;
}
class QVBankNumCell;
class QVPasswordCell;
class QVWalletPwdCell;
class QVKeyboard;
class QVInstalmentViewBase;

class QVPaymentElementsViewDelegate : public QVTextFieldDelegate, public QVPointOffsetObserver {
 public:
  // The SMS cell's get-code button.
  virtual void smsCodeAction(platform::Control& /*sender*/) {}
  void observeValueForKeyPath(const std::string& /*keyPath*/, QVPointCell& /*cell*/, double /*value*/) override {}
};

class QVPaymentElementsView : public platform::View, public QVPointOffsetObserver {
 public:
  using Delegate = std::shared_ptr<QVPaymentElementsViewDelegate>;
  static constexpr double kSeparatorInset = 12;

  // The frame's height is replaced by the form's own. The instalment view, when given,
  // goes right under the card-number cell.
  static std::shared_ptr<QVPaymentElementsView> make(const platform::Rect& frame, const platform::Json& elements, const Delegate& delegate,
                                                     const std::shared_ptr<QVInstalmentViewBase>& instalmentView = nullptr,
                                                     double toplineLeftMargin = 0);
  QVPaymentElementsView() = default;
  ~QVPaymentElementsView() override;

  // The fragments carry what the payer typed: wiped texts.
  crypto::SecureString smsParams();
  crypto::SecureString paymentParams();
  std::optional<std::string> walletPayData();
  std::optional<std::string> checkSmsParamsError();
  std::optional<std::string> checkPaymentParamsError();
  // The form's input cells in form order.
  std::vector<std::shared_ptr<QVBaseCell>> elementArray() const;
  void cleanupSecretInfo();
  void cleanupPassword();
  // One secure field is cleared: only the keypad behind it forgets its keys, so a form
  // with several PIN or wallet-password fields keeps each field's marks in step with its
  // store.
  void cleanupPassword(const platform::TextField& cleared);
  // Empties every PIN and wallet-password field, marks and stored keys alike, and
  // leaves the other fields as they are: a refused payment spent the PIN it carried.
  void cleanupPasswordFields();
  void makeKeyboardRandom();
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  std::shared_ptr<QVPaymentElementsViewDelegate> textDelegate() const { return textDelegate_.lock(); }
  void setTextDelegate(const Delegate& delegate) { textDelegate_ = delegate; }

  void observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) override;

  // The kept cells, absent when the list has none (the last of a type wins).
  const std::shared_ptr<QVBankNumCell>& bankNumCell() const { return _bankNumCell; }
  const std::shared_ptr<QVPasswordCell>& securityCell() const { return _securityCell; }
  const std::shared_ptr<QVWalletPwdCell>& securityWalletCell() const { return _securityWalletCell; }
  const std::shared_ptr<QVPointCell>& pointCell() const { return _pointCell; }
  std::string typeName() const override { return "QVPaymentElementsView"; }

 private:
  void build(const platform::Rect& frame, const platform::Json& elements, const std::shared_ptr<QVInstalmentViewBase>& instalmentView);
  std::optional<std::string> firstProblem(bool smsOnly);
  // The PIN and wallet-password cells, each on its own keypad, in form order.
  std::vector<std::shared_ptr<QVPasswordCell>> secureCells() const;

  std::weak_ptr<QVPaymentElementsViewDelegate> _delegate;
  std::shared_ptr<QVPasswordCell> _securityCell;
  std::shared_ptr<QVWalletPwdCell> _securityWalletCell;
  std::shared_ptr<QVBankNumCell> _bankNumCell;
  std::shared_ptr<QVPointCell> _pointCell;
  double _toplineLeftMargin = 0;
  std::weak_ptr<QVPaymentElementsViewDelegate> textDelegate_;
  // The views that give pairs, in form order: input cells and hidden pairs.
  std::vector<platform::ViewRef> paramViews_;
};
