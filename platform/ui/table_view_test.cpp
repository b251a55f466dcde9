/*
 * Drives the table view through a recording Model that logs, in order, every question the table
 * asks. The tests check the order of data-source calls, which cells show and get reused while
 * scrolling, and floating plain headers and footers. They also cover taps routed through the
 * delegate, batch row and section updates with their inconsistency exceptions, delete controls,
 * and the geometry of styles and cells. Most tests build a Fixture: a 320-point-wide table, 100
 * high, with the Model as both data source and delegate. The expected numbers come from 44-point
 * rows and 22-point titled plain headers.
 */
#include "platform/ui/table_view.hpp"

#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>
#include <utility>

#include "platform/foundation/device.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"

namespace platform {
namespace {

// Formats a path as "section.row", the form every log entry and shown-text line uses.
std::string name(const IndexPath& p) { return std::to_string(p.section) + "." + std::to_string(p.row); }

// Each side is compared within 1e-9, so fractional sizes such as a third of a point do not fail on
// rounding.
void expectRect(const Rect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x(), x, 1e-9);
  EXPECT_NEAR(r.y(), y, 1e-9);
  EXPECT_NEAR(r.width(), w, 1e-9);
  EXPECT_NEAR(r.height(), h, 1e-9);
}
void expectRect(const Rect& r, const Rect& e) { expectRect(r, e.x(), e.y(), e.width(), e.height()); }

// A data source and delegate over a list of sections of texts that records what the
// table asks, in order.
struct Model : TableViewDataSource, TableViewDelegate {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::optional<std::string>> headerTitles, footerTitles;
  std::vector<std::string> log;
  // When set, willSelectRow answers with this path instead of the tapped one.
  std::optional<IndexPath> redirect;
  // Switches the tests flip: cancel selection, refuse highlight, refuse edits, refuse commits, or
  // commit without changing the rows.
  bool cancelSelection = false, highlight = true, editable = true, commits = true, deleteOnCommit = true;
  // Every cell made fresh is kept here, so a test can tell how many cells came from reuse.
  std::vector<std::shared_ptr<TableViewCell>> made;

  // Each answer logs before returning, through the comma operator.
  int numberOfSections(TableView&) override { return log.push_back("sections"), static_cast<int>(rows.size()); }
  int numberOfRows(TableView&, int s) override { return log.push_back("rows " + std::to_string(s)), static_cast<int>(rows[s].size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& p) override {
    log.push_back("cell " + name(p));
    auto cell = table.dequeueReusableCell("row");
    // A new cell is made only when the reuse queue under "row" has none to hand out.
    if (!cell) cell = TableViewCell::make(TableViewCellStyle::Default, "row"), made.push_back(cell);
    cell->textLabel().setText(rows[p.section][p.row]);
    return cell;
  }
  std::optional<std::string> titleForHeader(TableView&, int s) override {
    log.push_back("title " + std::to_string(s));
    // Sections past the given titles have none, so their plain header height falls back to zero.
    return s < static_cast<int>(headerTitles.size()) ? headerTitles[s] : std::nullopt;
  }
  std::optional<std::string> titleForFooter(TableView&, int s) override {
    return s < static_cast<int>(footerTitles.size()) ? footerTitles[s] : std::nullopt;
  }
  bool canEditRow(TableView&, const IndexPath&) override { return editable; }
  // A refused commit returns false without logging. Otherwise the row is erased from the model
  // before the table is told, so the counts agree when the batch is checked.
  bool commitEditingStyle(TableView& table, TableViewCellEditingStyle, const IndexPath& p) override {
    if (!commits) return false;
    log.push_back("commit " + name(p));
    if (deleteOnCommit) {
      rows[p.section].erase(rows[p.section].begin() + p.row);
      table.beginUpdates();
      table.deleteRows({p}, TableViewRowAnimation::Fade);
      table.endUpdates();
    }
    return true;
  }

  // Height answers are nullopt, so the table uses its defaults, but each question still lands in
  // the log.
  std::optional<double> heightForRow(TableView&, const IndexPath& p) override { return log.push_back("height " + name(p)), std::nullopt; }
  std::optional<double> heightForHeader(TableView&, int s) override { return log.push_back("header height " + std::to_string(s)), std::nullopt; }
  std::optional<double> heightForFooter(TableView&, int s) override { return log.push_back("footer height " + std::to_string(s)), std::nullopt; }
  ViewRef viewForHeader(TableView&, int s) override { return log.push_back("header view " + std::to_string(s)), nullptr; }
  void willDisplayCell(TableView&, TableViewCell&, const IndexPath& p) override { log.push_back("display " + name(p)); }
  bool shouldHighlightRow(TableView&, const IndexPath&) override { return highlight; }
  std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& p) override {
    log.push_back("willSelect " + name(p));
    if (cancelSelection) return std::nullopt;
    return redirect.value_or(p);
  }
  void didSelectRow(TableView&, const IndexPath& p) override { log.push_back("didSelect " + name(p)); }
  std::optional<IndexPath> willDeselectRow(TableView&, const IndexPath& p) override { return log.push_back("willDeselect " + name(p)), p; }
  void didDeselectRow(TableView&, const IndexPath& p) override { log.push_back("didDeselect " + name(p)); }
  // Returns the log so far and empties it, so each check sees only what the last step asked.
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Rows = std::vector<std::vector<std::string>>;

// The table sits at the root's origin, so table and root coordinates agree until the table
// scrolls.
struct Fixture {
  std::shared_ptr<Model> model = std::make_shared<Model>();
  ViewRef root = View::make({0, 0, 320, 480});
  std::shared_ptr<TableView> table = TableView::make({0, 0, 320, 100});
  explicit Fixture(Rows rows) {
    root->addSubview(table);
    model->rows = std::move(rows);
    table->dataSource = model;
    table->tableDelegate = model;
  }
  // Lists the shown cells as "path text", in the order visibleCells gives them.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> texts;
    for (auto& cell : table->visibleCells()) texts.push_back(name(*table->indexPathForCell(*cell)) + " " + cell->textLabel().text());
    return texts;
  }
};

TEST(TableViews, AskTheDataSourceAsThePlatformDoes) {
  // Section 0 has a titled header at 0-22 and rows at 22-66, 66-110 and 110-154. Section 1 is
  // untitled, with rows at 154-198 and 198-242.
  Fixture f(Rows{{"a", "b", "c"}, {"d", "e"}});
  f.model->headerTitles = {"First"};
  f.table->reloadData();
  // Counts first, then the heights section by section; no cell yet.
  EXPECT_EQ(f.model->take(), (std::vector<std::string>{"sections", "rows 0", "rows 1", "header height 0", "title 0", "footer height 0",
                                                       "height 0.0", "height 0.1", "height 0.2", "header height 1", "title 1",
                                                       "footer height 1", "height 1.0", "height 1.1"}));
  // One 22-point header plus five 44-point rows gives 242.
  EXPECT_EQ(f.table->contentSize().height, 22 + 5 * 44);
  // The layout pass asks for what shows in 0...100: the header (22), rows 0 (22-66) and 1.
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.model->take(), (std::vector<std::string>{"header view 0", "title 0", "cell 0.0", "display 0.0", "cell 0.1", "display 0.1"}));
  ASSERT_NE(f.table->headerViewForSection(0), nullptr);
  EXPECT_EQ(f.table->headerViewForSection(0)->frame(), Rect(0, 0, 320, 22));
  // Scrolling to 100...200 lets row 0.0 go and brings 0.2, 1.0, 1.1 in; the row that
  // left is handed out again; the header floats at the top of its section's rows.
  auto first = f.table->cellForRow({0, 0});
  // Spans at the new offset: 0.0 (22-66) ends before 100, 0.1 (66-110) stays, and 1.1 starts at
  // 198, just inside 200.
  f.table->setContentOffset({0, 100});
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.model->take(), (std::vector<std::string>{"cell 0.2", "display 0.2", "cell 1.0", "display 1.0", "cell 1.1", "display 1.1"}));
  // The cell that held 0.0 is the one handed out for 0.2, the first row asked after 0.0 left.
  EXPECT_EQ(f.table->cellForRow({0, 2}), first);
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.1 b", "0.2 c", "1.0 d", "1.1 e"}));
  ASSERT_NE(f.table->headerViewForSection(0), nullptr);
  // The header sits at the offset, 100, because its bottom at 122 is still above the end of its
  // rows at 154.
  EXPECT_EQ(f.table->headerViewForSection(0)->frame(), Rect(0, 100, 320, 22));
  expectRect(f.table->cellForRow({1, 0})->frame(), 0, 22 + 3 * 44, 320, 44);
  // y 160 falls inside row 1.0's span of 154-198.
  EXPECT_EQ(f.table->indexPathForRowAtPoint({10, 160}), (IndexPath{1, 0}));
  // A reload drops the selection and asks everything again.
  f.table->selectRow(IndexPath{0, 1}, false, TableViewScrollPosition::None);
  f.table->reloadData();
  EXPECT_FALSE(f.table->indexPathForSelectedRow());
  EXPECT_TRUE(f.table->visibleCells().empty());
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.1 b", "0.2 c", "1.0 d", "1.1 e"}));
  // Four cells were made: 0.0 and 0.1 at the first layout, then 1.0 and 1.1 while scrolling, with
  // 0.2 taking 0.0's cell.
  EXPECT_EQ(f.model->made.size(), 4u);  // every later cell came from the reuse pool
}

TEST(TableViews, APlainTablesHeadersAndFootersFloatWhileTheirRowsScroll) {
  // Section 0: header 0-22, rows 22-154, footer 154-176; section 1: header 176-198,
  // rows 198-286. The table shows 100 points.
  Fixture f(Rows{{"a", "b", "c"}, {"d", "e"}});
  // Both sections now have 22-point headers. Only section 0 has a footer, so section 1 ends with
  // its rows.
  f.model->headerTitles = {"First", "Second"};
  f.model->footerTitles = {"End"};
  struct Case {
    const char* what;
    double offset, insetTop;
    double header0, footer0, header1;  // the shown views' y, -1 for none
  } cases[] = {
      {"at the top: the footer floats at the bottom", 0, 0, 0, 78, -1},
      {"rows pass under the header", 50, 0, 50, 128, -1},
      {"the footer reaches its own place", 100, 0, 100, 154, 176},
      {"the last row pushes the header up", 140, 0, 132, 154, 176},
      {"the next section's header floats", 186, 0, -1, -1, 186},
      {"below the top inset (under a bar)", 30, 20, 50, 108, -1},
  };
  // A footer floats at the view's bottom (offset + 100 - 22) but never below its own place: offset
  // 50 gives 128, and offset 100 gives min(178, 154) = 154. A header floats at offset + top inset
  // but no lower than its rows' end minus 22: offset 140 gives 154 - 22 = 132, and the inset case
  // gives 30 + 20 = 50.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The inset is set each round, so only the last case has a non-zero one.
    f.table->contentInset.top = c.insetTop;
    f.table->setContentOffset({0, c.offset});
    f.table->layoutIfNeeded();
    // Maps a missing view to -1, matching the cases' marker for none.
    const auto y = [](const ViewRef& v) { return v ? v->frame().y() : -1; };
    EXPECT_EQ(y(f.table->headerViewForSection(0)), c.header0);
    EXPECT_EQ(y(f.table->footerViewForSection(0)), c.footer0);
    EXPECT_EQ(y(f.table->headerViewForSection(1)), c.header1);
    // Floating moves only the view; rectForHeader keeps the header's place in the content.
    EXPECT_EQ(f.table->rectForHeader(0).y(), 0) << "the header's own place moved";
    if (auto header = f.table->headerViewForSection(0)) {
      // A tap on the floating header reaches it, not the row scrolling under it.
      const Point point{100, header->frame().midY() - c.offset};
      auto hit = uitest::tapAt(f.root, point);
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(hit->isDescendantOf(*header)) << hit->typeName();
      // A tap that reached the row under the header would select it, so no selection means the
      // header took the tap.
      EXPECT_FALSE(f.table->indexPathForSelectedRow());
    }
  }

  // A grouped table's headers and footers scroll with the rows.
  auto grouped = TableView::make({0, 0, 320, 100}, TableViewStyle::Grouped);
  // A grouped table takes fixed header and footer heights, and this one has no delegate at all.
  grouped->dataSource = f.model;
  f.root->addSubview(grouped);
  grouped->setContentOffset({0, 20});
  grouped->layoutIfNeeded();
  ASSERT_NE(grouped->headerViewForSection(0), nullptr);
  // At offset 20 a plain header would float to 20; the grouped one stays at its own place, 0.
  EXPECT_EQ(grouped->headerViewForSection(0)->frame().y(), 0);
}

TEST(TableViews, TapsSelectThroughTheDelegate) {
  struct Case {
    const char* what;
    std::optional<IndexPath> redirect;
    bool cancel, highlight, editing;
    std::vector<std::string> log;
    std::optional<IndexPath> selected;
  };
  // Row 0.0 is selected by a tap before each case. Redirecting to the already selected 0.0 skips
  // the deselect calls, and cancelling stops after willSelect. A refused highlight or editing
  // stops the tap before willSelect, so the log is empty and 0.0 stays selected.
  const std::vector<Case> cases = {
      {"plain", {}, false, true, false, {"willSelect 0.1", "willDeselect 0.0", "didDeselect 0.0", "didSelect 0.1"}, IndexPath{0, 1}},
      {"redirected", IndexPath{0, 0}, false, true, false, {"willSelect 0.1", "didSelect 0.0"}, IndexPath{0, 0}},
      {"cancelled", {}, true, true, false, {"willSelect 0.1"}, IndexPath{0, 0}},
      {"not highlighted", {}, false, false, false, {}, IndexPath{0, 0}},
      {"editing", {}, false, true, true, {}, IndexPath{0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh fixture, so switches and selection do not carry over.
    Fixture f(Rows{{"a", "b"}});
    f.table->layoutIfNeeded();
    ASSERT_TRUE(uitest::tap(f.table->cellForRow({0, 0})));
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 0}));
    f.model->take();
    f.model->redirect = c.redirect;
    f.model->cancelSelection = c.cancel;
    f.model->highlight = c.highlight;
    // Editing is set in every case, false included, so only the editing case blocks the tap.
    f.table->setEditing(c.editing, false);
    // The tap lands on the row's text label, which passes it to the cell.
    EXPECT_TRUE(uitest::tap(f.table->cellForRow({0, 1})));
    EXPECT_EQ(f.model->take(), c.log);
    EXPECT_EQ(f.table->indexPathForSelectedRow(), c.selected);
    // Exactly the selected row's cell, if there is one, shows as selected.
    for (auto& cell : f.table->visibleCells()) EXPECT_EQ(cell->isSelected(), f.table->indexPathForCell(*cell) == c.selected);
    // The highlight is gone once the tap ends, whether or not the tap selected anything.
    EXPECT_FALSE(f.table->cellForRow({0, 1})->isHighlighted());
  }
  // Selecting and deselecting in code tells the delegate nothing.
  Fixture f(Rows{{"a", "b"}});
  f.table->layoutIfNeeded();
  f.model->take();
  // selectRow and deselectRow with animation still change the cells' selected state at once and
  // call no delegate method.
  f.table->selectRow(IndexPath{0, 1}, true, TableViewScrollPosition::None);
  EXPECT_TRUE(f.table->cellForRow({0, 1})->isSelected());
  f.table->deselectRow({0, 1}, true);
  EXPECT_FALSE(f.table->cellForRow({0, 1})->isSelected());
  EXPECT_TRUE(f.model->take().empty());
}

TEST(TableViews, DeletingWithBatchUpdatesShiftsRowsAndSelection) {
  Fixture f(Rows{{"a", "b", "c", "d"}});
  f.table->layoutIfNeeded();  // rows a, b, c show (0...132 within 100: a, b, c)
  // Row 2 ("c") is selected, so deleting row 0 must shift the selection to 0.1.
  f.table->selectRow(IndexPath{0, 2}, false, TableViewScrollPosition::None);
  f.table->setEditing(true, false);
  f.table->layoutIfNeeded();
  EXPECT_TRUE(f.table->cellForRow({0, 0})->isEditing());
  // Editing insets the content by the 38-point delete control, above a 0.5-point separator.
  expectRect(f.table->cellForRow({0, 0})->contentView().frame(), 38, 0, 320 - 38, 44 - 0.5);
  f.model->take();
  // confirmDelete leads to commitEditingStyle, which erases the row and sends a deleteRows batch.
  // The log shows the commit, then the re-read of counts and heights.
  ASSERT_TRUE(f.table->confirmDelete({0, 0}));
  // The counts are read again; nothing else is asked until the next layout.
  EXPECT_EQ(f.model->take(), (std::vector<std::string>{"commit 0.0", "sections", "rows 0", "header height 0", "title 0", "footer height 0",
                                                       "height 0.0", "height 0.1", "height 0.2"}));
  EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  // a's cell went to the pool, and b and c keep their cells at new paths. d, now at 88-132, has no
  // cell until the next layout.
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.0 b", "0.1 c"}));
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.model->take(), (std::vector<std::string>{"cell 0.2", "display 0.2"}));
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.0 b", "0.1 c", "0.2 d"}));
  // Row 0.1 now spans 44-88.
  expectRect(f.table->cellForRow({0, 1})->frame(), 0, 44, 320, 44);
  EXPECT_TRUE(f.table->cellForRow({0, 1})->isSelected());
  // lastRowAnimation keeps the animation passed to the latest change call.
  EXPECT_EQ(f.table->lastRowAnimation(), TableViewRowAnimation::Fade);

  // Deleting the selected row drops the selection; an insertion in the same update
  // is placed by the rows after it.
  f.model->rows[0] = {"b", "x", "d"};  // c deleted, x inserted at 1
  // Old row 1 is deleted and new row 1 is inserted. d at old row 2 moves to 2 - 1 = 1, then the
  // insert at 1 moves it back to 2.
  f.table->beginUpdates();
  f.table->deleteRows({{0, 1}}, TableViewRowAnimation::Automatic);
  f.table->insertRows({{0, 1}}, TableViewRowAnimation::Automatic);
  f.table->endUpdates();
  // The selected row 0.1 was among the deletes, so it maps to no path.
  EXPECT_FALSE(f.table->indexPathForSelectedRow());
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.0 b", "0.1 x", "0.2 d"}));
}

TEST(TableViews, DeleteControlsAndInconsistentUpdates) {
  struct Case {
    const char* what;
    bool editing, editable, commits;
    bool sent;
  };
  // Deletion is sent only when the row can be edited and the model commits. Editing need not be
  // on, so the swipe case outside editing also deletes.
  for (const Case& c : std::vector<Case>{{"editing", true, true, true, true},
                                         {"swipe outside editing", false, true, true, true},
                                         {"swipe without commit support", false, true, false, false},
                                         {"row not editable", true, false, true, false}}) {
    SCOPED_TRACE(c.what);
    Fixture f(Rows{{"a", "b"}});
    f.model->editable = c.editable;
    f.model->commits = c.commits;
    f.table->setEditing(c.editing, false);
    EXPECT_EQ(f.table->confirmDelete({0, 1}), c.sent);
    // When the deletion is sent, the model removes the row and the table re-reads it, so the count
    // drops to 1.
    EXPECT_EQ(f.table->numberOfRows(0), c.sent ? 1 : 2);
  }
  // A deletion the model did not make is the platform's inconsistency exception.
  Fixture f(Rows{{"a", "b"}});
  f.table->layoutIfNeeded();
  // The model now keeps its rows on commit, so the table's counts will disagree with a deletion.
  f.model->deleteOnCommit = false;
  f.table->setEditing(true, false);
  // Two rows before, two after, one deleted: 2 - 1 != 2, so the batch check throws.
  EXPECT_THROW(f.table->deleteRows({{0, 0}}, TableViewRowAnimation::Fade), std::logic_error);
  // Row 5 of a two-row section fails the row-existence check before row counts are compared. The
  // first throw already emptied the pending deletions.
  EXPECT_THROW(f.table->deleteRows({{0, 5}}, TableViewRowAnimation::Fade), std::logic_error);
}

TEST(TableViews, SectionInsertionAndDeletionMoveTheRowsBelow) {
  // Four sections of one row each, 44 high with no headers: all four show in 200 points.
  Fixture f(Rows{{"a"}, {"b"}, {"c"}, {"d"}});
  // 200 points hold all four 44-point rows, spanning 0-176.
  f.table->setFrame({0, 0, 320, 200});
  f.table->layoutIfNeeded();
  f.table->selectRow(IndexPath{3, 0}, false, TableViewScrollPosition::None);
  auto d = f.table->cellForRow({3, 0});

  f.model->rows = {{"a"}, {"c"}, {"d"}};  // section 1 goes
  // Outside a batch this applies at once: b's cell is recycled, c and d move up one section, and
  // selection 3.0 becomes 2.0.
  f.table->deleteSections({1}, TableViewRowAnimation::Fade);
  EXPECT_EQ(f.table->numberOfSections(), 3);
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.0 a", "1.0 c", "2.0 d"}));
  EXPECT_EQ(f.table->cellForRow({2, 0}), d) << "the cells below keep their views";
  EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{2, 0}));
  EXPECT_EQ(f.table->lastRowAnimation(), TableViewRowAnimation::Fade);

  // In one update: a new first section, a row deleted from "c" (now section 2) by its old
  // index, and a row inserted into "d" by its new one.
  f.model->rows = {{"x", "y"}, {"a"}, {}, {"d", "e"}};
  // The insert at 0 moves old sections a, c and d to 1, 2 and 3. Old 1 (c) ends with 1 - 1 deleted
  // = 0 rows, and old 2 (d), now 3, with 1 + 1 inserted = 2. The delete uses the old section
  // index, the insert the new one.
  f.table->beginUpdates();
  f.table->insertSections({0}, TableViewRowAnimation::Top);
  f.table->deleteRows({{1, 0}}, TableViewRowAnimation::Fade);
  f.table->insertRows({{3, 1}}, TableViewRowAnimation::Fade);
  f.table->endUpdates();
  EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{3, 0}));
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.0 x", "0.1 y", "1.0 a", "3.0 d", "3.1 e"}));
  // Section 0 takes 0-88, a takes 88-132, and empty section 2 adds nothing, so d starts at 132.
  expectRect(f.table->cellForRow({3, 0})->frame(), 0, 132, 320, 44);

  // Counts that do not add up are the platform's inconsistency exception.
  struct Bad {
    const char* what;
    Rows rows;
    std::function<void(TableView&)> update;
  } bad[] = {
      {"a section deleted the model kept", {{"x", "y"}, {"a"}, {}, {"d", "e"}}, [](TableView& t) { t.deleteSections({2}, TableViewRowAnimation::Fade); }},
      {"a section inserted the model lacks", {{"x", "y"}, {"a"}, {}, {"d", "e"}}, [](TableView& t) { t.insertSections({4}, TableViewRowAnimation::Fade); }},
      {"a section that does not exist", {{"x", "y"}, {"a"}, {}}, [](TableView& t) { t.deleteSections({7}, TableViewRowAnimation::Fade); }},
      {"rows of a kept section changed", {{"x"}, {"a"}, {}, {"d", "e"}, {"n"}}, [](TableView& t) { t.insertSections({4}, TableViewRowAnimation::Fade); }},
  };
  // From four sections: deleting section 2 while the model keeps four gives 4 != 3. Inserting at 4
  // with four sections gives 4 != 5. Section 7 of four does not exist. Inserting section 4 with
  // five sections passes the section count, but section 0 went from 2 rows to 1.
  for (auto& b : bad) {
    SCOPED_TRACE(b.what);
    f.model->rows = b.rows;
    EXPECT_THROW(b.update(*f.table), std::logic_error);
    f.model->rows = {{"x", "y"}, {"a"}, {}, {"d", "e"}};
    // Restores the model and reloads, so the next case starts from the four-section table.
    f.table->reloadData();
  }
}

TEST(TableViews, DeleteControlsAreTappedThroughHitTesting) {
  Fixture f(Rows{{"a", "b", "c"}});
  f.table->layoutIfNeeded();
  auto b = f.table->cellForRow({0, 1});
  // No control exists before editing begins.
  EXPECT_FALSE(b->editingControl());  // none outside editing
  f.table->setEditing(true, true);
  f.table->layoutIfNeeded();
  ASSERT_TRUE(b->editingControl());
  // The control fills the 38-point strip at the cell's left, above the 0.5-point separator.
  expectRect(b->editingControl()->frame(), 0, 0, 38, 44 - 0.5);
  EXPECT_FALSE(b->deleteConfirmationButton());
  f.model->take();
  // Tapping the control only reveals the confirmation button; the model hears nothing yet.
  ASSERT_TRUE(uitest::tap(b->editingControl()));
  ASSERT_TRUE(b->isShowingDeleteConfirmation());
  // The 82-point button sits at the right edge: x = 320 - 82 = 238.
  expectRect(b->deleteConfirmationButton()->frame(), 320 - 82, 0, 82, 44 - 0.5);
  EXPECT_EQ(b->deleteConfirmationButton()->displayedText(), "Delete");
  EXPECT_TRUE(f.model->take().empty()) << "the control alone deletes nothing";
  ASSERT_TRUE(uitest::tap(b->deleteConfirmationButton()));
  // The confirmation tap is what commits row 0.1 ("b").
  EXPECT_EQ(f.model->take().front(), "commit 0.1");
  f.table->layoutIfNeeded();
  EXPECT_EQ(f.shownTexts(), (std::vector<std::string>{"0.0 a", "0.1 c"}));

  // Leaving editing takes the controls away; rows that cannot be edited never show them.
  auto a = f.table->cellForRow({0, 0});
  // Confirmation is showing on a when editing ends, so leaving editing must hide it too.
  ASSERT_TRUE(uitest::tap(a->editingControl()));
  f.table->setEditing(false, true);
  f.table->layoutIfNeeded();
  // After editing ends, the control and button stay on the cell but are hidden.
  EXPECT_TRUE(a->editingControl()->isHidden());
  EXPECT_TRUE(a->deleteConfirmationButton()->isHidden());
  EXPECT_FALSE(a->isShowingDeleteConfirmation());
  // With no row editable every style is None, so editing shows no visible control.
  f.model->editable = false;
  f.table->reloadData();
  f.table->setEditing(true, false);
  f.table->layoutIfNeeded();
  for (auto& cell : f.table->visibleCells()) EXPECT_TRUE(!cell->editingControl() || cell->editingControl()->isHidden());
}

TEST(TableViews, GeometryOfStylesHeadersAndCells) {
  // Grouped defaults, table header and footer views around the sections.
  Fixture f(Rows{{"a"}, {"b", "c"}});
  // Grouped style with no delegate: headers are 35, footers 17 and rows 44, with a 50-point table
  // header above and a 30-point table footer below.
  auto table = TableView::make({0, 0, 320, 480}, TableViewStyle::Grouped);
  table->dataSource = f.model;
  f.root->addSubview(table);
  table->setTableHeaderView(View::make({0, 0, 10, 50}));
  table->setTableFooterView(View::make({0, 0, 10, 30}));
  table->layoutIfNeeded();
  // Section 1's header starts after the table header (50), section 0's header (35), its row (44)
  // and its footer (17): 146.
  expectRect(table->rectForHeader(1), 0, 50 + 35 + 44 + 17, 320, 35);
  expectRect(table->rectForRow({1, 1}), 0, 50 + 35 + 44 + 17 + 35 + 44, 320, 44);
  // Section 1's footer ends where the table footer begins, at 50 + 2×52 + 132 = 286, so it starts
  // at 269.
  expectRect(table->rectForFooter(1), 0, 50 + 2 * (35 + 17) + 3 * 44 - 17, 320, 17);
  expectRect(table->tableFooterView()->frame(), 0, 50 + 2 * (35 + 17) + 3 * 44, 320, 30);
  // The total height is 286 + 30 = 316.
  EXPECT_EQ(table->contentSize(), (Size{320, 50 + 2 * (35 + 17) + 3 * 44 + 30}));

  // Cells: content per style, the accessory strip and the one-pixel separator.
  Device::profile().scale = 3;
  auto image = Image::ofColor(Color::redColor(), {20, 10});
  struct Case {
    TableViewCellStyle style;
    TableViewCellAccessory accessory;
    Rect content, text, detail;
  };
  const double h = 60 - 1.0 / 3;  // the content stops above the hairline
  const double th = Font::systemFont(17).lineHeight(), dh = Font::systemFont(12).lineHeight();
  // With Default, the text runs from x 50 to 15 short of the right edge, a width of 255. An
  // accessory narrows the content to 287. Subtitle stacks the 17- and 12-point lines, centered
  // vertically, in width 222. Value1 sizes the name to its text and right-aligns the detail to end
  // at 287 - 15 = 272.
  const std::vector<Case> cases = {
      {TableViewCellStyle::Default, TableViewCellAccessory::None, {0, 0, 320, h}, {50, 0, 255, h}, {}},
      {TableViewCellStyle::Subtitle, TableViewCellAccessory::DisclosureIndicator, {0, 0, 287, h},
       {50, (h - th - dh) / 2, 222, th}, {50, (h - th - dh) / 2 + th, 222, dh}},
      {TableViewCellStyle::Value1, TableViewCellAccessory::Checkmark, {0, 0, 287, h},
       {50, 0, textWidth("Name", Font::systemFont(17)), h},
       {272 - textWidth("Detail", Font::systemFont(17)), 0, textWidth("Detail", Font::systemFont(17)), h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    // A model whose single cell uses the case's style, texts, image and accessory, at 60 points
    // high.
    struct One : Model {
      Case c;
      ImageRef image;
      std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override {
        auto cell = TableViewCell::make(c.style);
        cell->textLabel().setText("Name");
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText("Detail");
        cell->imageView().setImage(image);
        cell->setAccessoryType(c.accessory);
        return cell;
      }
      std::optional<double> heightForRow(TableView&, const IndexPath&) override { return 60; }
    };
    auto one = std::make_shared<One>();
    one->rows = {{"x"}};
    one->c = c;
    one->image = image;
    auto t = TableView::make({0, 0, 320, 200});
    t->dataSource = one;
    t->tableDelegate = one;
    // The separator is inset 20 on the left and 5 on the right, giving a width of 320 - 25 = 295.
    t->separatorInset = {0, 20, 0, 5};
    f.root->addSubview(t);
    t->layoutIfNeeded();
    auto cell = t->cellForRow({0, 0});
    ASSERT_NE(cell, nullptr);
    cell->layoutIfNeeded();
    expectRect(cell->contentView().frame(), c.content);
    // The 20×10 image sits at x 15, centered in the content height.
    expectRect(cell->imageView().frame(), 15, (h - 10) / 2, 20, 10);
    expectRect(cell->textLabel().frame(), c.text);
    if (cell->detailTextLabel()) {
      expectRect(cell->detailTextLabel()->frame(), c.detail);
    }
    ASSERT_TRUE(cell->separatorFrame());
    // The separator runs along the cell's bottom, at y 60 - 1/3.
    expectRect(*cell->separatorFrame(), 20, 60 - 1.0 / 3, 295, 1.0 / 3);
    t->separatorStyle = TableViewCellSeparatorStyle::None;
    t->reloadData();
    t->layoutIfNeeded();
    // With the separator style set to None, the reloaded cell reports no separator.
    EXPECT_FALSE(t->cellForRow({0, 0})->separatorFrame());
  }
}

}  // namespace
}  // namespace platform
