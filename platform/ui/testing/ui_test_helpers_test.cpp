/*
 * Tests the helpers against small hand-built trees. Tap rules run as a table of setups over one
 * container, button and cover arrangement. Finding, typing and dumping run over a mixed tree. The
 * clear button is tried across each mode and editing state. Each table row builds fresh views so
 * no setup leaks into the next, and a counter target records whether a tap actually fired the
 * button's touch-up-inside action.
 */
#include "platform/ui/testing/ui_test_helpers.hpp"

#include <gtest/gtest.h>

#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform::uitest {
namespace {

// The count shows whether the button's action ran, not just whether tap() returned true.
struct Counter {
  int taps = 0;
  void tapped(Control&) { ++taps; }
};

TEST(UiTestHelpers, TapFollowsHitTestingRules) {
  struct Case {
    const char* name;
    std::function<void(View& container, Button& button, View& cover)> setup;
    bool tapped;
  };
  // Each row changes one thing from the plain arrangement; the expected flag is both canTap's
  // answer and whether the action fired. Alpha 0.5 stays above the 0.01 limit, while 0.005 falls
  // below it.
  const Case cases[] = {
      {"plain", [](View&, Button&, View&) {}, true},
      {"half transparent", [](View&, Button& b, View&) { b.setAlpha(0.5); }, true},
      {"hidden", [](View&, Button& b, View&) { b.setHidden(true); }, false},
      {"transparent", [](View&, Button& b, View&) { b.setAlpha(0.005); }, false},
      {"no user interaction", [](View&, Button& b, View&) { b.setUserInteractionEnabled(false); }, false},
      {"container not interactive", [](View& c, Button&, View&) { c.setUserInteractionEnabled(false); }, false},
      {"container hidden", [](View& c, Button&, View&) { c.setHidden(true); }, false},
      {"disabled", [](View&, Button& b, View&) { b.setEnabled(false); }, false},
      {"covered", [](View&, Button&, View& cover) { cover.setHidden(false); }, false},
      {"covered by a non-interactive view", [](View&, Button&, View& cover) {
         cover.setHidden(false);
         cover.setUserInteractionEnabled(false);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The button's middle in root coordinates is (70, 140): x is 10 + 20 + 40 and y is 100 + 20 +
    // 20. The full-screen cover lies over that point whenever it is shown.
    auto root = View::make({0, 0, 320, 480});
    auto container = View::make({10, 100, 300, 100});
    auto button = Button::make(ButtonType::Custom, {20, 20, 80, 40});
    auto cover = View::make({0, 0, 320, 480});
    // The cover is added last, so it is frontmost; it starts hidden so that only the covered rows
    // put it in the way.
    cover->setHidden(true);
    root->addSubview(container);
    container->addSubview(button);
    root->addSubview(cover);
    auto counter = std::make_shared<Counter>();
    button->addTarget(counter, &Counter::tapped, ControlEvent::TouchUpInside);
    c.setup(*container, *button, *cover);
    EXPECT_EQ(canTap(button), c.tapped);
    // Asking must not deliver a touch.
    EXPECT_EQ(counter->taps, 0) << "asking tapped";
    EXPECT_EQ(tap(button), c.tapped);
    EXPECT_EQ(counter->taps, c.tapped ? 1 : 0);
  }
}

TEST(UiTestHelpers, FindTypeAndDump) {
  auto root = View::make({0, 0, 320, 480});
  // The fractional y checks that the dump prints 20.5 rather than a padded or rounded number.
  auto title = Label::make({12, 20.5, 200, 20});
  title->setText("提示");
  auto field = TextField::make({12, 60, 200, 30});
  field->setTag(9999);
  auto panel = View::make({0, 100, 320, 50});
  // A hidden panel still holds its button: finding ignores visibility, while the dump marks the
  // panel hidden.
  panel->setHidden(true);
  auto ok = Button::make(ButtonType::System, {0, 0, 80, 44});
  ok->setTitle("确定", ControlState::Normal);
  root->addSubview(title);
  root->addSubview(field);
  root->addSubview(panel);
  panel->addSubview(ok);

  EXPECT_EQ(findByText(root, "确定"), ok);
  EXPECT_EQ(findByText(root, "missing"), nullptr);
  EXPECT_EQ(findByTag(root, 9999), field);
  EXPECT_EQ(findAll<TextField>(root), std::vector<std::shared_ptr<TextField>>{field});
  EXPECT_EQ(findAll<Label>(root).front(), title);
  EXPECT_EQ(findFirst<Button>(root), ok);

  // Focus needs a window, so this fails until the tree joins one.
  EXPECT_FALSE(field->becomeFirstResponder()) << "focused outside a window";
  auto window = Window::make();
  window->addSubview(root);
  ASSERT_TRUE(field->becomeFirstResponder());
  // One ASCII letter, one multi-byte character and one surrogate pair. A single delete removes the
  // whole emoji, which is two UTF-16 units.
  EXPECT_TRUE(typeText("a中😀"));
  EXPECT_EQ(field->text(), "a中😀");
  EXPECT_TRUE(deleteBackward());
  EXPECT_EQ(field->text(), "a中");
  field->resignFirstResponder();
  // typeText reports false when nothing is focused.
  EXPECT_FALSE(typeText("x")) << "typed with no first responder";

  const std::string dump = dumpTree(root);
  // The root line has no text or state, and alpha 1 adds nothing.
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "View (0, 0, 320, 480)");
  EXPECT_NE(dump.find("\n  Label (12, 20.5, 200, 20) \"提示\""), std::string::npos) << dump;
  // The nested button is indented four blanks, and only the panel carries "hidden".
  EXPECT_NE(dump.find("\n  View (0, 100, 320, 50) hidden\n    Button (0, 0, 80, 44) \"确定\""), std::string::npos) << dump;
}

TEST(UiTestHelpers, TheClearButtonIsThereOnlyWhereTheFieldShowsIt) {
  struct Case {
    ViewMode mode;
    bool editing;
    std::string text;
    bool tapped;
  };
  // The last row has mode Always but no text, and an empty field shows no button.
  const Case cases[] = {
      {ViewMode::Never, true, "abc", false},         {ViewMode::WhileEditing, true, "abc", true},
      {ViewMode::WhileEditing, false, "abc", false}, {ViewMode::UnlessEditing, false, "abc", true},
      {ViewMode::UnlessEditing, true, "abc", false}, {ViewMode::Always, false, "abc", true},
      {ViewMode::Always, true, "", false},
  };
  // One window serves every row; each field is removed at the end of its row, so only one field
  // stands in the window at a time.
  auto window = Window::make();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + (c.editing ? " editing" : "") + " \"" + c.text + "\"");
    auto field = TextField::make({12, 60, 200, 30});
    window->addSubview(field);
    field->clearButtonMode = c.mode;
    field->setText(c.text);
    if (c.editing) {
      ASSERT_TRUE(field->becomeFirstResponder());
    }
    EXPECT_EQ(tapClearButton(field), c.tapped);
    // No delegate is set, so a tap that reaches the button always clears.
    EXPECT_EQ(field->text(), c.tapped ? "" : c.text);
    field->resignFirstResponder();
    field->removeFromSuperview();
  }
  auto covered = TextField::make({12, 60, 200, 30});
  covered->clearButtonMode = ViewMode::Always;
  covered->setText("abc");
  window->addSubview(covered);
  // Hidden after it joins the window, so root hit testing misses it.
  covered->setHidden(true);
  EXPECT_FALSE(tapClearButton(covered)) << "a hidden field's button";
}

}  // namespace
}  // namespace platform::uitest
