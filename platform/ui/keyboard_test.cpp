// The keyboard as a field's focus shows it: the notifications the phone posts and the
// input view standing in the window, so tests can press its keys by hit testing.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

// Keyboard frames travel in userInfo as JSON objects with x, y, width and height; this reads one
// back into a Rect.
Rect rectOf(const Json& j) { return {j["x"].get<double>(), j["y"].get<double>(), j["width"].get<double>(), j["height"].get<double>()}; }

// The defaulted equality lets EXPECT_EQ compare whole vectors of heard notifications.
struct Heard {
  std::string name;  // without "UIKeyboard" and "Notification"
  Rect begin, end;
  bool operator==(const Heard&) const = default;
};

// gtest prints failures with this, as y+height -> y+height plus the end width, for example 451+216
// -> 667+216 w375.
void PrintTo(const Heard& h, std::ostream* os) {
  *os << h.name << " " << h.begin.y() << "+" << h.begin.height() << " -> " << h.end.y() << "+" << h.end.height() << " w" << h.end.width();
}

// Records the keyboard notifications; every one must come with no object and with the
// animation's duration and curve.
struct KeyboardLog {
  std::vector<Heard> heard;
  int withObject = 0;
  int withoutAnimation = 0;
  // Observes under the empty name and keeps only the names that start with UIKeyboard.
  Observation token = NotificationCenter::defaultCenter().addObserver("", [this](const Notification& n) {
    if (n.name.rfind("UIKeyboard", 0) != 0) return;
    if (n.object.has_value()) ++withObject;
    // The four entries expected are the begin frame, the end frame, the duration and the curve;
    // any other duration, curve or count is counted.
    if (n.userInfo.value(kKeyboardAnimationDurationKey, 0.0) != 0.25 || n.userInfo.value("UIKeyboardAnimationCurveUserInfoKey", 0) != 7 ||
        n.userInfo.size() != 4)
      ++withoutAnimation;
    // Strips the 10-character "UIKeyboard" prefix and the 12-character "Notification" suffix, so
    // "UIKeyboardWillShowNotification" becomes "WillShow".
    heard.push_back({n.name.substr(10, n.name.size() - 10 - 12), rectOf(n.userInfo[kKeyboardFrameBeginKey]),
                     rectOf(n.userInfo[kKeyboardFrameEndKey])});
  });
  // Returns what was heard and empties the log, so each check sees only the newest notifications.
  std::vector<Heard> take() { return std::exchange(heard, {}); }
};

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a manual clock, advance alone decides when the delayed did-notifications arrive.
    RunLoop::main().useManualClock();
    window = Window::make();
    window->addSubview(first);
    window->addSubview(second);
  }
  void TearDown() override {
    // Ending editing with force and advancing past the animation leaves no focus, keyboard or
    // pending notification for the next test.
    window->endEditing(true);
    RunLoop::main().advance(1);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> first = TextField::make({10, 10, 200, 30});
  std::shared_ptr<TextField> second = TextField::make({10, 50, 200, 30});
};

TEST_F(Keyboard, FocusPostsTheNotificationsWithFramesAndNoObject) {
  KeyboardLog log;
  // The input view is 300 high; its width of 100 is not kept, as the 375-wide frames below show.
  second->inputView = View::make({0, 0, 100, 300});
  // The screen is 375 by 667, so a shown keyboard sits at 667 - 216 = 451 or 667 - 300 = 367, and
  // a hidden one starts at y 667, just below the screen.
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
    // The steps at 0.24 and at 0.26 s bracket the 0.25 s duration: the did-notifications must not
    // come before it and must have come after it.
    RunLoop::main().advance(0.24);
    EXPECT_TRUE(log.heard.empty()) << "the did-notifications came before the duration";
    RunLoop::main().advance(0.02);
    EXPECT_EQ(log.take(), step.after);
  }
  // Focus moved to the second field in step two, so the first has not taken it back.
  EXPECT_FALSE(first->isFirstResponder());
  EXPECT_EQ(log.withObject, 0);
  EXPECT_EQ(log.withoutAnimation, 0);
}

TEST_F(Keyboard, EditingNotificationsNameTheField) {
  std::vector<std::pair<std::string, std::shared_ptr<TextField>>> heard;
  // Editing notifications carry the field as a shared_ptr<View> in object; a missing object is
  // recorded as null.
  Observation token = NotificationCenter::defaultCenter().addObserver("", [&](const Notification& n) {
    if (n.name.find("Editing") == std::string::npos) return;
    auto view = n.object.has_value() ? std::any_cast<std::shared_ptr<View>>(n.object) : nullptr;
    heard.push_back({n.name, std::dynamic_pointer_cast<TextField>(view)});
  });
  ASSERT_TRUE(first->becomeFirstResponder());
  ASSERT_TRUE(second->becomeFirstResponder());
  // Moving focus ends the first field's editing before the second's begins.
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
  // Neither a field with no superview nor one in a tree without a window can take focus.
  for (auto& field : {loose, inPlainTree}) {
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
  }
  // A refused focus leaves the input view out of every tree.
  EXPECT_FALSE(loose->inputView->superview());
  RunLoop::main().advance(1);
  EXPECT_TRUE(log.heard.empty());
  // With no first responder, typing reaches nothing and reports false.
  EXPECT_FALSE(uitest::typeText("x"));
}

struct KeyPresses {
  std::vector<std::string> pressed;
  // Every key in these tests is a Button, so the cast reads its title.
  void press(Control& key) { pressed.push_back(static_cast<Button&>(key).currentTitle()); }
};

TEST_F(Keyboard, TheInputViewStandsInTheWindowAndItsKeysTakeTaps) {
  auto presses = std::make_shared<KeyPresses>();
  auto keypad = View::make({0, 0, 320, 250});  // its own width gives way to the screen's
  auto accessory = View::make({0, 0, 320, 40});
  for (int i = 0; i < 3; ++i) {
    // Three 125-wide keys at x 0, 125 and 250 fill the 375-wide screen once the keypad is
    // stretched.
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
  // The reported keyboard holds the accessory and the keypad: 40 + 250 = 290 high, from y 377.
  EXPECT_EQ(reported, Rect(0, 667 - 290, 375, 290));
  EXPECT_EQ(keypad->frame(), Rect(0, 667 - 250, 375, 250));
  // The accessory sits on top of the keypad, at the reported frame's top edge.
  EXPECT_EQ(accessory->frame(), Rect(0, 667 - 290, 375, 40));

  // A cover that joins the window later stays below the keyboard.
  window->addSubview(View::make({0, 0, 375, 667}));
  // Even after the full-screen cover joins later, the keypad and then the accessory remain the
  // window's last two subviews.
  EXPECT_EQ(window->subviews().back(), accessory);
  EXPECT_EQ(window->subviews()[window->subviews().size() - 2], keypad);
  for (const char* title : {"2", "0"}) ASSERT_TRUE(uitest::tap(uitest::findByText(window, title))) << title;
  EXPECT_EQ(presses->pressed, (std::vector<std::string>{"2", "0"}));

  ASSERT_TRUE(first->resignFirstResponder());
  EXPECT_FALSE(keypad->superview());
  EXPECT_FALSE(accessory->superview());
  // x 190 falls within key "1" (125 to 250), and y 542 within the keypad's old frame; after the
  // resign nothing there counts a press.
  uitest::tapAt(window, {190, 667 - 125});  // where key "1" stood
  EXPECT_EQ(presses->pressed.size(), 2u);

  // Focus handed from field to field with one shared keypad leaves it in place once.
  second->inputView = keypad;
  ASSERT_TRUE(first->becomeFirstResponder());
  ASSERT_TRUE(second->becomeFirstResponder());
  // Handing a shared keypad from field to field must not add it a second time.
  EXPECT_EQ(std::count(window->subviews().begin(), window->subviews().end(), keypad), 1);
  EXPECT_FALSE(accessory->superview()) << "the second field has no accessory";
  EXPECT_EQ(keypad->frame(), Rect(0, 667 - 250, 375, 250));

  // A field that leaves the window resigns and takes its keyboard with it.
  second->removeFromSuperview();
  EXPECT_FALSE(second->isFirstResponder());
  EXPECT_FALSE(keypad->superview());
}

TEST_F(Keyboard, TheReturnKeyExitsOnlyWhenTheDelegateAgreesAndResignsOnlyForATarget) {
  struct Answer : TextFieldDelegate {
    bool agrees = true;
    bool textFieldShouldReturn(TextField&) override { return agrees; }
  };
  struct Exits {
    int count = 0;
    void exited(Control&) { ++count; }
  };
  struct Case {
    const char* what;
    bool agrees, listened;
    int exits;
    bool resigns;
  } cases[] = {
      {"agrees, a target listens: the exit is sent and the field resigns", true, true, 1, true},
      {"agrees, nobody listens: the field keeps the focus", true, false, 0, false},
      {"refuses: nothing is sent", false, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto field = TextField::make({10, 90, 200, 30});
    window->addSubview(field);
    auto delegate = std::make_shared<Answer>();
    delegate->agrees = c.agrees;
    auto exits = std::make_shared<Exits>();
    field->delegate = delegate;
    // Only the listening cases register a target for EditingDidEndOnExit.
    if (c.listened) field->addTarget(exits, &Exits::exited, EditingDidEndOnExit);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Advancing first lets the show finish, so the log below hears only what the return key
    // causes.
    RunLoop::main().advance(1);
    KeyboardLog log;
    // returnKey reports the delegate's answer, whether or not a target listens.
    EXPECT_EQ(field->returnKey(), c.agrees);
    EXPECT_EQ(exits->count, c.exits);
    EXPECT_EQ(field->isFirstResponder(), !c.resigns);
    RunLoop::main().advance(1);
    // A resign shows as DidHide being the last keyboard notification heard.
    const bool hid = !log.heard.empty() && log.heard.back().name == "DidHide";
    EXPECT_EQ(hid, c.resigns) << "the keyboard went without a resign, or stayed after one";
    // Each case ends editing and removes its field, so the next case starts with no focus.
    field->endEditing(true);
    field->removeFromSuperview();
  }
}

// What typing reports, so the clear button can be held against a keystroke.
struct ChangeLog {
  std::vector<std::string> heard;
  void changed(Control&) { heard.push_back("EditingChanged"); }
  // A change posted without the field shows up under its own label, so the comparison catches it.
  Observation token = NotificationCenter::defaultCenter().addObserver(kTextFieldTextDidChangeNotification, [this](const Notification& n) {
    heard.push_back(n.object.has_value() ? "TextDidChange" : "TextDidChange without the field");
  });
};

TEST_F(Keyboard, TheClearButtonReportsTheChangeAsTypingDoes) {
  struct AllowsClear : TextFieldDelegate {
    bool allows = true;
    bool textFieldShouldClear(TextField&) override { return allows; }
  };
  auto delegate = std::make_shared<AllowsClear>();
  first->delegate = delegate;
  auto log = std::make_shared<ChangeLog>();
  first->addTarget(log, &ChangeLog::changed, EditingChanged);
  ASSERT_TRUE(first->becomeFirstResponder());
  ASSERT_TRUE(uitest::typeText("7"));
  // The two reports from typing "7" become the reference that the clear must match.
  const auto typed = std::exchange(log->heard, {});
  EXPECT_EQ(typed, (std::vector<std::string>{"EditingChanged", "TextDidChange"}));

  delegate->allows = false;
  // A refused clear returns false and leaves text, actions and notifications alone.
  EXPECT_FALSE(first->clear());
  EXPECT_EQ(first->text(), "7");
  EXPECT_TRUE(log->heard.empty()) << "a refused clear reported a change";
  delegate->allows = true;
  EXPECT_TRUE(first->clear());
  EXPECT_EQ(first->text(), "");
  EXPECT_EQ(log->heard, typed);
}

TEST_F(Keyboard, ASecureFieldFocusedAgainReplacesItsTextOnTheNextKeystroke) {
  struct Case {
    const char* what;
    bool secure;
    std::function<void()> keystroke;
    std::string text;
    TextRange asked;  // the range the delegate was asked to change
  } cases[] = {
      {"secure: a typed character replaces the old text", true, [] { uitest::typeText("9"); }, "9", {0, 4}},
      {"secure: a delete empties it", true, [] { uitest::deleteBackward(); }, "", {0, 4}},
      {"plain: typing goes on at the end", false, [] { uitest::typeText("9"); }, "12349", {4, 0}},
      {"plain: a delete takes the last character", false, [] { uitest::deleteBackward(); }, "123", {3, 1}},
  };
  struct Asked : TextFieldDelegate {
    std::vector<TextRange> ranges;
    // The comma expression records the range and then allows the change.
    bool shouldChangeCharacters(TextField&, TextRange r, const std::string&) override { return ranges.push_back(r), true; }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty text, so the first round below gives the same result every time.
    first->secureTextEntry = c.secure;
    first->setText("");
    ASSERT_TRUE(first->becomeFirstResponder());
    ASSERT_TRUE(uitest::typeText("12"));
    ASSERT_TRUE(second->becomeFirstResponder());
    ASSERT_TRUE(first->becomeFirstResponder());
    // Focus left and came straight back, yet a secure field still replaces its "12" with "34",
    // while a plain field appends to give "1234".
    ASSERT_TRUE(uitest::typeText("34")) << "leaving and coming back at once is a refocus too";
    EXPECT_EQ(first->text(), c.secure ? "34" : "1234");
    // Fixed text of four characters makes the ranges exact: secure asks for {0,4}, a plain insert
    // for {4,0}, and a plain delete for {3,1}.
    first->setText("1234");
    ASSERT_TRUE(first->resignFirstResponder());
    ASSERT_TRUE(first->becomeFirstResponder());
    auto delegate = std::make_shared<Asked>();
    // The delegate is attached after the refocus, so it hears only the one keystroke under test.
    first->delegate = delegate;
    c.keystroke();
    EXPECT_EQ(first->text(), c.text);
    ASSERT_EQ(delegate->ranges.size(), 1u);
    EXPECT_EQ(delegate->ranges[0].location, c.asked.location);
    EXPECT_EQ(delegate->ranges[0].length, c.asked.length);
    ASSERT_TRUE(uitest::typeText("5"));
    EXPECT_EQ(first->text(), c.text + "5") << "only the first keystroke replaces";
    // Resetting the delegate keeps this case's recorder out of the next case.
    first->delegate.reset();
  }
}

// Every delegate call, editing notification and keyboard notification in one order.
struct EditingLog : TextFieldDelegate {
  std::vector<std::string> heard;
  std::map<const TextField*, std::string> names;
  bool endsEditing = true;
  Observation token = NotificationCenter::defaultCenter().addObserver("", [this](const Notification& n) {
    // Keyboard names are shortened as in KeyboardLog; returning push_back's void result ends the
    // lambda.
    if (n.name.rfind("UIKeyboard", 0) == 0) return heard.push_back(n.name.substr(10, n.name.size() - 10 - 12));
    if (n.name.find("Editing") == std::string::npos) return;
    auto view = std::dynamic_pointer_cast<TextField>(std::any_cast<std::shared_ptr<View>>(n.object));
    // Fields are named through the names map by raw pointer, A or B, so the log reads in order
    // across the fields.
    heard.push_back(names[view.get()] + (n.name == kTextFieldTextDidBeginEditingNotification ? " BeginNote" : " EndNote"));
  });
  void say(TextField& f, const char* what) { heard.push_back(names[&f] + " " + what); }
  // The comma expression logs the call and then allows the begin.
  bool textFieldShouldBeginEditing(TextField& f) override { return say(f, "shouldBegin"), true; }
  void textFieldDidBeginEditing(TextField& f) override { say(f, "didBegin"); }
  bool textFieldShouldEndEditing(TextField& f) override { return say(f, "shouldEnd"), endsEditing; }
  void textFieldDidEndEditing(TextField& f) override { say(f, "didEnd"); }
  std::vector<std::string> take() { return std::exchange(heard, {}); }
};

using Heards = std::vector<std::string>;

TEST_F(Keyboard, FocusMovingFromFieldToFieldEndsOneEditBeforeTheNextBeginsAndTheKeyboardFollows) {
  auto log = std::make_shared<EditingLog>();
  log->names = {{first.get(), "A"}, {second.get(), "B"}};
  first->delegate = log;
  second->delegate = log;
  ASSERT_TRUE(first->becomeFirstResponder());
  RunLoop::main().advance(1);
  log->take();

  ASSERT_TRUE(second->becomeFirstResponder());
  // The new field is asked first, then the old one ends fully, then the new one begins; the
  // keyboard's will-notifications come last.
  EXPECT_EQ(log->take(), (Heards{"B shouldBegin", "A shouldEnd", "A didEnd", "A EndNote", "B didBegin", "B BeginNote", "WillChangeFrame",
                                 "WillShow"}));
  RunLoop::main().advance(1);
  EXPECT_EQ(log->take(), (Heards{"DidChangeFrame", "DidShow"}));

  // The field that has the focus may keep it: the other does not begin.
  log->endsEditing = false;
  // With B refusing to end, A's request fails after A is asked, and B keeps the focus.
  EXPECT_FALSE(first->becomeFirstResponder());
  EXPECT_EQ(log->take(), (Heards{"A shouldBegin", "B shouldEnd"}));
  EXPECT_TRUE(second->isFirstResponder());

  log->endsEditing = true;
  ASSERT_TRUE(second->resignFirstResponder());
  // A plain resign asks the delegate, ends, and then starts the keyboard's hide.
  EXPECT_EQ(log->take(), (Heards{"B shouldEnd", "B didEnd", "B EndNote", "WillChangeFrame", "WillHide"}));
  RunLoop::main().advance(1);
  EXPECT_EQ(log->take(), (Heards{"DidChangeFrame", "DidHide"}));
}

TEST_F(Keyboard, AFocusedFieldThatLeavesItsWindowResignsWhateverItsDelegateAnswers) {
  struct Case {
    const char* what;
    std::function<void(const ViewRef& holder)> leave;
  } cases[] = {
      {"the field itself is removed", [this](const ViewRef&) { first->removeFromSuperview(); }},
      {"a view holding it is removed", [](const ViewRef& holder) { holder->removeFromSuperview(); }},
      {"the window ends editing with force", [this](const ViewRef&) { EXPECT_TRUE(window->endEditing(true)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The field is placed in a holder so that one case can remove it only through its parent.
    auto holder = View::make({0, 0, 375, 300});
    window->addSubview(holder);
    holder->addSubview(first);
    first->inputView = View::make({0, 0, 375, 250});
    auto log = std::make_shared<EditingLog>();
    log->names = {{first.get(), "A"}};
    // The delegate refuses every end, so only leaving the window or a forced end can take the
    // focus away.
    log->endsEditing = false;
    first->delegate = log;
    ASSERT_TRUE(first->becomeFirstResponder());
    RunLoop::main().advance(1);
    EXPECT_FALSE(first->resignFirstResponder()) << "a plain resign is the delegate's to refuse";
    // A non-forced endEditing is refused the same way and reports false.
    EXPECT_FALSE(window->endEditing(false));
    log->take();

    c.leave(holder);
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_FALSE(first->inputView->superview()) << "the keyboard stayed in the window";
    // Even a forced end still asks shouldEnd and then goes on regardless of the answer.
    EXPECT_EQ(log->take(), (Heards{"A shouldEnd", "A didEnd", "A EndNote", "WillChangeFrame", "WillHide"}));
    RunLoop::main().advance(1);
    EXPECT_EQ(log->take(), (Heards{"DidChangeFrame", "DidHide"}));
    // Once the field has resigned, typing has no first responder to reach.
    EXPECT_FALSE(uitest::typeText("1")) << "typing still reached the field";
    first->delegate.reset();
    holder->removeFromSuperview();
  }
}

// A sheet as much as a full-screen presentation: a sheet leaves the host in the window,
// but not its editing.
TEST_F(Keyboard, AFullScreenOrSheetPresentationOverAFocusedFieldTakesItAndItsKeyboardOffOnceItHasFinished) {
  auto host = ViewController::make();
  window->setRootViewController(host);
  // Making the window key and advancing lets the host finish appearing before the field is added.
  window->makeKeyAndVisible();
  RunLoop::main().advance(1);
  auto field = TextField::make({10, 100, 200, 30});
  host->view()->addSubview(field);
  ASSERT_TRUE(uitest::tap(field));
  RunLoop::main().advance(1);
  KeyboardLog log;

  for (auto style : {ModalPresentationStyle::PageSheet, ModalPresentationStyle::FullScreen}) {
    const bool full = style == ModalPresentationStyle::FullScreen;
    SCOPED_TRACE(full ? "full screen" : "page sheet");
    auto plugin = ViewController::make();
    plugin->modalPresentationStyle = style;
    host->presentViewController(plugin, true);
    // A single run-loop pass starts the presentation but leaves it mid-animation.
    RunLoop::main().runOnce();
    EXPECT_EQ(plugin->appearance(), ViewController::Appearance::Appearing);
    EXPECT_TRUE(field->isFirstResponder()) << "the field resigned before the presentation finished";
    RunLoop::main().advance(1);
    EXPECT_EQ(plugin->appearance(), ViewController::Appearance::Appeared);
    EXPECT_FALSE(field->isFirstResponder()) << "the host's keyboard stayed over the presented screen";
    // A full-screen presentation takes the host's view out of the window; a sheet leaves it in
    // place.
    EXPECT_EQ(host->view()->window() == nullptr, full);
    // The system keyboard drops from y 451 to below the screen at 667, keeping its 216 height.
    const std::vector<Heard> hidden{{"WillChangeFrame", {0, 451, 375, 216}, {0, 667, 375, 216}},
                                    {"WillHide", {0, 451, 375, 216}, {0, 667, 375, 216}},
                                    {"DidChangeFrame", {0, 451, 375, 216}, {0, 667, 375, 216}},
                                    {"DidHide", {0, 451, 375, 216}, {0, 667, 375, 216}}};
    EXPECT_EQ(log.take(), hidden);

    // Dismissal puts the host's view back, its field no longer focused.
    plugin->dismissViewController(true);
    RunLoop::main().advance(1);
    EXPECT_EQ(host->view()->window(), window);
    EXPECT_EQ(field->window(), window);
    EXPECT_FALSE(field->isFirstResponder());
    // Tapping refocuses the field for the next style; the show that follows is discarded by take.
    ASSERT_TRUE(uitest::tap(field));
    RunLoop::main().advance(1);
    log.take();
  }
  // The loop's last take leaves nothing behind, so no stray notification came after it.
  EXPECT_TRUE(log.heard.empty());
}


// A finger on the clear button of a focused field empties it as the phone's button does:
// the delegate is asked, the editing-changed action and the text-did-change notification
// follow, and the field keeps its focus; a tap beside the button only places the caret.
TEST_F(Keyboard, ATapOnTheClearButtonClearsTheFieldWithItsCallsAndNotification) {
  struct Asked : TextFieldDelegate {
    int clears = 0;
    bool allow = true;
    bool textFieldShouldClear(TextField&) override { return ++clears, allow; }
  };
  auto delegate = std::make_shared<Asked>();
  struct Counter {
    int changed = 0;
  };
  auto counter = std::make_shared<Counter>();
  first->delegate = delegate;
  first->clearButtonMode = ViewMode::WhileEditing;
  // The action is given as a std::function that takes the Counter, so the count lives in an object
  // the field can hold.
  first->addTarget<Counter>(counter, std::function<void(Counter&, Control&)>([](Counter& c, Control&) { ++c.changed; }), ControlEvent::EditingChanged);
  int notified = 0;
  Observation token = NotificationCenter::defaultCenter().addObserver(kTextFieldTextDidChangeNotification, [&](const Notification&) { ++notified; });
  first->setText("4111");
  // The field spans x 10 to 210 and y 10 to 40 in the window, so this point is near its right end.
  const Point button{200, 25};  // the field's right end, where its button shows while editing
  ASSERT_NE(uitest::tapAt(window, button), nullptr);
  EXPECT_TRUE(first->isFirstResponder());
  // Before focus there is no button, so the first tap only focuses and never asks the delegate.
  EXPECT_EQ(first->text(), "4111") << "the button shows only while editing: the first tap focuses";
  EXPECT_EQ(delegate->clears, 0);

  ASSERT_GT(first->clearButtonRect().width(), 0);
  // x 20 lands on the text, away from the button.
  uitest::tapAt(window, {20, 25});
  EXPECT_EQ(first->text(), "4111") << "a tap on the text";
  delegate->allow = false;
  uitest::tapAt(window, button);
  EXPECT_EQ(first->text(), "4111") << "the delegate refused";
  delegate->allow = true;
  uitest::tapAt(window, button);
  EXPECT_EQ(first->text(), "");
  // Two clears were asked about, the refused one and the allowed one, but only the allowed one
  // reported a change.
  EXPECT_EQ(delegate->clears, 2);
  EXPECT_EQ(counter->changed, 1);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(first->isFirstResponder());
  // Once the text is empty the button has zero width, so a tap there clears nothing.
  EXPECT_EQ(first->clearButtonRect().width(), 0) << "no text, no button";
}

}  // namespace
}  // namespace platform
