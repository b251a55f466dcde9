#pragma once
// Table views and their cells (the phone platform's UITableView, UITableViewCell and
// UITableViewHeaderFooterView). A table is a scroll view of rows in sections that it
// learns from its data source and delegate.
//
// How the table asks (tested, in this order):
// - reloadData (and the first layout of a table never loaded; joining a superview
//   marks the table for layout): numberOfSections, then
//   numberOfRows for every section; then, per section, the header height, the footer
//   height and every row's height. The visible cells are dropped (they go to the reuse
//   pool) and the selection is cleared; cells are asked for at the next layout pass.
// - Layout: cellForRow for every visible row not yet shown, in order, each followed by
//   willDisplayCell; rows that scrolled out leave for the reuse pool. Header and footer
//   views are asked for while their section's header or footer is visible and has a
//   height (per section: header, cells, footer); the delegate's view wins over the
//   data source's title. Scrolling (a content offset change) marks the table for layout.
// - Batch updates: deletions name rows as they were before the update, insertions as
//   they are after it. At the end of the outermost update (or at once outside one) the
//   table re-reads counts and heights, checks every section's count against the old one
//   plus insertions minus deletions, shifts the rows it shows and the selection, and
//   asks for the inserted rows' cells at the next layout. A count that does not add up
//   is the platform's internal-inconsistency exception: std::logic_error here.
//
// Colours as on the phone: a plain table and every cell are white, a grouped table is
// the grouped grey (239, 239, 244); a cell's labels keep the label's black text.
//
// Choices where the platform leaves things open (tested where geometry depends on it):
// - Row height 44 by default. Plain style: a section header or footer is 22 high when
//   the data source gives it a title, else 0 (a header view needs a delegate height). Grouped style: headers 35 and footers 17 by
//   default. Heights given by the delegate always win.
// - A plain table's section headers and footers float: while its section scrolls past
//   the top of the table (below contentInset.top) the header stays there over the
//   rows, until its section's last row pushes it up; a footer likewise stays at the
//   bottom (above contentInset.bottom) until its section's first row pushes it down. rectForHeader
//   and rectForFooter keep the place they scroll from. A grouped table's headers and
//   footers scroll with the rows.
// - The content is the table header view, then per section header, rows, footer, then
//   the table footer view; the content size is the table's width by that height.
// - A cell is the row's rectangle. With separators it carries a hairline (one pixel of
//   the device's scale) at its bottom from separatorInset.left to its width minus
//   separatorInset.right, and its content view stops above the hairline. A built-in
//   accessory takes a 33-point strip at the right, a custom accessory view its width
//   plus 15, from the content view; editing moves the content view 38 points right
//   for rows with an editing control.
// - Cell content (margin 15 inside the content view): the image at its point size,
//   vertically centred; the text label after it (15 points on), to the content's
//   right margin. Default: the text label takes the full height. Subtitle: text and
//   detail lines stacked, each a line of its font high, centred as a block. Value1: the
//   detail label fitted to its text, flush with the right margin; the text label
//   fitted, to the left. Fonts: system 17, subtitle detail system 12; value1 detail
//   text grey (142, 142, 147). Value2 is laid out as Value1.
// - Cells leave at once on deletion and reload; the row animation is only recorded.
// - Delete controls: while the table edits, a row whose editing style is Delete shows
//   its editing control in the 38-point strip at its left; a tap on it shows the
//   row's "Delete" confirmation button (82 points, flush right); a tap on that is the
//   confirmation (confirmDelete). Leaving editing takes both away.
// - A tap on a cell (touch ended inside it) selects as a user does: shouldHighlight,
//   willSelect (which may redirect or cancel), the old row's deselection with
//   willDeselect and didDeselect, then didSelect. Selecting and deselecting in code
//   calls no delegate operation. Taps are ignored while editing unless
//   allowsSelectionDuringEditing.
#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"

namespace platform {

class TableView;
class Control;

struct IndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(const IndexPath&) const = default;
};

// The platform's numbering.
enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessory { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3, DetailButton = 4 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };
enum class TableViewRowAnimation { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
  static std::shared_ptr<TableViewCell> make(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {}) {
    return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
  }
  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }

  View& contentView() { return *contentView_; }
  Label& textLabel() { return *textLabel_; }
  // None for the default style, which has no detail line.
  Label* detailTextLabel() { return detailTextLabel_.get(); }
  ImageView& imageView() { return *imageView_; }
  // Behind the content view, the cell's size; the selected one shows while selected.
  ViewRef backgroundView() const { return backgroundView_; }
  void setBackgroundView(ViewRef view);
  ViewRef selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(ViewRef view);

  TableViewCellAccessory accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessory type) { accessoryType_ = type, setNeedsLayout(); }
  ViewRef accessoryView() const { return accessoryView_; }
  void setAccessoryView(ViewRef view);
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
  // Left and right are used; the table sets the cell's from its own when it shows it.
  EdgeInsets separatorInset{0, 15, 0, 0};

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated);
  // Called when the table hands the cell out again from its reuse pool.
  virtual void prepareForReuse() {}

  // The hairline's rectangle in the cell, none when the table shows no separators.
  std::optional<Rect> separatorFrame() const;
  // The delete controls, none until the row first shows them.
  ViewRef editingControl() const { return editingControl_; }
  ViewRef deleteConfirmationButton() const { return deleteConfirmation_; }
  bool isShowingDeleteConfirmation() const { return showingDeleteConfirmation_; }

  void layoutSubviews() override;
  void touchesBegan(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override;
  std::string stateText() const override;

 private:
  friend class TableView;
  TableView* table() const;
  void attachParts();
  double accessoryStrip() const;
  void layoutDeleteControls(double contentHeight);
  void editingControlTapped(Control&);
  void deleteConfirmed(Control&);
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  ViewRef contentView_, backgroundView_, selectedBackgroundView_, accessoryView_, separator_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessory accessoryType_ = TableViewCellAccessory::None;
  bool selected_ = false, highlighted_ = false, editing_ = false, indentsForEditing_ = false;
  bool deletable_ = false, showingDeleteConfirmation_ = false;
  ViewRef editingControl_, deleteConfirmation_;
  std::optional<double> hairline_;  // set by the table: none hides the separator
  std::optional<Color> separatorColor_;
};

// A section's header or footer made from its title.
class TableViewHeaderFooterView : public View {
 public:
  explicit TableViewHeaderFooterView(const Rect& frame = {});
  Label& textLabel() { return *textLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<Label> textLabel_;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView&, int section) = 0;
  // A null cell raises std::logic_error in the layout pass, as the platform raises.
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
  virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
  virtual bool canEditRow(TableView&, const IndexPath&) { return true; }
  // The user confirmed a row's editing control. Returns false when not implemented:
  // then rows cannot be swiped to delete.
  virtual bool commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) { return false; }
};

// Every operation is optional; the defaults are what the platform does without one.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
  virtual std::optional<double> heightForHeader(TableView&, int /*section*/) { return std::nullopt; }
  virtual std::optional<double> heightForFooter(TableView&, int /*section*/) { return std::nullopt; }
  virtual ViewRef viewForHeader(TableView&, int /*section*/) { return nullptr; }
  virtual ViewRef viewForFooter(TableView&, int /*section*/) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
  virtual bool shouldHighlightRow(TableView&, const IndexPath&) { return true; }
  // Return the row to select instead, or none to select nothing.
  virtual std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& path) { return path; }
  virtual void didSelectRow(TableView&, const IndexPath&) {}
  virtual std::optional<IndexPath> willDeselectRow(TableView&, const IndexPath& path) { return path; }
  virtual void didDeselectRow(TableView&, const IndexPath&) {}
  // None: Delete for an editable row.
  virtual std::optional<TableViewCellEditingStyle> editingStyleForRow(TableView&, const IndexPath&) { return std::nullopt; }
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  static std::shared_ptr<TableView> make(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain) {
    return std::make_shared<TableView>(frame, style);
  }
  TableViewStyle style() const { return style_; }
  std::weak_ptr<TableViewDataSource> dataSource;
  // The table's delegate is its scroll delegate too (ScrollView::delegate is not used).
  std::weak_ptr<TableViewDelegate> tableDelegate;

  double rowHeight = 44;
  std::optional<double> sectionHeaderHeight, sectionFooterHeight;  // none: the style's default
  TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor = Color::rgb(200, 199, 204);
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true, allowsSelectionDuringEditing = false;

  ViewRef tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(ViewRef view);
  ViewRef tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(ViewRef view);

  void reloadData();
  // Re-asks the cells of these rows (heights and counts stay).
  void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void beginUpdates();
  void endUpdates();
  void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  // Whole sections, by index (deletions before the update, insertions after it), alone
  // or in one update with row changes.
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  // The animation of the last row change, for tests.
  std::optional<TableViewRowAnimation> lastRowAnimation() const { return lastAnimation_; }

  // What the table knows (as last read from the data source).
  int numberOfSections();
  int numberOfRows(int section);
  Rect rectForRow(const IndexPath& path);
  Rect rectForHeader(int section);
  Rect rectForFooter(int section);
  std::optional<IndexPath> indexPathForRowAtPoint(Point point);
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // The shown cell of a row, none when the row is not shown.
  std::shared_ptr<TableViewCell> cellForRow(const IndexPath& path) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  ViewRef headerViewForSection(int section) const;
  ViewRef footerViewForSection(int section) const;
  // A cell from the reuse pool with this identifier, none when the pool has none.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRow(const std::optional<IndexPath>& path, bool animated, TableViewScrollPosition position);
  void deselectRow(const IndexPath& path, bool animated);
  void scrollToRow(const IndexPath& path, TableViewScrollPosition position, bool animated);

  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated);
  // The row's editing style as the table shows it (none for rows that cannot be edited).
  TableViewCellEditingStyle editingStyleForRow(const IndexPath& path);
  // The user confirms the delete control of a row: shown while editing, or by a swipe
  // outside editing when the data source commits edits. Returns whether it was sent.
  bool confirmDelete(const IndexPath& path);

  void layoutSubviews() override;
  void didMoveToSuperview() override { setNeedsLayout(); }
  std::string stateText() const override;

 protected:
  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const override { return tableDelegate.lock(); }

 private:
  friend class TableViewCell;
  struct Section {
    double header = 0, footer = 0;
    std::vector<double> rows;
  };
  void loadIfNeeded();
  void readModel();
  void userTapped(TableViewCell& cell);
  void userHighlight(TableViewCell& cell, bool on);
  void clearShown();
  void recycle(const std::shared_ptr<TableViewCell>& cell);
  void configure(TableViewCell& cell, const IndexPath& path);
  void applyUpdates();
  double sectionTop(int section);
  double contentHeight();
  double defaultHeader(int section, bool footer);
  ViewRef makeSupplementary(int section, bool footer);
  void placeSupplementary(std::map<int, ViewRef>& shown, int section, bool footer, const Rect& visible);

  TableViewStyle style_;
  bool loaded_ = false, editing_ = false;
  std::vector<Section> sections_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> shown_;
  std::map<int, ViewRef> headers_, footers_;
  std::multimap<std::string, std::shared_ptr<TableViewCell>> pool_;
  std::optional<IndexPath> selected_;
  ViewRef tableHeaderView_, tableFooterView_;
  int updateDepth_ = 0;
  std::set<IndexPath> pendingDeletes_, pendingInserts_;
  std::set<int> pendingSectionDeletes_, pendingSectionInserts_;
  std::optional<TableViewRowAnimation> lastAnimation_;
};

}  // namespace platform
