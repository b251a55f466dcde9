#pragma once
// A controller whose view is a table (the phone platform's UITableViewController): the
// table is made when the view loads, as large as the screen, with the controller as
// its data source and delegate. Subclasses answer the rows; without them the table is
// empty.
#include <memory>

#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

  // Loads the view when it has not loaded yet.
  std::shared_ptr<TableView> tableView();
  void loadView() override;

  int numberOfRows(TableView&, int) override { return 0; }
  // Never asked while the table has no rows.
  std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override { return nullptr; }

 private:
  TableViewStyle style_;
};

}  // namespace platform
