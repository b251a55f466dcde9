/*
 * Tests for the view layer: text layout and label relayout, font registration, PNG image loading,
 * geometry of transformed views, subview order, layout passes, hit testing, tap delivery, control
 * targets, button states and scroll views. Most tests walk a table of cases, and SCOPED_TRACE
 * names the row that fails. The layout tests call RunLoop::main().runOnce() to flush passes queued
 * by setNeedsLayout, so where a mark falls relative to a turn decides what gets logged. pngOf
 * encodes real PNG bytes with libpng's simplified API, so Image::fromPng is tested on genuine
 * data.
 */
#include <png.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layer.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/ui_geometry.hpp"
#include "platform/ui/views_test_support.hpp"

namespace platform {
namespace {

// Each row gives the expected size and last line. A width of 0 sets no wrapping limit, so the
// first three rows stay on one line. With 10-point text and a width of 12, "aaaaa" breaks as
// aa/aa/a: three lines of 12 points, so 36 tall and 10 wide.
TEST(TextMeasuring, FollowsTheDocumentedMetric) {
  struct Case {
    std::string text;
    double size, width;
    LineBreakMode mode;
    double w, h;
    std::string lastLine;
  } cases[] = {
      {"abc", 10, 0, LineBreakMode::WordWrapping, 15, 12, "abc"},
      {"AB 12", 10, 0, LineBreakMode::WordWrapping, 26.5, 12, "AB 12"},
      {"中文", 14, 0, LineBreakMode::WordWrapping, 28, 17, "中文"},
      {"aa bb", 10, 12, LineBreakMode::WordWrapping, 10, 24, "bb"},         // the hanging space does not count
      {"aaaaa", 10, 12, LineBreakMode::WordWrapping, 10, 36, "a"},          // a long word breaks by characters
      {"ab cd", 10, 17, LineBreakMode::CharWrapping, 12.5, 24, "cd"},       // "ab " (its space counts) then "cd"
      {"aaaaaa", 10, 20, LineBreakMode::TruncatingTail, 20, 12, "aa…"},
      {"abcdef", 10, 20, LineBreakMode::TruncatingHead, 20, 12, "…ef"},
      {"abcdef", 10, 30, LineBreakMode::TruncatingMiddle, 30, 12, "abcdef"},  // fits exactly
      {"abcdef", 10, 29, LineBreakMode::TruncatingMiddle, 25, 12, "ab…f"},
      {"aaaaaa", 10, 20, LineBreakMode::Clipping, 20, 12, "aaaaaa"},
      {"a\nbb", 15, 0, LineBreakMode::WordWrapping, 15, 36, "bb"},
      {"", 14, 100, LineBreakMode::WordWrapping, 0, 0, ""},
  };
  // A row that fails is named by its text and width; the empty-text row expects no lines at all.
  for (auto& c : cases) {
    SCOPED_TRACE(c.text + " width " + std::to_string(c.width));
    auto layout = layoutText(c.text, Font::systemFont(c.size), c.width, c.mode);
    EXPECT_DOUBLE_EQ(layout.size.width, c.w);
    EXPECT_DOUBLE_EQ(layout.size.height, c.h);
    // Comparing against "" when there are no lines keeps the empty-text row from reading back() of
    // an empty vector.
    EXPECT_EQ(layout.lines.empty() ? "" : layout.lines.back(), c.lastLine);
  }
}

// The trailing 2 caps the result at two lines.
TEST(TextMeasuring, LineLimitTruncatesAndMixedSizesTakeTheTallest) {
  auto limited = layoutText("aa bb cc", Font::systemFont(10), 12, LineBreakMode::TruncatingTail, 2);
  ASSERT_EQ(limited.lines.size(), 2u);
  EXPECT_EQ(limited.lines[1], "…");  // "bb" plus "…" is wider than 12, so the tail gives way
  // In mixed runs the widths add up (15), while the line height comes from the taller 20-point
  // bold run (24).
  auto mixed = layoutText(std::vector<TextRun>{{"a", Font::systemFont(10)}, {"b", Font::boldSystemFont(20)}}, 0, LineBreakMode::WordWrapping);
  EXPECT_DOUBLE_EQ(mixed.size.width, 15);
  EXPECT_DOUBLE_EQ(mixed.size.height, 24);
}

// A label lays its text out once per pass on the strength of this: the lines made for a
// width come out the same at any width from their widest up to that one.
TEST(TextMeasuring, TheSameLinesAtAnyWidthFromTheirWidestUpToTheirs) {
  // A lines value of 0 sets no line cap. The truncating rows use 1 or 2 so truncation actually
  // happens.
  struct Case {
    const char* text;
    double width;
    LineBreakMode mode;
    int lines;
  } cases[] = {
      {"aa bb  cc ddd e", 37, LineBreakMode::WordWrapping, 0},  {"aaaaaaaa b", 23, LineBreakMode::WordWrapping, 0},
      {"ab cd ef", 18, LineBreakMode::CharWrapping, 0},          {"aa bb cc dd", 30, LineBreakMode::TruncatingTail, 2},
      {"abcdefgh", 33, LineBreakMode::TruncatingTail, 1},        {"abcdefgh", 33, LineBreakMode::TruncatingHead, 1},
      {"abcdefgh", 33, LineBreakMode::TruncatingMiddle, 1},      {"abcdefgh", 33, LineBreakMode::Clipping, 1},
      {"a b\n\nccc dd", 0, LineBreakMode::WordWrapping, 0},      {"中文 字", 31, LineBreakMode::WordWrapping, 0},
  };
  const Font font = Font::systemFont(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.width));
    const auto made = layoutText(c.text, font, c.width, c.mode, c.lines);
    // The upper end of the range is the given width, or 1e6 when the width is 0 (unbounded).
    const double widest = made.size.width, upTo = c.width > 0 ? c.width : 1e6;
    // Checks the widest line's width, the midpoint and the requested width. The lines and their
    // widths must both match at every point.
    for (double w : {widest, (widest + upTo) / 2, upTo}) {
      const auto again = layoutText(c.text, font, w, c.mode, c.lines);
      EXPECT_EQ(again.lines, made.lines) << "at " << w;
      EXPECT_EQ(again.lineWidths, made.lineWidths) << "at " << w;
    }
    // Half a point below the widest line must change the result, which shows the range starts
    // exactly at the widest line.
    const auto narrower = layoutText(c.text, font, widest - 0.5, c.mode, c.lines);  // and no further
    EXPECT_TRUE(narrower.lines != made.lines || narrower.lineWidths != made.lineWidths);
  }
}

// What changes the text's layout makes the label lay it out anew, not reuse the last one.
TEST(Labels, ATextFontLineLimitOrModeChangeLaysTheTextOutAnew) {
  // Each change alters something the layout depends on: the text, the attributed runs, the font,
  // the line cap or the break mode.
  const std::vector<std::function<void(Label&)>> changes = {
      [](Label& l) { l.setText("aaa bbb ccc ddd"); },
      [](Label& l) { l.setAttributedText(AttributedString{"aa bb", {{0, 2, std::nullopt, Font::systemFont(30)}}}); },
      [](Label& l) { l.setFont(Font::systemFont(20)); },
      [](Label& l) { l.setNumberOfLines(1); },
      [](Label& l) { l.setLineBreakMode(LineBreakMode::CharWrapping); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE("change " + std::to_string(i));
    // The fresh label gets the same setup and change but has no earlier layout, so its result is
    // the expected one.
    auto label = Label::make({0, 0, 40, 100}), fresh = Label::make({0, 0, 40, 100});
    for (auto* l : {label.get(), fresh.get()}) {
      l->setNumberOfLines(0);
      l->setLineBreakMode(LineBreakMode::WordWrapping);
      l->setText("aa bb cc dd");
    }
    // Lays the text out once at width 40, so a stale result could be reused afterwards.
    const auto before = label->layout(40);
    changes[i](*label);
    changes[i](*fresh);
    // The layout must differ from before, and it must equal the fresh label's layout. Together
    // these catch a stale cached layout.
    EXPECT_NE(label->layout(40).lines, before.lines);
    EXPECT_EQ(label->layout(40).lines, fresh->layout(40).lines);
  }
  // Plain text of the same characters still replaces an attributed text.
  auto label = Label::make({0, 0, 40, 100});
  // A 30-point run over both characters makes the attributed text wider than the label's plain
  // font would.
  label->setAttributedText(AttributedString{"aa", {{0, 2, std::nullopt, Font::systemFont(30)}}});
  const double attributedWidth = label->layout(0).size.width;
  // The plain text has the same characters, yet it must still drop the attributed text and narrow
  // the layout.
  label->setText("aa");
  EXPECT_FALSE(label->attributedText().has_value());
  EXPECT_LT(label->layout(0).size.width, attributedWidth);
}

// Font::named gives nothing for an unregistered name and a font once the name is registered.
TEST(Fonts, MediumIsMissingUntilRegistered) {
  EXPECT_FALSE(Font::named("PingFangSC-Medium", 15));
  Font::registerFontName("PingFangSC-Medium");
  auto font = Font::named("PingFangSC-Medium", 15);
  // Unregistering before ASSERT_TRUE means an early return on failure still leaves no registration
  // behind for other tests.
  Font::unregisterFontName("PingFangSC-Medium");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->pointSize, 15);
  EXPECT_FALSE(Font::named("PingFangSC-Medium", 15));
}

// Returns the PNG encoding of a w by h RGBA image whose every byte is 0x80.
std::vector<std::uint8_t> pngOf(int w, int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  // Four bytes per pixel for RGBA. A row stride of 0 in the calls below lets libpng work out the
  // rows from the width.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4), 0x80);
  png_alloc_size_t size = 0;
  // With a null buffer this call writes nothing and only reports the size needed into size.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  // The second call encodes into the sized buffer and updates size to the bytes actually written.
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// A 6 by 4 pixel PNG at scale 2 measures 3 by 2 points, and its origin is "png:" followed by the
// given name.
TEST(Images, PointSizeIsPixelsOverScaleAndOriginIsKept) {
  auto image = Image::fromPng(pngOf(6, 4), 2, "logo");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{3, 2}));
  EXPECT_EQ(image->pixelWidth(), 6);
  EXPECT_EQ(image->origin(), "png:logo");
  auto bytes = pngOf(6, 4);
  // Cutting the data to 20 bytes leaves it too short to decode, and a scale of 0 is rejected.
  bytes.resize(20);  // the header is cut short
  EXPECT_FALSE(Image::fromPng(bytes, 2));
  EXPECT_FALSE(Image::fromPng(pngOf(6, 4), 0));
  // A color image's origin lists the channels and then alpha. Alpha keeps up to three decimals, so
  // 0.1234 becomes 0.123 and 1 stays 1.
  EXPECT_EQ(Image::ofColor(Color::rgb(255, 0, 128, 0.5))->origin(), "color:255,0,128,0.5");
  EXPECT_EQ(Image::ofColor(Color::rgb(12, 34, 56))->origin(), "color:12,34,56,1");
  EXPECT_EQ(Image::ofColor(Color::rgb(0, 0, 0, 0))->origin(), "color:0,0,0,0");
  EXPECT_EQ(Image::ofColor(Color::rgb(0, 0, 0, 0.1234))->origin(), "color:0,0,0,0.123");
}

// The view is centred at (100, 100). At 45° its 100 by 50 box becomes a square with side 150/√2 ≈
// 106.07, so x = 100 − 75/√2 ≈ 46.97. Bounds keep the unrotated size.
TEST(ViewGeometry, RotatedFrameIsTheBoundingBox) {
  struct Case {
    double angle, x, y, w, h;
  } cases[] = {{0, 50, 75, 100, 50},
               {std::numbers::pi / 2, 75, 50, 50, 100},
               {std::numbers::pi / 4, 100 - 75 / std::sqrt(2), 100 - 75 / std::sqrt(2), 150 / std::sqrt(2), 150 / std::sqrt(2)}};
  for (auto& c : cases) {
    auto v = View::make({50, 75, 100, 50});
    v->setTransform(AffineTransform::rotation(c.angle));
    expectRect(v->frame(), c.x, c.y, c.w, c.h);
    EXPECT_EQ(v->bounds().size, (Size{100, 50}));
  }
}

// The offset is the turned width minus the turned height: 667 − 375 = 292, 1024 − 768 = 256 and
// 320 − 480 = −160.
TEST(ViewGeometry, TheTurnedSizeIsTheRotationUnderWayElseTheDisplaySwapped) {
  struct Case {
    Size inProgress, display, turned;
    double offset;
  };
  const Case cases[] = {
      {{0, 0}, {375, 667}, {667, 375}, 292},        // no rotation: the sides swap
      {{1024, 768}, {375, 667}, {1024, 768}, 256},  // the size under way wins
      {{320, 480}, {480, 320}, {320, 480}, -160},   // turning back to portrait
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rotatedSize(c.inProgress, c.display), c.turned) << c.inProgress.width << "x" << c.inProgress.height;
    EXPECT_EQ(rotatedOffset(c.inProgress, c.display), c.offset) << c.inProgress.width << "x" << c.inProgress.height;
  }
}

// b lands at (10 + 5, 20 + 5 − 10) = (15, 15) in root, because a's bounds origin scrolls its
// content up by 10. Relative to c at (100, 100) that is −85.
TEST(ViewGeometry, ConvertsThroughOffsetsBoundsOriginsAndScale) {
  auto root = View::make({0, 0, 300, 300});
  auto a = View::make({10, 20, 100, 100});
  auto b = View::make({5, 5, 50, 50});
  auto c = View::make({100, 100, 40, 40});
  root->addSubview(a);
  a->addSubview(b);
  root->addSubview(c);
  a->setBounds({0, 10, 100, 100});  // a scrolled down by 10
  expectRect(b->convertRect({0, 0, 10, 10}, nullptr), 15, 15, 10, 10);
  expectRect(b->convertRect({0, 0, 10, 10}, c.get()), -85, -85, 10, 10);
  expectRect(c->convertRectFrom({0, 0, 10, 10}, b.get()), -85, -85, 10, 10);
  // Scaling by 2 about c's centre (120, 120) stretches 100...140 to 80...160.
  c->setTransform(AffineTransform::scale(2, 2));  // c now covers 80...160
  expectRect(c->convertRect({0, 0, 10, 10}, nullptr), 80, 80, 20, 20);
  // Window point (100, 100) is 20 past c's scaled edge at 80, which is 10 in c's own unscaled
  // coordinates.
  EXPECT_NEAR(c->convertPointFrom({100, 100}, nullptr).x, 10, 1e-9);
}

// Views are named by their tags 1 to 4, and tags() reads root's subviews back to front.
TEST(ViewTree, OrderOperationsAndCycles) {
  auto root = View::make();
  ViewRef v[4];
  for (int i = 0; i < 4; ++i) v[i] = View::make(), v[i]->setTag(i + 1);
  auto tags = [&] {
    std::string s;
    for (auto& x : root->subviews()) s += std::to_string(x->tag());
    return s;
  };
  root->addSubview(v[0]);
  root->addSubview(v[1]);
  root->insertSubview(v[2], 0);
  EXPECT_EQ(tags(), "312");
  // Tag 3 moves to just above tag 2: 123.
  root->insertSubviewAbove(v[2], v[1]);
  EXPECT_EQ(tags(), "123");
  root->insertSubviewBelow(v[3], v[0]);
  EXPECT_EQ(tags(), "4123");
  root->bringSubviewToFront(v[3]);
  // After bringing tag 4 to the front the order is 1234. Re-adding tag 1 moves it to the front,
  // giving 2341.
  root->addSubview(v[0]);  // already there: to the front
  EXPECT_EQ(tags(), "2341");
  // Sending tag 4 to the back gives 4231. Removing tag 3 then gives 421, and the second removal
  // changes nothing.
  root->sendSubviewToBack(v[3]);
  v[2]->removeFromSuperview();
  v[2]->removeFromSuperview();
  EXPECT_EQ(tags(), "421");
  // Both additions are refused, since each would make a view its own ancestor.
  v[1]->addSubview(root);  // root is an ancestor of v[1]: a cycle
  v[1]->addSubview(v[1]);
  EXPECT_TRUE(v[1]->subviews().empty());
  // viewWithTag searches below root's direct subviews, so it finds tag 3 one level down under
  // v[1].
  v[1]->addSubview(v[2]);
  EXPECT_EQ(root->viewWithTag(3), v[2]);
  EXPECT_EQ(v[2]->superview(), v[1]);
  EXPECT_EQ(root->viewWithTag(99), nullptr);
}

// Each layout pass appends this view's accessibilityIdentifier to log. log is dereferenced without
// a check, so it must be set before any pass runs.
struct CountingView : View {
  using View::View;
  std::vector<std::string>* log = nullptr;
  void layoutSubviews() override { log->push_back(accessibilityIdentifier); }
};

TEST(Layout, RunsOncePerTurnSuperviewsFirstAndAtOnceWhenAsked) {
  std::vector<std::string> log;
  auto parent = std::make_shared<CountingView>(Rect{0, 0, 100, 100});
  auto child = std::make_shared<CountingView>(Rect{0, 0, 10, 10});
  parent->log = child->log = &log;
  parent->accessibilityIdentifier = "parent";
  child->accessibilityIdentifier = "child";
  parent->addSubview(child);
  // This first turn lays out both views once. Those two entries stay in the log, which is why four
  // are expected below.
  RunLoop::main().runOnce();
  child->setNeedsLayout();
  parent->setFrame({0, 0, 200, 100});  // a new size marks it
  child->setNeedsLayout();
  // The child is marked twice and the parent is resized, yet the turn runs one pass for each view,
  // parent before child.
  RunLoop::main().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child", "parent", "child"}));
  log.clear();
  parent->setFrame({5, 5, 200, 100});  // moving alone marks nothing
  RunLoop::main().runOnce();
  EXPECT_TRUE(log.empty());
  child->setNeedsLayout();
  // layoutIfNeeded runs the child's pending pass right away. The next turn then finds nothing left
  // and adds no entry.
  parent->layoutIfNeeded();
  EXPECT_EQ(log, (std::vector<std::string>{"child"}));
  RunLoop::main().runOnce();
  EXPECT_EQ(log.size(), 1u);
}

// A view marked while nothing owned it is not laid out on the next turn; the mark only takes
// effect when it is made again.
TEST(Layout, AViewMarkedBeforeItWasOwnedIsLaidOutOnceMarkedAgain) {
  struct SelfMarking : CountingView {
    explicit SelfMarking(std::vector<std::string>* l) : CountingView(Rect{0, 0, 10, 10}) {
      log = l;
      setNeedsLayout();  // no owner yet: nothing can queue it
    }
  };
  std::vector<std::string> log;
  auto view = std::make_shared<SelfMarking>(&log);
  view->accessibilityIdentifier = "view";
  // Nothing is queued, so this turn logs nothing.
  RunLoop::main().runOnce();
  EXPECT_TRUE(log.empty());
  view->setNeedsLayout();
  RunLoop::main().runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"view"}));
}

// A walk passes by the subtrees where nothing is marked, so it must know of a marked view
// that moved in: the view is laid out inside its new superview's walk, before a later
// sibling of that superview, as when every walk went through the whole subtree.
TEST(Layout, AMarkedViewThatMovesIsLaidOutInItsNewSuperviewsWalk) {
  // Five views share one log. moving starts under old and is marked just before it moves under
  // first.
  std::vector<std::string> log;
  auto make = [&](const char* name) {
    auto view = std::make_shared<CountingView>(Rect{0, 0, 10, 10});
    view->log = &log;
    view->accessibilityIdentifier = name;
    return view;
  };
  auto root = make("root"), first = make("first"), second = make("second"), old = make("old"), moving = make("moving");
  root->addSubview(first);
  root->addSubview(second);
  root->addSubview(old);
  old->addSubview(moving);
  // Flushes the first pass for the whole tree, which the clear then drops.
  RunLoop::main().runOnce();
  log.clear();
  moving->setNeedsLayout();
  first->addSubview(moving);
  second->setNeedsLayout();
  RunLoop::main().runOnce();
  // moving must appear inside first's walk and ahead of second, the later sibling that was marked
  // after it.
  EXPECT_EQ(log, (std::vector<std::string>{"old", "first", "moving", "second"}));
}

// Each case rebuilds back (tag 1), front (tag 2) and outside (tag 3) under a 200-point root, which
// has tag 0.
TEST(HitTesting, FollowsThePlatformRules) {
  struct Case {
    const char* name;
    Point point;
    std::function<void(View& front)> change;
    int expectedTag;  // -1: nothing
  } cases[] = {
      {"front wins where both lie", {60, 60}, nullptr, 2},
      {"hidden front", {60, 60}, [](View& f) { f.setHidden(true); }, 1},
      {"nearly transparent front", {60, 60}, [](View& f) { f.setAlpha(0.009); }, 1},
      {"faint but visible front", {60, 60}, [](View& f) { f.setAlpha(0.01); }, 2},
      {"front without interaction", {60, 60}, [](View& f) { f.setUserInteractionEnabled(false); }, 1},
      {"only the back view", {10, 10}, nullptr, 1},
      {"the root's own area", {190, 10}, nullptr, 0},
      {"min edge is inside", {0, 0}, nullptr, 1},
      {"max edge is outside", {200, 200}, nullptr, -1},
      {"a subview outside its superview", {180, 180}, nullptr, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = View::make({0, 0, 200, 200});
    auto back = View::make({0, 0, 100, 100});
    auto front = View::make({50, 50, 100, 100});
    auto outside = View::make({120, 120, 20, 20});  // pokes out of front's bounds
    back->setTag(1), front->setTag(2), outside->setTag(3);
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(outside);
    // Only cases with a change alter front. The alpha cases show a view at 0.009 is skipped while
    // one at 0.01 can be hit.
    if (c.change) c.change(*front);
    auto hit = root->hitTest(c.point);
    // −1 stands for a miss. The case at (200, 200) misses because a view's max edge lies outside
    // it. At (180, 180) the point lies inside outside's frame but beyond front's bounds, so the
    // root itself is hit.
    EXPECT_EQ(hit ? hit->tag() : -1, c.expectedTag);
  }
}

// Records, in order, which handler ran: the button's action or the recogniser's.
struct Recorder {
  std::vector<std::string> events;
  void pressed(Control&) { events.push_back("button"); }
  void tapped(GestureRecognizer&) { events.push_back("recogniser"); }
};

// The tap lands on the button either way. An enabled button takes the tap itself; a disabled one
// lets the recogniser on root fire.
TEST(Taps, ControlsWinOverTheirAncestorsRecognisersUnlessDisabled) {
  struct Case {
    bool enabled;
    std::vector<std::string> expected;
  } cases[] = {{true, {"button"}}, {false, {"recogniser"}}};
  for (auto& c : cases) {
    auto root = View::make({0, 0, 100, 100});
    auto button = Button::make(ButtonType::Custom, {10, 10, 50, 30});
    auto recorder = std::make_shared<Recorder>();
    button->addTarget(recorder, &Recorder::pressed, TouchUpInside);
    auto tap = TapGestureRecognizer::make();
    tap->addTarget(recorder, &Recorder::tapped);
    root->addGestureRecognizer(tap);
    root->addSubview(button);
    // The button's enabled state is set after both targets are wired, so that state alone decides
    // which handler runs.
    button->setEnabled(c.enabled);
    EXPECT_EQ(View::deliverTap(root, {20, 20}), button);
    EXPECT_EQ(recorder->events, c.expected);
  }
}

// The control holds its targets weakly and picks actions by the event mask each was added with.
TEST(Controls, TargetsAreWeakAndEventsSelectActions) {
  auto button = Button::make();
  auto kept = std::make_shared<Recorder>();
  auto dropped = std::make_shared<Recorder>();
  button->addTarget(kept, &Recorder::pressed, TouchUpInside | ValueChanged);
  button->addTarget(dropped, &Recorder::pressed, TouchUpInside);
  std::weak_ptr<Recorder> gone = dropped;
  dropped.reset();
  EXPECT_TRUE(gone.expired());  // the control did not keep it alive
  // No target was added for TouchDown, so this reaches nobody. ValueChanged reaches only kept.
  button->sendActionsForControlEvents(TouchDown);
  button->sendActionsForControlEvents(ValueChanged);
  EXPECT_EQ(kept->events.size(), 1u);
  // The released target no longer counts, which leaves one.
  EXPECT_EQ(button->targetCount(AllEvents), 1u);
}

// A state with no title or color of its own uses the Normal one.
TEST(Buttons, StatesFallBackToNormal) {
  auto button = Button::make(ButtonType::System);
  button->setTitle("Pay", Normal);
  button->setTitle("Paying", Highlighted);
  button->setTitleColor(Color::redColor(), Disabled);
  EXPECT_EQ(button->currentTitleColor(), Color::rgb(0, 122, 255));  // the system tint
  button->setHighlighted(true);
  EXPECT_EQ(button->currentTitle(), "Paying");
  button->setHighlighted(false);
  button->setEnabled(false);
  // Disabled has no title of its own, so "Pay" is used, while it does have its own red color. The
  // title label shows the current title.
  EXPECT_EQ(button->currentTitle(), "Pay");
  EXPECT_EQ(button->currentTitleColor(), Color::redColor());
  EXPECT_EQ(button->titleLabel().text(), "Pay");
}

TEST(ScrollViews, ScrollRectToVisibleMovesTheLeast) {
  struct Case {
    Point from;
    Rect target;
    Point expected;
  } cases[] = {
      {{0, 0}, {0, 50, 10, 10}, {0, 0}},        // already shown
      {{0, 0}, {0, 150, 10, 30}, {0, 80}},      // below: its bottom edge comes in
      {{0, 200}, {0, 150, 10, 30}, {0, 150}},   // above: its top edge comes in
      {{0, 0}, {0, 480, 10, 30}, {0, 400}},     // past the content's end: clamped
      {{0, 100}, {0, 0, 10, 300}, {0, 0}},      // taller than the view: its start
  };
  for (auto& c : cases) {
    auto scroll = ScrollView::make({0, 0, 100, 100});
    scroll->setContentSize({100, 500});
    scroll->setContentOffset(c.from);
    scroll->scrollRectToVisible(c.target, false);
    EXPECT_EQ(scroll->contentOffset(), c.expected);
  }
}

// A pan moves the innermost scroll view under the finger that can move that way, the
// content following the finger and held within its ends and insets; what cannot move
// passes the pan to the scroll view around it.
TEST(ScrollViews, APanScrollsTheInnermostViewThatCanMoveWithinItsContent) {
  // Counts the outer view's scroll callbacks; inner has no delegate.
  struct Heard : ScrollViewDelegate {
    int scrolls = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
  };
  auto root = View::make({0, 0, 100, 300});
  auto outer = ScrollView::make({0, 0, 100, 200});
  outer->setContentSize({100, 500});
  // The top inset lets the offset go to −20. With no bottom inset the offset stops at 500 − 200 =
  // 300.
  outer->contentInset.top = 20;
  auto heard = std::make_shared<Heard>();
  outer->delegate = heard;
  // Content 300 wide and exactly 50 tall gives inner room to move sideways only.
  auto inner = ScrollView::make({0, 0, 100, 50});  // scrolls sideways only
  inner->setContentSize({300, 50});
  auto row = View::make({0, 0, 300, 50});
  inner->addSubview(row);
  outer->addSubview(inner);
  root->addSubview(outer);
  // translation is the finger's movement, and the offset moves the opposite way, so −80 across
  // gives +80.
  struct Step {
    const char* what;
    Point at, translation;
    bool moved;
    Point outerOffset, innerOffset;
  } steps[] = {
      {"a leftward drag on the inner row scrolls it", {50, 25}, {-80, 0}, true, {0, 0}, {80, 0}},
      {"an upward drag there scrolls the outer view", {50, 25}, {0, -120}, true, {0, 120}, {80, 0}},
      {"held at the content's end", {50, 100}, {0, -1000}, true, {0, 300}, {80, 0}},
      {"nothing further to go", {50, 100}, {0, -10}, false, {0, 300}, {80, 0}},
      {"and back to the top inset", {50, 100}, {0, 1000}, true, {0, -20}, {80, 0}},
      {"outside every scroll view", {50, 250}, {0, -50}, false, {0, -20}, {80, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // A pan at (50, 250) lies below outer's 200-point frame, so no scroll view takes it.
    EXPECT_EQ(ScrollView::panAt(root, step.at, step.translation), step.moved);
    EXPECT_EQ(outer->contentOffset(), step.outerOffset);
    EXPECT_EQ(inner->contentOffset(), step.innerOffset);
  }
  // Three steps moved outer (the second, third and fifth); the stuck step fired no callback.
  EXPECT_EQ(heard->scrolls, 3);
  outer->scrollEnabled = false;
  EXPECT_FALSE(outer->pan({0, -50})) << "scrolling off";
}

}  // namespace
}  // namespace platform
