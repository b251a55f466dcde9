/*
 * Unit tests for the plugin's widgets: each builds a view, drives it through setters,
 * sendActionsForControlEvents or the test helpers' tap, then checks frames, colours and callbacks.
 * Expected sizes follow font metrics in which a letter advances half the point size, a CJK
 * character its full size, a blank a quarter, and a 16-point line is 20 tall. Some state is
 * process-wide: the text field pasteboard, QVDataContainer's BundleConfig and the main run loop.
 * Tests set, reset or drain these where a result depends on them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_ad_bar.hpp"
#include "plugin/views/qv_check_box_view.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_under_line_button.hpp"
#include "plugin/views/qv_views.hpp"

using platform::Color;
using platform::Json;
using platform::Rect;

// Alignments 0, 1 and 2 place the 20-point line in a 100-point label at y = 0, (100 - 20) / 2 = 40
// and 100 - 20 = 80. Alignment 7, out of that range, lands at 40 like the middle one, and a fresh
// label reports 1.
TEST(QVLabelTest, PlacesOneLineAtTopMiddleOrBottom) {
  struct Case {
    int alignment;
    double y;
  } cases[] = {{0, 0}, {1, 40}, {2, 80}, {7, 40}};
  for (const auto& c : cases) {
    auto label = QVLabel::make({0, 0, 200, 100});
    label->setFont(platform::Font::systemFont(16));  // a 20-pt line
    label->setText("Pay");
    label->setVerticalAlignment(c.alignment);
    label->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(label->textRect().y(), c.y) << "alignment " << c.alignment;
    EXPECT_DOUBLE_EQ(label->textRect().height(), 20);
  }
  EXPECT_EQ(QVLabel::make()->verticalAlignment(), 1);
}

TEST(QVStringSizeTest, MeasuresWithinTheWidthUnrounded) {
  // "ab cd" at 10 pt: 0.5*10 per letter, 2.5 per blank.
  EXPECT_EQ(newSizeWithFont("ab cd", platform::Font::systemFont(10), 100, platform::LineBreakMode::WordWrapping), (platform::Size{22.5, 12}));
  // 'ab ' is 12.5 wide and fits in 15, but adding 'c' would not, so 'cd' goes to a second line.
  // The width is 10, without the trailing blank, and the height is two 12-point lines, 24.
  EXPECT_EQ(sizeWithFontSize("ab cd", 10, 15), (platform::Size{10, 24}));  // breaks at the blank
  // In 10 points only two letters fit per line: 'ab', then 'c' plus a blank (7.5), then 'de'.
  // Three lines of 12 make 36.
  EXPECT_EQ(newSizeWithFont("abc de", platform::Font::systemFont(10), 10, platform::LineBreakMode::CharWrapping), (platform::Size{10, 36}));
}

TEST(QVTextFieldTest, EditMenuFollowsTheFlags) {
  // The pasteboard is process-wide and holds text, so a false paste answer can come only from
  // allowPaste.
  platform::TextField::pasteboard() = "1234";
  struct Case {
    bool paste, select, selectAll;
  } cases[] = {{true, true, true}, {false, true, true}, {true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    auto field = QVTextField::make({0, 0, 100, 44});
    field->setText("abcdef");
    field->allowPaste = c.paste, field->allowSelect = c.select, field->allowSelectAll = c.selectAll;
    EXPECT_EQ(field->canPerformAction("paste:"), c.paste);
    EXPECT_EQ(field->canPerformAction("select:"), c.select);
    EXPECT_EQ(field->canPerformAction("selectAll:"), c.selectAll);
    EXPECT_FALSE(field->canPerformAction("copy:"));  // no selection: the platform's answer
  }
  auto defaults = QVTextField::make();
  EXPECT_TRUE(defaults->allowPaste && defaults->allowSelect && defaults->allowSelectAll);
}

TEST(QVViewsTest, FactoryLabelsFieldsAndImages) {
  // Every left title is as wide as four 16-pt CJK characters plus 10.
  auto left = QVViews::textFieldLeftLabelWithTitle("卡号");
  ASSERT_TRUE(left);
  // 74 = 4 x 16 + 10, the width for this two-character title as for any title up to four
  // characters, and the height is 44.
  EXPECT_EQ(left->frame(), (Rect{0, 0, 74, 44}));
  EXPECT_EQ(left->textColor(), Color::rgb(51, 51, 51));
  // No title gives no label at all rather than an empty one.
  EXPECT_FALSE(QVViews::textFieldLeftLabelWithTitle(std::nullopt));
  // A title wider than four characters keeps its end: the card number's, with the maker's name.
  for (const std::string title : {"Tavrion卡号", "Card No"}) {
    auto wide = QVViews::textFieldLeftLabelWithTitle(title);
    ASSERT_TRUE(wide);
    // The label must be at least the text's 16-point width plus 10, and never under 74.
    EXPECT_GE(wide->frame().width(), sizeWithFontSize(title, 16, 400).width + 10) << title;
    EXPECT_GE(wide->frame().width(), 74) << title;
  }

  auto field = QVViews::titleTextFieldWithTitle("姓名", {0, 0, 300, 44}, "请输入");
  EXPECT_EQ(field->leftViewMode, platform::ViewMode::Always);
  ASSERT_TRUE(field->leftView);
  EXPECT_EQ(field->leftView->displayedText(), "姓名");
  EXPECT_EQ(field->clearButtonMode, platform::ViewMode::WhileEditing);
  EXPECT_EQ(field->textColor, Color::rgb(102, 102, 102));

  auto wrap = QVViews::wrapLabelWithFrame({0, 0, 50, 40}, "text", 14, Color::redColor());
  EXPECT_EQ(wrap->numberOfLines(), 0);
  EXPECT_EQ(wrap->lineBreakMode(), platform::LineBreakMode::CharWrapping);

  // Components are given on the 0-255 scale and come back as that same colour, 10 x 10 points.
  auto image = QVViews::imageWithR(92, 163, 218, 1);
  EXPECT_EQ(image->size(), (platform::Size{10, 10}));
  EXPECT_EQ(image->color(), Color::rgb(92, 163, 218));
}

namespace {
// Counts action calls, so a test can see how many times the button fired.
struct Taps {
  int count = 0;
  void tapped(platform::Control&) { ++count; }
};
}  // namespace

TEST(QVViewsTest, TextButtonSendsOnTouchUpInside) {
  auto taps = std::make_shared<Taps>();
  auto button = QVViews::textButtonWithFrame({0, 0, 80, 30}, "更换", taps, &Taps::tapped);
  EXPECT_EQ(button->titleColorForState(platform::Normal), Color::blueColor());
  EXPECT_EQ(button->titleColorForState(platform::Highlighted), Color::lightGrayColor());
  EXPECT_TRUE(button->isExclusiveTouch() && button->clipsToBounds());
  // Both events are sent at once, but the target is registered only for TouchUpInside, so the
  // count stays 0.
  button->sendActionsForControlEvents(platform::TouchDown | platform::TouchUpOutside);
  EXPECT_EQ(taps->count, 0);
  EXPECT_TRUE(platform::uitest::tap(button));
  EXPECT_EQ(taps->count, 1);
}

TEST(QVViewsTest, SpinnerTurnsEndlessly) {
  auto spinner = QVViews::loadingImageViewWithOriginalPoint({30, 40});
  auto image = QVImageManager::instance()->imageNamed(20009);
  // The origin is the given point and the size is the image's realSize.
  EXPECT_EQ(spinner->frame(), (Rect{{30, 40}, realSize(*image)}));
  // Exactly one animation is expected. It turns the rotation from 0 to 3.14 in 0.5 s, and being
  // cumulative and repeating forever, it keeps adding half turns instead of jumping back to 0.
  ASSERT_EQ(spinner->layer().animationKeys().size(), 1u);
  const auto* turn = spinner->layer().animationForKey(spinner->layer().animationKeys()[0]);
  EXPECT_EQ(turn->keyPath, "transform.rotation.z");
  EXPECT_EQ(turn->fromValue, 0);
  EXPECT_EQ(turn->toValue, 3.14);
  EXPECT_EQ(turn->duration, 0.5);
  EXPECT_TRUE(turn->cumulative);
  EXPECT_TRUE(std::isinf(turn->repeatCount));
}

TEST(QVViewsTest, IndicatorButtonPlacesTitleAndTurnedArrow) {
  // With a null target and action the template skips addTarget, so only the layout is under test.
  auto button = QVViews::indicatorButtonWithFrame<platform::View>({0, 0, 300, 44}, "银行", nullptr, nullptr);
  auto label = platform::uitest::findByText(button, "银行");
  ASSERT_TRUE(label);
  // The title is inset 12 on each side: 300 - 2 x 12 = 276 wide, at the full height of 44.
  EXPECT_EQ(label->frame(), (Rect{12, 0, 276, 44}));
  auto arrow = platform::uitest::findFirst<platform::ImageView>(button);
  ASSERT_TRUE(arrow);
  platform::Size size = realSize(*QVImageManager::instance()->imageNamed(20001));
  // The arrow's right edge sits 12 points in from the button's right: centre x = 300 - 12 - half
  // the image width, and centre y = 44 / 2 = 22.
  EXPECT_NEAR(arrow->center().x, 300 - 12 - size.width / 2, 1e-9);
  EXPECT_NEAR(arrow->center().y, 22, 1e-9);
  EXPECT_NEAR(arrow->transform().b, -1, 1e-12);  // a quarter turn counter-clockwise
}

namespace {
struct Counter {
  // Only an object for the link to hold as target; calls is raised by the selector lambda.
  int calls = 0;
};
}  // namespace

TEST(QVUnderLineButtonTest, SendsOnTheNextTurnWhileTheTargetLives) {
  auto link = QVUnderLineButton::make({5, 6, 300, 0}, "协议", platform::Font::systemFont(16));
  // Width 300 and height 0 are replaced by the text's size: two 16-point CJK characters make 32 x
  // 20. The origin (5, 6) stays.
  EXPECT_EQ(link->frame(), (Rect{5, 6, 32, 20}));
  EXPECT_EQ(link->button().frame(), (Rect{0, 0, 32, 20}));
  auto counter = std::make_shared<Counter>();
  link->setMTarget(counter);
  link->setMSelector([c = counter.get()] { ++c->calls; });

  // Pressing darkens the label. Leaving with TouchUpOutside restores the normal colour and sends
  // nothing, even after a run-loop turn.
  link->button().sendActionsForControlEvents(platform::TouchDown);
  EXPECT_EQ(link->label().textColor(), Color::rgb(13, 61, 113));
  link->button().sendActionsForControlEvents(platform::TouchUpOutside);
  EXPECT_EQ(link->label().textColor(), Color::rgb(48, 116, 171));
  platform::RunLoop::main().runOnce();
  EXPECT_EQ(counter->calls, 0);

  // A full tap restores the colour at once, but the selector runs only on the next run-loop turn.
  EXPECT_TRUE(platform::uitest::tap(link->button().shared_from_this()));
  EXPECT_EQ(link->label().textColor(), Color::rgb(48, 116, 171));
  EXPECT_EQ(counter->calls, 0);
  platform::RunLoop::main().runOnce();
  EXPECT_EQ(counter->calls, 1);

  // The target is held weakly: once it is gone nothing is sent.
  int sent = 0;
  auto gone = std::make_shared<Counter>();
  link->setMTarget(gone);
  link->setMSelector([&sent] { ++sent; });
  link->button().sendActionsForControlEvents(platform::TouchUpInside);
  // The call is queued while the target still lives. Dropping the last shared_ptr before the turn
  // leaves the queued call no target.
  gone.reset();
  platform::RunLoop::main().runOnce();
  EXPECT_EQ(sent, 0);
}

namespace {
// Records toggles and the last URL and title the box passes on.
struct BoxDelegate : QVCheckBoxDelegate {
  int toggles = 0;
  std::string url, title;
  void checkBox(QVCheckBoxView&) override { ++toggles; }
  void checkBoxHref(const std::string& u, const std::string& t) override { url = u, title = t; }
};
}  // namespace

// Each case gives the starting tick, params before and after one tap, and the expected error. A
// value holding a quote must come out JSON-escaped. error_info is reported in the required case
// only, not when required is absent.
TEST(QVCheckBoxViewTest, TickingRulesAndParams) {
  struct Case {
    Json content;
    bool ticked;
    std::string params, paramsAfterTap;
    std::optional<std::string> error;
  } cases[] = {
      {{{"checked", "0"}, {"name", "agree"}, {"value", "1"}}, true, R"("agree":"1")", R"("agree":"")", std::nullopt},
      {{{"checked", "1"}, {"name", "agree"}, {"value", "1"}}, false, R"("agree":"")", R"("agree":"1")", std::nullopt},
      {{{"name", "n"}, {"value", "a\"b"}, {"required", "1"}, {"error_info", "请同意"}}, false, R"("n":"")", R"("n":"a\"b")", "请同意"},
      {{{"name", "n"}, {"error_info", "请同意"}}, false, R"("n":"")", R"("n":"")", std::nullopt},
  };
  for (const auto& c : cases) {
    auto delegate = std::make_shared<BoxDelegate>();
    auto box = QVCheckBoxView::make({10, 20, 0, 0}, c.content, delegate);
    EXPECT_EQ(box->mSelected(), c.ticked) << c.content;
    EXPECT_EQ(box->tickButton().isSelected(), c.ticked);
    EXPECT_EQ(box->checkBoxParams(), c.params);
    EXPECT_EQ(box->errorInfo(), c.error);
    // One tap flips the tick, the params follow it, and the delegate hears exactly one toggle.
    EXPECT_TRUE(platform::uitest::tap(box->tickButton().shared_from_this()));
    EXPECT_EQ(box->mSelected(), !c.ticked);
    EXPECT_EQ(box->checkBoxParams(), c.paramsAfterTap);
    EXPECT_EQ(delegate->toggles, 1);
    // A bare box is its tick button plus 5 points of width.
    EXPECT_EQ(box->frame(), (Rect{10, 20, 25, 20}));
  }
}

// The row is 20 points tall. The label starts at 25 and its four 16-point characters make it 64
// wide, ending at 89. A 2-point gap puts the link at 91, 32 wide, so the box ends at 91 + 32 =
// 123.
TEST(QVCheckBoxViewTest, LaysOutLabelAndLinkAndRoutesTheirTaps) {
  auto delegate = std::make_shared<BoxDelegate>();
  Json content = {{"label", "我已阅读"}, {"href_label", "协议"}, {"href_url", "https://127.0.0.1/a"}, {"href_title", "服务协议"}};
  auto box = QVCheckBoxView::make({0, 0, 0, 0}, content, delegate);
  auto label = platform::uitest::findByText(box, "我已阅读");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->frame(), (Rect{25, 0, 64, 20}));
  auto link = platform::uitest::findFirst<QVUnderLineButton>(box);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->frame(), (Rect{91, 0, 32, 20}));
  EXPECT_EQ(box->frame(), (Rect{0, 0, 123, 20}));

  // A touch on the label toggles the box; one on the link only opens it.
  EXPECT_EQ(platform::uitest::tapAt(box, {30, 10}), box);  // the label takes no touches of its own
  EXPECT_TRUE(box->mSelected());
  // A touch that began on the box but ends off it changes nothing.
  box->touchesEnded(platform::Touch{{130, 10}, box, 1});
  box->touchesEnded(platform::Touch{{30, 25}, box, 1});
  EXPECT_TRUE(box->mSelected());
  EXPECT_EQ(delegate->toggles, 1);
  EXPECT_TRUE(platform::uitest::tap(link->button().shared_from_this()));
  // The link's action arrives on the next run-loop turn. It hands href_url and href_title to the
  // delegate and leaves the tick as it was.
  platform::RunLoop::main().runOnce();
  EXPECT_TRUE(box->mSelected());
  EXPECT_EQ(delegate->toggles, 1);
  EXPECT_EQ(delegate->url, "https://127.0.0.1/a");
  EXPECT_EQ(delegate->title, "服务协议");
}

TEST(QVADBarTest, HeightFollowsTheTextAndLongTextScrolls) {
  struct Case {
    std::string text;
    double barHeight, labelHeight;
  } cases[] = {{"notice", 30, 18}, {std::string(4 * 36, 'a'), 47, 72}};  // 15-pt lines are 18 pt; 36 letters of 7.5 pt a line
  for (const auto& c : cases) {
    // The given height of 999 is replaced; only the origin and width are kept.
    auto bar = QVADBar::make({0, 64, 300, 999}, c.text);
    EXPECT_EQ(bar->frame(), (Rect{0, 64, 300, c.barHeight}));
    EXPECT_EQ(bar->contentLabel().frame(), (Rect{12, 6, 276, c.labelHeight}));
    EXPECT_EQ(bar->contentScrollView().frame(), (Rect{0, 0, 300, c.barHeight}));
    EXPECT_EQ(bar->contentScrollView().contentSize(), (platform::Size{300, c.labelHeight + 12}));
    EXPECT_EQ(bar->contentScrollView().backgroundColor(), Color::rgb(251, 235, 184));
    EXPECT_DOUBLE_EQ(bar->alpha(), 0.88);
  }
  // Widened by 276 points, the four lines become two (73 letters a line), still scrolling.
  auto bar = QVADBar::make({0, 64, 300, 0}, std::string(4 * 36, 'a'));
  // The width becomes 576 and the label gets 576 - 24 = 552. Two lines make 36, so the content is
  // 36 + 12 = 48 against a bar of 47, still one point to scroll. The change runs as an animation
  // of the given 0.3 s.
  bar->willRotateToChangeOffset(276, 0.3);
  EXPECT_EQ(bar->frame(), (Rect{0, 64, 576, 47}));
  EXPECT_EQ(bar->contentLabel().frame(), (Rect{12, 6, 552, 36}));
  EXPECT_EQ(bar->contentScrollView().frame(), (Rect{0, 0, 552, 47}));
  EXPECT_EQ(bar->contentScrollView().contentSize(), (platform::Size{552, 48}));
  EXPECT_DOUBLE_EQ(platform::Animations::recorded().back().duration, 0.3);
  // Setting BundleConfig, even to an empty object, switches the bar's colours. destory()
  // afterwards keeps later tests from seeing it.
  QVDataContainer::instance()->BundleConfig = Json::object();
  auto bundled = QVADBar::make({0, 0, 300, 0}, "notice");
  EXPECT_EQ(bundled->contentScrollView().backgroundColor(), Color::rgb(255, 122, 127));
  EXPECT_EQ(bundled->contentLabel().textColor(), Color::whiteColor());
  QVDataContainer::destory();
}
