// The table's data: what it reads from its data source and delegate, and the batch updates
// that change it.
#include "platform/ui/table_view.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

// Default heights: 22 for a plain header or footer that has a title, and 35 or 17 for grouped
// headers or footers.
constexpr double kPlainSupplementary = 22, kGroupedHeader = 35, kGroupedFooter = 17;

}  // namespace

// A height set on the table for all sections wins. Otherwise grouped tables use fixed sizes, and
// plain ones give 22 only to a section whose title, asked of the data source, is not nullopt.
double TableView::defaultHeader(int section, bool footer) {
  const auto& given = footer ? sectionFooterHeight : sectionHeaderHeight;
  if (given) return *given;
  if (style_ == TableViewStyle::Grouped) return footer ? kGroupedFooter : kGroupedHeader;
  auto ds = dataSource.lock();
  if (!ds) return 0;
  auto title = footer ? ds->titleForFooter(*this, section) : ds->titleForHeader(*this, section);
  return title ? kPlainSupplementary : 0;
}

// First reads the row count of every section, then, section by section, the header, footer and row
// heights, each falling back to a default when the delegate has no answer. Negative counts become
// zero, and the content size is set from the result.
void TableView::readModel() {
  loaded_ = true;
  sections_.clear();
  auto ds = dataSource.lock();
  auto d = tableDelegate.lock();
  const int count = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
  sections_.resize(static_cast<std::size_t>(count));
  for (int s = 0; s < count; ++s) sections_[s].rows.resize(static_cast<std::size_t>(std::max(0, ds->numberOfRows(*this, s))));
  for (int s = 0; s < count; ++s) {
    Section& sec = sections_[s];
    auto header = d ? d->heightForHeader(*this, s) : std::nullopt;
    sec.header = header ? *header : defaultHeader(s, false);
    auto footer = d ? d->heightForFooter(*this, s) : std::nullopt;
    sec.footer = footer ? *footer : defaultHeader(s, true);
    for (std::size_t r = 0; r < sec.rows.size(); ++r) {
      auto h = d ? d->heightForRow(*this, {s, static_cast<int>(r)}) : std::nullopt;
      sec.rows[r] = h ? *h : rowHeight;
    }
  }
  setContentSize({bounds().width(), contentHeight()});
}

// Lets the count getters read the model lazily the first time they are asked.
void TableView::loadIfNeeded() {
  if (!loaded_) readModel();
}

// Drops shown cells and the selection before reading, so the next layout asks for every visible
// cell anew.
void TableView::reloadData() {
  clearShown();
  selected_.reset();
  readModel();
  setNeedsLayout();
}

int TableView::numberOfSections() {
  loadIfNeeded();
  return static_cast<int>(sections_.size());
}

int TableView::numberOfRows(int section) {
  loadIfNeeded();
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(sections_[section].rows.size());
}

// Only the cells now shown are recycled. Counts and heights are not re-read, and the next layout
// asks the data source for those rows.
void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  for (const IndexPath& path : rows) {
    if (auto it = shown_.find(path); it != shown_.end()) recycle(it->second), shown_.erase(it);
  }
  setNeedsLayout();
}

void TableView::beginUpdates() { ++updateDepth_; }

// Only the outermost endUpdates applies the batch; an unmatched call at depth zero does nothing.
void TableView::endUpdates() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) applyUpdates();
}

// Outside begin/endUpdates each change applies at once. Inside, the paths collect in sets, so a
// path given twice counts once.
void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  pendingInserts_.insert(rows.begin(), rows.end());
  if (updateDepth_ == 0) applyUpdates();
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  pendingDeletes_.insert(rows.begin(), rows.end());
  if (updateDepth_ == 0) applyUpdates();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  pendingSectionInserts_.insert(sections.begin(), sections.end());
  if (updateDepth_ == 0) applyUpdates();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  pendingSectionDeletes_.insert(sections.begin(), sections.end());
  if (updateDepth_ == 0) applyUpdates();
}

// Checks the batch against the counts saved from the old sections and those the model now reports,
// throwing logic_error on any mismatch. It then moves shown cells, header and footer views and the
// selection to their new paths.
void TableView::applyUpdates() {
  const auto deletes = std::exchange(pendingDeletes_, {});
  const auto inserts = std::exchange(pendingInserts_, {});
  const auto sectionDeletes = std::exchange(pendingSectionDeletes_, {});
  const auto sectionInserts = std::exchange(pendingSectionInserts_, {});
  // The pending sets are taken first, so they are empty afterwards even when a check below throws.
  // A table never read just reads the model, with no checks.
  if (!loaded_) return readModel();
  std::vector<int> before;
  for (auto& sec : sections_) before.push_back(static_cast<int>(sec.rows.size()));
  readModel();
  auto fail = [](const std::string& why) { throw std::logic_error("Invalid update: " + why); };
  const int oldSections = static_cast<int>(before.size());
  for (int d : sectionDeletes) {
    if (d < 0 || d >= oldSections) fail("deleting a section that does not exist");
  }
  // For example, 4 sections with 1 deleted and 0 inserted means the model must now report 3.
  if (numberOfSections() != oldSections - static_cast<int>(sectionDeletes.size()) + static_cast<int>(sectionInserts.size())) {
    fail("invalid number of sections: it had " + std::to_string(oldSections) + " and has " + std::to_string(numberOfSections()) + " after " +
         std::to_string(sectionInserts.size()) + " inserted and " + std::to_string(sectionDeletes.size()) + " deleted");
  }
  for (int i : sectionInserts) {
    if (i < 0 || i >= numberOfSections()) fail("inserting a section that does not exist");
  }
  // Where something of an old index goes: down past the deleted ones before it, then up
  // past the inserted ones at or before its new place (the same rule for rows).
  auto shift = [](int index, auto deletedBefore, const auto& insertedAt) {
    index -= static_cast<int>(deletedBefore);
    for (int i : insertedAt) index += i <= index;
    return index;
  };
  // A deleted section has no new place. For example, with an insert at 0 and no deletes, old 2
  // stays 2, then 0 <= 2 makes it 3.
  auto movedSection = [&](int s) -> std::optional<int> {
    if (sectionDeletes.count(s)) return std::nullopt;
    return shift(s, std::count_if(sectionDeletes.begin(), sectionDeletes.end(), [s](int d) { return d < s; }), sectionInserts);
  };
  for (const IndexPath& p : deletes) {
    if (p.section < 0 || p.section >= oldSections || p.row < 0 || p.row >= before[p.section]) fail("deleting a row that does not exist");
  }
  auto rowsIn = [](const std::set<IndexPath>& set, int s) {
    std::vector<int> rows;
    for (const IndexPath& p : set) {
      if (p.section == s) rows.push_back(p.row);
    }
    return rows;
  };
  // Each surviving section must hold its old rows, minus deletes counted by old section index,
  // plus inserts counted by new index. For example, old 2 with one row moved to 3 with one insert
  // must hold 2.
  for (int s = 0; s < oldSections; ++s) {
    const auto to = movedSection(s);
    if (!to) continue;
    const int deleted = static_cast<int>(rowsIn(deletes, s).size()), inserted = static_cast<int>(rowsIn(inserts, *to).size());
    if (numberOfRows(*to) != before[s] - deleted + inserted) {
      fail("invalid number of rows in section " + std::to_string(*to) + ": it had " + std::to_string(before[s]) + " and has " +
           std::to_string(numberOfRows(*to)) + " after " + std::to_string(inserted) + " inserted and " + std::to_string(deleted) + " deleted");
    }
  }
  for (const IndexPath& p : inserts) {
    if (p.row < 0 || p.row >= numberOfRows(p.section)) fail("inserting a row that does not exist");
  }
  // Rows shift like sections, within the old section and then by the new section's inserts. For
  // example, row 2 with row 1 deleted and row 1 inserted goes to 2 - 1 = 1, then 1 <= 1 brings it
  // back to 2.
  auto moved = [&](const IndexPath& p) -> std::optional<IndexPath> {
    const auto to = movedSection(p.section);
    if (!to || deletes.count(p)) return std::nullopt;
    const auto gone = rowsIn(deletes, p.section);
    const int row = shift(p.row, std::count_if(gone.begin(), gone.end(), [&](int r) { return r < p.row; }), rowsIn(inserts, *to));
    return IndexPath{*to, row};
  };
  // Cells with no new place go back to the reuse pool.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> shown;
  for (auto& [path, cell] : shown_) {
    if (auto to = moved(path)) shown[*to] = cell;
    else recycle(cell);
  }
  shown_ = std::move(shown);
  // Header and footer views follow their sections; views of deleted sections are removed from
  // their superview.
  for (auto* supplementary : {&headers_, &footers_}) {
    std::map<int, ViewRef> kept;
    for (auto& [section, view] : *supplementary) {
      if (auto to = movedSection(section)) kept[*to] = view;
      else view->removeFromSuperview();
    }
    *supplementary = std::move(kept);
  }
  // A selected row that was deleted leaves no selection; otherwise the selection moves with its
  // row.
  if (selected_) selected_ = moved(*selected_);
  setNeedsLayout();
}

}  // namespace platform
