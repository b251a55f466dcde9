#pragma once
// The plugin's own numeric keypad, the input view of every form cell. In secure mode the
// digit keys appear in a random order, every keystroke goes at once into an enciphered
// store and the cell sees only "*"; the form later takes the RSA-wrapped PIN block or
// pay-password digest, never the digits.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/device.hpp"
#include "platform/ui/view.hpp"
#include "plugin/views/qv_passkey.hpp"
#include "plugin/views/qv_password_tool.hpp"

namespace platform {
class Button;
class Control;
}

class QVKeyboardDelegate {
 public:
  virtual ~QVKeyboardDelegate() = default;
  virtual void doneClick() = 0;
  // The typed digit, or "*" in secure mode.
  virtual void textChanged(const std::string& text) = 0;
  virtual void deleteClick() = 0;
};

class QVKeyboard : public platform::View {
 public:
  static constexpr double kTitleHeight = 35;
  static constexpr double kKeyHeight = 54;
  static constexpr int kDoneTag = 10;  // outside the digits' tags 0-9
  static constexpr int kDeleteTag = 11;

  // A plain keypad as wide as the display, its keys in place; the only way to make one.
  static std::shared_ptr<QVKeyboard> init();
  explicit QVKeyboard(QVPasskey<QVKeyboard>);
  ~QVKeyboard() override;

  // With true picks the key set from the session's mode and starts a new store; then
  // shows a new key order.
  void setSecurity(bool security);
  bool security() const noexcept { return mSecurity; }
  void refreshKeyBoard();

  // A key as a tap on it gives it: a digit's tag (0-9), kDoneTag or kDeleteTag. The
  // field's hardware-keyboard keys come here too.
  void press(int tag);

  void encryptText(std::string_view text);
  void deleteEncrypted();
  void cleanSecurity();
  // The store's RSA-wrapped outputs; nullopt outside secure mode's key sets.
  std::optional<std::string> getPayData();
  // Pass the empty text when there is no card number.
  std::optional<std::string> getMessage(std::string_view cardNumber);
  // Whether getMessage gives a block, without the RSA operation that makes it.
  bool canGiveMessage();
  // Whether getPayData gives pay data, without the RSA operation that makes it.
  bool canGivePayData();

  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration);

  std::shared_ptr<QVKeyboardDelegate> mDelegate() const { return mDelegate_.lock(); }
  void setMDelegate(const std::shared_ptr<QVKeyboardDelegate>& delegate) { mDelegate_ = delegate; }

  // DeployMode::keypadKeySet: "00" and "95" give 8, "01" gives 5, anything else 6 (an
  // absent mode too).
  static std::int32_t keySetForMode(const std::optional<std::string>& mode);

  // What the keypad shows and holds, for its users and tests.
  const std::array<int, 10>& mKeyArray() const noexcept { return keyOrder_; }
  const std::vector<platform::ViewRef>& rowLines() const noexcept { return rowLines_; }
  const platform::ViewRef& titleView() const noexcept { return titleView_; }
  const platform::ViewRef& keyboardView() const noexcept { return keyboardView_; }
  double keyboardHeight() const noexcept { return keyboardHeight_; }
  const QVPasswordTool* pinBlockTool() const noexcept { return pinBlockTool_.get(); }

 private:
  void buildTitleBar();
  void computeKeyOrder();
  void addKeys();
  void labelKeys();
  void addSeparators();
  platform::Rect keyFrame(int row, int column) const;
  void keyTapped(platform::Control& key);

  bool mSecurity = false;
  std::unique_ptr<QVPasswordTool> pinBlockTool_;
  double keyboardHeight_;
  double keyWidth_;
  std::array<int, 10> keyOrder_{};
  std::vector<platform::ViewRef> rowLines_;
  // The ten digit keys in their places, then Done and Delete: made once, and given their
  // digits, frames and titles again by each refresh.
  std::vector<std::shared_ptr<platform::Button>> keys_;
  platform::ViewRef titleView_;
  platform::ViewRef keyboardView_;
  std::weak_ptr<QVKeyboardDelegate> mDelegate_;
};
