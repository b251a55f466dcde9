/*
 * Tests two payment-screen views: a chooser that lists pay channels as tappable rows, and a
 * pull-down panel that opens and closes an order summary. Each test puts a view in a window
 * through the screen helper and turns the run loop so layout runs. It then checks frames,
 * subviews, delegate calls and recorded animations. The chooser reads its rows from a Channels
 * object that serves as both data source and delegate. The panel reads order, risk and result rows
 * from the QVDataContainer singleton, which each test fills before building and clears with
 * destory afterwards, while animation timing is driven by advancing the main run loop by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_lable_cell.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_pay_channel_view.hpp"
#include "plugin/views/qv_pull_list_view.hpp"
#include "plugin/views/qv_screen_test_support.hpp"

using platform::Json;
using platform::Rect;
using platform::RunLoop;
using platform::uitest::tap;

namespace {

using screentest::turn;
using Screen = screentest::ScreenInWindow<>;

// Collects the frames of direct subviews that are QVLineView separators, in subview order, so they
// can be compared with an expected list; lines nested deeper are not searched.
std::vector<Rect> lineFrames(const platform::View& view) {
  std::vector<Rect> lines;
  for (auto& v : view.subviews()) {
    if (std::dynamic_pointer_cast<QVLineView>(v)) lines.push_back(v->frame());
  }
  return lines;
}

// ---- the pay-channel chooser ----

struct Channels : QVPayChannelViewDataSource, QVPayChannelViewDelegate {
  // Answers from titles and logs every callback into calls, so a test can check which questions
  // the chooser asks and in what order.
  std::vector<std::string> titles;
  std::vector<std::string> calls;
  std::vector<std::int64_t> chosen;
  // Captured when the chooser reports its layout finished, then compared with the view's frame to
  // show the delegate hears the final size.
  Rect finishedFrame;
  void didPayChannelViewFinishedLayout(QVPayChannelView& view) override {
    calls.push_back("finished");
    finishedFrame = view.frame();
  }
  std::int64_t numberOfSectionsInPayChannelView() override {
    calls.push_back("count");
    return static_cast<std::int64_t>(titles.size());
  }
  std::string titleOfSectionsAtIndex(std::int64_t index) override {
    calls.push_back("title " + std::to_string(index));
    // at() throws if the chooser asks past the list, which fails the test instead of reading out
    // of range.
    return titles.at(static_cast<std::size_t>(index));
  }
  void didChoosedChannelAtIndex(std::int64_t index) override { chosen.push_back(index); }
};

// The 10-point height is only a starting value: the first layout, run by turn(), builds the rows
// and sets the real height.
std::shared_ptr<QVPayChannelView> chooserOn(Screen& screen, const std::shared_ptr<Channels>& channels) {
  auto view = QVPayChannelView::initWithFrame({0, 100, 375, 10});
  view->dataSource = channels;
  view->delegate = channels;
  screen.view()->addSubview(view);
  turn();
  return view;
}

}  // namespace

TEST(QVPayChannelViewTest, RowsLinesAndSizeByRowCount) {
  // The heading is one 16-pt line (20 high), so the rows start at 25.
  struct Case {
    // Worked numbers: rows are 44 high below the heading. With one title the top line is at 25,
    // the row spans 26 to 70 and the bottom line is at 70, so the height is 70. With three titles
    // the rows start at 26, 70 and 114. The inner lines are inset 12 and sit at 69 and 113, on the
    // last point of the row above, and the height is 158.
    std::vector<std::string> titles;
    std::vector<Rect> rows, lines;
    double height;
  } cases[] = {
      {{}, {}, {}, 25},
      {{"网银支付"}, {{0, 26, 375, 44}}, {{0, 25, 375, 1}, {0, 70, 375, 1}}, 70},
      {{"网银支付", "信用卡", "账户支付"},
       {{0, 26, 375, 44}, {0, 70, 375, 44}, {0, 114, 375, 44}},
       {{0, 25, 375, 1}, {12, 69, 363, 1}, {12, 113, 363, 1}, {0, 158, 375, 1}},
       158},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titles.size());
    // A fresh screen and data source for each case, so no view or callback log carries over.
    Screen screen;
    auto channels = std::make_shared<Channels>();
    channels->titles = c.titles;
    auto view = chooserOn(screen, channels);
    ASSERT_TRUE(view->title());
    EXPECT_EQ(view->title()->frame(), (Rect{12, 0, 351, 20}));
    EXPECT_EQ(view->title()->label().text(), "其他方式付款");
    std::vector<Rect> rows;
    std::vector<std::string> rowTitles;
    for (auto& v : view->subviews()) {
      // Rows are the Button subviews; each tag must equal its position, which is the index a tap
      // reports.
      if (auto row = std::dynamic_pointer_cast<platform::Button>(v)) {
        rows.push_back(row->frame());
        EXPECT_EQ(row->tag(), static_cast<int>(rowTitles.size()));
        rowTitles.push_back(platform::uitest::findAll<platform::Label>(row).front()->text());
      }
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rowTitles, c.titles);
    EXPECT_EQ(lineFrames(*view), c.lines);
    for (auto& v : view->subviews()) {
      if (std::dynamic_pointer_cast<QVLineView>(v)) {
        // Separators must not take touches, so taps on a row's edge still reach the row.
        EXPECT_FALSE(v->isUserInteractionEnabled());
      }
    }
    // Layout changes only the height; x, y and width stay as given to initWithFrame.
    EXPECT_EQ(view->frame(), (Rect{0, 100, 375, c.height}));
    EXPECT_EQ(channels->finishedFrame, view->frame()) << "told the final size";
  }
}

TEST(QVPayChannelViewTest, BuiltOnceOnTheFirstLayoutInTheDataSourcesOrder) {
  Screen screen;
  auto channels = std::make_shared<Channels>();
  channels->titles = {"a", "b", "c"};
  auto view = chooserOn(screen, channels);
  // Count is asked once, then each title in index order, and the delegate hears "finished" last.
  EXPECT_EQ(channels->calls, (std::vector<std::string>{"count", "title 0", "title 1", "title 2", "finished"}));
  // The tag works as a layout counter, above kUnbuiltTag once the rows are built.
  const int tag = view->tag();
  EXPECT_GT(tag, QVPayChannelView::kUnbuiltTag);
  channels->calls.clear();
  channels->titles = {"x"};
  // A second layout with changed titles asks the data source nothing and bumps the tag by one. The
  // height stays at 158 for three rows, so the rows are not rebuilt.
  view->setNeedsLayout();
  turn();
  EXPECT_TRUE(channels->calls.empty());
  EXPECT_EQ(view->tag(), tag + 1);
  EXPECT_EQ(view->frame().height(), 158);
}

TEST(QVPayChannelViewTest, ATapOnARowTellsItsIndexAndTheHeadingFollowsTheMediumMode) {
  Screen screen;
  auto channels = std::make_shared<Channels>();
  channels->titles = {"a", "b", "c"};
  // Setting mediumMode to "0" before building selects the other heading; destory at the end keeps
  // it from leaking into later tests.
  QVDataContainer::instance()->mediumMode = "0";
  auto view = chooserOn(screen, channels);
  EXPECT_EQ(view->title()->label().text(), "付款方式");
  auto rows = platform::uitest::findAll<platform::Button>(view);
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_TRUE(tap(rows[1]));
  ASSERT_TRUE(tap(rows[2]));
  EXPECT_EQ(channels->chosen, (std::vector<std::int64_t>{1, 2}));
  // The inset line over a row's last point takes no touches: the row under it answers.
  ASSERT_TRUE(platform::uitest::tapAt(screen.window, {200, 100 + 69.5}));
  // In window terms y 169.5 is 69.5 inside the view, within row 0 (26 to 70) and on the inset line
  // at 69, so row 0 answers.
  EXPECT_EQ(channels->chosen.back(), 0);
  QVDataContainer::destory();
}

// ---- the pull-down order panel ----

namespace {

// Logs each height change together with the animation duration in force and the panel's height at
// that moment; the weak pointer reads the panel without owning it.
struct HeightRecorder : QVPullListViewDelegate {
  std::vector<double> changes;
  std::vector<double> durations;  // the animation each change was told inside
  std::vector<double> heightsWhenTold;
  std::weak_ptr<QVPullListView> panel;
  void pullListAnimationDidStart(double change) override {
    changes.push_back(change);
    durations.push_back(platform::Animations::inheritedAnimationDuration());
    if (auto p = panel.lock()) heightsWhenTold.push_back(p->frame().height());
  }
};

// Builds count identical one-line rows with label and value keys.
Json orderRows(int count) {
  Json rows = Json::array();
  for (int i = 0; i < count; ++i) rows.push_back({{"label", "订单金额"}, {"value", "100.00"}});
  return rows;
}

// Builds the panel at y with a placeholder height of 500 and the given style, then turns the run
// loop so layout sets the real height.
struct Panel {
  Screen screen;
  std::shared_ptr<HeightRecorder> recorder = std::make_shared<HeightRecorder>();
  std::shared_ptr<QVPullListView> panel;
  explicit Panel(int style, double y = 64) {
    panel = QVPullListView::initWithFrame({0, y, 375, 500}, recorder, style);
    recorder->panel = panel;
    screen.view()->addSubview(panel);
    turn();
  }
  void tapAndWait() {
    ASSERT_TRUE(tap(panel));
    // 0.26 s is just past the 0.25 s open or close animation, so the state has settled.
    RunLoop::main().advance(0.26);
  }
};

}  // namespace

TEST(QVPullListViewTest, HeightsOfTheOpenCloseCycleByStyle) {
  // Three one-line order rows: 20 high each, 5 apart: the region is 70 high and its key
  // rows (the first two) 45.
  struct Case {
    // Style 0 shows the 45-high key rows when closed and style 1 shows 21, and the panel adds 24
    // to that. The first cycle opens by 21 (69 to 90) and closes by 22 to 68, one below the
    // created height. Later cycles move between 68 and 90, so by 22 each way.
    int style;
    double closedOrder, created;
    std::vector<double> firstCycle, laterCycle;
  } cases[] = {
      {0, 45, 45 + 24, {21, -22}, {22, -22}},
      {1, 21, 21 + 24, {45, -46}, {46, -46}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    QVDataContainer::instance()->mOrderInfoArray = orderRows(3);
    Panel p(c.style);
    EXPECT_EQ(p.panel->frame(), (Rect{0, 64, 375, c.created}));
    EXPECT_EQ(p.panel->orderViewHeight(), 70);
    // The order view is inset 12 from each side and 13 from the top.
    EXPECT_EQ(p.panel->orderView()->frame(), (Rect{12, 13, 351, c.closedOrder}));
    EXPECT_EQ(p.panel->visibleHeight(), c.created - 1);
    EXPECT_FALSE(p.panel->isExpanded());
    p.tapAndWait();
    EXPECT_TRUE(p.panel->isExpanded());
    EXPECT_EQ(p.panel->frame(), (Rect{0, 64, 375, 90}));
    EXPECT_EQ(p.panel->orderView()->frame().height(), 70);
    // The bottom line sits on the last point of the 90-high open frame.
    EXPECT_EQ(p.panel->bottomLine()->frame(), (Rect{0, 89, 375, 1}));
    p.tapAndWait();
    EXPECT_FALSE(p.panel->isExpanded());
    EXPECT_EQ(p.panel->frame().height(), c.created - 1);
    EXPECT_EQ(p.panel->orderView()->frame().height(), c.closedOrder);
    EXPECT_EQ(p.recorder->changes, c.firstCycle);
    // Cleared so the second cycle's changes are checked on their own.
    p.recorder->changes.clear();
    p.tapAndWait();
    p.tapAndWait();
    EXPECT_EQ(p.recorder->changes, c.laterCycle);
    QVDataContainer::destory();
  }
}

TEST(QVPullListViewTest, TheDelegateIsToldInsideTheAnimationBeforeTheFrameChanges) {
  QVDataContainer::instance()->mOrderInfoArray = orderRows(3);
  Panel p(0);
  platform::Animations::clearRecorded();
  ASSERT_TRUE(tap(p.panel));
  // The delegate is told once, inside a 0.25 s animation, while the frame still has its closed
  // height of 69.
  EXPECT_EQ(p.recorder->durations, (std::vector<double>{0.25}));
  EXPECT_EQ(p.recorder->heightsWhenTold, (std::vector<double>{69}));
  ASSERT_EQ(platform::Animations::recorded().size(), 1u);
  EXPECT_EQ(platform::Animations::recorded()[0].curve, platform::AnimationCurve::EaseInOut);
  // A second tap while it opens changes nothing and tells nothing.
  RunLoop::main().advance(0.1);
  ASSERT_TRUE(tap(p.panel));
  EXPECT_EQ(p.recorder->changes.size(), 1u);
  RunLoop::main().advance(0.1);
  // Not open at 0.2 s but open at 0.26 s: the expanded flag is set only when the animation
  // completes.
  EXPECT_FALSE(p.panel->isExpanded()) << "opens only when the animation ends";
  RunLoop::main().advance(0.06);
  EXPECT_TRUE(p.panel->isExpanded());
  QVDataContainer::destory();
}

TEST(QVPullListViewTest, ArrowAndLinesFollowTheHeight) {
  QVDataContainer::instance()->mOrderInfoArray = orderRows(3);
  auto image = QVImageManager::instance()->imageNamed(20001);
  const platform::Size arrow = realSize(*image);
  // Its top sits the arrow's height plus (44 - half the image's nominal height) / 2 above
  // the bottom edge (line excluded).
  const double offset = arrow.height + (44 - image->size().height / 2) / 2;
  Panel p(0);
  EXPECT_EQ(p.panel->arrowOriginYOffset(), offset);
  // The arrow's right edge sits 10 from the panel's right edge, and its top is offset above the
  // bottom line at 68.
  EXPECT_EQ(p.panel->arrowView()->frame(), (Rect{375 - 10 - arrow.width, 68 - offset, arrow.width, arrow.height}));
  EXPECT_EQ(p.panel->bottomLine()->frame(), (Rect{0, 68, 375, 1}));
  ASSERT_TRUE(p.panel->topLine());
  EXPECT_EQ(p.panel->topLine()->frame(), (Rect{0, 0, 375, 1}));
  p.tapAndWait();
  // Once open the arrow is turned half a circle (atan2 of b and a is π) and moves down with the
  // edge; near comparisons allow rounding from the rotation.
  EXPECT_NEAR(std::atan2(p.panel->arrowView()->transform().b, p.panel->arrowView()->transform().a), M_PI, 1e-9);
  EXPECT_NEAR(p.panel->arrowView()->frame().y(), 90 - offset, 1e-9);
  p.tapAndWait();
  EXPECT_EQ(p.panel->arrowView()->transform(), platform::AffineTransform::identity());

  // A panel at y 0 gets no top line, while one at y 64 has one.
  Panel atTop(0, 0);
  EXPECT_FALSE(atTop.panel->topLine());
  QVDataContainer::destory();
}

TEST(QVPullListViewTest, ResultStyleIsOpenFixedAndWithoutArrow) {
  QVDataContainer::instance()->mOrderInfoArray = orderRows(3);
  // Style 2 starts open, with no arrow and no touches, and its height is 94, which is 70 plus 24.
  Panel p(2);
  EXPECT_TRUE(p.panel->isExpanded());
  EXPECT_FALSE(p.panel->arrowView());
  EXPECT_FALSE(p.panel->isUserInteractionEnabled());
  EXPECT_EQ(p.panel->frame().height(), 70 + 24);
  // The tap finds no target, and even a direct touchesEnded followed by 0.3 s of animation time
  // changes nothing.
  EXPECT_FALSE(tap(p.panel));
  p.panel->touchesEnded({});  // even a touch that reaches it changes nothing
  RunLoop::main().advance(0.3);
  EXPECT_TRUE(p.recorder->changes.empty());
  EXPECT_EQ(p.panel->frame().height(), 94);
  QVDataContainer::destory();
}

TEST(QVPullListViewTest, PaymentResultRowsComeWithoutTheRiskNotice) {
  struct Case {
    bool results;
    std::size_t regions;
  } cases[] = {{false, 2}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.results);
    auto container = QVDataContainer::instance();
    container->mOrderInfoArray = orderRows(3);
    container->mRiskInfo = Json{{"label", "风险提示"}, {"value", "请注意交易安全"}};
    if (c.results) container->mPayResultArray = orderRows(1);
    Panel p(2);
    EXPECT_EQ(p.panel->orderView()->subviews().size(), c.regions);
    const double order = c.results ? 20 : 70;
    if (c.results) {
      EXPECT_EQ(p.panel->orderViewHeight(), order);
    } else {
      // The notice starts 6 below the rows and ends 7 above the view's bottom.
      const double risk = p.panel->orderView()->subviews()[1]->frame().height();
      EXPECT_GT(risk, 0);
      // Height is floored: rows 70, gap 6, notice height, bottom 7.
      EXPECT_EQ(p.panel->orderViewHeight(), std::floor(order + 6 + risk + 7));
    }
    QVDataContainer::destory();
  }
}

TEST(QVPullListViewTest, AnAnimationCutShortLeavesThePanelAsItShowsAndTakingTaps) {
  QVDataContainer::instance()->mOrderInfoArray = orderRows(3);
  Panel p(1);
  ASSERT_TRUE(tap(p.panel));
  // The running animation is cut and 0.01 s lets its completion run. The panel then counts as
  // stopped and open, matching its frame of 90.
  platform::Animations::interruptRunning();
  RunLoop::main().advance(0.01);
  EXPECT_TRUE(p.panel->animationDidStop());
  EXPECT_TRUE(p.panel->isExpanded()) << "the frame is the open one";
  EXPECT_EQ(p.panel->frame().height(), 90);
  p.tapAndWait();
  EXPECT_FALSE(p.panel->isExpanded());
  // The tap after the cut closes it normally: the changes match a full style-1 cycle, 45 then -46.
  EXPECT_EQ(p.recorder->changes, (std::vector<double>{45, -46}));
  QVDataContainer::destory();
}

TEST(QVPullListViewTest, RotationWidensRowsAndLineAndMovesTheArrowInOneAnimation) {
  QVDataContainer::instance()->mOrderInfoArray = orderRows(3);
  Panel p(0);
  const Rect arrow = p.panel->arrowView()->frame();
  QVDataContainer::instance()->toRotationSize = {667, 375};  // 292 wider
  platform::Animations::clearRecorded();
  // One animation named BaseView, with the given 0.4 s duration, widens the order view and bottom
  // line and moves the arrow by the 292-point width difference.
  p.panel->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.4);
  ASSERT_FALSE(platform::Animations::recorded().empty());
  EXPECT_EQ(platform::Animations::recorded()[0].name, "BaseView");
  EXPECT_EQ(platform::Animations::recorded()[0].duration, 0.4);
  EXPECT_EQ(p.panel->orderView()->frame().width(), 351 + 292);
  EXPECT_EQ(p.panel->bottomLine()->frame().width(), 375 + 292);
  EXPECT_EQ(p.panel->arrowView()->frame().x(), arrow.x() + 292);
  EXPECT_EQ(p.panel->frame().width(), 375) << "the panel's own frame is the owner's";
  QVDataContainer::destory();
}
