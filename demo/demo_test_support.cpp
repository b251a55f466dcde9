/*
 * Launches the demo host and offers lookups and taps over its window. The constructor applies
 * packaging, launches the application, settles posted work and only then reads the root screen, so
 * screen is what the finished launch put up.
 */
#include "demo/demo_test_support.hpp"

#include "paycontrol/paycontrol_test_support.hpp"
#include "platform/app/application.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"

namespace qvpaydemo::testing {

LaunchedDemo::LaunchedDemo() : LaunchedDemo(std::make_shared<AppDelegate>()) {}

LaunchedDemo::LaunchedDemo(std::shared_ptr<AppDelegate> delegate) : app(std::move(delegate)) {
  applyPackaging();
  platform::Application::shared().launch(app);
  settle();
  screen = app->rootScreen();
}

void settle() { paycontrol::testing::settle(); }

std::shared_ptr<platform::AlertView> visibleAlert(const LaunchedDemo& demo) {
  for (const auto& alert : platform::uitest::findAll<platform::AlertView>(demo.app->window)) {
    // Returns the first visible alert in findAll order; hidden ones are skipped.
    if (alert->isVisible()) return alert;
  }
  return nullptr;
}

bool tapRow(const LaunchedDemo& demo, int row) {
  auto cell = demo.screen->tableView()->cellForRow({0, row});
  // A row outside the visible part has no cell yet, so the table is scrolled to put it in the
  // middle without animation and laid out before asking again; a row still without a cell gives
  // false.
  if (!cell) {
    demo.screen->tableView()->scrollToRow({0, row}, platform::TableViewScrollPosition::Middle, false);
    demo.screen->tableView()->layoutIfNeeded();
    cell = demo.screen->tableView()->cellForRow({0, row});
  }
  return cell && platform::uitest::tap(cell);
}

}  // namespace qvpaydemo::testing
