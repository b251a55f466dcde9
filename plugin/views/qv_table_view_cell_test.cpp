#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/font.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_table_view_cell.hpp"

using platform::Color;
using platform::Rect;
using platform::TableViewCellAccessory;
using platform::TableViewCellStyle;

namespace {

void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

std::string origin(const platform::ImageRef& image) { return image ? image->origin() : "<none>"; }

// A 320-pt table at scale 2 showing one given cell: the row is 44 high and its content
// stops above the half-point hairline, so the content is 43.5 high.
struct ShownRow : platform::TableViewDataSource {
  std::shared_ptr<platform::TableViewCell> cell;
  platform::ViewRef root = platform::View::make({0, 0, 320, 480});
  std::shared_ptr<platform::TableView> table = platform::TableView::make({0, 0, 320, 480});

  int numberOfRows(platform::TableView&, int) override { return 1; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, const platform::IndexPath&) override { return cell; }
};

constexpr double kContentHeight = 43.5;

// The table holds its data source weakly: the caller keeps the row.
std::shared_ptr<ShownRow> showInTable(const std::shared_ptr<platform::TableViewCell>& cell) {
  auto row = std::make_shared<ShownRow>();
  row->cell = cell;
  row->table->dataSource = row;
  row->root->addSubview(row->table);
  row->table->layoutIfNeeded();
  EXPECT_EQ(row->table->cellForRow({0, 0}), cell);
  cell->layoutIfNeeded();
  return row;
}

}  // namespace

TEST(QVTableViewCellTest, MarkAtTheLeftAndTextAfterIt) {
  // Image 20010 is 13 x 28/3 pt; the text starts at 12 + 13 + 5 and runs to the content's edge.
  const double markHeight = 28.0 / 3;
  const double th = platform::Font::systemFont(17).lineHeight(), dh = platform::Font::systemFont(12).lineHeight();
  struct Case {
    TableViewCellStyle style;
    TableViewCellAccessory accessory;
    double contentWidth;
    Rect text;
  } cases[] = {
      {TableViewCellStyle::Default, TableViewCellAccessory::None, 320, {30, 0, 290, kContentHeight}},
      {TableViewCellStyle::Subtitle, TableViewCellAccessory::None, 320, {30, (kContentHeight - th - dh) / 2, 290, th}},
      {TableViewCellStyle::Default, TableViewCellAccessory::DisclosureIndicator, 287, {30, 0, 257, kContentHeight}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style) * 10 + static_cast<int>(c.accessory));
    auto cell = QVTableViewCell::make(c.style, "commonCards");
    cell->textLabel().setText("工商银行");
    cell->setAccessoryType(c.accessory);
    EXPECT_TRUE(cell->indicatorImageView().isHidden());
    auto shown = showInTable(cell);

    EXPECT_EQ(cell->contentView().frame().width(), c.contentWidth);
    EXPECT_EQ(origin(cell->indicatorImageView().image()), "png:20010");
    EXPECT_EQ(cell->indicatorImageView().superview().get(), &cell->contentView());
    expectRect(cell->indicatorImageView().frame(), {12, (kContentHeight - markHeight) / 2, 13, markHeight});
    EXPECT_TRUE(cell->indicatorImageView().isHidden());  // layout leaves showing the mark to the list
    expectRect(cell->textLabel().frame(), c.text);
    ASSERT_TRUE(cell->backgroundView());
    EXPECT_EQ(cell->backgroundView()->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(cell->backgroundView()->frame(), cell->bounds());
  }

  // The list shows the mark on the chosen row; later layouts keep it shown.
  auto chosen = QVTableViewCell::make();
  auto shown = showInTable(chosen);
  chosen->indicatorImageView().setHidden(false);
  chosen->setNeedsLayout();
  chosen->layoutIfNeeded();
  EXPECT_FALSE(chosen->indicatorImageView().isHidden());
}

TEST(QVPromotionListCellTest, CellStateChoosesTheMarkAndTheTextMakesRoomForIt) {
  // Images 20004 and 20011 are 20 x 20 pt; the mark ends 12 pt before the content's edge.
  const Rect mark{288, (kContentHeight - 20) / 2, 20, 20};
  struct Case {
    const char* name;
    std::vector<std::int64_t> states;  // set one after the other, each followed by a layout
    bool hidden;
    std::string image;
    double textWidth;  // the row's 320 minus the mark's width minus 29
  } cases[] = {
      {"as made", {}, true, "<none>", 291},
      {"no mark", {0}, true, "<none>", 291},
      {"chosen", {1}, false, "png:20004", 271},
      {"choosable", {2}, false, "png:20011", 271},
      {"unknown keeps the choosable mark", {2, 7}, false, "png:20011", 271},
      {"unknown keeps the hidden mark", {0, -1}, true, "<none>", 291},
      {"chosen, then choosable", {1, 2}, false, "png:20011", 271},
      {"chosen, then no mark", {1, 0}, true, "png:20004", 271},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = QVPromotionListCell::make(TableViewCellStyle::Default, "option");
    cell->textLabel().setText("立减10元");
    EXPECT_EQ(cell->cellState(), 0);
    EXPECT_TRUE(cell->indicatorImageView().isHidden());
    auto shown = showInTable(cell);
    for (auto state : c.states) {
      cell->setCellState(state);
      cell->layoutIfNeeded();
    }
    EXPECT_EQ(cell->indicatorImageView().isHidden(), c.hidden);
    EXPECT_EQ(origin(cell->indicatorImageView().image()), c.image);
    if (c.image != "<none>") expectRect(cell->indicatorImageView().frame(), mark);
    expectRect(cell->textLabel().frame(), {15, 0, c.textWidth, kContentHeight});  // the platform's x, y and height
    EXPECT_EQ(cell->backgroundColor(), Color::clear());

    const auto* line = dynamic_cast<const QVLineView*>(&cell->bottomLine());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->superview(), cell);
    EXPECT_EQ(line->frame(), (Rect{0, 43, 320, 1}));
    EXPECT_EQ(line->lineColor, Color::rgb(229, 229, 229));
  }
}
