// The table's selection (a payer's taps and selection in code) and editing (delete controls
// and their confirmation).
#include "platform/ui/table_view.hpp"

namespace platform {

// A row can be edited only when there is a data source, the row is in range and canEditRow agrees.
// The delegate may then pick the style; with no delegate or no answer, the style is Delete.
TableViewCellEditingStyle TableView::editingStyleForRow(const IndexPath& path) {
  auto ds = dataSource.lock();
  if (!ds || path.row < 0 || path.row >= numberOfRows(path.section) || !ds->canEditRow(*this, path)) return TableViewCellEditingStyle::None;
  auto d = tableDelegate.lock();
  auto style = d ? d->editingStyleForRow(*this, path) : std::nullopt;
  return style.value_or(TableViewCellEditingStyle::Delete);
}

// Turning a highlight off always goes through. Turning it on is refused when selection is off,
// when it is off during editing, or when shouldHighlightRow says no.
void TableView::userHighlight(TableViewCell& cell, bool on) {
  auto path = indexPathForCell(cell);
  if (!path) return;
  if (!on) return cell.setHighlighted(false, false);
  if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
  auto d = tableDelegate.lock();
  if (!d || d->shouldHighlightRow(*this, *path)) cell.setHighlighted(true, false);
}

void TableView::userTapped(TableViewCell& cell) {
  // Keeps the table alive for the rest of the call, even if a delegate callback drops other
  // references to it.
  auto keep = shared_from_this();
  auto path = indexPathForCell(cell);
  if (!path || !allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
  auto d = tableDelegate.lock();
  if (d && !d->shouldHighlightRow(*this, *path)) return;
  // willSelectRow may redirect the tap to another row or cancel it with nullopt; with no delegate,
  // the tapped row is the target.
  auto target = d ? d->willSelectRow(*this, *path) : path;
  if (!target) return;
  // Only a different old selection is deselected, and willDeselectRow may keep it. For example,
  // with 0.0 selected and 0.1 tapped, the delegate sees willSelect, willDeselect, didDeselect,
  // didSelect.
  if (selected_ && *selected_ != *target) {
    auto old = d ? d->willDeselectRow(*this, *selected_) : selected_;
    if (old) {
      deselectRow(*old, false);
      if (d) d->didDeselectRow(*this, *old);
    }
  }
  selectRow(target, false, TableViewScrollPosition::None);
  if (d) d->didSelectRow(*this, *target);
}

void TableView::selectRow(const std::optional<IndexPath>& path, bool animated, TableViewScrollPosition position) {
  // Another current selection is dropped first, even when the new path is nullopt or out of range,
  // so passing nullopt clears the selection.
  if (selected_ && selected_ != path) deselectRow(*selected_, animated);
  if (!path || path->row < 0 || path->row >= numberOfRows(path->section)) return;
  selected_ = path;
  if (auto cell = cellForRow(*path)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRow(*path, position, animated);
}

// Only the currently selected path has an effect; any other path is ignored.
void TableView::deselectRow(const IndexPath& path, bool animated) {
  if (selected_ != path) return;
  selected_.reset();
  if (auto cell = cellForRow(path)) cell->setSelected(false, animated);
}

void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  for (auto& [path, cell] : shown_) {
    // The indent and the delete control both follow the row's style, so a row whose style is None
    // keeps its full width while editing.
    cell->indentsForEditing_ = editing && editingStyleForRow(path) != TableViewCellEditingStyle::None;
    cell->deletable_ = editing && editingStyleForRow(path) == TableViewCellEditingStyle::Delete;
    cell->setEditing(editing, animated);
  }
}

// Only rows whose style is Delete reach the data source, and editing need not be on. The result is
// whatever commitEditingStyle returns.
bool TableView::confirmDelete(const IndexPath& path) {
  auto ds = dataSource.lock();
  if (!ds || editingStyleForRow(path) != TableViewCellEditingStyle::Delete) return false;
  return ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
}

}  // namespace platform
