/*
 * Checks the layout of the display rows with gtest case tables, traced through the test metric:
 * 16-point CJK characters measure 16 wide on 20-point lines, and 12-point ones 12 wide on 15-point
 * lines. The region tests reset the QVLocale singleton around each test, so the security-code
 * label is looked up afresh. The rotation test records animations and sets QVDataContainer's
 * rotation size before turning the view. The last test builds a QVNewBankCardCell block on the
 * shared cell fixture and types into its card cell.
 */
#include <gtest/gtest.h>

#include "platform/storage/user_defaults.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"

using platform::Color;
using platform::Json;
using platform::Rect;

namespace {

// The metric: 16-pt CJK characters are 16 wide on 20-pt lines; 12-pt ones 12 on 15.
TEST(QVLableCellTest, HeightFollowsTheWrappedText) {
  const struct Case {
    std::string text;
    double width, height;
  } cases[] = {{"订单", 100, 20}, {"订单金额订单金额", 64, 40}, {"订单金额订单金额", 63, 60}, {"", 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The passed height of 999 is replaced by the measured one.
    auto cell = QVLableCell::make({5, 7, c.width, 999}, c.text, platform::Font::systemFont(16), Color::redColor());
    EXPECT_EQ(cell->frame(), (Rect{5, 7, c.width, c.height}));
    EXPECT_EQ(cell->label().frame(), (Rect{0, 0, c.width, c.height}));
    EXPECT_EQ(cell->label().numberOfLines(), 0);
    EXPECT_EQ(cell->label().lineBreakMode(), platform::LineBreakMode::CharWrapping);
    EXPECT_EQ(cell->label().textColor(), Color::redColor());
  }
  auto cell = QVLableCell::make({0, 0, 100, 0}, "订单", platform::Font::systemFont(16), Color::redColor());
  // At width 100 twelve characters would need two lines, or 40 points, yet the frame keeps its 20.
  cell->setLabelText("订单金额订单金额订单金额");
  EXPECT_EQ(cell->frame().height(), 20);  // not measured again
  EXPECT_EQ(cell->label().text(), "订单金额订单金额订单金额");
}

TEST(QVHiddenCellTest, PairOnlyWhenBothTextsArePresent) {
  const struct Case {
    std::optional<std::string> name, value, param;
  } cases[] = {
      {"orderId", "A\"1", R"("orderId":"A\"1")"},
      {"empty", "", R"("empty":"")"},
      {std::nullopt, "v", std::nullopt},
      {"n", std::nullopt, std::nullopt},
  };
  // The quote in the value comes back escaped, and an empty value still gives a pair. A missing
  // name or value gives none. Every cell is hidden with an empty frame, although 375 by 44 was
  // passed.
  for (const auto& c : cases) {
    auto cell = QVHiddenCell::make({0, 0, 375, 44}, c.name, c.value);
    EXPECT_EQ(cell->param(), c.param);
    EXPECT_TRUE(cell->isHidden());
    EXPECT_EQ(cell->frame(), Rect{});
  }
}

TEST(QVStringCellTest, LinesAndHeight) {
  const struct Case {
    std::optional<std::string> label, value;
    double fontSize;
    double valueY, height;  // valueY < 0: no value line
  } cases[] = {
      {"说明", "内容", 16, 30, 50},
      {std::nullopt, "内容", 16, 0, 20},
      {"", "内容", 16, 0, 20},
      {"说明", std::nullopt, 16, -1, 30},
      {std::nullopt, std::nullopt, 16, -1, 0},
      {"风险", "提示", 12, 25, 40},
  };
  // At 16 points, label 20 plus gap 10 puts the value at 30 and the row at 50. An empty label
  // counts as missing. A label alone keeps its gap, giving 30. At 12 points the value sits at 15 +
  // 10 = 25 and the row is 40 high.
  for (const auto& c : cases) {
    // The "style" argument is passed but has no effect on the lines.
    auto row = QVStringCell::make({0, 50, 300, 0}, c.label, c.value, "style", c.fontSize, c.fontSize);
    EXPECT_EQ(row->frame(), (Rect{0, 50, 300, c.height}));
    if (c.valueY >= 0) {
      ASSERT_TRUE(row->valueLine());
      EXPECT_EQ(row->valueLine()->frame().y(), c.valueY);
      // The value line uses the body text colour, which the test expects as rgb 51, 51, 51.
      EXPECT_EQ(row->valueLine()->label().textColor(), Color::rgb(51, 51, 51));
    } else {
      EXPECT_FALSE(row->valueLine());
    }
  }
}

TEST(QVOrderItemCellTest, StyleColoursTheValue) {
  const struct Case {
    Json style;
    Color color;
    bool bold;
  } cases[] = {{"FF0000", Color::rgb(255, 0, 0), true}, {" ff0000\n", Color::rgb(255, 0, 0), true},
               {"#FF0000", Color::rgb(102, 102, 102), false}, {"red", Color::rgb(102, 102, 102), false},
               {nullptr, Color::rgb(102, 102, 102), false}, {12, Color::rgb(102, 102, 102), false}};
  // Only bare RRGGBB text, with surrounding whitespace allowed, gives the bold coloured value. A
  // leading '#', a colour name, a missing member and a number all fall back to regular grey 102.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style.dump());
    Json content = {{"label", "订单金额"}, {"value", "100.00"}};
    // The null case leaves the member out entirely rather than storing JSON null.
    if (!c.style.is_null()) content["style"] = c.style;
    auto row = QVOrderItemCell::make({0, 0, 375, 0}, content);
    EXPECT_EQ(row->valueLabel()->label().textColor(), c.color);
    EXPECT_EQ(row->valueLabel()->label().font().bold, c.bold);
    // Key column: four 16-pt characters; value beside it with its measured width.
    EXPECT_EQ(row->keyLabel()->frame(), (Rect{0, 0, 64, 20}));
    // 64 for the key column plus the 12-point gap.
    EXPECT_DOUBLE_EQ(row->valueLabel()->frame().x(), 76);
    // The value width is the measured "100.00", and the test expects the same width for bold and
    // regular text.
    EXPECT_DOUBLE_EQ(row->valueLabel()->frame().width(), 3 * 8.8 + 8 + 2 * 8.8);
    EXPECT_EQ(row->frame().height(), 20);
  }
  // The taller column sets the height: a key of two lines.
  auto row = QVOrderItemCell::make({0, 0, 375, 0}, Json{{"label", "商品名称信息"}, {"value", "1"}});
  // Six characters (96 wide) wrap to two lines in the 64-wide key column, so its 40 wins over the
  // value's 20.
  EXPECT_EQ(row->frame().height(), 40);
}

class RegionTest : public ::testing::Test {
 protected:
  // QVLocale is destroyed before and after each test so that no loaded strings carry over between
  // tests.
  void SetUp() override { QVLocale::destory(); }
  void TearDown() override { QVLocale::destory(); }
  static Json rows(int count) {
    Json list = Json::array();
    // Each row is one 20-point line on both sides.
    for (int i = 0; i < count; ++i) list.push_back({{"label", "订单"}, {"value", "v"}});
    return list;
  }
};

TEST_F(RegionTest, OrderRegionRowsAndKeyValueHeight) {
  const struct Case {
    int rows;
    double keyValueHeight, height;
  } cases[] = {{0, 0, 0}, {1, 0, 20}, {2, 45, 45}, {3, 45, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    auto region = QVOrderInfoRegion::make({0, 0, 375, 0}, rows(c.rows));
    EXPECT_EQ(region->mKeyValueHeight, c.keyValueHeight);
    EXPECT_EQ(region->frame().height(), c.height);
    // Rows start 25 apart: 20 for the row plus the 5-point gap.
    for (std::size_t i = 0; i < region->rows().size(); ++i) EXPECT_EQ(region->rows()[i]->frame().y(), 25.0 * double(i));
  }
  // No rows at all gives a height of 0, not -5.
  EXPECT_EQ(QVOrderInfoRegion::make({0, 0, 375, 0}, std::nullopt)->frame().height(), 0);
}

TEST_F(RegionTest, SecurityCodeRowFromTheUserDefault) {
  const struct Case {
    std::optional<std::string> code;
    bool row;
  } cases[] = {{"8848", true}, {"", false}, {std::nullopt, false}};
  // Set or removed before each build because the region reads the default when it is made; the
  // last case removes it, which leaves the default unset for later tests.
  for (const auto& c : cases) {
    if (c.code) platform::UserDefaults::standard().set(QVOrderInfoRegion::kCheckCodeDefault, *c.code);
    else platform::UserDefaults::standard().remove(QVOrderInfoRegion::kCheckCodeDefault);
    auto region = QVOrderInfoRegion::make({0, 0, 375, 0}, rows(1));
    ASSERT_EQ(region->rows().size(), c.row ? 2u : 1u);
    if (c.row) {
      // The label comes from the locale text for the security code.
      EXPECT_EQ(region->rows().back()->keyLabel()->label().text(), "安全码");
      EXPECT_EQ(region->rows().back()->valueLabel()->label().text(), *c.code);
      // One server row plus the code row: 20 + 5 + 20.
      EXPECT_EQ(region->frame().height(), 45);
    }
  }
}

TEST_F(RegionTest, OrderViewStacksTheRiskNotice) {
  auto order = QVOrderInfoRegion::make({0, 0, 375, 0}, rows(2));
  auto bare = QVOrderView::make({0, 0, 375, 0}, order, nullptr);
  EXPECT_EQ(bare->frame().height(), 45);

  auto risk = QVRiskInfoRegion::make({10, 0, 355, 0}, Json{{"label", "风险"}, {"value", "提示"}});
  EXPECT_EQ(risk->frame().height(), 40);  // 12-pt lines: 15 + 10 + 15
  auto view = QVOrderView::make({0, 0, 375, 0}, order, risk);
  // The order region is 45 high, so the notice moves to y 45 + 6 = 51 and keeps its x of 10.
  EXPECT_EQ(risk->frame(), (Rect{10, 51, 355, 40}));
  EXPECT_EQ(view->frame().height(), 45 + 6 + 40 + 7);
  EXPECT_EQ(QVOrderView::make({0, 0, 375, 0}, nullptr, nullptr)->frame().height(), 0);

  // Cleared first so that only this rotation's animation is counted.
  platform::Animations::clearRecorded();
  // With this size the views widen by 292, the difference between 667 and 375, as the width checks
  // below show.
  QVDataContainer::instance()->toRotationSize = {667, 375};
  view->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.3);
  ASSERT_EQ(platform::Animations::recorded().size(), 1u);
  EXPECT_EQ(platform::Animations::recorded()[0].duration, 0.3);
  EXPECT_EQ(platform::Animations::recorded()[0].curve, platform::AnimationCurve::EaseInOut);
  EXPECT_EQ(order->frame().width(), 375 + 292);
  EXPECT_EQ(risk->frame().width(), 355 + 292);
  // The rows follow the region's new width less 10.
  EXPECT_EQ(order->rows()[0]->frame().width(), 375 + 292 - 10);
  // Destroyed so that the rotation size does not reach other tests.
  QVDataContainer::destory();
}

TEST(QVDefaultCardViewTest, RowGeometry) {
  const auto arrow = realSize(*QVImageManager::instance()->imageNamed(20001));
  for (double margin : {0.0, 15.0}) {
    auto row = QVDefaultCardView::make({0, 10, 375, 80}, "工商银行 储蓄卡", margin);
    // A height of 80 is passed, yet the row is always 44 high.
    EXPECT_EQ(row->frame(), (Rect{0, 10, 375, 44}));
    EXPECT_EQ(row->backgroundColor(), Color::whiteColor());
    // The text leaves 12 points on each side, plus the arrow's unrotated width on the right.
    EXPECT_EQ(row->textLabel()->frame(), (Rect{12, 0, 375 - 24 - arrow.width, 44}));
    EXPECT_EQ(row->textLabel()->lineBreakMode(), platform::LineBreakMode::TruncatingMiddle);
    ASSERT_EQ(row->lines().size(), 2u);
    EXPECT_EQ(row->lines()[0]->frame(), (Rect{margin, 0, 375, 1}));
    // The bottom separator sits at 44 - 1; both separators start at the margin and span the full
    // 375.
    EXPECT_EQ(row->lines()[1]->frame(), (Rect{margin, 43, 375, 1}));
    ASSERT_TRUE(row->indicatorImageView());
    const auto image = row->indicatorImageView()->frame();  // turned a quarter: width and height swap
    // The unrotated arrow ends 12 from the right edge. Turned about its centre, its frame becomes
    // as wide as the image is tall, so the right edge is 363 - w/2 + h/2.
    EXPECT_DOUBLE_EQ(image.maxX(), 375 - 12 - (arrow.width - arrow.height) / 2);
    // Vertically centred in the 44-point row.
    EXPECT_DOUBLE_EQ(image.midY(), 22);
    row->setText("建设银行");
    EXPECT_EQ(row->textLabel()->text(), "建设银行");
  }
}

class NewCardBlockTest : public cellstest::CellFixture {};

TEST_F(NewCardBlockTest, CardCellOnTopAndStringRowsBelow) {
  const Json pan = {{"type", "PAN"}, {"name", "pan"}};
  const Json note = {{"type", "string"}, {"label", "说明"}, {"value", "内容"}};
  // The "PAN" element becomes bankCell and the "string" element becomes a label/value row; the
  // expected height leaves no room for the "cvn2" element.
  auto block = QVNewBankCardCell::make({0, 0, 375, 0}, Json::array({pan, note, {{"type", "cvn2"}}}), screen);
  ASSERT_TRUE(block->bankCell);
  EXPECT_EQ(block->bankCell->frame(), (Rect{0, 0, 375, 44}));
  EXPECT_TRUE(block->bankCell->topLine() && block->bankCell->bottomLine());
  // Card row 44, a 12-point gap, then the 50-point string row.
  EXPECT_EQ(block->frame().height(), 44 + 12 + 50);
  const auto rows = platform::uitest::findAll<QVStringCell>(block);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->frame().y(), 56);

  // With the PAN element listed after the note, the expected height again counts the 12-point gap
  // and the 50-point row and then 44, and the card cell's y is expected to be 0.
  auto reversed = QVNewBankCardCell::make({0, 0, 375, 0}, Json::array({note, pan}), screen);
  ASSERT_TRUE(reversed->bankCell);
  EXPECT_EQ(reversed->bankCell->frame().y(), 0);
  EXPECT_EQ(reversed->frame().height(), 12 + 50 + 44);

  // The screen reads the digits typed into the block's card cell.
  window->addSubview(block);
  focus(*block->bankCell);
  press(*block->bankCell, "62258");
  EXPECT_EQ(block->bankCell->text(), "62258");
  // The field shows the digits grouped by four with a space, while text() returns them bare.
  EXPECT_EQ(block->bankCell->textField()->text(), "6225 8");
  block->bankCell->setLabelText("ignored: no title row");
}

}  // namespace
