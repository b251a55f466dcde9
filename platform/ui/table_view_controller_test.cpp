/*
 * Checks the table-view controller in two ways. A subclass answering two fruit rows is put in a
 * window, and its table is measured, read and tapped. A bare controller shows that the default
 * answers leave the table empty and that the style given at construction reaches the table.
 */
#include "platform/ui/table_view_controller.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/device.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

struct Fruits : TableViewController {
  std::vector<std::string> rows{"apple", "pear"};
  std::vector<int> chosen;
  // The row count follows the vector, so the first test's table reports 2 rows.
  int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& path) override {
    auto cell = TableViewCell::make();
    cell->textLabel().setText(rows.at(static_cast<std::size_t>(path.row)));
    return cell;
  }
  // Records each selected row, so the test can check that a tap reached the controller in its role
  // as delegate.
  void didSelectRow(TableView&, const IndexPath& path) override { chosen.push_back(path.row); }
};

TEST(TableViewController, ItsViewIsAScreenSizedTableThatAsksTheControllerForRowsAndReportsTaps) {
  auto window = Window::make();
  auto controller = std::make_shared<Fruits>();
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  // The cast table must be the very view the controller holds, as the next check demands.
  auto table = controller->tableView();
  ASSERT_TRUE(table);
  EXPECT_EQ(table, controller->view());
  EXPECT_EQ(table->frame(), Rect({0, 0}, Device::screenBounds()));
  table->layoutIfNeeded();
  EXPECT_EQ(table->numberOfRows(0), 2);
  auto pear = table->cellForRow({0, 1});
  ASSERT_TRUE(pear);
  EXPECT_EQ(pear->textLabel().text(), "pear");
  // Tapping the pear cell (row 1) must end in didSelectRow, leaving chosen as {1}.
  ASSERT_TRUE(uitest::tap(pear));
  EXPECT_EQ(controller->chosen, std::vector<int>{1});
}

TEST(TableViewController, WithoutRowsOfItsOwnTheTableIsEmpty) {
  auto controller = std::make_shared<TableViewController>(TableViewStyle::Grouped);
  // There is no window here, so tableView() alone must produce the table with the grouped style.
  auto table = controller->tableView();
  EXPECT_EQ(table->style(), TableViewStyle::Grouped);
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(0), 0);
}

}  // namespace
}  // namespace platform
