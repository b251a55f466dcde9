/*
 * Drives the demo as a person would: each target is found by the text it shows and tapped at its
 * on-screen middle through the test's tapAt, while the test's wait repeats each lookup until it
 * succeeds. shown, showsText and middleIn are the lookup pieces, and controlShowing combines them
 * to pick a view that takes taps. tapText and typeOnKeypad build on that, and payRow4 chains them
 * through a fixed list of taps and key sequences before reading the result with toastText. Each
 * step returns "" on success or a sentence naming what failed, so the first failure ends the run.
 */
#include "demo/demo_by_hand_test_support.hpp"

#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "plugin/views/qv_keyboard.hpp"
#include "plugin/views/qv_toast.hpp"

namespace qvpaydemo::testing {

namespace {

using platform::ViewRef;
namespace ui = platform::uitest;

// A view counts as shown only if it and every ancestor up to root are unhidden with alpha above
// 0.01; climbing past the top without meeting root means it lies outside that window.
bool shown(ViewRef view, const platform::View& root) {
  for (; view; view = view->superview()) {
    if (view->isHidden() || view->alpha() <= 0.01) return false;
    if (view.get() == &root) return true;
  }
  return false;
}

bool showsText(const platform::View& view, const std::string& text) {
  if (view.displayedText() == text) return true;
  // A text field with empty text is matched by its placeholder, so an untouched field is found by
  // its hint; once typed into, only its displayed text matches.
  auto* field = dynamic_cast<const platform::TextField*>(&view);
  return field && field->text().empty() && field->placeholder == text;
}

platform::Point middleIn(const platform::View& view, const platform::View& root) {
  const platform::Rect b = view.bounds();
  return view.convertPoint({b.midX(), b.midY()}, &root);
}

// The control (or list row) on show that displays the text and would take a tap, if any.
ViewRef controlShowing(const platform::Window& window, const std::string& text) {
  const ViewRef root = std::const_pointer_cast<platform::View>(window.shared_from_this());
  for (const auto& view : ui::allViews(root)) {
    if (!showsText(*view, text) || !shown(view, window)) continue;
    // The climb starts at the matching view itself, so a control showing the text is returned
    // directly, while a label inside a table cell yields the cell; it stops below the window, so
    // root is never returned.
    for (auto at = view; at && at != root; at = at->superview()) {
      const bool takesTaps = std::dynamic_pointer_cast<platform::Control>(at) || std::dynamic_pointer_cast<platform::TableViewCell>(at);
      if (takesTaps && ui::canTap(at)) return at;
    }
  }
  return nullptr;
}

}  // namespace

std::string ByHand::tapText(const std::string& text) const {
  ViewRef control;
  // control is assigned inside the wait predicate, so after a successful wait it holds the view
  // found on the last try.
  if (!wait([&] { return (control = controlShowing(*window, text)) != nullptr; })) return "nothing to tap shows \"" + text + "\"";
  if (!tapAt(middleIn(*control, *window))) return "the tap on \"" + text + "\" reached nothing";
  return "";
}

std::string ByHand::typeOnKeypad(const std::string& keys) const {
  for (char key : keys) {
    // '!' stands for the done key, matched by the title literal on this line; any other character
    // is matched by a one-character title.
    const std::string label = key == '!' ? "完成" : std::string(1, key);
    ViewRef button;
    const bool up = wait([&] {
      auto keypad = ui::findFirst<QVKeyboard>(window);
      if (!keypad || !shown(keypad, *window)) return false;
      // There is no break, so when several buttons carry the label, the last one in findAll order
      // is tapped.
      for (const auto& b : ui::findAll<platform::Button>(keypad)) {
        if (b->currentTitle() == label) button = b;
      }
      return button != nullptr;
    });
    if (!up) return "the keypad shows no key \"" + label + "\"";
    if (!tapAt(middleIn(*button, *window))) return "the tap on the key \"" + label + "\" reached nothing";
  }
  return "";
}

std::string ByHand::payRow4() const {
  // The toast text from before the first tap is kept so that a toast left by an earlier payment is
  // not taken as this run's result.
  const auto toastBefore = toastText(*window);
  for (const auto& [tap, keys] : std::initializer_list<std::pair<const char*, const char*>>{
           {"QVMP-PM环境", ""},  // row 4's label
           {"银行卡号", "4111111111111111!"},
           {"下一步", ""},
           {"手机号", "13800138000!"},
           {"免费获取", ""},
           {"短信验证码", "123456!"},
           {"银行卡密码", "707948!"},
           {"确认付款", ""},
           {"返回商户", ""}}) {
    std::string fault = tapText(tap);
    // *keys is false for an empty key string; typing starts only after the tap on the field
    // succeeded.
    if (fault.empty() && *keys) fault = typeOnKeypad(keys);
    if (!fault.empty()) return fault;
  }
  std::string toast;
  if (!wait([&] { return !(toast = toastText(*window)).empty() && toast != toastBefore; })) return "no result toast showed";
  // Only the exact text "success" passes.
  return toast == "success" ? "" : "the toast says \"" + toast + "\"";
}

std::string toastText(const platform::Window& window) {
  const ViewRef root = std::const_pointer_cast<platform::View>(window.shared_from_this());
  std::string text;
  // Each toast with a title label overwrites text, so the last one in findAll order wins.
  for (const auto& toast : ui::findAll<QVToast>(root)) {
    if (toast->titleLabel()) text = toast->titleLabel()->text();
  }
  return text;
}

}  // namespace qvpaydemo::testing
