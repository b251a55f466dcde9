// Drawn trees checked at sample pixels (never whole images, which a font update would
// break). Pictures are at scale 2 unless a case says otherwise: point (x, y) is pixel
// (2x, 2y).
#include "platform/render/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/app/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/render/testing/picture_dump.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/system_keyboard.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform::render {
namespace {

using rendertest::PictureOnFailure;

// Formats a pixel as "r,g,b,a" in decimal for failure messages; each byte goes through
// std::to_string's int overload, so it prints as a number, not a character.
std::string describe(Rgba p) {
  return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// Compares channel by channel, alpha included. The byte differences are computed as ints, so a
// darker actual pixel gives a negative difference and std::abs handles it. The default tolerance
// of 3 absorbs rounding in blending, such as a half-alpha red over white landing at 127 or 128.
bool near(Rgba a, Rgba b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

// kClear is transparent black: what Bitmap::pixel gives outside the bitmap, and what renderView
// leaves wherever a view drawn on its own paints nothing (the corners of a rounded view).
constexpr Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// A white 100 x 100 root with the given views on it.
std::shared_ptr<View> whiteRoot(std::initializer_list<ViewRef> children, Size size = {100, 100}) {
  // The root's frame starts at the origin, so its points map straight onto the picture. Rendered
  // at scale 2, the default 100 x 100 root gives a 200 x 200 bitmap.
  auto root = View::make({{0, 0}, size});
  root->setBackgroundColor(Color::whiteColor());
  for (auto& c : children) root->addSubview(c);
  return root;
}

// A plain view whose only drawing is its background colour, so every sample inside its frame
// should be exactly that colour.
ViewRef filled(const Rect& frame, const Color& color) {
  auto v = View::make(frame);
  v->setBackgroundColor(color);
  return v;
}

// Pixels (in a rectangle of points) that differ clearly from the background.
struct Ink {
  // Number of pixels in the searched rectangle that differ from the background by more than
  // inkIn's threshold.
  int count = 0;
  // The extents start inverted so the first ink pixel sets both ends. With a count of 0 they stay
  // infinite, so callers check the count before using them.
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;  // points
};
// Points are turned into pixels by multiplying by the scale and truncating, then clamped to the
// bitmap. A rectangle partly outside the picture is cut, and one fully outside counts nothing. A
// pixel is ink when any channel is more than 40 away from the background, which ignores faint
// antialiased edges. Extents are kept in points: at scale 2, pixel 41 gives minX 20.5 and maxX 21.
Ink inkIn(const Bitmap& b, const Rect& points, Rgba background = kWhite) {
  Ink ink;
  const int x0 = std::max(0, static_cast<int>(points.minX() * b.scale)), x1 = std::min(b.width, static_cast<int>(points.maxX() * b.scale));
  const int y0 = std::max(0, static_cast<int>(points.minY() * b.scale)), y1 = std::min(b.height, static_cast<int>(points.maxY() * b.scale));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (near(b.pixel(x, y), background, 40)) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, x / b.scale), ink.maxX = std::max(ink.maxX, (x + 1) / b.scale);
      ink.minY = std::min(ink.minY, y / b.scale), ink.maxY = std::max(ink.maxY, (y + 1) / b.scale);
    }
  }
  return ink;
}
// Ink anywhere outside the rectangle.
int inkOutside(const Bitmap& b, const Rect& points, Rgba background = kWhite) {
  // Whole-picture ink minus ink inside the rectangle. Both counts use the same truncation, so the
  // inner pixels are a subset of the outer ones and the difference cannot go negative.
  return inkIn(b, {0, 0, b.width / b.scale, b.height / b.scale}, background).count - inkIn(b, points, background).count;
}

// A point in the picture's points and the colour expected there.
struct Sample {
  Point at;
  Rgba expected;
};
// Each sample goes through Bitmap::at, which truncates point times scale. EXPECT rather than
// ASSERT reports every wrong sample of a case, not just the first. `what` names the case in the
// message.
void expectSamples(const Bitmap& b, const std::vector<Sample>& samples, const std::string& what) {
  for (const auto& s : samples) {
    EXPECT_TRUE(near(b.at(s.at), s.expected)) << what << " at (" << s.at.x << ", " << s.at.y << "): " << describe(b.at(s.at))
                                              << ", expected " << describe(s.expected);
  }
}

// Samples 0.1 points inside and outside each edge. At scale 2, 10.1 maps to pixel 20, the first
// pixel of the frame, and 9.9 maps to pixel 19 just before it. The frame's edges fall on pixel
// boundaries, so neither sample is blended.
TEST(RenderTree, FilledViewColoursItsFrameAndNothingOutside) {
  auto root = whiteRoot({filled({10, 20, 30, 40}, Color::redColor())});
  const Bitmap b = renderView(*root, 2);
  EXPECT_EQ(b.width, 200);
  EXPECT_EQ(b.height, 200);
  expectSamples(b,
                {{{10.1, 20.1}, kRed}, {{39.9, 59.9}, kRed}, {{25, 40}, kRed}, {{9.9, 30}, kWhite}, {{40.1, 30}, kWhite},
                 {{25, 19.9}, kWhite}, {{25, 60.1}, kWhite}},
                "red view");
}

// In root coordinates the parent covers 10 to 30 and the child covers 20 to 50. (25, 25) lies in
// both; (45, 45) lies only in the child, so it is white when the parent clips and green when it
// does not. Color{0, 1, 0, 1} matches kGreen exactly.
TEST(RenderTree, SubviewsAreCutAtTheBoundsOnlyWhenTheViewClips) {
  for (bool clips : {true, false}) {
    auto parent = filled({10, 10, 20, 20}, Color::blueColor());
    parent->addSubview(filled({10, 10, 30, 30}, Color{0, 1, 0, 1}));
    parent->setClipsToBounds(clips);
    const Bitmap b = renderView(*whiteRoot({parent}), 2);
    expectSamples(b, {{{15, 15}, kBlue}, {{25, 25}, kGreen}, {{45, 45}, clips ? kWhite : kGreen}}, clips ? "clipping" : "not clipping");
  }
}

// Half-alpha red over white gives (255, 128, 128) for both the translucent colour and the
// translucent view. The view is drawn as one group before its alpha is applied, so over its blue
// subview, at 40 to 60 in the root, only blue mixes with white: (128, 128, 255). (70, 10) lies
// beyond the view.
TEST(RenderTree, AlphaBlendsTheViewAndItsSubviewsAsOneOverTheBackground) {
  const Rgba pink{255, 128, 128, 255}, lightBlue{128, 128, 255, 255};
  auto translucentColour = filled({0, 0, 20, 20}, Color{1, 0, 0, 0.5});
  auto translucentView = filled({20, 0, 40, 20}, Color::redColor());
  translucentView->setAlpha(0.5);
  // The subview covers the right half of the view: as one group, no red shows through it.
  translucentView->addSubview(filled({20, 0, 20, 20}, Color::blueColor()));
  const Bitmap b = renderView(*whiteRoot({translucentColour, translucentView}), 2);
  expectSamples(b, {{{10, 10}, pink}, {{30, 10}, pink}, {{50, 10}, lightBlue}, {{70, 10}, kWhite}}, "half alpha");
}

// The rounded view is rendered alone with no root behind it, so the pixels its 10-point corners
// cut away stay transparent. Samples 0.2 points from the middle of each edge remain red.
TEST(RenderTree, RoundedCornersLeaveTheCornerTransparent) {
  auto rounded = filled({0, 0, 40, 40}, Color::redColor());
  rounded->layer().cornerRadius = 10;
  Bitmap b = renderView(*rounded, 2);
  expectSamples(b, {{{0.2, 0.2}, kClear}, {{39.8, 39.8}, kClear}, {{20, 20}, kRed}, {{0.2, 20}, kRed}, {{20, 0.2}, kRed}}, "background");

  // A subview filling a rounded parent keeps its corners unless the parent clips.
  for (bool clips : {true, false}) {
    // The parent has no background: any blue comes from the subview. The subview's square corner
    // is cut only by the parent's rounded clip.
    auto parent = View::make({0, 0, 40, 40});
    parent->layer().cornerRadius = 10;
    parent->setClipsToBounds(clips);
    parent->addSubview(filled({0, 0, 40, 40}, Color::blueColor()));
    b = renderView(*parent, 2);
    expectSamples(b, {{{0.2, 0.2}, clips ? kClear : kBlue}, {{20, 20}, kBlue}}, clips ? "clipped subview" : "unclipped subview");
  }
}

// The 2-point stroke runs along a rectangle inset by 1 point, so it covers 0 to 2 points from each
// edge. It is drawn after the subviews, which is why the red subview shows only from 2.2 points
// in. Zero corner radius keeps the corner at (39.5, 39.5) blue.
TEST(RenderTree, BorderIsDrawnInsideTheEdgeOverTheContent) {
  auto v = filled({0, 0, 40, 40}, Color::whiteColor());
  v->addSubview(filled({0, 0, 10, 40}, Color::redColor()));
  v->layer().borderWidth = 2;
  v->layer().borderColor = Color::blueColor();
  const Bitmap b = renderView(*v, 2);
  expectSamples(b, {{{0.2, 20}, kBlue}, {{1.8, 20}, kBlue}, {{2.2, 20}, kRed}, {{20, 1}, kBlue}, {{20, 20}, kWhite}, {{39.5, 39.5}, kBlue}},
                "border");
}

// drawTree returns before drawing a view that is hidden or has alpha at or below 0. A hidden
// parent stops the walk before its subviews, so the red child in the third case is never reached
// even though it is itself visible.
TEST(RenderTree, HiddenOrTransparentViewsDrawNothing) {
  struct Case {
    const char* name;
    bool hidden;
    double alpha;
    bool hiddenParent;
  } cases[] = {{"hidden", true, 1, false}, {"alpha 0", false, 0, false}, {"inside a hidden parent", false, 1, true}};
  for (const auto& c : cases) {
    auto v = filled({10, 10, 30, 30}, Color::redColor());
    v->setHidden(c.hidden);
    v->setAlpha(c.alpha);
    auto parent = View::make({0, 0, 100, 100});
    parent->setHidden(c.hiddenParent);
    parent->addSubview(v);
    const Bitmap b = renderView(*whiteRoot({parent}), 2);
    EXPECT_EQ(inkIn(b, {0, 0, 100, 100}).count, 0) << c.name;
  }
}

// Turned a quarter about its centre, the 40 x 10 bar becomes 10 x 40, spanning y 30 to 70 at x 45
// to 55. That is why (50, 33) is red and (35, 50) is white. Doubled about (15, 85), the 10 x 10
// square covers 5 to 25 both ways, so (26, 85) falls just outside it.
TEST(RenderTree, TransformsTurnAndScaleAboutTheCentre) {
  auto turned = filled({30, 45, 40, 10}, Color::redColor());  // centre (50, 50)
  turned->setTransform(AffineTransform::rotation(M_PI / 2));
  auto doubled = filled({10, 80, 10, 10}, Color::blueColor());  // centre (15, 85)
  doubled->setTransform(AffineTransform::scale(2, 2));
  const Bitmap b = renderView(*whiteRoot({turned, doubled}), 2);
  expectSamples(b,
                {{{50, 33}, kRed}, {{50, 67}, kRed}, {{35, 50}, kWhite}, {{65, 50}, kWhite}, {{6, 85}, kBlue}, {{24, 94}, kBlue}, {{26, 85}, kWhite}},
                "transformed");
}

// With no locations set, drawGradient spreads two colours evenly as stops at 0 and 1, so the
// midpoint is about half of each: (128, 0, 128). The tolerance of 6 allows for the slight blend at
// samples a fraction of a point in from either end.
TEST(RenderTree, GradientLayerRunsFromItsFirstColourToItsLast) {
  auto v = View::make({0, 0, 10, 100});
  auto g = GradientLayer::make();
  g->frame = {0, 0, 10, 100};
  g->colors = {Color::redColor(), Color::blueColor()};
  v->layer().addSublayer(g);
  const Bitmap b = renderView(*v, 2);
  EXPECT_TRUE(near(b.at({5, 0.2}), kRed, 6)) << describe(b.at({5, 0.2}));
  EXPECT_TRUE(near(b.at({5, 99.8}), kBlue, 6)) << describe(b.at({5, 99.8}));
  EXPECT_TRUE(near(b.at({5, 50}), Rgba{128, 0, 128, 255}, 6)) << describe(b.at({5, 50}));
}

// A 4 x 4 pixel PNG: red, green / blue, white quadrants.
std::vector<std::uint8_t> quadrantPng() {
  // Braced in field order: width and height 4, scale 1, and 64 bytes (4 x 4 pixels x 4 bytes).
  Bitmap q{4, 4, 1, std::vector<std::uint8_t>(64)};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgba c = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
      // Rows are top-down, 4 bytes a pixel in r, g, b, a order. Pixel (3, 2) starts at byte (2 * 4
      // + 3) * 4 = 44 and is white.
      std::uint8_t* p = &q.rgba[static_cast<std::size_t>(y * 4 + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return encodePng(q);
}

// Samples sit a quarter point off whole points, at the centres of the scale-2 screen pixels, so
// they avoid pixels shared between a quadrant and the grey around it. In the aspect-fit case the 2
// x 2 point image grows to 10 x 10 at x 5 to 15, so each quadrant is 5 points wide.
TEST(RenderImages, PixelsLandAtTheImageScaleAndContentMode) {
  const auto png = quadrantPng();
  const Rgba grey{128, 128, 128, 255};
  struct Case {
    const char* name;
    double imageScale;
    ContentMode mode;
    Size view;
    std::vector<Sample> samples;  // in the view's points
  } cases[] = {
      // 2 x 2 points centred in 10 x 10: one image pixel per screen pixel, at (4, 4) points.
      {"scale 2, centred", 2, ContentMode::Center, {10, 10},
       {{{4.25, 4.25}, kRed}, {{5.75, 4.25}, kGreen}, {{4.25, 5.75}, kBlue}, {{5.75, 5.75}, kWhite}, {{3.75, 4.25}, grey}, {{6.25, 5.75}, grey}}},
      // 4 x 4 points: each image pixel covers 2 x 2 screen pixels, at (3, 3) points.
      {"scale 1, centred", 1, ContentMode::Center, {10, 10},
       {{{3.75, 3.75}, kRed}, {{6.25, 3.75}, kGreen}, {{3.75, 6.25}, kBlue}, {{6.25, 6.25}, kWhite}, {{2.75, 5}, grey}, {{7.25, 5}, grey}}},
      // Fitted into 20 x 10: a 10 x 10 square in the middle, grey bars at the sides.
      {"aspect fit", 2, ContentMode::ScaleAspectFit, {20, 10},
       {{{4, 5}, grey}, {{6, 2}, kRed}, {{14, 2}, kGreen}, {{6, 8}, kBlue}, {{14, 8}, kWhite}, {{16, 5}, grey}}},
      // Stretched over 20 x 10.
      {"scale to fill", 2, ContentMode::ScaleToFill, {20, 10}, {{{1, 1}, kRed}, {{19, 1}, kGreen}, {{1, 9}, kBlue}, {{19, 9}, kWhite}}},
  };
  // The same PNG bytes are decoded at each case's scale, which sets how many points the image
  // covers. The grey background marks whatever the image leaves uncovered.
  for (const auto& c : cases) {
    auto image = Image::fromPng(png, c.imageScale, "quadrants");
    ASSERT_TRUE(image);
    auto view = ImageView::make(image);
    view->setFrame({{0, 0}, c.view});
    view->setContentMode(c.mode);
    view->setBackgroundColor(Color::grayColor());
    expectSamples(renderView(*view, 2), c.samples, c.name);
  }
}

// The background image is stretched over the whole 40 x 20 bounds, so the sample 2 points from the
// far corner is blue too. Highlighting switches the current background image to the red one.
TEST(RenderImages, ButtonsDrawBackgroundImagesAndColourImages) {
  auto button = Button::make(ButtonType::Custom, {0, 0, 40, 20});
  button->setBackgroundImage(Image::ofColor(Color::blueColor()), Normal);
  button->setBackgroundImage(Image::ofColor(Color::redColor()), Highlighted);
  expectSamples(renderView(*button, 2), {{{2, 2}, kBlue}, {{38, 18}, kBlue}}, "normal");
  button->setHighlighted(true);
  expectSamples(renderView(*button, 2), {{{2, 2}, kRed}}, "highlighted");
}

// A label with the given text, alignment and system font size (17 unless a case asks otherwise).
std::shared_ptr<Label> label(const Rect& frame, const std::string& text, TextAlignment alignment = TextAlignment::Left, double size = 17) {
  auto l = Label::make(frame);
  l->setText(text);
  l->setFont(Font::systemFont(size));
  l->setTextAlignment(alignment);
  return l;
}

// The frame runs from x 20 to 220, and the halves are split at x 120. "Pay" is short enough to
// stay in the half it is aligned to, and centred text straddles the split. inkOutside checks that
// no glyph spills beyond the frame.
TEST(RenderText, LabelInkStaysInsideItsFrameOnTheAlignedSide) {
  struct Case {
    const char* name;
    TextAlignment alignment;
    bool left, right;  // ink in the left or right half of the label
  } cases[] = {{"left", TextAlignment::Left, true, false}, {"right", TextAlignment::Right, false, true}, {"centre", TextAlignment::Center, true, true}};
  const Rect frame{20, 20, 200, 40};
  for (const auto& c : cases) {
    auto root = whiteRoot({label(frame, "Pay", c.alignment)}, {240, 100});
    const Bitmap b = renderView(*root, 2);
    PictureOnFailure keep(root, c.name);
    EXPECT_GT(inkIn(b, frame).count, 40) << c.name;
    EXPECT_EQ(inkOutside(b, frame), 0) << c.name;
    EXPECT_EQ(inkIn(b, {20, 20, 100, 40}).count > 0, c.left) << c.name;
    EXPECT_EQ(inkIn(b, {120, 20, 100, 40}).count > 0, c.right) << c.name;
  }
}

// The first line is cut to fit its frame, which ends at x 70 and y 30. The wrapped label ends at x
// 110 and y 90. The three empty regions sit right of each label and below the wrapped one.
TEST(RenderText, LongTextIsFittedIntoTheFrame) {
  // One truncated line, and a wrapped label with room for two lines of three.
  auto oneLine = label({10, 10, 60, 20}, "Payment of the order 2016121500001 succeeded");
  auto wrapped = label({10, 40, 100, 50}, "one two three four five six seven eight nine ten eleven");
  wrapped->setNumberOfLines(2);
  auto root = whiteRoot({oneLine, wrapped}, {200, 100});
  const Bitmap b = renderView(*root, 2);
  PictureOnFailure keep(root);
  EXPECT_GT(inkIn(b, oneLine->frame()).count, 40);
  EXPECT_EQ(inkIn(b, {70, 0, 130, 35}).count, 0) << "the single line spills out of its frame";
  ASSERT_EQ(wrapped->lines().size(), 2u);
  // The text rectangle is converted into the root's points, so each half of it holds one of the
  // two laid-out lines.
  const Rect text = wrapped->convertRect(wrapped->textRect(), root.get());
  EXPECT_GT(inkIn(b, {text.x(), text.y(), 100, text.height() / 2}).count, 20) << "first line";
  EXPECT_GT(inkIn(b, {text.x(), text.midY(), 100, text.height() / 2}).count, 20) << "second line";
  EXPECT_EQ(inkIn(b, {110, 35, 90, 65}).count, 0) << "wrapped text spills out of its frame";
  EXPECT_EQ(inkIn(b, {0, 90, 200, 10}).count, 0) << "the third line is not drawn";
}

// At 40 points a line of real glyphs inks well over 400 pixels at scale 2.
TEST(RenderText, ChineseTextDrawsRealGlyphs) {
  auto root = whiteRoot({label({10, 10, 180, 60}, "支付成功", TextAlignment::Left, 40), label({10, 100, 60, 60}, "一", TextAlignment::Left, 40)},
                        {200, 180});
  const Bitmap b = renderView(*root, 2);
  PictureOnFailure keep(root);
  EXPECT_GT(inkIn(b, {10, 10, 180, 60}).count, 400);
  // "一" is one horizontal stroke: wide and flat, unlike the box of a missing glyph.
  const Ink stroke = inkIn(b, {10, 100, 60, 60});
  // The extents are in points: a stroke wider than 24 points and shallower than 10 rules out the
  // square outline of a missing glyph.
  ASSERT_GT(stroke.count, 0);
  EXPECT_GT(stroke.maxX - stroke.minX, 24);
  EXPECT_LT(stroke.maxY - stroke.minY, 10);
}

// The two colour ranges pick out the two words. The reddish and bluish tests are strict, so
// antialiased edge pixels count as neither and cannot blur where one word ends and the next
// begins.
TEST(RenderText, AttributedRunsKeepTheirColours) {
  auto l = Label::make({0, 0, 200, 30});
  AttributedString text{"RRRR BBBB", {}};
  text.ranges.push_back({0, 4, Color::redColor(), std::nullopt});
  text.ranges.push_back({5, 4, Color::blueColor(), std::nullopt});
  l->setAttributedText(text);
  auto root = whiteRoot({l}, {200, 30});
  const Bitmap b = renderView(*root, 2);
  auto reddish = [](Rgba p) { return p.r > 200 && p.b < 100 && p.g < 100; };
  auto bluish = [](Rgba p) { return p.b > 200 && p.r < 100 && p.g < 100; };
  // lastRed starts before the first column and firstBlue after the last, so the ordering check
  // only means something once both counts are above 20.
  int red = 0, blue = 0, lastRed = -1, firstBlue = b.width;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const Rgba p = b.pixel(x, y);
      if (reddish(p)) ++red, lastRed = std::max(lastRed, x);
      if (bluish(p)) ++blue, firstBlue = std::min(firstBlue, x);
    }
  }
  EXPECT_LT(lastRed, firstBlue) << "the red word comes first, the blue one after it";
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 20);
}

TEST(RenderText, FieldsShowTextPlaceholderOrDotsForSecureText) {
  // The field is not editing, so drawField draws no caret and the picture holds only the text or
  // the placeholder.
  auto field = [](const std::string& text, bool secure, const std::string& placeholder) {
    auto f = TextField::make({0, 0, 120, 30});
    f->setText(text);
    f->secureTextEntry = secure;
    f->placeholder = placeholder;
    return renderView(*whiteRoot({f}, {120, 30}), 2);
  };
  // drawField turns each UTF-16 unit of the secure text into one bullet, drawn with the same font,
  // colour and box. Three characters of secure text therefore give a picture identical, byte for
  // byte, to three bullets typed as plain text.
  const Bitmap secure = field("123", true, ""), dots = field("\u2022\u2022\u2022", false, ""), plain = field("123", false, "");
  EXPECT_GT(inkIn(secure, {0, 0, 120, 30}).count, 10);
  EXPECT_EQ(secure.rgba, dots.rgba) << "secure text is drawn as one dot a character";
  EXPECT_NE(secure.rgba, plain.rgba);

  const Bitmap placeholder = field("", false, "Card number");
  const Ink ink = inkIn(placeholder, {0, 0, 120, 30}, kWhite);
  EXPECT_GT(ink.count, 20);
  // Every pixel, white background and placeholder ink alike, must keep a red channel above 150:
  // the placeholder grey (199, 199, 205) passes, and black text would not.
  for (int y = 0; y < placeholder.height; ++y) {
    for (int x = 0; x < placeholder.width; ++x) {
      ASSERT_GT(placeholder.pixel(x, y).r, 150) << "the placeholder is light grey, not text black";
    }
  }
  EXPECT_EQ(inkIn(field("", false, ""), {0, 0, 120, 30}).count, 0);
}

// A field draws its side views itself, from outside the tree: the layout pass must still
// have laid them out, or a left label is drawn blank.
TEST(RenderText, AFieldsSideLabelIsDrawnBeforeItsText) {
  // leftViewMode Always makes drawField show the 60-point side label at the field's left. The text
  // box then starts at x 60, which is where the second region begins.
  auto window = std::make_shared<Window>(Rect{0, 0, 160, 30});
  window->setBackgroundColor(Color::whiteColor());
  auto field = TextField::make({0, 0, 160, 30});
  auto side = Label::make({0, 0, 60, 30});
  side->setText("Card");
  field->leftView = side;
  field->leftViewMode = ViewMode::Always;
  field->setText("1234");
  window->addSubview(field);
  PictureOnFailure keep(window);
  const Bitmap picture = renderView(*window, 2);
  EXPECT_GT(inkIn(picture, {0, 0, 60, 30}).count, 10) << "the side label";
  EXPECT_GT(inkIn(picture, {60, 0, 100, 30}).count, 10) << "the text after it";
}

// A data source returning `count` rows for any section. Each cell shows "Row " and its row number,
// and only row 0 gets a disclosure indicator.
class Rows : public TableViewDataSource {
 public:
  explicit Rows(int count = 10) : count_(count) {}
  int numberOfRows(TableView&, int) override { return count_; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& path) override {
    auto cell = TableViewCell::make();
    cell->textLabel().setText("Row " + std::to_string(path.row));
    if (path.row == 0) cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    return cell;
  }

 private:
  int count_;
};

// The table is only 100 points tall inside a 200-point root. Scroll views are clipped whatever
// their flag says, so nothing below y 100 may show.
TEST(RenderTables, CellsDrawTheirTextsInsideTheTableOnly) {
  auto rows = std::make_shared<Rows>();
  auto table = TableView::make({0, 0, 200, 100});  // room for two rows and a part of the third
  table->dataSource = rows;
  table->setBackgroundColor(Color::whiteColor());
  auto root = whiteRoot({table}, {200, 200});
  root->layoutIfNeeded();
  const Bitmap b = renderView(*root, 2);
  PictureOnFailure keep(root);
  EXPECT_GT(inkIn(b, {15, 0, 100, 44}).count, 20) << "row 0";
  EXPECT_GT(inkIn(b, {15, 44, 100, 44}).count, 20) << "row 1";
  // drawAccessory puts the chevron between 8 and 1.5 points left of a spot 15 points in from the
  // cell's right edge, from x 177 to 183.5. That lies inside the searched 170 to 200.
  EXPECT_GT(inkIn(b, {170, 0, 30, 43}).count, 5) << "the disclosure indicator";
  EXPECT_EQ(inkIn(b, {0, 100, 200, 100}).count, 0) << "rows below the table's frame are cut off";
}

// Nothing behind the tables here: what is white or grey is their own default.
TEST(RenderTables, TablesAndCellsBringTheirOwnBackgroundsAndDarkText) {
  auto rows = std::make_shared<Rows>(2);
  struct Case {
    const char* name;
    TableViewStyle style;
    Rgba behindTheRows;
  } cases[] = {{"plain", TableViewStyle::Plain, kWhite}, {"grouped", TableViewStyle::Grouped, Rgba{239, 239, 244, 255}}};
  // The point 40 points in from the cell's right edge, at its middle, lies clear of the row text
  // and of any accessory, so it shows the cell's own white.
  for (const auto& c : cases) {
    auto table = TableView::make({0, 0, 200, 300}, c.style);
    table->dataSource = rows;
    auto root = View::make({0, 0, 200, 300});
    root->addSubview(table);
    root->layoutIfNeeded();
    auto cell = table->cellForRow({0, 1});
    ASSERT_TRUE(cell) << c.name;
    const Rect inCell = cell->convertRect(cell->bounds(), root.get());
    const Bitmap b = renderView(*root, 2);
    PictureOnFailure keep(root);
    EXPECT_TRUE(near(b.at({inCell.maxX() - 40, inCell.midY()}), kWhite)) << c.name << " cell: " << describe(b.at({inCell.maxX() - 40, inCell.midY()}));
    const Rect text = cell->textLabel().convertRect(cell->textLabel().bounds(), root.get());
    EXPECT_GT(inkIn(b, text).count, 20) << c.name << " row text";
    int darkest = 255;
    // Scale 2 is hard-coded here: the loop runs over the label's pixels and keeps the darkest red
    // channel.
    for (int y = static_cast<int>(text.minY() * 2); y < static_cast<int>(text.maxY() * 2); ++y) {
      for (int x = static_cast<int>(text.minX() * 2); x < static_cast<int>(text.maxX() * 2); ++x) darkest = std::min<int>(darkest, b.pixel(x, y).r);
    }
    EXPECT_LT(darkest, 60) << c.name << ": the row text is black";
    // (100, 295) lies below the two rows but inside the 300-point table, so it shows the table's
    // own background for its style.
    EXPECT_TRUE(near(b.at({100, 295}), c.behindTheRows)) << c.name << " table below its rows: " << describe(b.at({100, 295}));
  }
}

TEST(RenderScreens, NavigationBarShowsTheTopItemsTitleCentredUnlessItHasATitleView) {
  auto window = Window::make();
  auto screen = ViewController::make();
  screen->view()->setBackgroundColor(Color::whiteColor());
  screen->setTitle("Payments");
  auto nav = NavigationController::make(screen);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  PictureOnFailure keep(window);
  const Rect bar = nav->navigationBar()->frame();
  const Rgba barGrey{247, 247, 247, 255};

  Bitmap b = renderScreen(*window);
  // Ink is measured against the bar's grey over the bar's height less its last point. That leaves
  // out the half-point hairline drawBar puts at the bar's bottom at scale 2. 187.5 is the middle
  // of the 375-point screen.
  const Ink title = inkIn(b, {0, bar.y(), 375, bar.height() - 1}, barGrey);
  EXPECT_GT(title.count, 100) << "the title";
  EXPECT_NEAR((title.minX + title.maxX) / 2, 187.5, 2) << "centred across the bar";
  EXPECT_NEAR((title.minY + title.maxY) / 2, bar.midY(), 4) << "centred down the bar";
  int darkest = 255;
  // The last 2 pixel rows, the hairline, are skipped so only the title can supply the darkest
  // pixel.
  for (int y = static_cast<int>(bar.minY() * 2); y < static_cast<int>(bar.maxY() * 2) - 2; ++y) {
    for (int x = 0; x < 750; ++x) darkest = std::min<int>(darkest, b.pixel(x, y).r);
  }
  EXPECT_LT(darkest, 60) << "black by default";

  nav->navigationBar()->titleTextAttributes.foregroundColor = Color::redColor();
  b = renderScreen(*window);
  int red = 0;
  for (int y = static_cast<int>(bar.minY() * 2); y < static_cast<int>(bar.maxY() * 2); ++y) {
    // near with a tolerance of 40 counts the title's strongly red pixels. The bool adds as 0 or 1.
    for (int x = 0; x < 750; ++x) red += near(b.pixel(x, y), kRed, 40);
  }
  EXPECT_GT(red, 20) << "the title takes the bar's title colour";

  // A band an app puts into the bar (a coloured background at the bottom of its subviews)
  // lies under the title, which keeps its own colour.
  auto band = filled({0, -20, 375, 64}, Color::rgb(92, 163, 218));
  // Index 0 puts the band first among the bar's subviews. drawSelf draws a navigation bar's title
  // after all its subviews, so the white title lies over the band. Ink is then measured against
  // the band's colour.
  nav->navigationBar()->insertSubview(band, 0);
  nav->navigationBar()->titleTextAttributes.foregroundColor = Color::whiteColor();
  b = renderScreen(*window);
  const Ink white = inkIn(b, {0, bar.y(), 375, bar.height() - 1}, Rgba{92, 163, 218, 255});
  EXPECT_GT(white.count, 100) << "the title is hidden under the band";
  EXPECT_NEAR((white.minX + white.maxX) / 2, 187.5, 2);
  band->removeFromSuperview();

  // With a 40-point title view set, any ink must stay within 20 points either side of the centre,
  // plus one point for antialiasing.
  screen->navigationItem().setTitleView(filled({0, 0, 40, 20}, Color{0, 0, 1, 1}));
  b = renderScreen(*window);
  const Ink shown = inkIn(b, {0, bar.y(), 375, bar.height() - 1}, barGrey);
  EXPECT_GE(shown.minX, 187.5 - 20 - 1) << "only the title view shows, not the title text";
  EXPECT_LE(shown.maxX, 187.5 + 20 + 1);
}

TEST(RenderScreens, TheSystemKeyboardsKeysShowWhatTheyType) {
  auto window = Window::make();
  auto field = TextField::make({20, 100, 200, 30});
  window->addSubview(field);
  window->makeKeyAndVisible();
  PictureOnFailure keep(window);
  for (KeyboardType type : {KeyboardType::Default, KeyboardType::NumbersAndPunctuation}) {
    field->keyboardType = type;
    // Becoming first responder is what makes renderScreen draw the system keyboard for this type.
    ASSERT_TRUE(field->becomeFirstResponder());
    const Bitmap b = renderScreen(*window);
    // The keys are computed from the same SystemKeyboard::area and keys calls drawSystemKeyboard
    // uses, so the frames tested are the frames drawn.
    const auto keys = SystemKeyboard::keys(SystemKeyboard::area(*window, *field), *field);
    ASSERT_GE(keys.size(), 30u);
    for (const SystemKey& key : keys) {
      // The label's ink on the key's face, well inside its rounded edge.
      const Rgba face = key.grey() ? Rgba{172, 179, 188, 255} : kWhite;
      // Ink is measured against each key's face colour, inset 2 points sideways and 4 down to stay
      // off the rounded edge. More than 6 ink pixels means a label was drawn.
      EXPECT_GT(inkIn(b, insetRect(key.frame, 2, 4), face).count, 6) << "the key \"" << key.label << "\" is blank";
    }
    // The next round starts from a field that is not first responder, so it becomes first
    // responder again under the new keyboard type.
    field->resignFirstResponder();
  }
}

TEST(RenderScreens, ScreenHasTheDeviceSizeStatusBarAndFocusedKeyboard) {
  auto window = Window::make();
  auto root = ViewController::make();
  root->view()->setBackgroundColor(Color::whiteColor());
  auto field = TextField::make({20, 100, 200, 30});
  root->view()->addSubview(field);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  PictureOnFailure keep(window);

  Bitmap b = renderScreen(*window);
  // The default window is 375 x 667 points at the device's scale of 2.
  EXPECT_EQ(b.width, 750);
  EXPECT_EQ(b.height, 1334);
  EXPECT_GT(inkIn(b, {0, 0, 375, 20}).count, 50) << "status bar";
  EXPECT_EQ(inkIn(b, {0, 20, 375, 647}).count, 0) << "nothing else on a white screen";

  Application::shared().setStatusBarStyle(StatusBarStyle::LightContent);
  EXPECT_EQ(inkIn(renderScreen(*window), {0, 0, 375, 20}).count, 0) << "white status bar on white";
  // The default style's ink stands out from what is under it: white on a dark screen,
  // where the dark-content style stays black.
  const Rgba black{0, 0, 0, 255};
  root->view()->setBackgroundColor(Color::blackColor());
  // The check `ink.count > inked` must match `inked > 0`. For Default, inked is 50, so more than
  // 50 light pixels are required. For DarkContent, inked is 0, so the count must not be above 0:
  // no light pixel on black.
  for (auto [style, inked] : {std::pair{StatusBarStyle::Default, 50}, std::pair{StatusBarStyle::DarkContent, 0}}) {
    Application::shared().setStatusBarStyle(style);
    const Ink ink = inkIn(renderScreen(*window), {0, 0, 375, 20}, black);
    EXPECT_EQ(ink.count > inked, inked > 0) << "style " << static_cast<int>(style) << ": " << ink.count << " light pixels";
  }
  root->view()->setBackgroundColor(Color::whiteColor());
  Application::shared().setStatusBarStyle(StatusBarStyle::LightContent);
  // With the status bar hidden, drawStatusBar finds a frame of no height and draws nothing.
  Application::shared().statusBarHidden = true;
  EXPECT_EQ(inkIn(renderScreen(*window), {0, 0, 375, 20}).count, 0);

  ASSERT_TRUE(field->becomeFirstResponder());
  b = renderScreen(*window);
  // (2, 666) is one point above the screen's bottom, inside the keyboard panel's colour.
  EXPECT_TRUE(near(b.at({2, 667 - 1}), Rgba{209, 212, 217, 255})) << "the system keyboard: " << describe(b.at({2, 666}));
  // The system keyboard here is taken as 216 points tall. Everything between the status bar and
  // the keyboard may hold only the ink inside the field's frame, which is its caret.
  EXPECT_EQ(inkIn(b, {0, 20, 375, 667 - 216 - 20}).count, inkIn(b, field->frame()).count) << "the field's caret only";

  // The field becomes first responder again after the input view is set. drawKeyboard then stacks
  // the 100-point green view on the screen's bottom, from y 567 to 667, so 568 is green and 566 is
  // white.
  field->inputView = filled({0, 0, 375, 100}, Color{0, 1, 0, 1});
  field->resignFirstResponder();
  ASSERT_TRUE(field->becomeFirstResponder());
  b = renderScreen(*window);
  expectSamples(b, {{{2, 666}, kGreen}, {{2, 568}, kGreen}, {{2, 566}, kWhite}}, "custom input view");
  // The input view stands in the window's own tree, so a picture of the window alone shows it too.
  EXPECT_EQ(renderView(*window).at({2, 666}), kGreen) << "the input view is part of the window's tree";
}

// Under a sheet on a phone the covered screen steps back onto the black: narrower, its
// top just under the status bar, whose ink turns white whatever the app's style asks.
TEST(RenderScreens, APhonesSheetLeavesTheScreenUnderItSteppedBackAndTheStatusBarWhite) {
  // The white strip covers only what the status bar covers. The stepped-back card begins at the
  // strip's bottom edge, so red shows at the card's top.
  auto window = Window::make();
  auto host = ViewController::make();
  host->view()->setBackgroundColor(Color::redColor());
  host->view()->addSubview(filled({0, 0, 375, 20}, Color::whiteColor()));  // under the status bar
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  PictureOnFailure keep(window);
  auto sheet = ViewController::make();
  sheet->view()->setBackgroundColor(Color{0, 1, 0, 1});
  auto above = filled({0, -20, 375, 40}, Color::blueColor());  // reaches above the sheet's top
  sheet->view()->addSubview(above);
  host->presentViewController(sheet, false);
  // The loop runs until runOnce returns false, so presenting the sheet has finished before the
  // picture is taken.
  while (RunLoop::main().runOnce()) {
  }
  // DarkContent would give black ink, but a phone's sheet forces the status bar's ink to white.
  Application::shared().setStatusBarStyle(StatusBarStyle::DarkContent);
  const Bitmap b = renderScreen(*window);
  const Rgba black{0, 0, 0, 255};
  // x 4 lies in the 16-point black margin beside the narrowed card. The sheet is drawn at full
  // width, so (4, 300) is green. The blue view reaches above the sheet's top and shows at y 35
  // over the card.
  expectSamples(b, {{{100, 10}, black}, {{4, 25}, black}, {{187, 25}, kRed}, {{187, 35}, kBlue}, {{187, 60}, kGreen}, {{4, 300}, kGreen}},
                "sheet");
  EXPECT_GT(inkIn(b, {0, 0, 375, 20}, black).count, 50) << "the status bar's ink is lost on the black";

  // After the dismissal has run, the window is drawn whole again, so x 4 shows the host's red.
  sheet->dismissViewController(false);
  while (RunLoop::main().runOnce()) {
  }
  const Bitmap after = renderScreen(*window);
  expectSamples(after, {{{4, 25}, kRed}, {{187, 300}, kRed}}, "after the sheet");
}

TEST(RenderFiles, PngKeepsPixelsAndSizeAndContactSheetsHoldEveryPicture) {
  // At scale 1 the 100-point root gives 100 x 100 pixels. Half-alpha red over white decodes to
  // about (255, 128, 128), and pixel 60 lies past the 50-point red view.
  const Bitmap b = renderView(*whiteRoot({filled({0, 0, 50, 100}, Color{1, 0, 0, 0.5})}), 1);
  const auto bytes = encodePng(b);
  auto image = Image::fromPng(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 100);
  auto back = decodePng(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->height, 100);
  EXPECT_TRUE(near(back->pixel(10, 10), Rgba{255, 128, 128, 255})) << describe(back->pixel(10, 10));
  EXPECT_EQ(back->pixel(60, 10), kWhite);
  EXPECT_FALSE(decodePng({1, 2, 3}));

  const Bitmap red = renderView(*filled({0, 0, 10, 20}, Color::redColor()), 1), blue = renderView(*filled({0, 0, 10, 20}, Color::blueColor()), 1);
  // Each 10 x 20 picture becomes a 100 x 200 thumbnail. Two columns make the sheet 16 + 2 x 116 =
  // 248 pixels wide. Three pictures need two rows, each 200 + 30 + 16 points tall.
  const Bitmap sheet = contactSheet({{"1 red", red}, {"2 blue", blue}, {"3 red", red}}, 2, 100);
  // Two columns of 100-pixel thumbnails (200 high) with margins of 16; two rows.
  EXPECT_EQ(sheet.width, 16 + 2 * 116);
  EXPECT_EQ(sheet.height, 16 + 2 * (200 + 30 + 16));
  // The sheet is at scale 1, so pixels are points. Column 0 starts at x 16 and column 1 at 16 +
  // 116 = 132. Row 1 starts at y 16 + 246 = 262. So x 66 and 182 fall in the two columns and y 116
  // and 362 in the two rows.
  EXPECT_TRUE(near(sheet.pixel(66, 116), kRed));
  EXPECT_TRUE(near(sheet.pixel(182, 116), kBlue));
  EXPECT_TRUE(near(sheet.pixel(66, 16 + 246 + 100), kRed));
  // The second row has only one picture, so (182, 362) shows the sheet's own background.
  EXPECT_FALSE(near(sheet.pixel(182, 16 + 246 + 100), kRed)) << "no fourth picture";
}

}  // namespace
}  // namespace platform::render
