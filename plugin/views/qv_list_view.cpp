/*
 * Builds and runs the pick list declared in qv_list_view.hpp. The first layout pass counts the
 * rows, adds a dim layer and a table that both slide or fade in, and the list then serves as the
 * table's data source and delegate. Choices, footer taps and deletions go out through the weak
 * delegate, while _animationDidStop and closing_ decide which taps count. Deletion has two steps:
 * commitEditingStyle only reports the row and remembers its path, and refreshListAfterDeleted
 * later removes the row and resizes the sheet through deleteAnimation. Closing slides the sheet
 * off, fades the dim layer and removes the list from its superview.
 */
#include "plugin/views/qv_list_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/device.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_label.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_table_view_cell.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Animations;
using platform::Color;
using platform::IndexPath;
using platform::Rect;

namespace {

using qvlook::kInset;
using qvlook::kRowHeight;
using qvlook::kSlideDuration;
using qvtext::text;
// Keys passed to qvtext::text: kEditingText is the header label shown while editing, and kEdit and
// kDone are the Edit button's titles outside and inside editing.
constexpr int kEditingText = 17005, kEdit = 10011, kDone = 10012;

// Half a point at scale 2 or above (one pixel at scale 2), and a full point at scale 1.
double hairline() { return platform::Device::profile().scale >= 2 ? 0.5 : 1; }

}  // namespace

std::shared_ptr<QVListView> QVListView::initWithFrame(const Rect& frame, std::vector<std::string> list) {
  // Every row gets the flag "1", so no row starts grey.
  std::vector<std::string> flags(list.size(), "1");
  return std::make_shared<QVListView>(frame, std::move(list), std::move(flags));
}

std::shared_ptr<QVListView> QVListView::initWithFrame(const Rect& frame, std::vector<std::string> list, std::vector<std::string> enableList) {
  return std::make_shared<QVListView>(frame, std::move(list), std::move(enableList));
}

// The flags need not match the rows in length, because cellForRow treats a missing flag as not
// "1".
QVListView::QVListView(const Rect& frame, std::vector<std::string> list, std::vector<std::string> enableList)
    : View(frame), contentList(std::move(list)), _enableList(std::move(enableList)) {}

// This relies on the list being held by a shared_ptr, as both initWithFrame factories make it, so
// it cannot be used from the constructor.
std::shared_ptr<QVListView> QVListView::self() { return std::static_pointer_cast<QVListView>(shared_from_this()); }

void QVListView::layoutSubviews() {
  // Adding the parts marks the list for layout again; it is built once.
  if (built_) return;
  // The order matters: the row count must exist before sheetFrame sizes the table, and the dim
  // layer is added before the table so the sheet sits above it.
  built_ = true;
  makeBaseDatas();
  makeBackgroundView();
  makeTableView();
}

void QVListView::makeBaseDatas() {
  // countedRows reads headerTitle and footerTitle, so the owner must set them before the first
  // layout pass; the sheet is recounted only after a deletion.
  _rowNumbers = countedRows();
  _allCells.clear();
}

void QVListView::makeBackgroundView() {
  // The dim layer covers the list's whole bounds and starts transparent, and the animation below
  // fades it to half opacity.
  _backgroundView = platform::View::make(bounds());
  _backgroundView->setBackgroundColor(Color::blackColor());
  _backgroundView->setAlpha(0);
  auto tap = platform::TapGestureRecognizer::make();
  // A tap on the dim layer closes the list with no choice at any time, because hide does not check
  // _animationDidStop.
  tap->addTarget(self(), &QVListView::hide);
  _backgroundView->addGestureRecognizer(tap);
  addSubview(_backgroundView);
  Animations::animate(kSlideDuration, 0, platform::CurveEaseInOut, [bg = _backgroundView] { bg->setAlpha(0.5); });
}

Rect QVListView::sheetFrame() {
  const double s = QVUtils::statusBarHeight(), h = bounds().height(), w = bounds().width();
  const double wanted = static_cast<double>(_rowNumbers) * kRowHeight;
  // With a 667-pt list and a 20-pt status bar, 3 rows plus a header and a footer count 5, want 220
  // pt and fit, giving {0, 447, 375, 220}. 21 counted rows want 924 pt, more than 647, so the
  // sheet scrolls, is capped at 647 and has its top at 20.
  _tableViewCanScroll = wanted > h - s;
  const double t = std::min(wanted, h - s);
  return {0, h - t, w, t};
}

void QVListView::makeTableView() {
  const Rect open = sheetFrame();
  const double h = bounds().height(), w = open.width(), t = open.height();
  // The table starts with its top at the list's bottom edge, out of view, and the animation below
  // slides it up to the open frame.
  _tableView = platform::TableView::make({0, h, w, t}, platform::TableViewStyle::Plain);
  _tableView->scrollEnabled = _tableViewCanScroll;
  _tableView->setBackgroundColor(Color::whiteColor());
  _tableView->setClipsToBounds(true);
  _tableView->separatorInset = {0, 0, 0, 0};
  auto me = self();
  _tableView->dataSource = me;
  _tableView->tableDelegate = me;
  // A scrolling sheet uses the header and footer as the table's own views, which scroll with the
  // rows. A fixed sheet supplies them as section 0's header and footer through viewForHeader and
  // viewForFooter.
  if (_tableViewCanScroll) {
    if (headerTitle) _tableView->setTableHeaderView(makeHeaderView());
    if (footerTitle) _tableView->setTableFooterView(makeFooterView());
  }
  addSubview(_tableView);
  // Rows and Edit ignore taps until this opening slide completes.
  _animationDidStop = false;
  Animations::animate(
      kSlideDuration, 0, platform::CurveEaseInOut,
      [table = _tableView, h, w, t] {
        table->setFrame({0, h - t, w, t});
      },
      [me](bool) { me->_animationDidStop = true; });
}

platform::ViewRef QVListView::makeHeaderView() {
  // The view is cached, so one header serves as either table header or section header and keeps
  // its labels and button across reloads.
  if (headerView_) return headerView_;
  const double w = _tableView->bounds().width();
  headerView_ = platform::View::make({0, 0, w, kRowHeight});
  headerView_->setClipsToBounds(true);
  // The normal and editing labels share one frame, and _editting decides which one is visible.
  _normalLabel = QVViews::normalLabelWithFrame({kInset, 0, 200, kRowHeight}, *headerTitle, 16, Color::blackColor());
  _normalLabel->setHidden(_editting);
  headerView_->addSubview(_normalLabel);
  _editLabel = QVViews::normalLabelWithFrame({kInset, 0, 200, kRowHeight}, text(kEditingText), 16, Color::blackColor());
  _editLabel->setHidden(!_editting);
  headerView_->addSubview(_editLabel);
  if (editable) {
    const std::string edit = text(kEdit);
    // The button is the title's width at 16 pt plus 24, pinned to the right edge. A 32-pt title
    // gives a 56-pt button at x = w - 56.
    const double bw = newSizeWithFont(edit, platform::Font::systemFont(16), 200, platform::LineBreakMode::WordWrapping).width + 24;
    _editButton = QVViews::textButtonWithFrame({w - bw, 0, bw, kRowHeight}, edit, self(), &QVListView::startEdit);
    _editButton->titleLabel().setFont(platform::Font::systemFont(16));
    _editButton->setHidden(_editting);
    headerView_->addSubview(_editButton);
  }
  const double line = hairline();
  auto bottom = platform::View::make({0, kRowHeight - line, w, line});
  bottom->setBackgroundColor(_tableView->separatorColor);
  headerView_->addSubview(bottom);
  return headerView_;
}

platform::ViewRef QVListView::makeFooterView() {
  if (footerView_) return footerView_;
  const double w = _tableView->bounds().width(), fh = kRowHeight + 2;
  // The footer is 2 pt taller than a row and starts 2 pt above its slot. As a table footer it
  // keeps 46 pt; as a section footer it fills the 44-pt slot.
  footerView_ = platform::View::make({0, -2, w, fh});
  footerView_->setClipsToBounds(true);
  footerView_->addSubview(QVViews::normalLabelWithFrame({kInset, 0, 200, kRowHeight}, *footerTitle, 16, Color::blackColor()));
  auto tap = platform::TapGestureRecognizer::make();
  // Unlike a row tap, a footer tap is not gated by _animationDidStop.
  tap->addTarget(self(), &QVListView::tapAction);
  footerView_->addGestureRecognizer(tap);
  auto top = platform::View::make({0, 0, w, hairline()});
  top->setBackgroundColor(_tableView->separatorColor);
  footerView_->addSubview(top);
  // The subviews are added in the order label, top line, arrow. Without the image the footer shows
  // only the label and the line.
  if (auto image = QVImageManager::instance()->imageNamed(qvlook::kArrowImage)) {
    const platform::Size size = realSize(*image);
    auto arrow = platform::ImageView::make(image);
    arrow->setFrame({w - kInset - size.width, (fh - size.height) / 2, size.width, size.height});
    arrow->setTransform(platform::AffineTransform::rotation(-M_PI / 2));
    // The arrow ignores touches, so taps on it reach the footer's recognizer.
    arrow->setUserInteractionEnabled(false);
    footerView_->addSubview(arrow);
  }
  return footerView_;
}

// ---- the table ----

int QVListView::numberOfRows(platform::TableView&, int) { return static_cast<int>(contentList.size()); }

// A fresh cell is made on each request, and _allCells keeps the latest cell per row so marks can
// be toggled later without a reload.
std::shared_ptr<platform::TableViewCell> QVListView::cellForRow(platform::TableView&, const IndexPath& path) {
  auto cell = QVTableViewCell::make(platform::TableViewCellStyle::Subtitle, "commonCards");
  cell->selectionStyle = platform::TableViewCellSelectionStyle::Blue;
  cell->contentView().setBackgroundColor(Color::clear());
  cell->setExclusiveTouch(true);
  auto& label = cell->textLabel();
  label.setFont(platform::Font::systemFont(16));
  label.setLineBreakMode(platform::LineBreakMode::TruncatingMiddle);
  const auto row = static_cast<std::size_t>(path.row);
  if (row < contentList.size()) label.setText(contentList[row]);
  // A missing flag, or any value other than "1", greys the text, but the row can still be chosen.
  if (row >= _enableList.size() || _enableList[row] != "1") label.setTextColor(Color::lightGrayColor());
  // Only the row equal to selectedIndex shows its mark; -1 or an out-of-range value shows no mark.
  cell->indicatorImageView().setHidden(path.row != selectedIndex);
  // The cache grows to fit, so a cell made out of order (row 5 before row 2) still lands at its
  // own index.
  if (_allCells.size() <= row) _allCells.resize(row + 1);
  _allCells[row] = cell;
  return cell;
}

std::optional<double> QVListView::heightForHeader(platform::TableView&, int) {
  // A full row is used only for a header on a fixed sheet. Otherwise the slot is a hairline gap,
  // because a scrolling sheet shows the header as the table header.
  return headerTitle && !_tableViewCanScroll ? kRowHeight : hairline();
}

std::optional<double> QVListView::heightForFooter(platform::TableView&, int) {
  return footerTitle && !_tableViewCanScroll ? kRowHeight : hairline();
}

platform::ViewRef QVListView::viewForHeader(platform::TableView&, int) {
  if (headerTitle && !_tableViewCanScroll) return makeHeaderView();
  return platform::View::make();
}

platform::ViewRef QVListView::viewForFooter(platform::TableView&, int) {
  if (footerTitle && !_tableViewCanScroll) return makeFooterView();
  return platform::View::make();
}

std::optional<platform::TableViewCellEditingStyle> QVListView::editingStyleForRow(platform::TableView& table, const IndexPath&) {
  // Outside editing no row offers a delete control, so a swipe deletes nothing.
  return table.isEditing() ? platform::TableViewCellEditingStyle::Delete : platform::TableViewCellEditingStyle::None;
}

void QVListView::didSelectRow(platform::TableView& table, const IndexPath& path) {
  // The tap is ignored while an opening, editing or deletion slide runs, and after closing has
  // begun.
  if (!_animationDidStop || closing_) return;
  // This keeps the list alive through the delegate call made in hideWithRow.
  auto keep = self();
  table.deselectRow(path, true);
  currentIndexPath = path;
  selectedIndex = path.row;
  setSelectedCellAtIndex(path.row);
  hideWithRow(path.row);
}

bool QVListView::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style, const IndexPath& path) {
  if (style != platform::TableViewCellEditingStyle::Delete) return false;
  auto keep = self();
  currentIndexPath = path;
  // Without a delegate the deletion is not reported, and nothing here removes the row.
  if (auto d = delegate.lock()) d->listViewDidDeletedAtIndex(path.row);
  return true;
}

// ---- choosing and closing ----

void QVListView::tapAction(platform::GestureRecognizer&) { hideWithRow(rowCount()); }

void QVListView::hideWithRow(std::int64_t row) {
  // A second close (a tap on the footer or the dim layer while the sheet goes) would
  // report a second choice.
  if (closing_) return;
  closing_ = true;
  auto me = self();
  // The row count stands for the footer: with 3 rows, row 3 is the footer choice. A negative row,
  // such as the -1 that hide passes, reports nothing.
  const bool footer = row == rowCount();
  if (row >= 0 && !footer) {
    if (auto d = delegate.lock()) d->listView(*this, row);
  }
  const double h = bounds().height();
  Animations::animate(
      kSlideDuration, 0, platform::CurveEaseInOut,
      [me, h] {
        if (auto table = me->_tableView) {
          Rect f = table->frame();
          // The sheet slides down to the list's bottom edge and keeps its size.
          table->setFrame({f.x(), h, f.width(), f.height()});
        }
        if (me->_backgroundView) me->_backgroundView->setAlpha(0);
      },
      [me, row, footer](bool) {
        // The footer choice is reported only after the sheet has gone, just before the list leaves
        // its superview.
        if (footer) {
          if (auto d = me->delegate.lock()) d->listView(*me, row);
        }
        me->removeFromSuperview();
      });
}

// ---- editing ----

void QVListView::startEdit(platform::Control&) {
  if (!_animationDidStop || closing_ || !_tableView) return;
  auto me = self();
  // Turning editing on hides every mark at once; turning it off brings the mark back only in the
  // completion.
  if (!_editting) hideAllImages();
  // Rows and a second Edit tap are ignored until the switch finishes.
  _animationDidStop = false;
  _editting = !_editting;
  _tableView->setEditing(_editting, true);
  const bool editing = _editting;
  Animations::animate(
      kSlideDuration, 0, platform::CurveEaseInOut,
      [me, editing] {
        if (me->_normalLabel) me->_normalLabel->setHidden(editing);
        if (me->_editLabel) me->_editLabel->setHidden(!editing);
        if (me->_editButton) me->_editButton->setTitle(text(editing ? kDone : kEdit), platform::Normal);
      },
      [me](bool) {
        me->_animationDidStop = true;
        // _editting is read when the animation completes, so the mark returns only if editing is
        // still off.
        if (!me->_editting) me->showDefaultImage();
      });
}

void QVListView::refreshListAfterDeleted() {
  // currentIndexPath is set by a selection or by a committed deletion. Consuming it here makes a
  // second call do nothing.
  if (!currentIndexPath || !_tableView) return;
  auto me = self();
  const IndexPath path = *std::exchange(currentIndexPath, std::nullopt);
  const auto row = static_cast<std::size_t>(path.row);
  // A path past the end removes nothing.
  if (row >= contentList.size()) return;
  contentList.erase(contentList.begin() + path.row);
  // The flags follow their rows, or a grey row's colour would pass to its neighbour.
  if (row < _enableList.size()) _enableList.erase(_enableList.begin() + path.row);
  // The cached cell goes too, so _allCells stays aligned with the rows for setSelectedCellAtIndex.
  if (row < _allCells.size()) _allCells.erase(_allCells.begin() + path.row);
  _tableView->beginUpdates();
  _tableView->deleteRows({path}, platform::TableViewRowAnimation::Fade);
  _tableView->endUpdates();
  if (!contentList.empty()) {
    // The selection falls back to the first row, whichever row was marked before.
    selectedIndex = 0;
    deleteAnimation();
    return;
  }
  selectedIndex = -1;
  // When the last row goes, no row is marked, the owner hears listViewDidDeletedAll, and the list
  // closes without a choice.
  if (auto d = delegate.lock()) d->listViewDidDeletedAll();
  hide();
}

void QVListView::deleteAnimation() {
  if (!_tableView) return;
  auto me = self();
  _animationDidStop = false;
  // The sheet fits what is left, its foot on the screen's: one row lower and shorter
  // once everything fits, its full height while it still scrolls, so the last rows and
  // the footer stay in reach.
  const bool scrolled = _tableViewCanScroll;
  // With a header, a footer and 3 rows, the count is 5 (220 pt). After one deletion it is 4, so
  // the sheet becomes 176 pt and its top moves 44 pt down.
  _rowNumbers = countedRows();
  const Rect sheet = sheetFrame();
  // With a header and a footer, 13 rows count 15 (660 pt, more than 647) and scroll. Deleting one
  // leaves 14 (616 pt), which fits, so this branch runs.
  if (scrolled && !_tableViewCanScroll) {
    // Header and footer go back to the section, as a list built with these rows has them.
    _tableView->scrollEnabled = false;
    _tableView->setTableHeaderView(nullptr);
    _tableView->setTableFooterView(nullptr);
    _tableView->setContentOffset({0, 0});
    // The reload asks viewForHeader and viewForFooter again, and they now return the cached header
    // and footer as section views.
    _tableView->reloadData();
  } else if (_tableViewCanScroll) {
    // This is the furthest valid offset for the new height; a larger offset would leave blank
    // space under the footer.
    const double bottom = std::max(0.0, _tableView->contentSize().height - sheet.height());
    if (_tableView->contentOffset().y > bottom) _tableView->setContentOffset({0, bottom});
  }
  Animations::animate(
      kSlideDuration, 0, platform::CurveEaseInOut, [table = _tableView, sheet] { table->setFrame(sheet); },
      [me](bool) { me->_animationDidStop = true; });
}

// ---- marks ----

void QVListView::setSelectedCellAtIndex(std::int64_t index) {
  // The mark shows on the cell at index and hides on every other cached cell. An index that
  // matches no row, such as -1, hides them all.
  for (std::size_t i = 0; i < _allCells.size(); ++i) {
    if (_allCells[i]) _allCells[i]->indicatorImageView().setHidden(static_cast<std::int64_t>(i) != index);
  }
}

void QVListView::hideAllImages() {
  for (auto& cell : _allCells) {
    if (cell) cell->indicatorImageView().setHidden(true);
  }
}

void QVListView::showDefaultImage() {
  // For -1 or a value past the rows this does nothing, so every mark stays as hideAllImages left
  // it.
  if (selectedIndex >= 0 && selectedIndex < rowCount()) setSelectedCellAtIndex(selectedIndex);
}
