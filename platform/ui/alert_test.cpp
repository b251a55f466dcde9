#include "platform/ui/alert.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

void runIdle() {
  while (RunLoop::main().runOnce()) {
  }
}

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
  auto alert = AlertController::make("提示", "您确定要取消支付吗？", AlertControllerStyle::Alert);
  alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction& a) { ran.push_back(a.title); }});
  alert->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction& a) { ran.push_back(a.title); }});
  alert->addTextField([](TextField& f) { f.setText("preset"); });
  host->presentViewController(alert, true);
  runIdle();
  EXPECT_EQ(host->appearance(), ViewController::Appearance::Appeared) << "an alert took the presenter off screen";
  EXPECT_EQ(buttonTitles(window), (std::vector<std::string>{"取消", "确定"}));
  EXPECT_NE(uitest::findByText(window, "preset"), nullptr);
  ASSERT_TRUE(uitest::tap(uitest::findByText(window, "确定")));
  uitest::tap(uitest::findByText(window, "取消"));  // a second tap during the dismissal must not count
  EXPECT_TRUE(ran.empty()) << "the handler ran before the dismissal";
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
  RunLoop::main().advance(1);
  ASSERT_TRUE(alert->textFields()[0]->isFirstResponder());
  EXPECT_FALSE(hostField->isFirstResponder());
  ASSERT_TRUE(uitest::typeText("张三"));
  ASSERT_TRUE(uitest::tap(uitest::findByText(window, "确定")));
  RunLoop::main().advance(1);
  EXPECT_EQ(entered, "张三");
  EXPECT_EQ(alert->textFields()[1]->text(), "");
  EXPECT_EQ(View::currentFirstResponder(), nullptr) << "the dismissed alert's field kept the focus";
  RunLoop::main().reset();
}

TEST(Alerts, SheetPutsCancelLastAndRefusesTextFields) {
  auto sheet = AlertController::make({}, {}, AlertControllerStyle::ActionSheet);
  sheet->addAction({"取消", AlertActionStyle::Cancel, {}});
  sheet->addAction({"A", AlertActionStyle::Default, {}});
  sheet->addAction({"B", AlertActionStyle::Destructive, {}});
  sheet->addTextField();
  EXPECT_TRUE(sheet->textFields().empty());
  EXPECT_EQ(buttonTitles(sheet->view()), (std::vector<std::string>{"A", "B", "取消"}));
}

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
  auto alert = AlertView::make("提示", "网络错误", log, "取消", {"确定"});
  EXPECT_EQ(alert->addButtonWithTitle("更多"), 2);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  alert->show();
  alert->addSubview(View::make({0, 0, 10, 10}));
  EXPECT_EQ(alert->superview(), window);
  EXPECT_EQ(buttonTitles(alert), (std::vector<std::string>{"取消", "确定", "更多"}));
  ASSERT_TRUE(uitest::tap(uitest::findByText(alert, "确定")));
  EXPECT_EQ(log->events, (std::vector<std::string>{"clicked 1", "willDismiss 1"}));
  EXPECT_EQ(alert->superview(), nullptr);
  runIdle();
  EXPECT_EQ(log->events.back(), "didDismiss 1");

  auto plain = AlertView::make("正在获取TN,请稍后...", "", log);
  EXPECT_EQ(plain->cancelButtonIndex(), -1);
  plain->show();
  log->events.clear();
  plain->dismissWithClickedButtonIndex(0, false);
  plain->dismissWithClickedButtonIndex(0, false);
  runIdle();
  EXPECT_EQ(log->events, (std::vector<std::string>{"willDismiss 0", "didDismiss 0"}));
}

}  // namespace
}  // namespace platform
