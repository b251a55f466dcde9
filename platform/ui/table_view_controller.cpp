#include "platform/ui/table_view_controller.hpp"

#include "platform/foundation/device.hpp"

namespace platform {

std::shared_ptr<TableView> TableViewController::tableView() { return std::static_pointer_cast<TableView>(view()); }

void TableViewController::loadView() {
  auto table = TableView::make(Rect({0, 0}, Device::screenBounds()), style_);
  // The controller is owned by a shared pointer whenever its view loads (view() holds it).
  auto self = shared_from_this();
  table->dataSource = std::dynamic_pointer_cast<TableViewDataSource>(self);
  table->tableDelegate = std::dynamic_pointer_cast<TableViewDelegate>(self);
  setView(table);
}

}  // namespace platform
