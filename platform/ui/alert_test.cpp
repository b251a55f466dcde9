/*
 * Drives alert controllers and alert views through a real window and the main run loop, and checks
 * what the header promises: button order, when handlers and delegate calls run relative to the
 * dismissal, which text field holds the focus, and how the card is laid out across orientations.
 * Tests find labels and buttons by their displayed text with the UI test helpers and tap them.
 * They then drain or advance the run loop so that work posted for later turns, such as dismissal
 * completion, handlers and didDismiss, has run before the next checks. Two tests switch the main
 * run loop to a manual clock, so appearance and dismissal happen only as the test advances time.
 */
#include "platform/ui/alert.hpp"

#include <gtest/gtest.h>

#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

// Keeps turning the main run loop until runOnce returns false, so work posted for later turns,
// including work that posts more, has run before the caller checks.
void runIdle() {
  while (RunLoop::main().runOnce()) {
  }
}

// Collects the displayed text of every Button under root in the order findAll yields them; the
// order checks below rely on that order matching the order of the actions.
std::vector<std::string> buttonTitles(const ViewRef& root) {
  std::vector<std::string> titles;
  for (auto& b : uitest::findAll<Button>(root)) titles.push_back(b->displayedText());
  return titles;
}

TEST(Alerts, AlertControllerRunsTheTappedActionAfterDismissal) {
  auto window = Window::make();
  auto host = ViewController::make();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  runIdle();
  std::vector<std::string> ran;
  // An alert-style controller keeps its cancel action in place, so the buttons read in action
  // order; the preset text field shows its text as a view that findByText can reach.
  auto alert = AlertController::make("提示", "您确定要取消支付吗？", AlertControllerStyle::Alert);
  alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction& a) { ran.push_back(a.title); }});
  alert->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction& a) { ran.push_back(a.title); }});
  alert->addTextField([](TextField& f) { f.setText("preset"); });
  host->presentViewController(alert, true);
  runIdle();
  EXPECT_EQ(host->appearance(), ViewController::Appearance::Appeared) << "an alert took the presenter off screen";
  EXPECT_EQ(buttonTitles(window), (std::vector<std::string>{"取消", "确定"}));
  EXPECT_NE(uitest::findByText(window, "preset"), nullptr);
  // The first tap starts the dismissal. The second lands while that dismissal is still under way
  // and must be ignored, so only the first action's handler may run.
  ASSERT_TRUE(uitest::tap(uitest::findByText(window, "确定")));
  uitest::tap(uitest::findByText(window, "取消"));  // a second tap during the dismissal must not count
  EXPECT_TRUE(ran.empty()) << "the handler ran before the dismissal";
  // The dismissal completes on a later turn and the handler runs after it; draining then also
  // removes the alert's view from the tree.
  runIdle();
  EXPECT_EQ(ran, std::vector<std::string>{"确定"});
  EXPECT_EQ(host->presentedViewController(), nullptr);
  EXPECT_EQ(alert->view()->superview(), nullptr);
}

TEST(Alerts, AnAlertWithTextFieldsFocusesTheFirstAsItAppears) {
  RunLoop::main().useManualClock();
  auto window = Window::make();
  auto host = ViewController::make();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  auto hostField = TextField::make({10, 100, 200, 30});
  host->view()->addSubview(hostField);
  // Advances the manual clock so the window's pending work has run before the host's own field
  // takes the focus.
  RunLoop::main().advance(1);
  ASSERT_TRUE(hostField->becomeFirstResponder());
  std::string entered;
  auto alert = AlertController::make("请输入", {}, AlertControllerStyle::Alert);
  alert->addTextField([](TextField& f) { f.placeholder = "name"; });
  alert->addTextField([](TextField& f) { f.placeholder = "code"; });
  alert->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction&) { entered = alert->textFields()[0]->text(); }});
  host->presentViewController(alert, true);
  RunLoop::main().runOnce();  // the alert appears
  EXPECT_TRUE(alert->textFields()[0]->isFirstResponder()) << "the keyboard does not rise with the alert";
  // A second later the first field still holds the focus and the host's field has lost it.
  RunLoop::main().advance(1);
  ASSERT_TRUE(alert->textFields()[0]->isFirstResponder());
  EXPECT_FALSE(hostField->isFirstResponder());
  // typeText names no field, so the text goes to whichever field holds the focus; the handler
  // below expects it in field 0 and field 1 to stay empty.
  ASSERT_TRUE(uitest::typeText("张三"));
  ASSERT_TRUE(uitest::tap(uitest::findByText(window, "确定")));
  // One second lets the dismissal complete and the handler read field 0. The field must have
  // resigned when the alert left the window, so no view is first responder.
  RunLoop::main().advance(1);
  EXPECT_EQ(entered, "张三");
  EXPECT_EQ(alert->textFields()[1]->text(), "");
  EXPECT_EQ(View::currentFirstResponder(), nullptr) << "the dismissed alert's field kept the focus";
  // Resets the main run loop, which drops its timers, so this test's manual clock and pending work
  // do not carry into later tests.
  RunLoop::main().reset();
}

TEST(Alerts, SheetPutsCancelLastAndRefusesTextFields) {
  // The sheet is never presented; its buttons are read straight from view().
  auto sheet = AlertController::make({}, {}, AlertControllerStyle::ActionSheet);
  sheet->addAction({"取消", AlertActionStyle::Cancel, {}});
  sheet->addAction({"A", AlertActionStyle::Default, {}});
  sheet->addAction({"B", AlertActionStyle::Destructive, {}});
  // On a sheet addTextField adds nothing rather than failing.
  sheet->addTextField();
  EXPECT_TRUE(sheet->textFields().empty());
  // Default and Destructive follow the action order, and the cancel action, added first, is moved
  // last.
  EXPECT_EQ(buttonTitles(sheet->view()), (std::vector<std::string>{"A", "B", "取消"}));
}

// Logs each delegate call as text with its index, so a test compares the order of clicked,
// willDismiss and didDismiss in one vector.
struct AlertLog : AlertViewDelegate {
  std::vector<std::string> events;
  void clickedButtonAtIndex(AlertView&, int i) override { events.push_back("clicked " + std::to_string(i)); }
  void willDismissWithButtonIndex(AlertView&, int i) override { events.push_back("willDismiss " + std::to_string(i)); }
  void didDismissWithButtonIndex(AlertView&, int i) override { events.push_back("didDismiss " + std::to_string(i)); }
};

TEST(Alerts, AlertViewNumbersButtonsAndReportsClicksAndDismissals) {
  auto window = Window::make();
  window->makeKeyAndVisible();
  auto log = std::make_shared<AlertLog>();
  // With a cancel title and one other title the cancel button is 0 and the other is 1, so the
  // added button gets index 2.
  auto alert = AlertView::make("提示", "网络错误", log, "取消", {"确定"});
  EXPECT_EQ(alert->addButtonWithTitle("更多"), 2);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  alert->show();
  alert->addSubview(View::make({0, 0, 10, 10}));
  // show puts the alert view directly into the key window.
  EXPECT_EQ(alert->superview(), window);
  EXPECT_EQ(buttonTitles(alert), (std::vector<std::string>{"取消", "确定", "更多"}));
  // The tap calls clicked and willDismiss at once and removes the view at once; didDismiss waits
  // for a later turn.
  ASSERT_TRUE(uitest::tap(uitest::findByText(alert, "确定")));
  EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 1", "willDismiss 1"}));
  EXPECT_EQ(alert->superview(), nullptr);
  runIdle();
  EXPECT_EQ(log->events.back(), "didDismiss 1");

  auto plain = AlertView::make("正在获取TN,请稍后...", "", log);
  // No cancel title, so cancelButtonIndex stays -1.
  EXPECT_EQ(plain->cancelButtonIndex(), -1);
  plain->show();
  log->events.clear();
  // Dismissing twice must report a single willDismiss/didDismiss pair. The index is reported as
  // given even though this alert has no buttons.
  plain->dismissWithClickedButtonIndex(0, false);
  plain->dismissWithClickedButtonIndex(0, false);
  runIdle();
  EXPECT_EQ(log->events, (std::vector<std::string>{"willDismiss 0", "didDismiss 0"}));
}

// A message of any length: it wraps in the card, the card grows with it up to the
// status bar's distance from either edge, and beyond that the texts scroll above the
// buttons, which stay where a tap reaches them; so in either orientation, and across a
// turn while the alert is up.
TEST(Alerts, AlertViewWrapsItsMessageGrowsScrollsAndFollowsTheTurnsOfItsWindow) {
  auto window = Window::make();
  window->setRootViewController(std::make_shared<ViewController>());
  window->makeKeyAndVisible();
  std::string tall;
  // Sixty repeats of one sentence make a message taller than any card that fits between the
  // status-bar margins, so its text area must scroll.
  for (int i = 0; i < 60; ++i) tall += "不付款：取消这次支付吗？";
  struct Case {
    std::string message;
    bool scrolls;
  };
  // A one-line message, one that wraps but fits, and the tall one, each with whether the text area
  // should scroll.
  const Case cases[] = {{"网络错误", false},
                        {"不付款：取消这次支付吗？（好：取消；取消：让支付失败）", false},
                        {tall, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 30));
    auto log = std::make_shared<AlertLog>();
    // A cancel title plus one other, so the other button is index 1, which the final tap expects.
    auto alert = AlertView::make("cashier.sandbox.qvpay.test", c.message, log, "取消", {"好"});
    alert->show();
    // Landscape first and then back to portrait, so each alert is checked after a turn made while
    // it is up.
    for (auto orientation : {Orientation::LandscapeRight, Orientation::Portrait}) {
      SCOPED_TRACE(static_cast<int>(orientation));
      // Turns the window, then drains the run loop so the relayout has run before anything is
      // measured.
      ASSERT_TRUE(window->rotate(orientation, 0));
      runIdle();
      const Rect screen = window->bounds();
      // The card must leave the status bar's height clear at both ends. With a 20-point bar on a
      // 320-high screen, for example, it must lie between y 20 and 300, centred horizontally.
      EXPECT_EQ(alert->frame(), screen) << "the dimming does not cover the turned screen";
      const Rect card = alert->cardFrame();
      const double status = Application::shared().statusBarFrame().height();
      EXPECT_GE(card.y(), status);
      EXPECT_LE(card.maxY(), screen.maxY() - status);
      EXPECT_EQ(card.midX(), screen.midX());
      auto message = uitest::findByText(alert, c.message);
      ASSERT_TRUE(message) << "the message is on no label";
      const auto label = std::dynamic_pointer_cast<Label>(message);
      ASSERT_TRUE(label);
      // Zero lines means no limit. The label must be at least as tall as measureText says the
      // word-wrapped message needs at the label's own width.
      EXPECT_EQ(label->numberOfLines(), 0);
      const Size needed = measureText(c.message, label->font(), label->bounds().width(), LineBreakMode::WordWrapping);
      EXPECT_GE(label->bounds().height(), needed.height) << "the message is cut";
      // The label, converted into the alert's coordinates, must be no wider than the card.
      EXPECT_LE(label->convertRect(label->bounds(), alert.get()).width(), card.width());
      auto area = alert->textArea();
      ASSERT_TRUE(area);
      // The area scrolls exactly when its content is taller than its bounds, which must match the
      // case.
      EXPECT_EQ(area->contentSize().height > area->bounds().height(), c.scrolls);
      if (c.scrolls) {
        // A pan of 100000 points upward from the area's centre drags the content as far as it
        // goes.
        EXPECT_TRUE(ScrollView::panAt(window,
                                      area->convertPoint({area->bounds().midX(), area->bounds().midY()}, window.get()),
                                      {0, -100000}));
        // The visible part of the area, in label coordinates, must then reach the label's bottom;
        // the offset is reset afterwards so the next orientation starts at the top.
        const Rect shown = area->convertRect(area->bounds(), label.get());
        EXPECT_GE(shown.maxY(), label->bounds().maxY()) << "the end of the message cannot be scrolled to";
        area->setContentOffset({0, 0});
      }
      // Each button's centre must be on screen, and a hit test there must reach the button or a
      // view inside it, so the text area never covers the buttons.
      for (const char* title : {"取消", "好"}) {
        auto button = uitest::findByText(alert, title);
        ASSERT_TRUE(button);
        const Rect at = button->convertRect(button->bounds(), window.get());
        EXPECT_TRUE(screen.contains({at.midX(), at.midY()})) << title << " is off the screen";
        auto hit = window->hitTest({at.midX(), at.midY()});
        EXPECT_TRUE(hit && (hit == button || hit->isDescendantOf(*button))) << "a tap on " << title << " misses it";
      }
    }
    // The tap point is computed at the moment of the tap, from the button's frame after the final
    // turn to portrait.
    ASSERT_TRUE(uitest::tapAt(window, [&] {
      auto ok = uitest::findByText(alert, "好");
      const Rect at = ok->convertRect(ok->bounds(), window.get());
      return Point{at.midX(), at.midY()};
    }()));
    EXPECT_EQ(log->events.front(), "clicked 1");
    // Drains so this alert's didDismiss has run before the next case shows its own.
    runIdle();
  }
}

// A script question on an alert controller shows its whole message, wrapped, and its
// card and buttons stay on the screen as it turns.
TEST(Alerts, AlertControllerWrapsItsMessageAndKeepsItsCardOnTheTurnedScreen) {
  // Manual clock: presentation and turns take effect only as the test advances time.
  RunLoop::main().useManualClock();
  auto window = Window::make();
  auto host = ViewController::make();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  RunLoop::main().advance(1);
  const std::string text = "不付款：取消这次支付吗？（好：取消；取消：让支付失败）";
  // No title, so the label found by the message text is the message label.
  auto alert = AlertController::make(std::nullopt, text, AlertControllerStyle::Alert);
  alert->addAction({"取消", AlertActionStyle::Cancel, {}});
  alert->addAction({"好", AlertActionStyle::Default, {}});
  host->presentViewController(alert, false);
  RunLoop::main().advance(1);
  for (auto orientation : {Orientation::LandscapeRight, Orientation::Portrait}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    ASSERT_TRUE(window->rotate(orientation, 0));
    RunLoop::main().advance(1);
    const Rect screen = window->bounds();
    EXPECT_EQ(alert->view()->frame(), screen);
    const auto label = std::dynamic_pointer_cast<Label>(uitest::findByText(window, text));
    ASSERT_TRUE(label);
    EXPECT_GE(label->bounds().height(),
              measureText(text, label->font(), label->bounds().width(), LineBreakMode::WordWrapping).height)
        << "the message is cut";
    // The message label's superview is taken as the card; its centre in window coordinates must be
    // the screen's centre.
    const Rect card = label->superview()->convertRect(label->superview()->bounds(), window.get());
    EXPECT_EQ((Point{card.midX(), card.midY()}), (Point{screen.midX(), screen.midY()})) << "the card is off the middle";
    for (const char* title : {"取消", "好"}) {
      auto button = uitest::findByText(window, title);
      ASSERT_TRUE(button);
      const Rect at = button->convertRect(button->bounds(), window.get());
      auto hit = window->hitTest({at.midX(), at.midY()});
      // Each button's centre must be on screen and must hit-test to the button or a view inside
      // it.
      EXPECT_TRUE(screen.contains({at.midX(), at.midY()}) && hit && (hit == button || hit->isDescendantOf(*button)))
          << title << " cannot be tapped";
    }
  }
}

}  // namespace
}  // namespace platform
