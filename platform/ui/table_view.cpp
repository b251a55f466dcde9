// The table's layout and reuse: the content's geometry, the cells, headers and footers it
// shows for the visible part, and the pool they go back to.
#include "platform/ui/table_view.hpp"

#include <algorithm>
#include <utility>

#include "platform/foundation/device.hpp"

namespace platform {
namespace {

// Only the vertical extent is compared; a zero-height rectangle never overlaps, and merely
// touching edges do not count.
bool overlaps(const Rect& a, const Rect& b) { return a.height() > 0 && a.minY() < b.maxY() && a.maxY() > b.minY(); }

}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  // The phone's defaults: white behind a plain table, the grouped grey behind a grouped one.
  setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor() : Color::rgb(239, 239, 244));
}

// Layout is needed because the header's height shifts every section and the content height.
void TableView::setTableHeaderView(ViewRef view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  setNeedsLayout();
}

void TableView::setTableFooterView(ViewRef view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  setNeedsLayout();
}

// The cell leaves the table unhighlighted without animation; one with an empty reuse identifier is
// not pooled, so it is no longer kept by the table.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false, false);
  if (!cell->reuseIdentifier().empty()) pool_.emplace(cell->reuseIdentifier(), cell);
}

// Cells go back to the pool, while headers and footers are simply removed and will be made again.
void TableView::clearShown() {
  for (auto& [path, cell] : shown_) recycle(cell);
  shown_.clear();
  for (auto* shown : {&headers_, &footers_}) {
    for (auto& [section, view] : *shown) view->removeFromSuperview();
    shown->clear();
  }
}

// Null when nothing with that identifier is pooled; a cell found is taken out of the pool and
// prepared before it is returned.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end()) return nullptr;
  auto cell = it->second;
  pool_.erase(it);
  cell->prepareForReuse();
  return cell;
}

// Sums the table header and every earlier section's header, rows and footer. E.g. table header 44,
// section 0 with header 28, two 44-point rows and no footer: section 1 starts at 160. A section
// past the last gives the end of all sections.
double TableView::sectionTop(int section) {
  double y = tableHeaderView_ ? tableHeaderView_->bounds().height() : 0;
  for (int s = 0; s < section && s < static_cast<int>(sections_.size()); ++s) {
    const Section& sec = sections_[s];
    y += sec.header + sec.footer;
    for (double h : sec.rows) y += h;
  }
  return y;
}

// The table footer comes after the last section, so it adds to the total.
double TableView::contentHeight() {
  return sectionTop(static_cast<int>(sections_.size())) + (tableFooterView_ ? tableFooterView_->bounds().height() : 0);
}

// An out-of-range row gives an empty rectangle; rows span the full bounds width and start after
// their section's header and earlier rows.
Rect TableView::rectForRow(const IndexPath& path) {
  if (path.row < 0 || path.row >= numberOfRows(path.section)) return {};
  const Section& sec = sections_[path.section];
  double y = sectionTop(path.section) + sec.header;
  for (int r = 0; r < path.row; ++r) y += sec.rows[r];
  return {0, y, bounds().width(), sec.rows[path.row]};
}

Rect TableView::rectForHeader(int section) {
  if (section < 0 || section >= numberOfSections()) return {};
  return {0, sectionTop(section), bounds().width(), sections_[section].header};
}

Rect TableView::rectForFooter(int section) {
  if (section < 0 || section >= numberOfSections()) return {};
  // The footer ends where the next section starts.
  return {0, sectionTop(section + 1) - sections_[section].footer, bounds().width(), sections_[section].footer};
}

// A linear scan in content coordinates; null when the point lies in a header, footer or outside
// every row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
  for (int s = 0; s < numberOfSections(); ++s) {
    for (int r = 0; r < numberOfRows(s); ++r) {
      if (rectForRow({s, r}).contains(point)) return IndexPath{s, r};
    }
  }
  return std::nullopt;
}

// Only shown cells are found, matched by identity.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (auto& [path, shown] : shown_) {
    if (shown.get() == &cell) return path;
  }
  return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& path) const {
  auto it = shown_.find(path);
  return it == shown_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> cells;
  for (auto& [path, cell] : shown_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> paths;
  for (auto& [path, cell] : shown_) paths.push_back(path);
  return paths;
}

ViewRef TableView::headerViewForSection(int section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

ViewRef TableView::footerViewForSection(int section) const {
  auto it = footers_.find(section);
  return it == footers_.end() ? nullptr : it->second;
}

// Reapplied to every shown cell on each layout. The hairline is reset first so a None separator
// style clears it; otherwise it is one pixel, e.g. 0.5 points at scale 2. Editing indents rows
// whose style is not None, and only Delete rows are deletable.
void TableView::configure(TableViewCell& cell, const IndexPath& path) {
  cell.setFrame(rectForRow(path));
  cell.hairline_.reset();
  if (separatorStyle != TableViewCellSeparatorStyle::None) cell.hairline_ = 1 / Device::profile().scale;
  cell.separatorColor_ = separatorColor;
  cell.separatorInset = separatorInset;
  cell.indentsForEditing_ = editing_ && editingStyleForRow(path) != TableViewCellEditingStyle::None;
  cell.deletable_ = editing_ && editingStyleForRow(path) == TableViewCellEditingStyle::Delete;
  cell.setEditing(editing_, false);
  cell.setSelected(selected_ == path, false);
  cell.attachParts();
  cell.setNeedsLayout();
}

// The delegate's view wins; otherwise a data source title becomes a standard header or footer
// view. Null when neither gives one, so nothing is shown for that section.
ViewRef TableView::makeSupplementary(int section, bool footer) {
  if (auto d = tableDelegate.lock()) {
    if (ViewRef v = footer ? d->viewForFooter(*this, section) : d->viewForHeader(*this, section)) return v;
  }
  auto ds = dataSource.lock();
  auto title = !ds ? std::nullopt : footer ? ds->titleForFooter(*this, section) : ds->titleForHeader(*this, section);
  if (!title) return nullptr;
  auto view = std::make_shared<TableViewHeaderFooterView>();
  view->textLabel().setText(*title);
  return view;
}

void TableView::placeSupplementary(std::map<int, ViewRef>& shown, int section, bool footer, const Rect& visible) {
  Rect rect = footer ? rectForFooter(section) : rectForHeader(section);
  if (style_ == TableViewStyle::Plain) {
    // A plain table's header stays at the top (a footer at the bottom) while its
    // section's rows pass under it, until the section's other end pushes it along.
    if (footer) {
      const double bottom = visible.maxY() - contentInset.bottom, first = sectionTop(section) + sections_[section].header;
      // The footer stays at the visible bottom but never goes below its own place nor above the
      // section's first row.
      rect.origin.y = std::min(rect.minY(), std::max(bottom - rect.height(), first));
    } else {
      const double top = visible.minY() + contentInset.top;
      // The header's lowest place: its bottom meets the section's footer. E.g. section top 100,
      // header 28, rows 200, no footer: last is 300, so a visible top of 150 puts the header at
      // 150 and one of 320 holds it at 300.
      const double last = sectionTop(section + 1) - sections_[section].footer - rect.height();
      rect.origin.y = std::max(rect.minY(), std::min(top, last));
    }
  }
  auto it = shown.find(section);
  if (!overlaps(rect, visible)) {
    // Off screen a header or footer is removed and forgotten, so it is made again when it comes
    // back.
    if (it != shown.end()) it->second->removeFromSuperview(), shown.erase(it);
    return;
  }
  if (it == shown.end()) {
    ViewRef view = makeSupplementary(section, footer);
    // Nothing is recorded, so the next layout asks again.
    if (!view) return;
    addSubview(view);
    it = shown.emplace(section, view).first;
  }
  it->second->setFrame(rect);
}

void TableView::layoutSubviews() {
  // Held because data source and delegate callbacks may drop the table's last other reference.
  auto keep = shared_from_this();
  loadIfNeeded();
  const double width = bounds().width();
  setContentSize({width, contentHeight()});
  if (tableHeaderView_) tableHeaderView_->setFrame({0, 0, width, tableHeaderView_->bounds().height()});
  if (tableFooterView_) tableFooterView_->setFrame({0, sectionTop(numberOfSections()), width, tableFooterView_->bounds().height()});
  const Rect visible = bounds();
  // Shown rows still on screen are reconfigured in place; the rest go back to the pool.
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (overlaps(rectForRow(it->first), visible)) {
      configure(*it->second, it->first);
      ++it;
    } else {
      recycle(it->second);
      it = shown_.erase(it);
    }
  }
  auto ds = dataSource.lock();
  auto d = tableDelegate.lock();
  // Per section: header, then missing visible rows, then footer. Without a data source no new
  // cells appear, but the ones already shown stay.
  for (int s = 0; s < numberOfSections(); ++s) {
    placeSupplementary(headers_, s, false, visible);
    for (int r = 0; r < numberOfRows(s); ++r) {
      const IndexPath path{s, r};
      if (shown_.count(path) || !ds || !overlaps(rectForRow(path), visible)) continue;
      auto cell = ds->cellForRow(*this, path);
      // A null cell is a data source error and stops the layout.
      if (!cell) throw std::logic_error("the table's data source returned no cell for row " + std::to_string(r) + " of section " + std::to_string(s));
      configure(*cell, path);
      insertSubview(cell, 0);  // below headers, footers and the table's own views
      shown_[path] = cell;
      // Told only when a cell is newly added, not on later layouts of a cell already shown.
      if (d) d->willDisplayCell(*this, *cell, path);
    }
    placeSupplementary(footers_, s, true, visible);
  }
}

// Top, Middle and Bottom align the row with that edge or centre of the view; None moves the least
// that shows it. E.g. view 400 high, row 500 to 544, Middle: y 322, then clamped to the content
// and insets. The horizontal offset stays.
void TableView::scrollToRow(const IndexPath& path, TableViewScrollPosition position, bool animated) {
  const Rect row = rectForRow(path);
  const double h = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case TableViewScrollPosition::Top: y = row.minY(); break;
    case TableViewScrollPosition::Middle: y = row.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = row.maxY() - h; break;
    case TableViewScrollPosition::None: return scrollRectToVisible(row, animated);
  }
  y = std::clamp(y, -contentInset.top, std::max(-contentInset.top, contentSize().height + contentInset.bottom - h));
  setContentOffset({contentOffset().x, y}, animated);
}

// E.g. "grouped editing" or "plain".
std::string TableView::stateText() const {
  std::string s = style_ == TableViewStyle::Grouped ? "grouped" : "plain";
  if (editing_) s += " editing";
  return s;
}

}  // namespace platform
