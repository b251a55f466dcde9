// The system keyboard's keys as a person taps them: each key types what it shows, the
// pages and shift turn as they say, and every tap on the keyboard is the keyboard's (a gap
// between keys included), so the window gives none of them to the view under it.
#include "platform/ui/system_keyboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

struct Returns : TextFieldDelegate {
  int asked = 0;
  bool textFieldShouldReturn(TextField&) override { return ++asked, true; }
};

class SystemKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().useManualClock();
    window = Window::make();
    window->addSubview(field);
  }
  void TearDown() override {
    window->endEditing(true);
    RunLoop::main().advance(1);
  }
  // The key showing `label` as the keyboard lays it out now.
  std::optional<SystemKey> key(const std::string& label) {
    const auto keys = SystemKeyboard::keys(SystemKeyboard::area(*window, *field), *field);
    auto it = std::find_if(keys.begin(), keys.end(), [&](const SystemKey& k) { return k.label == label; });
    if (it == keys.end()) return std::nullopt;
    return *it;
  }
  bool press(const std::string& label) {
    auto k = key(label);
    if (!k) return false;
    return SystemKeyboard::tap(*window, {k->frame.midX(), k->frame.midY()});
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field = TextField::make({10, 100, 200, 30});
};

TEST_F(SystemKeys, LettersTypeWhatTheyShowShiftCapitalizesOnceAndTheModeKeyTurnsThePage) {
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(SystemKeyboard::area(*window, *field), (Rect{0, 667 - 216, 375, 216}));
  for (const char* label : {"q", "w", "⇧", "E", "r", "space", "123", "1", "@", "ABC", "z", "⌫"}) {
    ASSERT_TRUE(press(label)) << label;
  }
  EXPECT_EQ(field->text(), "qwEr 1@");
  EXPECT_TRUE(SystemKeyboard::covers(*window, {187, 550})) << "the keyboard covers the button";

  auto delegate = std::make_shared<Returns>();
  field->delegate = delegate;
  ASSERT_TRUE(press("return"));
  EXPECT_EQ(delegate->asked, 1);
}

TEST_F(SystemKeys, ANumbersFieldOpensOnTheDigitsAndAGapOrTheKeyboardsEndTypesNothing) {
  field->keyboardType = KeyboardType::NumbersAndPunctuation;
  ASSERT_TRUE(field->becomeFirstResponder());
  for (const char* label : {"2", "0", "1", "6"}) ASSERT_TRUE(press(label)) << label;
  EXPECT_EQ(field->text(), "2016");
  // Between the first two keys of the top row, and the panel's left edge: the keyboard's.
  const auto one = *key("1");
  EXPECT_TRUE(SystemKeyboard::tap(*window, {one.frame.maxX() + 2, one.frame.midY()}));
  EXPECT_TRUE(SystemKeyboard::tap(*window, {1, 667 - 2}));
  EXPECT_EQ(field->text(), "2016");
  // Above the keyboard the tap is not the keyboard's; without the keyboard nothing is.
  EXPECT_FALSE(SystemKeyboard::tap(*window, {187, 667 - 217}));
  window->endEditing(true);
  EXPECT_FALSE(SystemKeyboard::tap(*window, {187, 600}));
  EXPECT_EQ(field->text(), "2016");
}

TEST_F(SystemKeys, AFieldWithItsOwnInputViewHasNoSystemKeyboard) {
  field->inputView = View::make({0, 0, 375, 200});
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(isEmpty(SystemKeyboard::area(*window, *field)));
  EXPECT_FALSE(SystemKeyboard::covers(*window, {100, 600}));
}

}  // namespace
}  // namespace platform
