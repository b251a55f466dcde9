/*
 * Drives QVListView inside a window the way the plugin's screens use it. Owner records each
 * delegate report together with the time since the screen was made. ListScreen.open builds a list
 * from the owner's bounds and runs one turn so the first layout pass builds it, and wait lets the
 * slides run their course. The tests cover sheet geometry for fixed and scrolling sheets, when
 * row, footer and dim-layer choices are reported, which taps are ignored while animating or
 * closing, the editing switch, two-step deletion and resizing, grey rows, and a list with no
 * delegate.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_label.hpp"
#include "plugin/views/qv_list_view.hpp"
#include "plugin/views/qv_screen_test_support.hpp"
#include "plugin/views/qv_table_view_cell.hpp"

using platform::Color;
using platform::IndexPath;
using platform::Rect;
using platform::RunLoop;
using platform::uitest::tap;

namespace {

using screentest::turn;

// A screen that owns lists the way the plugin's screens do, recording every report with
// the time it came.
struct Owner : platform::ViewController, QVListViewDelegate {
  std::vector<std::string> events;
  void listView(QVListView&, std::int64_t index) override { record("chose " + std::to_string(index)); }
  void listViewDidDeletedAll() override { record("deleted all"); }
  void listViewDidDeletedAtIndex(std::int64_t index) override { record("deleted " + std::to_string(index)); }
  void record(const std::string& what) {
    char at[16];
    // Each report is stamped with the seconds since start, to two decimals: a row tapped 0.3 s in
    // reads "chose 2 @0.30".
    std::snprintf(at, sizeof at, " @%.2f", RunLoop::main().now() - start);
    events.push_back(what + at);
  }
  double start = 0;
};

struct ListScreen : screentest::ScreenInWindow<Owner> {
  std::shared_ptr<Owner>& owner = controller;

  // Times count from the screen's creation, so a tap after the opening and a 0.3 s wait is stamped
  // 0.30.
  ListScreen() { owner->start = RunLoop::main().now(); }

  // A list as an owner opens it: its view's bounds, the delegate and titles set before
  // it joins the view; it is built on the turn's layout pass.
  std::shared_ptr<QVListView> open(std::vector<std::string> rows, std::optional<std::string> header, std::optional<std::string> footer,
                                   bool editable = false, std::int64_t selected = 0, std::vector<std::string> flags = {}) {
    // Empty flags select the factory that enables every row.
    auto list = flags.empty() ? QVListView::initWithFrame(owner->view()->bounds(), std::move(rows))
                              : QVListView::initWithFrame(owner->view()->bounds(), std::move(rows), std::move(flags));
    // The delegate, selection and titles are set before addSubview, because countedRows reads the
    // titles on the first layout pass.
    list->delegate = owner;
    list->selectedIndex = selected;
    list->headerTitle = std::move(header);
    list->footerTitle = std::move(footer);
    list->editable = editable;
    owner->view()->addSubview(list);
    turn();
    return list;
  }

  std::shared_ptr<platform::TableViewCell> cell(const QVListView& list, int row) { return list.tableView()->cellForRow({0, row}); }
  std::vector<std::string> shownRows(const QVListView& list) {
    std::vector<std::string> texts;
    for (int r = 0; r < list.tableView()->numberOfRows(0); ++r) texts.push_back(cell(list, r) ? cell(list, r)->textLabel().text() : "?");
    return texts;
  }
  std::vector<bool> marks(const QVListView& list) {
    std::vector<bool> shown;
    // There is one entry per cached cell, true where its mark shows.
    for (auto& c : list.allCells()) shown.push_back(c && !c->indicatorImageView().isHidden());
    return shown;
  }
};

}  // namespace

TEST(QVListViewTest, SheetGeometryHeaderAndFooterPlacement) {
  // The expected values assume a 667-pt screen with a 20-pt status bar, so a sheet is at most 647
  // pt. Three rows with both titles count 5 and want 220. Twenty rows with a header count 21 (924)
  // and scroll. Thirteen rows with a header count 14 (616) and fit. Two bare rows want 88.
  struct Case {
    const char* name;
    int rows;
    bool header, footer;
    double scale;
    std::int64_t counted;
    double sheet;
    bool scrolls;
  } cases[] = {
      {"three rows with header and footer", 3, true, true, 2, 5, 220, false},
      {"twenty rows with a header", 20, true, false, 2, 21, 647, true},
      {"twenty rows with header and footer", 20, true, true, 2, 22, 647, true},
      {"two bare rows at scale 1", 2, false, false, 1, 2, 88, false},
      {"thirteen rows and a header fit", 13, true, false, 2, 14, 616, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scale is set before the screen exists, so hairline reads it when the list is built.
    platform::Device::reset();
    platform::Device::profile().scale = c.scale;
    ListScreen screen;
    std::vector<std::string> rows;
    for (int i = 0; i < c.rows; ++i) rows.push_back("card " + std::to_string(i));
    // Every case is editable, so each header also gets an Edit button.
    auto list = screen.open(rows, c.header ? std::optional<std::string>("更换银行卡") : std::nullopt,
                            c.footer ? std::optional<std::string>("使用新卡付款") : std::nullopt, true);
    auto table = list->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(list->frame(), (Rect{0, 0, 375, 667}));
    EXPECT_EQ(list->rowNumbers(), c.counted);
    EXPECT_EQ(list->tableViewCanScroll(), c.scrolls);
    EXPECT_EQ(table->scrollEnabled, c.scrolls);
    // The sheet's foot is always at the screen's bottom, 667.
    EXPECT_EQ(table->frame(), (Rect{0, 667 - c.sheet, 375, c.sheet}));
    EXPECT_EQ(table->backgroundColor(), Color::whiteColor());
    EXPECT_TRUE(table->clipsToBounds());
    EXPECT_EQ(table->separatorInset.left, 0);
    EXPECT_EQ(list->backgroundView()->frame(), (Rect{0, 0, 375, 667}));
    EXPECT_DOUBLE_EQ(list->backgroundView()->alpha(), 0.5);
    EXPECT_EQ(list->backgroundView()->backgroundColor(), Color::blackColor());

    // This mirrors the list's hairline: 0.5 at scale 2 and above, 1 at scale 1.
    const double hairline = c.scale >= 2 ? 0.5 : 1;
    // Header and footer: the section's own when the sheet is fixed, the table's when it scrolls.
    if (c.header) {
      EXPECT_EQ(c.scrolls ? table->tableHeaderView() : table->headerViewForSection(0), list->headerView());
      // The section header slot is a hairline when the header is the table's own, and a full 44
      // when it belongs to the section.
      EXPECT_EQ(table->rectForHeader(0).height(), c.scrolls ? hairline : 44);
      EXPECT_EQ(list->normalLabel()->frame(), (Rect{12, 0, 200, 44}));
      EXPECT_EQ(list->normalLabel()->text(), "更换银行卡");
      EXPECT_EQ(list->normalLabel()->font().pointSize, 16);
      EXPECT_TRUE(list->editLabel()->isHidden());
      EXPECT_EQ(list->editLabel()->text(), "编辑银行卡");
      // "编辑" is two 16-pt characters: 32 wide, plus 24.
      EXPECT_EQ(list->editButton()->frame(), (Rect{375 - 56, 0, 56, 44}));
      EXPECT_EQ(list->editButton()->currentTitle(), "编辑");
      // The last subview added is the bottom line, one hairline up from 44.
      EXPECT_EQ(list->headerView()->subviews().back()->frame(), (Rect{0, 44 - hairline, 375, hairline}));
    } else {
      EXPECT_FALSE(list->headerView());
      EXPECT_EQ(table->rectForHeader(0).height(), hairline);
    }
    if (c.footer) {
      auto footer = list->footerView();
      EXPECT_EQ(c.scrolls ? table->tableFooterView() : table->footerViewForSection(0), footer);
      // As a table footer it keeps its own 46-pt frame; as a section footer it fills the 44-pt
      // slot.
      EXPECT_EQ(footer->bounds().height(), c.scrolls ? 46 : 44);
      // Index 1 is the top line and index 2 is the arrow, in the order makeFooterView adds them.
      EXPECT_EQ(footer->subviews()[1]->frame(), (Rect{0, 0, 375, hairline}));
      auto arrow = std::dynamic_pointer_cast<platform::ImageView>(footer->subviews()[2]);
      ASSERT_TRUE(arrow);
      const platform::Size size = realSize(*QVImageManager::instance()->imageNamed(20001));
      EXPECT_EQ(arrow->bounds().size, size);
      // The centre sits 12 pt in from the right edge less half the arrow's width. The centre y of
      // 23 is half the 46-pt footer frame.
      EXPECT_NEAR(arrow->center().x, 375 - 12 - size.width / 2, 1e-9);
      EXPECT_NEAR(arrow->center().y, 23, 1e-9);
      // The rotation angle is read back from the transform's a and b entries.
      EXPECT_NEAR(std::atan2(arrow->transform().b, arrow->transform().a), -M_PI / 2, 1e-9);
      EXPECT_FALSE(arrow->isUserInteractionEnabled());
    } else {
      EXPECT_FALSE(list->footerView());
      EXPECT_EQ(table->rectForFooter(0).height(), hairline);
    }
    // Rows: 44 high, the list's row cell with its mark on the selected row only.
    auto first = std::dynamic_pointer_cast<QVTableViewCell>(screen.cell(*list, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame().height(), 44);
    EXPECT_EQ(first->reuseIdentifier(), "commonCards");
    EXPECT_EQ(first->textLabel().font().pointSize, 16);
    EXPECT_EQ(first->textLabel().lineBreakMode(), platform::LineBreakMode::TruncatingMiddle);
    EXPECT_EQ(first->selectionStyle, platform::TableViewCellSelectionStyle::Blue);
    EXPECT_TRUE(first->isExclusiveTouch());
    // open's default selection is row 0, so only row 0 shows its mark.
    EXPECT_FALSE(first->indicatorImageView().isHidden());
    EXPECT_TRUE(screen.cell(*list, 1) && std::dynamic_pointer_cast<QVTableViewCell>(screen.cell(*list, 1))->indicatorImageView().isHidden());
  }
}

TEST(QVListViewTest, OpensOverAQuarterSecondWithTheEaseInOutCurve) {
  ListScreen screen;
  // The record is cleared after the screen is made, so only the list's animations are counted.
  platform::Animations::clearRecorded();
  auto list = screen.open({"a", "b", "c"}, "title", std::nullopt);
  ASSERT_EQ(platform::Animations::recorded().size(), 2u);  // the dim layer and the sheet
  for (auto& a : platform::Animations::recorded()) {
    EXPECT_EQ(a.duration, 0.25);
    EXPECT_EQ(a.curve, platform::AnimationCurve::EaseInOut);
  }
  // At 0.24 s the 0.25 s slide is still running; 0.02 s more finishes it.
  screen.wait(0.24);
  EXPECT_FALSE(list->animationDidStop());
  screen.wait(0.02);
  EXPECT_TRUE(list->animationDidStop());
  // Later layout passes build nothing again.
  list->setNeedsLayout();
  turn();
  EXPECT_EQ(platform::Animations::recorded().size(), 2u);
  // The list still holds only the dim layer and the table.
  EXPECT_EQ(list->subviews().size(), 2u);
}

TEST(QVListViewTest, ARowIsReportedAtOnceTheFooterAfterClosingTheDimLayerNever) {
  // atOnce is what the owner has heard right after the tap, and afterClose is what it has heard
  // once the 0.25 s close has ended. A row is reported at 0.30, the footer at 0.30 + 0.25 = 0.55,
  // and the dim layer never.
  struct Case {
    const char* name;
    std::function<bool(ListScreen&, QVListView&)> tapIt;
    std::vector<std::string> atOnce, afterClose;
  } cases[] = {
      {"row 2", [](ListScreen& s, QVListView& l) { return tap(s.cell(l, 2)); }, {"chose 2 @0.30"}, {"chose 2 @0.30"}},
      {"the footer", [](ListScreen&, QVListView& l) { return tap(l.footerView()); }, {}, {"chose 3 @0.55"}},
      {"the dim layer", [](ListScreen&, QVListView& l) { return tap(l.backgroundView()); }, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListScreen screen;
    auto list = screen.open({"a", "b", "c"}, "title", "another card");
    // The 0.25 s opening is over, so rows now take taps.
    screen.wait(0.3);
    ASSERT_TRUE(c.tapIt(screen, *list));
    EXPECT_EQ(screen.owner->events, c.atOnce);
    EXPECT_TRUE(list->superview());
    screen.wait(0.24);
    EXPECT_TRUE(list->superview()) << "still closing";
    EXPECT_EQ(list->tableView()->frame().y(), 667) << "the sheet has gone below the screen";
    EXPECT_DOUBLE_EQ(list->backgroundView()->alpha(), 0);
    // The close completes here, 0.26 s after the tap.
    screen.wait(0.02);
    EXPECT_EQ(screen.owner->events, c.afterClose);
    EXPECT_FALSE(list->superview());
    // Nothing on the screen answers for the list any more.
    EXPECT_FALSE(platform::uitest::findFirst<QVListView>(screen.window));
  }
}

TEST(QVListViewTest, ChoosingARowMarksItAndRemembersIt) {
  ListScreen screen;
  auto list = screen.open({"a", "b", "c"}, std::nullopt, std::nullopt, false, 0);
  screen.wait(0.3);
  ASSERT_TRUE(tap(screen.cell(*list, 1)));
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(list->selectedIndex, 1);
  EXPECT_EQ(list->currentIndexPath, (IndexPath{0, 1}));
  // The table drops its own selection at once, while selectedIndex and the mark keep the choice.
  EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST(QVListViewTest, WhileItAnimatesRowsAndEditIgnoreTapsTheFooterAndDimLayerAnswer) {
  {
    SCOPED_TRACE("rows and Edit during the opening");
    ListScreen screen;
    // There is no wait, so the opening slide is still running and _animationDidStop is false.
    auto list = screen.open({"a", "b", "c"}, "title", "another card", true);
    ASSERT_TRUE(tap(screen.cell(*list, 1)));  // hit testing reaches the row; the list ignores it
    ASSERT_TRUE(tap(list->editButton()));
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->editButton()->currentTitle(), "编辑");
    screen.wait(1);
    EXPECT_TRUE(screen.owner->events.empty());
    EXPECT_TRUE(list->superview());
    // The ignored row tap left the selection at row 0.
    EXPECT_EQ(list->selectedIndex, 0);
  }
  {
    SCOPED_TRACE("the footer during the opening");
    ListScreen screen;
    auto list = screen.open({"a", "b", "c"}, "title", "another card", true);
    ASSERT_TRUE(tap(list->footerView()));
    screen.wait(0.3);
    // The footer is accepted during the opening; its close starts at time 0, so the report comes
    // at 0.25.
    EXPECT_EQ(screen.owner->events, (std::vector<std::string>{"chose 3 @0.25"}));
    EXPECT_FALSE(list->superview());
  }
  {
    SCOPED_TRACE("the dim layer during the opening");
    ListScreen screen;
    auto list = screen.open({"a", "b", "c"}, "title", "another card");
    ASSERT_TRUE(tap(list->backgroundView()));
    screen.wait(0.3);
    EXPECT_TRUE(screen.owner->events.empty());
    EXPECT_FALSE(list->superview());
  }
  {
    SCOPED_TRACE("one choice per list: a second close while it closes is ignored");
    ListScreen screen;
    auto list = screen.open({"a", "b", "c"}, "title", "another card");
    screen.wait(0.3);
    ASSERT_TRUE(tap(screen.cell(*list, 0)));
    // The sheet and the dim layer have left at once; only code can still ask.
    EXPECT_FALSE(tap(list->footerView()));
    EXPECT_FALSE(tap(list->backgroundView()));
    // Both direct calls hit the closing_ guard, so neither the footer choice nor a plain hide
    // reports anything.
    list->hideWithRow(3);
    list->hide();
    screen.wait(0.3);
    EXPECT_EQ(screen.owner->events, (std::vector<std::string>{"chose 0 @0.30"}));
  }
}

TEST(QVListViewTest, EditingSwitchesTheHeaderAndTheMarks) {
  ListScreen screen;
  // Row 1 is selected so the return of its mark can be checked.
  auto list = screen.open({"a", "b", "c"}, "更换银行卡", "another card", true, 1);
  screen.wait(0.3);
  auto table = list->tableView();
  // Outside editing a swipe offers no delete control.
  EXPECT_FALSE(table->confirmDelete({0, 1}));
  EXPECT_TRUE(screen.owner->events.empty());

  ASSERT_TRUE(tap(list->editButton()));
  EXPECT_TRUE(list->isEditing());
  EXPECT_TRUE(table->isEditing());
  EXPECT_EQ(list->editButton()->currentTitle(), "完成");
  EXPECT_TRUE(list->normalLabel()->isHidden());
  EXPECT_FALSE(list->editLabel()->isHidden());
  // Switching editing on hides every mark at once.
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{false, false, false}));
  ASSERT_TRUE(tap(list->editButton()));  // during the switch: ignored
  EXPECT_TRUE(list->isEditing());
  screen.wait(0.26);
  // Rows take no taps while editing.
  ASSERT_TRUE(tap(screen.cell(*list, 2)));
  EXPECT_TRUE(screen.owner->events.empty());

  ASSERT_TRUE(tap(list->editButton()));
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(list->editButton()->currentTitle(), "编辑");
  EXPECT_FALSE(list->normalLabel()->isHidden());
  EXPECT_TRUE(list->editLabel()->isHidden());
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{false, false, false})) << "the mark returns when the switch ends";
  screen.wait(0.26);
  // The switch's completion calls showDefaultImage, which brings row 1's mark back.
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{false, true, false}));
}

TEST(QVListViewTest, DeletionIsReportedAndDoneOnlyWhenTheOwnerConfirms) {
  ListScreen screen;
  // Row 1 is grey (flag "0") and row 2 is selected, so both the shift of the flags and the reset
  // of the selection can be seen.
  auto list = screen.open({"card a", "card b", "card c"}, "更换银行卡", "another card", true, 2, {"1", "0", "1"});
  screen.wait(0.3);
  auto table = list->tableView();
  ASSERT_TRUE(tap(list->editButton()));
  screen.wait(0.26);
  // This is the sheet's top with 5 counted rows (3 plus header and footer), kept for comparison
  // after the deletion.
  const double sheetY = table->frame().y();

  // The payer taps the row's delete control, then its confirmation.
  ASSERT_TRUE(tap(screen.cell(*list, 1)->editingControl()));
  EXPECT_TRUE(screen.owner->events.empty());
  ASSERT_TRUE(tap(screen.cell(*list, 1)->deleteConfirmationButton()));
  // The 0.3 s opening wait plus the 0.26 s editing switch gives 0.56.
  EXPECT_EQ(screen.owner->events, (std::vector<std::string>{"deleted 1 @0.56"}));
  EXPECT_EQ(screen.shownRows(*list), (std::vector<std::string>{"card a", "card b", "card c"})) << "the row stays until confirmed";
  EXPECT_EQ(list->currentIndexPath, (IndexPath{0, 1}));

  list->refreshListAfterDeleted();
  EXPECT_EQ(list->contentList, (std::vector<std::string>{"card a", "card c"}));
  // The grey row's "0" went with it.
  EXPECT_EQ(list->enableList(), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(list->allCells().size(), 2u);
  EXPECT_EQ(table->numberOfRows(0), 2);
  turn();
  EXPECT_EQ(screen.shownRows(*list), (std::vector<std::string>{"card a", "card c"}));
  EXPECT_EQ(table->lastRowAnimation(), platform::TableViewRowAnimation::Fade);
  EXPECT_FALSE(list->currentIndexPath);
  EXPECT_EQ(list->selectedIndex, 0);
  // The count goes from 5 to 4, so the 220-pt sheet becomes 176 pt and its top moves 44 pt down.
  EXPECT_EQ(table->frame().y(), sheetY + 44);
  EXPECT_FALSE(list->animationDidStop());
  list->refreshListAfterDeleted();  // nothing pending: nothing happens
  EXPECT_EQ(list->contentList.size(), 2u);
  screen.wait(0.26);
  EXPECT_TRUE(list->animationDidStop());

  // Row 0 is the selected row now; its mark shows once editing is off.
  ASSERT_TRUE(tap(list->editButton()));
  screen.wait(0.26);
  // The deletion reset selectedIndex to 0, so the mark moves from the old row 2 to row 0.
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{true, false}));
  // Rows made again (after a reload) keep their own colours: the grey row is gone.
  table->reloadData();
  turn();
  // Row 1 is now "card c", whose flag "1" moved up with it.
  EXPECT_EQ(screen.cell(*list, 1)->textLabel().textColor(), Color::blackColor());
  EXPECT_EQ(screen.owner->events.size(), 1u);
}

TEST(QVListViewTest, DeletingFromALongListKeepsEveryRowAndTheFooterOnTheScreen) {
  ListScreen screen;
  std::vector<std::string> rows;
  for (int i = 0; i < 20; ++i) rows.push_back("card " + std::to_string(i));
  // 20 rows plus a header and a footer count 22 (968 pt), more than 647, so the sheet scrolls.
  auto list = screen.open(rows, "更换银行卡", "使用新卡付款", true, 0);
  screen.wait(0.3);
  auto table = list->tableView();
  ASSERT_TRUE(table->scrollEnabled);
  ASSERT_TRUE(tap(list->editButton()));
  screen.wait(0.26);
  const auto onScreen = [&](const platform::ViewRef& v) {
    const Rect r = v->convertRect(v->bounds(), screen.window.get());
    // "On screen" means below the 20-pt status bar and above the 667-pt bottom.
    return r.minY() >= 20 && r.maxY() <= 667;
  };
  // The payer scrolls to the end and deletes the last row, again and again.
  for (int left = 20; left > 3; --left) {
    SCOPED_TRACE(std::to_string(left) + " rows");
    // The table scrolls to its furthest valid offset, showing the last row and the table footer.
    table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->frame().height())});
    turn();
    auto last = screen.cell(*list, left - 1);
    ASSERT_TRUE(last);
    EXPECT_TRUE(onScreen(last));
    EXPECT_TRUE(onScreen(list->footerView())) << "the footer went below the screen";
    EXPECT_TRUE(platform::uitest::canTap(list->footerView()));
    ASSERT_TRUE(tap(last->editingControl()));
    ASSERT_TRUE(tap(last->deleteConfirmationButton()));
    list->refreshListAfterDeleted();
    screen.wait(0.26);
    EXPECT_EQ(table->frame().maxY(), 667) << "the sheet's foot left the screen's";
    EXPECT_GE(table->frame().minY(), 20);
    // With left = 14, deleting one leaves 15 counted rows (660), capped at 647. With left = 13, it
    // leaves 14 (616), so the sheet stops scrolling and is 616 high.
    EXPECT_EQ(table->frame().height(), std::min(667.0 - 20, (left - 1 + 2) * 44.0));
    EXPECT_EQ(table->scrollEnabled, (left - 1 + 2) * 44 > 647);
    EXPECT_LE(table->contentOffset().y, std::max(0.0, table->contentSize().height - table->frame().height()))
        << "scrolled past the end: blank under the footer";
  }
  // Three rows left: a fixed sheet showing them all, and the footer still answers.
  ASSERT_TRUE(tap(list->editButton()));
  screen.wait(0.26);
  EXPECT_EQ(screen.shownRows(*list), (std::vector<std::string>{"card 0", "card 1", "card 2"}));
  // Three rows plus a header and a footer make 220 pt, with the top at 447.
  EXPECT_EQ(table->frame(), (Rect{0, 667 - 220, 375, 220}));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(platform::uitest::canTap(screen.cell(*list, r))) << r;
  // Row 0 has kept the selection through every deletion.
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{true, false, false}));
  ASSERT_TRUE(tap(list->footerView()));
  screen.wait(0.26);
  ASSERT_FALSE(screen.owner->events.empty());
  // The footer's index is the row count, now 3.
  EXPECT_EQ(screen.owner->events.back().rfind("chose 3 @", 0), 0u) << screen.owner->events.back();
}

TEST(QVListViewTest, DeletingTheLastRowReportsAllDeletedAndClosesWithoutAChoice) {
  ListScreen screen;
  auto list = screen.open({"only card"}, "更换银行卡", "another card", true, 0);
  screen.wait(0.3);
  ASSERT_TRUE(tap(list->editButton()));
  screen.wait(0.26);
  ASSERT_TRUE(tap(screen.cell(*list, 0)->editingControl()));
  ASSERT_TRUE(tap(screen.cell(*list, 0)->deleteConfirmationButton()));
  list->refreshListAfterDeleted();
  // With no rows left, the selection is cleared and the list closes through hide, so no choice
  // follows.
  EXPECT_EQ(list->selectedIndex, -1);
  EXPECT_TRUE(list->contentList.empty());
  screen.wait(0.26);
  // Both reports come at the deletion's time, and the close adds none.
  EXPECT_EQ(screen.owner->events, (std::vector<std::string>{"deleted 0 @0.56", "deleted all @0.56"}));
  EXPECT_FALSE(list->superview());
}

TEST(QVListViewTest, DisabledRowsAreGreyAndStillChosen) {
  ListScreen screen;
  // -1 marks no row, and row 1's flag "0" greys it.
  auto list = screen.open({"a", "b"}, std::nullopt, std::nullopt, false, -1, {"1", "0"});
  screen.wait(0.3);
  EXPECT_EQ(screen.cell(*list, 0)->textLabel().textColor(), Color::blackColor());
  EXPECT_EQ(screen.cell(*list, 1)->textLabel().textColor(), Color::lightGrayColor());
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{false, false}));
  ASSERT_TRUE(tap(screen.cell(*list, 1)));
  // A grey row is reported like any other.
  EXPECT_EQ(screen.owner->events, (std::vector<std::string>{"chose 1 @0.30"}));
}

TEST(QVListViewTest, WithoutADelegateItStillClosesAndLeaves) {
  ListScreen screen;
  auto list = screen.open({"a", "b"}, std::nullopt, "more", false, 7);  // 7 marks no row
  // With no delegate, the failed lock drops every report.
  list->delegate.reset();
  screen.wait(0.3);
  EXPECT_EQ(screen.marks(*list), (std::vector<bool>{false, false}));
  ASSERT_TRUE(tap(list->footerView()));
  screen.wait(0.3);
  // The footer close still runs and removes the list.
  EXPECT_FALSE(list->superview());
}
