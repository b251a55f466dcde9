#pragma once
// The plugin's pick list: a sheet of 44-pt rows that rises from the bottom of its owner's
// view over a dim layer, with an optional header (a title, and an Edit button in editable
// lists) and an optional footer (an extra choice, such as another card).
//
// The owner makes it with its whole view's bounds, sets delegate, selection, titles and
// the editable flag, and adds it to its view; the list builds itself on its first layout
// pass and removes itself from its superview once it has closed.
//
// When choices are reported:
// - a row: at once, before the sheet moves; a footer: after the sheet has closed; a tap on
//   the dim layer: never.
// - Rows and Edit take taps only while no opening, editing or deletion animation runs;
//   the dim layer and the footer take them at any time. Once closing has begun every
//   further tap is ignored, so one list reports at most one choice.
// - A deletion is reported when the payer confirms a row's delete control; the row stays
//   until the owner calls refreshListAfterDeleted (for bound cards, after the server's
//   reply).
// The delegate is held weakly; the list holds itself across its own delegate calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/table_view.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/views/qv_look.hpp"

class QVLabel;
class QVListView;
class QVTableViewCell;

class QVListViewDelegate {
 public:
  virtual ~QVListViewDelegate() = default;
  // A row was chosen (index = the row) or the footer was tapped (index = the row count).
  virtual void listView(QVListView& list, std::int64_t index) = 0;
  // The last row was deleted (after the owner's confirmation).
  virtual void listViewDidDeletedAll() {}
  // The payer confirmed the deletion of that row.
  virtual void listViewDidDeletedAtIndex(std::int64_t /*index*/) {}
};

class QVListView : public platform::View, public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  // Every row enabled.
  static std::shared_ptr<QVListView> initWithFrame(const platform::Rect& frame, std::vector<std::string> list);
  // One flag per row; a row whose flag is not "1" shows light-grey text and can still be chosen.
  static std::shared_ptr<QVListView> initWithFrame(const platform::Rect& frame, std::vector<std::string> list,
                                                   std::vector<std::string> enableList);
  QVListView(const platform::Rect& frame, std::vector<std::string> list, std::vector<std::string> enableList);

  std::weak_ptr<QVListViewDelegate> delegate;
  bool editable = false;
  // The marked row; -1 for none (a value that is not a row marks none).
  std::int64_t selectedIndex = -1;
  std::vector<std::string> contentList;
  // The row last tapped or committed for deletion; none after a refresh.
  std::optional<platform::IndexPath> currentIndexPath;
  Text headerTitle;
  Text footerTitle;

  // Close without a choice (also the dim layer's tap).
  void hide() { hideWithRow(-1); }
  void hide(platform::GestureRecognizer&) { hide(); }
  // Report (a row at once, the footer at the end) and close.
  void hideWithRow(std::int64_t row);
  // The footer's tap.
  void tapAction(platform::GestureRecognizer&);
  // The Edit button: editing on or off.
  void startEdit(platform::Control&);
  // The owner's confirmation that the pending deletion succeeded.
  void refreshListAfterDeleted();
  void setSelectedCellAtIndex(std::int64_t index);
  void hideAllImages();
  void showDefaultImage();
  void deleteAnimation();

  // What the payer sees, for the owner and tests.
  std::shared_ptr<platform::TableView> tableView() const { return _tableView; }
  platform::ViewRef backgroundView() const { return _backgroundView; }
  std::shared_ptr<platform::Button> editButton() const { return _editButton; }
  std::shared_ptr<QVLabel> normalLabel() const { return _normalLabel; }
  std::shared_ptr<QVLabel> editLabel() const { return _editLabel; }
  platform::ViewRef headerView() const { return headerView_; }
  platform::ViewRef footerView() const { return footerView_; }
  const std::vector<std::shared_ptr<QVTableViewCell>>& allCells() const { return _allCells; }
  const std::vector<std::string>& enableList() const { return _enableList; }
  std::int64_t rowNumbers() const { return _rowNumbers; }
  bool tableViewCanScroll() const { return _tableViewCanScroll; }
  bool animationDidStop() const { return _animationDidStop; }
  bool isEditing() const { return _editting; }

  void layoutSubviews() override;

  // The table's data source and delegate.
  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, const platform::IndexPath& path) override;
  bool canEditRow(platform::TableView&, const platform::IndexPath&) override { return editable; }
  bool commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style, const platform::IndexPath& path) override;
  std::optional<double> heightForRow(platform::TableView&, const platform::IndexPath&) override {
    return qvlook::kRowHeight;
  }
  std::optional<double> heightForHeader(platform::TableView&, int section) override;
  std::optional<double> heightForFooter(platform::TableView&, int section) override;
  platform::ViewRef viewForHeader(platform::TableView&, int section) override;
  platform::ViewRef viewForFooter(platform::TableView&, int section) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;
  std::optional<platform::TableViewCellEditingStyle> editingStyleForRow(platform::TableView& table, const platform::IndexPath&) override;

 private:
  void makeBaseDatas();
  void makeBackgroundView();
  void makeTableView();
  // The open sheet for the rows counted now, flush with the list's foot; sets whether
  // it scrolls.
  platform::Rect sheetFrame();
  platform::ViewRef makeHeaderView();
  platform::ViewRef makeFooterView();
  std::shared_ptr<QVListView> self();
  std::int64_t rowCount() const { return static_cast<std::int64_t>(contentList.size()); }
  // The rows the sheet's height counts: the content rows, the header and the footer.
  std::int64_t countedRows() const { return rowCount() + (headerTitle ? 1 : 0) + (footerTitle ? 1 : 0); }

  bool _tableViewCanScroll = false;
  bool _animationDidStop = false;
  bool _editting = false;
  bool built_ = false;
  bool closing_ = false;
  std::shared_ptr<platform::TableView> _tableView;
  platform::ViewRef _backgroundView;
  std::shared_ptr<platform::Button> _editButton;
  std::shared_ptr<QVLabel> _normalLabel;
  std::shared_ptr<QVLabel> _editLabel;
  std::int64_t _rowNumbers = 0;
  std::vector<std::shared_ptr<QVTableViewCell>> _allCells;
  std::vector<std::string> _enableList;
  platform::ViewRef headerView_, footerView_;
};
