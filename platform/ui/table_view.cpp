#include "platform/ui/table_view.hpp"

#include <algorithm>
#include <utility>
#include <stdexcept>
#include <utility>

#include "platform/foundation/device.hpp"
#include "platform/ui/button.hpp"

namespace platform {
namespace {

constexpr double kMargin = 15, kAccessoryStrip = 33, kEditingIndent = 38, kDeleteButton = 82;
constexpr double kPlainSupplementary = 22, kGroupedHeader = 35, kGroupedFooter = 17;

bool overlaps(const Rect& a, const Rect& b) { return a.height() > 0 && a.minY() < b.maxY() && a.maxY() > b.minY(); }

std::string accessoryName(TableViewCellAccessory type) {
  switch (type) {
    case TableViewCellAccessory::DisclosureIndicator: return "disclosure";
    case TableViewCellAccessory::DetailDisclosureButton: return "detail-disclosure";
    case TableViewCellAccessory::Checkmark: return "checkmark";
    case TableViewCellAccessory::DetailButton: return "detail";
    case TableViewCellAccessory::None: break;
  }
  return {};
}

}  // namespace

// ---- cells ----

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(View::make(Rect(0, 0, 320, 44))),
      separator_(View::make()),
      textLabel_(Label::make()),
      imageView_(ImageView::make()) {
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  if (style != TableViewCellStyle::Default) {
    detailTextLabel_ = Label::make();
    if (style == TableViewCellStyle::Subtitle) detailTextLabel_->setFont(Font::systemFont(12));
    else detailTextLabel_->setTextColor(Color::rgb(142, 142, 147));
    contentView_->addSubview(detailTextLabel_);
  }
  separator_->setHidden(true);
  // Cells are opaque white on the phone, so a table's rows read the same whatever sits
  // behind the table.
  setBackgroundColor(Color::whiteColor());
}

// The cell's own parts join its tree once it is owned (a view cannot be a superview
// from inside its constructor).
void TableViewCell::attachParts() {
  if (weak_from_this().expired() || contentView_->superview()) return;
  std::size_t index = 0;
  for (const ViewRef& v : {backgroundView_, selectedBackgroundView_, contentView_}) {
    if (v) insertSubview(v, index++);
  }
  if (accessoryView_) addSubview(accessoryView_);
  addSubview(separator_);
}

void TableViewCell::setBackgroundView(ViewRef view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_ && contentView_->superview()) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ViewRef view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  if (selectedBackgroundView_ && contentView_->superview()) insertSubviewBelow(selectedBackgroundView_, contentView_);
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(ViewRef view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_ && contentView_->superview()) insertSubviewAbove(accessoryView_, contentView_);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  setNeedsLayout();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  if (!editing) showingDeleteConfirmation_ = false;
  setNeedsLayout();
}

static std::shared_ptr<Button> deleteControl(const std::shared_ptr<TableViewCell>& cell, const std::string& title,
                                             void (TableViewCell::*action)(Control&)) {
  auto button = Button::make(ButtonType::Custom);
  button->setTitle(title, Normal);
  button->addTarget(cell, action, TouchUpInside);
  return button;
}

void TableViewCell::layoutDeleteControls(double contentHeight) {
  const bool show = editing_ && deletable_;
  if (!show) showingDeleteConfirmation_ = false;
  auto self = std::static_pointer_cast<TableViewCell>(shared_from_this());
  if (show && !editingControl_) {
    editingControl_ = deleteControl(self, "\u2212", &TableViewCell::editingControlTapped);
    addSubview(editingControl_);
  }
  if (editingControl_) {
    editingControl_->setHidden(!show);
    editingControl_->setFrame({0, 0, kEditingIndent, contentHeight});
  }
  if (showingDeleteConfirmation_ && !deleteConfirmation_) {
    deleteConfirmation_ = deleteControl(self, "Delete", &TableViewCell::deleteConfirmed);
    deleteConfirmation_->setBackgroundColor(Color::rgb(255, 59, 48));
    addSubview(deleteConfirmation_);
  }
  if (deleteConfirmation_) {
    deleteConfirmation_->setHidden(!showingDeleteConfirmation_);
    deleteConfirmation_->setFrame({bounds().width() - kDeleteButton, 0, kDeleteButton, contentHeight});
  }
}

void TableViewCell::editingControlTapped(Control&) {
  showingDeleteConfirmation_ = !showingDeleteConfirmation_;
  setNeedsLayout();
  layoutIfNeeded();
}

void TableViewCell::deleteConfirmed(Control&) {
  auto keep = shared_from_this();
  auto* t = table();
  auto path = t ? t->indexPathForCell(*this) : std::nullopt;
  showingDeleteConfirmation_ = false;
  setNeedsLayout();
  if (path) t->confirmDelete(*path);
}

std::optional<Rect> TableViewCell::separatorFrame() const {
  if (!hairline_) return std::nullopt;
  const Rect b = bounds();
  return Rect(separatorInset.left, b.height() - *hairline_, b.width() - separatorInset.left - separatorInset.right, *hairline_);
}

double TableViewCell::accessoryStrip() const {
  if (accessoryView_) return accessoryView_->bounds().width() + kMargin;
  return accessoryType_ == TableViewCellAccessory::None ? 0 : kAccessoryStrip;
}

void TableViewCell::layoutSubviews() {
  attachParts();
  const Rect b = bounds();
  const double hairline = hairline_.value_or(0);
  const double indent = editing_ && indentsForEditing_ ? kEditingIndent : 0;
  const double strip = accessoryStrip();
  const double cw = std::max(0.0, b.width() - indent - strip), ch = std::max(0.0, b.height() - hairline);
  contentView_->setFrame({indent, 0, cw, ch});
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) {
    selectedBackgroundView_->setFrame(b);
    selectedBackgroundView_->setHidden(!(selected_ || highlighted_) || selectionStyle == TableViewCellSelectionStyle::None);
  }
  if (accessoryView_) {
    const Size s = accessoryView_->bounds().size;
    accessoryView_->setFrame({b.width() - kMargin - s.width, (ch - s.height) / 2, s.width, s.height});
  }
  separator_->setHidden(!hairline_);
  if (auto f = separatorFrame()) separator_->setFrame(*f);
  if (!weak_from_this().expired()) layoutDeleteControls(ch);
  if (separatorColor_) separator_->setBackgroundColor(separatorColor_);

  double x = kMargin;
  if (ImageRef image = imageView_->image()) {
    const Size s = image->size();
    imageView_->setFrame({kMargin, (ch - s.height) / 2, s.width, s.height});
    x = kMargin + s.width + kMargin;
  } else {
    imageView_->setFrame({});
  }
  const double right = cw - kMargin, width = std::max(0.0, right - x);
  switch (style_) {
    case TableViewCellStyle::Default:
      textLabel_->setFrame({x, 0, width, ch});
      break;
    case TableViewCellStyle::Subtitle: {
      const double th = textLabel_->font().lineHeight(), dh = detailTextLabel_->font().lineHeight();
      const double top = (ch - th - dh) / 2;
      textLabel_->setFrame({x, top, width, th});
      detailTextLabel_->setFrame({x, top + th, width, dh});
      break;
    }
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
      const double dw = std::min(textWidth(detailTextLabel_->text(), detailTextLabel_->font()), width);
      detailTextLabel_->setFrame({right - dw, 0, dw, ch});
      const double tw = std::min(textWidth(textLabel_->text(), textLabel_->font()), std::max(0.0, right - dw - x));
      textLabel_->setFrame({x, 0, tw, ch});
      break;
    }
  }
}

TableView* TableViewCell::table() const { return dynamic_cast<TableView*>(superview().get()); }

void TableViewCell::touchesBegan(const Touch&) {
  if (auto* t = table()) t->userHighlight(*this, true);
}

void TableViewCell::touchesEnded(const Touch& touch) {
  auto keep = shared_from_this();
  auto* t = table();
  if (!t) return;
  t->userHighlight(*this, false);
  if (pointInside(touch.locationIn(*this))) t->userTapped(*this);
}

void TableViewCell::touchesCancelled(const Touch&) {
  if (auto* t = table()) t->userHighlight(*this, false);
}

std::string TableViewCell::stateText() const {
  std::string s;
  auto add = [&s](const std::string& part) {
    if (part.empty()) return;
    if (!s.empty()) s += ' ';
    s += part;
  };
  if (selected_) add("selected");
  if (highlighted_) add("highlighted");
  if (editing_) add("editing");
  add(accessoryName(accessoryType_));
  return s;
}

TableViewHeaderFooterView::TableViewHeaderFooterView(const Rect& frame) : View(frame), textLabel_(Label::make()) {}

void TableViewHeaderFooterView::layoutSubviews() {
  if (!textLabel_->superview()) addSubview(textLabel_);
  textLabel_->setFrame({kMargin, 0, std::max(0.0, bounds().width() - 2 * kMargin), bounds().height()});
}

// ---- the table ----

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  // The phone's defaults: white behind a plain table, the grouped grey behind a grouped one.
  setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor() : Color::rgb(239, 239, 244));
}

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

double TableView::defaultHeader(int section, bool footer) {
  const auto& given = footer ? sectionFooterHeight : sectionHeaderHeight;
  if (given) return *given;
  if (style_ == TableViewStyle::Grouped) return footer ? kGroupedFooter : kGroupedHeader;
  auto ds = dataSource.lock();
  if (!ds) return 0;
  auto title = footer ? ds->titleForFooter(*this, section) : ds->titleForHeader(*this, section);
  return title ? kPlainSupplementary : 0;
}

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

void TableView::loadIfNeeded() {
  if (!loaded_) readModel();
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false, false);
  if (!cell->reuseIdentifier().empty()) pool_.emplace(cell->reuseIdentifier(), cell);
}

void TableView::clearShown() {
  for (auto& [path, cell] : shown_) recycle(cell);
  shown_.clear();
  for (auto* shown : {&headers_, &footers_}) {
    for (auto& [section, view] : *shown) view->removeFromSuperview();
    shown->clear();
  }
}

void TableView::reloadData() {
  clearShown();
  selected_.reset();
  readModel();
  setNeedsLayout();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end()) return nullptr;
  auto cell = it->second;
  pool_.erase(it);
  cell->prepareForReuse();
  return cell;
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

double TableView::sectionTop(int section) {
  double y = tableHeaderView_ ? tableHeaderView_->bounds().height() : 0;
  for (int s = 0; s < section && s < static_cast<int>(sections_.size()); ++s) {
    const Section& sec = sections_[s];
    y += sec.header + sec.footer;
    for (double h : sec.rows) y += h;
  }
  return y;
}

double TableView::contentHeight() {
  return sectionTop(static_cast<int>(sections_.size())) + (tableFooterView_ ? tableFooterView_->bounds().height() : 0);
}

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
  return {0, sectionTop(section + 1) - sections_[section].footer, bounds().width(), sections_[section].footer};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
  for (int s = 0; s < numberOfSections(); ++s) {
    for (int r = 0; r < numberOfRows(s); ++r) {
      if (rectForRow({s, r}).contains(point)) return IndexPath{s, r};
    }
  }
  return std::nullopt;
}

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

TableViewCellEditingStyle TableView::editingStyleForRow(const IndexPath& path) {
  auto ds = dataSource.lock();
  if (!ds || path.row < 0 || path.row >= numberOfRows(path.section) || !ds->canEditRow(*this, path)) return TableViewCellEditingStyle::None;
  auto d = tableDelegate.lock();
  auto style = d ? d->editingStyleForRow(*this, path) : std::nullopt;
  return style.value_or(TableViewCellEditingStyle::Delete);
}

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
      rect.origin.y = std::min(rect.minY(), std::max(bottom - rect.height(), first));
    } else {
      const double top = visible.minY() + contentInset.top;
      const double last = sectionTop(section + 1) - sections_[section].footer - rect.height();
      rect.origin.y = std::max(rect.minY(), std::min(top, last));
    }
  }
  auto it = shown.find(section);
  if (!overlaps(rect, visible)) {
    if (it != shown.end()) it->second->removeFromSuperview(), shown.erase(it);
    return;
  }
  if (it == shown.end()) {
    ViewRef view = makeSupplementary(section, footer);
    if (!view) return;
    addSubview(view);
    it = shown.emplace(section, view).first;
  }
  it->second->setFrame(rect);
}

void TableView::layoutSubviews() {
  auto keep = shared_from_this();
  loadIfNeeded();
  const double width = bounds().width();
  setContentSize({width, contentHeight()});
  if (tableHeaderView_) tableHeaderView_->setFrame({0, 0, width, tableHeaderView_->bounds().height()});
  if (tableFooterView_) tableFooterView_->setFrame({0, sectionTop(numberOfSections()), width, tableFooterView_->bounds().height()});
  const Rect visible = bounds();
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
  for (int s = 0; s < numberOfSections(); ++s) {
    placeSupplementary(headers_, s, false, visible);
    for (int r = 0; r < numberOfRows(s); ++r) {
      const IndexPath path{s, r};
      if (shown_.count(path) || !ds || !overlaps(rectForRow(path), visible)) continue;
      auto cell = ds->cellForRow(*this, path);
      if (!cell) throw std::logic_error("the table's data source returned no cell for row " + std::to_string(r) + " of section " + std::to_string(s));
      configure(*cell, path);
      insertSubview(cell, 0);  // below headers, footers and the table's own views
      shown_[path] = cell;
      if (d) d->willDisplayCell(*this, *cell, path);
    }
    placeSupplementary(footers_, s, true, visible);
  }
}

void TableView::userHighlight(TableViewCell& cell, bool on) {
  auto path = indexPathForCell(cell);
  if (!path) return;
  if (!on) return cell.setHighlighted(false, false);
  if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
  auto d = tableDelegate.lock();
  if (!d || d->shouldHighlightRow(*this, *path)) cell.setHighlighted(true, false);
}

void TableView::userTapped(TableViewCell& cell) {
  auto keep = shared_from_this();
  auto path = indexPathForCell(cell);
  if (!path || !allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
  auto d = tableDelegate.lock();
  if (d && !d->shouldHighlightRow(*this, *path)) return;
  auto target = d ? d->willSelectRow(*this, *path) : path;
  if (!target) return;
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
  if (selected_ && selected_ != path) deselectRow(*selected_, animated);
  if (!path || path->row < 0 || path->row >= numberOfRows(path->section)) return;
  selected_ = path;
  if (auto cell = cellForRow(*path)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRow(*path, position, animated);
}

void TableView::deselectRow(const IndexPath& path, bool animated) {
  if (selected_ != path) return;
  selected_.reset();
  if (auto cell = cellForRow(path)) cell->setSelected(false, animated);
}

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

void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  for (auto& [path, cell] : shown_) {
    cell->indentsForEditing_ = editing && editingStyleForRow(path) != TableViewCellEditingStyle::None;
    cell->deletable_ = editing && editingStyleForRow(path) == TableViewCellEditingStyle::Delete;
    cell->setEditing(editing, animated);
  }
}

bool TableView::confirmDelete(const IndexPath& path) {
  auto ds = dataSource.lock();
  if (!ds || editingStyleForRow(path) != TableViewCellEditingStyle::Delete) return false;
  return ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  lastAnimation_ = animation;
  for (const IndexPath& path : rows) {
    if (auto it = shown_.find(path); it != shown_.end()) recycle(it->second), shown_.erase(it);
  }
  setNeedsLayout();
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) applyUpdates();
}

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

void TableView::applyUpdates() {
  const auto deletes = std::exchange(pendingDeletes_, {});
  const auto inserts = std::exchange(pendingInserts_, {});
  const auto sectionDeletes = std::exchange(pendingSectionDeletes_, {});
  const auto sectionInserts = std::exchange(pendingSectionInserts_, {});
  if (!loaded_) return readModel();
  std::vector<int> before;
  for (auto& sec : sections_) before.push_back(static_cast<int>(sec.rows.size()));
  readModel();
  auto fail = [](const std::string& why) { throw std::logic_error("Invalid update: " + why); };
  const int oldSections = static_cast<int>(before.size());
  for (int d : sectionDeletes) {
    if (d < 0 || d >= oldSections) fail("deleting a section that does not exist");
  }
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
  auto moved = [&](const IndexPath& p) -> std::optional<IndexPath> {
    const auto to = movedSection(p.section);
    if (!to || deletes.count(p)) return std::nullopt;
    const auto gone = rowsIn(deletes, p.section);
    const int row = shift(p.row, std::count_if(gone.begin(), gone.end(), [&](int r) { return r < p.row; }), rowsIn(inserts, *to));
    return IndexPath{*to, row};
  };
  std::map<IndexPath, std::shared_ptr<TableViewCell>> shown;
  for (auto& [path, cell] : shown_) {
    if (auto to = moved(path)) shown[*to] = cell;
    else recycle(cell);
  }
  shown_ = std::move(shown);
  for (auto* supplementary : {&headers_, &footers_}) {
    std::map<int, ViewRef> kept;
    for (auto& [section, view] : *supplementary) {
      if (auto to = movedSection(section)) kept[*to] = view;
      else view->removeFromSuperview();
    }
    *supplementary = std::move(kept);
  }
  if (selected_) selected_ = moved(*selected_);
  setNeedsLayout();
}

std::string TableView::stateText() const {
  std::string s = style_ == TableViewStyle::Grouped ? "grouped" : "plain";
  if (editing_) s += " editing";
  return s;
}

}  // namespace platform
