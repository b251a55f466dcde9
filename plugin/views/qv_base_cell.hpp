#pragma once
// The common base of the payment form's input cells. One cell shows one server form
// element (a dictionary of texts: "label", "name", "value", "tip", "placeholder",
// "readonly", "regexp", and keys of its own type) as an optional title row, a white
// 44-point entry row with a left title and a field, and an optional yellow tip band. It
// owns the numeric keypad that is the field's input view, applies the keypad's
// keystrokes at the caret, and gives its request pair.
//
// Lifetime: made by QVBaseCell::make<Cell>() (the cell class named every time), which
// runs the cell's initWithFrame once the object is owned (the keypad holds the cell
// weakly as its delegate). The delegate, the screen, is held weakly and is also the
// field's text-field delegate. An element key that is missing or not a text reads as
// absent everywhere: no title row, no tip, no name (and so no pair), no pattern.
#include <memory>
#include <optional>
#include <string>

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/json.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/text_field.hpp"
#include "plugin/views/qv_keyboard.hpp"
#include "plugin/views/qv_lable_cell.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_params.hpp"
#include "plugin/views/qv_text_field.hpp"

class QVBaseCell;

// How cells report to the screen. The screen is also the cells' field delegate, so it
// takes the platform's text-field messages through the same object.
class QVTextFieldDelegate : public platform::TextFieldDelegate {
 public:
  static constexpr long kBecameNonEmpty = 0;  // a keypad keystroke into an empty field
  static constexpr long kBecameEmpty = 1;     // a keypad deletion left the field empty
  virtual void textFieldChangeType(long type) = 0;
  // A picker cell is about to open its list.
  virtual void textFieldWillChange(QVBaseCell& /*cell*/) {}
};

class QVBaseCell : public platform::View, public QVKeyboardDelegate {
 public:
  using Delegate = std::shared_ptr<QVTextFieldDelegate>;
  static constexpr double kInset = qvlook::kInset;
  static constexpr double kRowHeight = qvlook::kRowHeight;
  static constexpr int kTipImage = 20020;

  template <class Cell>
  static std::shared_ptr<Cell> make(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate) {
    return make<Cell>(frame, content, delegate, false, std::nullopt);
  }
  template <class Cell>
  static std::shared_ptr<Cell> make(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate,
                                    bool lineFlag, const std::optional<std::string>& leftTitle) {
    auto cell = std::make_shared<Cell>();
    cell->initWithFrame(frame, content, delegate, lineFlag, leftTitle);
    return cell;
  }
  QVBaseCell() = default;
  ~QVBaseCell() override;

  // Builds the cell; the frame's height is replaced by the cell's own. Cells apply
  // their settings after the base's.
  virtual void initWithFrame(const platform::Rect& frame, const platform::Json& content, const Delegate& delegate, bool lineFlag,
                             const std::optional<std::string>& leftTitle);

  void addBGViewAtY(double y);
  // The title row's text, not measured again; nothing without a title row.
  void setLabelText(const std::string& text);
  void setLeftTitle(const std::optional<std::string>& title);
  virtual void setText(const std::string& text);
  virtual std::string text() const;
  // The request pair of the name and the text; none for an empty field or no name. It
  // may hold what the payer typed, so it is a wiped text.
  virtual std::optional<crypto::SecureString> param();
  // The placeholder: the cell's name in the form's messages.
  std::optional<std::string> value() const { return mPlaceHolder; }
  // The server's element the cell was made from.
  const platform::Json& content() const { return content_; }
  void setTextFieldDelegate(const Delegate& delegate);
  const std::shared_ptr<QVTextField>& textField() const { return mTextField; }
  const std::shared_ptr<QVKeyboard>& keyboard() const { return mKeyboard; }
  virtual bool isEmpty() const;
  virtual bool isLegalLength();

  // The keypad's keys.
  void doneClick() override;
  void textChanged(const std::string& text) override;
  void deleteClick() override;

  virtual void shouldReadOnly(bool readOnly);
  bool isReadOnly() const;
  virtual void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  // The prefix of the pay-kind events: the session's qvPayPrefix when set, else
  // "bankpay_" for card pay (payType 101), else "loginpay_".
  static std::string eventPrefix();
  // "bankpay_" for card pay, "loginpay_" otherwise, whatever qvPayPrefix holds.
  static std::string payKindPrefix();
  // Widens a view (when there is one) by the rotation's offset.
  static void widen(const platform::ViewRef& view, double offset);

  std::optional<std::string> mName;
  std::optional<std::string> mPlaceHolder;
  std::weak_ptr<QVTextFieldDelegate> mDelegate;
  std::optional<std::string> mRegexP;

  // The parts, for the form, the screens and tests.
  std::size_t maxLength() const { return mMaxLen; }
  const platform::ViewRef& bgView() const { return mBGView; }
  const std::shared_ptr<QVLableCell>& labelCell() const { return mLabelCell; }
  const std::shared_ptr<QVLableCell>& tipCell() const { return mTipCell; }
  const platform::ViewRef& tipBand() const { return tipBand_; }
  const std::shared_ptr<platform::ImageView>& tipImageView() const { return tipImageView_; }
  const std::shared_ptr<QVLineView>& topLine() const { return _topLine; }
  const std::shared_ptr<QVLineView>& bottomLine() const { return _bottomLine; }

 protected:
  // The analytics event of the payer's first input into an empty field, if the cell has one.
  virtual std::optional<std::string> firstInputEvent() const { return std::nullopt; }
  void reportFirstInputIfEmpty();
  // The keypad's typing at the caret: a selection is replaced, a full field takes nothing.
  void insertAtCaret(const std::string& text);
  // The delete key at the caret: the selection, or the whole character before the caret.
  void deleteAtCaret();
  void sendChangeType(long type);
  // A working copy of a secret field's text is wiped once used.
  template <class Text>
  void wipeIfSecret(Text& copy) const {
    if (mTextField->wipesText) crypto::secureWipe(copy.data(), copy.capacity() * sizeof(typename Text::value_type));
  }
  std::shared_ptr<QVBaseCell> self() { return std::static_pointer_cast<QVBaseCell>(shared_from_this()); }

  std::shared_ptr<QVTextField> mTextField;
  std::shared_ptr<QVKeyboard> mKeyboard;
  std::size_t mMaxLen = 32;
  platform::ViewRef mBGView;
  std::shared_ptr<QVLableCell> mLabelCell;
  std::shared_ptr<QVLableCell> mTipCell;
  bool _readOnly = false;
  std::shared_ptr<QVLineView> _topLine, _bottomLine;
  platform::ViewRef tipBand_;
  std::shared_ptr<platform::ImageView> tipImageView_;
  platform::Json content_;
};
