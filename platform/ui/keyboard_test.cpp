// The keyboard as a field's focus shows it: the notifications the phone posts and the
// input view standing in the window, so tests can press its keys by hit testing.
#include <gtest/gtest.h>
#include <utility>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

Rect rectOf(const Json& j) { return {j["x"].get<double>(), j["y"].get<double>(), j["width"].get<double>(), j["height"].get<double>()}; }

struct Heard {
  std::string name;  // without "UIKeyboard" and "Notification"
  Rect begin, end;
  bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& h, std::ostream* os) {
  *os << h.name << " " << h.begin.y() << "+" << h.begin.height() << " -> " << h.end.y() << "+" << h.end.height() << " w" << h.end.width();
}

// Records the keyboard notifications; every one must come with no object.
struct KeyboardLog {
  std::vector<Heard> heard;
  int withObject = 0;
  Observation token = NotificationCenter::defaultCenter().addObserver("", [this](const Notification& n) {
    if (n.name.rfind("UIKeyboard", 0) != 0) return;
    if (n.object.has_value()) ++withObject;
    heard.push_back({n.name.substr(10, n.name.size() - 10 - 12), rectOf(n.userInfo[kKeyboardFrameBeginKey]),
                     rectOf(n.userInfo[kKeyboardFrameEndKey])});
  });
  std::vector<Heard> take() { return std::exchange(heard, {}); }
};

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().useManualClock();
    window = Window::make();
    window->addSubview(first);
    window->addSubview(second);
  }
  void TearDown() override {
    window->endEditing(true);
    RunLoop::main().advance(1);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> first = TextField::make({10, 10, 200, 30});
  std::shared_ptr<TextField> second = TextField::make({10, 50, 200, 30});
};

TEST_F(Keyboard, FocusPostsTheNotificationsWithFramesAndNoObject) {
  KeyboardLog log;
  second->inputView = View::make({0, 0, 100, 300});
  const Rect hidden216{0, 667, 375, 216}, shown216{0, 451, 375, 216}, shown300{0, 367, 375, 300}, hidden300{0, 667, 375, 300};
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Heard> at_once, after;
  } steps[] = {
      {"focus a field: the system keyboard rises", [&] { ASSERT_TRUE(first->becomeFirstResponder()); },
       {{"WillChangeFrame", hidden216, shown216}, {"WillShow", hidden216, shown216}},
       {{"DidChangeFrame", hidden216, shown216}, {"DidShow", hidden216, shown216}}},
      {"focus moves to a field with an input view: shown again, no hide", [&] { ASSERT_TRUE(second->becomeFirstResponder()); },
       {{"WillChangeFrame", shown216, shown300}, {"WillShow", shown216, shown300}},
       {{"DidChangeFrame", shown216, shown300}, {"DidShow", shown216, shown300}}},
      {"resign: the input view's keyboard goes below the screen", [&] { ASSERT_TRUE(second->resignFirstResponder()); },
       {{"WillChangeFrame", shown300, hidden300}, {"WillHide", shown300, hidden300}},
       {{"DidChangeFrame", shown300, hidden300}, {"DidHide", shown300, hidden300}}},
  };
  for (auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(log.take(), step.at_once);
    RunLoop::main().advance(0.24);
    EXPECT_TRUE(log.heard.empty()) << "the did-notifications came before the duration";
    RunLoop::main().advance(0.02);
    EXPECT_EQ(log.take(), step.after);
  }
  EXPECT_FALSE(first->isFirstResponder());
  EXPECT_EQ(log.withObject, 0);
}

TEST_F(Keyboard, EditingNotificationsNameTheField) {
  std::vector<std::pair<std::string, std::shared_ptr<TextField>>> heard;
  Observation token = NotificationCenter::defaultCenter().addObserver("", [&](const Notification& n) {
    if (n.name.find("Editing") == std::string::npos) return;
    auto view = n.object.has_value() ? std::any_cast<std::shared_ptr<View>>(n.object) : nullptr;
    heard.push_back({n.name, std::dynamic_pointer_cast<TextField>(view)});
  });
  ASSERT_TRUE(first->becomeFirstResponder());
  ASSERT_TRUE(second->becomeFirstResponder());
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::shared_ptr<TextField>>>{{kTextFieldTextDidBeginEditingNotification, first},
                                                                                    {kTextFieldTextDidEndEditingNotification, first},
                                                                                    {kTextFieldTextDidBeginEditingNotification, second}}));
}

TEST_F(Keyboard, AFieldInNoWindowAnswersNoAndShowsNothing) {
  KeyboardLog log;
  auto loose = TextField::make({0, 0, 100, 30});
  loose->inputView = View::make({0, 0, 375, 250});
  auto inPlainTree = TextField::make({0, 0, 100, 30});
  auto root = View::make({0, 0, 375, 667});
  root->addSubview(inPlainTree);
  for (auto& field : {loose, inPlainTree}) {
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
  }
  EXPECT_FALSE(loose->inputView->superview());
  RunLoop::main().advance(1);
  EXPECT_TRUE(log.heard.empty());
  EXPECT_FALSE(uitest::typeText("x"));
}

struct KeyPresses {
  std::vector<std::string> pressed;
  void press(Control& key) { pressed.push_back(static_cast<Button&>(key).currentTitle()); }
};

TEST_F(Keyboard, TheInputViewStandsInTheWindowAndItsKeysTakeTaps) {
  auto presses = std::make_shared<KeyPresses>();
  auto keypad = View::make({0, 0, 320, 250});  // its own width gives way to the screen's
  auto accessory = View::make({0, 0, 320, 40});
  for (int i = 0; i < 3; ++i) {
    auto key = Button::make(ButtonType::Custom, {i * 125.0, 0, 125, 250});
    key->setTitle(std::to_string(i), Normal);
    key->addTarget(presses, &KeyPresses::press, TouchUpInside);
    keypad->addSubview(key);
  }
  first->inputView = keypad;
  first->inputAccessoryView = accessory;
  Rect reported;
  Observation token = NotificationCenter::defaultCenter().addObserver(
      kKeyboardWillShowNotification, [&](const Notification& n) { reported = rectOf(n.userInfo[kKeyboardFrameEndKey]); });

  ASSERT_TRUE(uitest::tap(first));
  ASSERT_TRUE(first->isFirstResponder());
  EXPECT_EQ(keypad->superview(), window);
  EXPECT_EQ(accessory->superview(), window);
  EXPECT_EQ(reported, Rect(0, 667 - 290, 375, 290));
  EXPECT_EQ(keypad->frame(), Rect(0, 667 - 250, 375, 250));
  EXPECT_EQ(accessory->frame(), Rect(0, 667 - 290, 375, 40));

  // A cover that joins the window later stays below the keyboard.
  window->addSubview(View::make({0, 0, 375, 667}));
  EXPECT_EQ(window->subviews().back(), accessory);
  EXPECT_EQ(window->subviews()[window->subviews().size() - 2], keypad);
  for (const char* title : {"2", "0"}) ASSERT_TRUE(uitest::tap(uitest::findByText(window, title))) << title;
  EXPECT_EQ(presses->pressed, (std::vector<std::string>{"2", "0"}));

  ASSERT_TRUE(first->resignFirstResponder());
  EXPECT_FALSE(keypad->superview());
  EXPECT_FALSE(accessory->superview());
  uitest::tapAt(window, {190, 667 - 125});  // where key "1" stood
  EXPECT_EQ(presses->pressed.size(), 2u);

  // Focus handed from field to field with one shared keypad leaves it in place once.
  second->inputView = keypad;
  ASSERT_TRUE(first->becomeFirstResponder());
  ASSERT_TRUE(second->becomeFirstResponder());
  EXPECT_EQ(std::count(window->subviews().begin(), window->subviews().end(), keypad), 1);
  EXPECT_FALSE(accessory->superview()) << "the second field has no accessory";
  EXPECT_EQ(keypad->frame(), Rect(0, 667 - 250, 375, 250));

  // A field that leaves the window resigns and takes its keyboard with it.
  second->removeFromSuperview();
  EXPECT_FALSE(second->isFirstResponder());
  EXPECT_FALSE(keypad->superview());
}

TEST_F(Keyboard, TheReturnKeySendsDidEndOnExitOnlyWhenTheDelegateAgrees) {
  struct Answer : TextFieldDelegate {
    bool agrees = true;
    bool textFieldShouldReturn(TextField&) override { return agrees; }
  };
  struct Exits {
    int count = 0;
    void exited(Control&) { ++count; }
  };
  for (bool agrees : {true, false}) {
    SCOPED_TRACE(agrees ? "agrees" : "refuses");
    auto delegate = std::make_shared<Answer>();
    delegate->agrees = agrees;
    auto exits = std::make_shared<Exits>();
    first->delegate = delegate;
    first->addTarget(exits, &Exits::exited, EditingDidEndOnExit);
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_EQ(first->returnKey(), agrees);
    EXPECT_EQ(exits->count, agrees ? 1 : 0);
  }
}

}  // namespace
}  // namespace platform
