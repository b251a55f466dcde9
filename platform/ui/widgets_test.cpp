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
#include "platform/ui/views_test_support.hpp"

// Toolbars, image views, activity indicators, label text rects, layers, button images and
// flexible views.
namespace platform {
namespace {

struct ItemRecorder {
  int taps = 0;
  void tapped(BarButtonItem&) { ++taps; }
};

TEST(Toolbars, FlexibleSpacePushesDoneRightAndTapsReachTheTarget) {
  auto bar = Toolbar::make({0, 0, 320, 44});
  auto done = BarButtonItem::system(BarButtonSystemItem::Done);
  auto recorder = std::make_shared<ItemRecorder>();
  done->setTarget(recorder, &ItemRecorder::tapped);
  auto title = BarButtonItem::withTitle("ab");
  bar->setItems({title, BarButtonItem::system(BarButtonSystemItem::FlexibleSpace), done});
  bar->layoutIfNeeded();
  // "Done": D 11.05 + o, n, e 8.5 each = 36.55, plus 16; "ab": 17 + 16.
  auto doneView = bar->viewForItem(*done);
  ASSERT_TRUE(doneView);
  expectRect(doneView->frame(), 320 - 12 - 52.55, 7, 52.55, 30);
  expectRect(bar->viewForItem(*title)->frame(), 12, 7, 33, 30);
  View::deliverTap(bar, {300, 20});
  EXPECT_EQ(recorder->taps, 1);
  done->enabled = false;
  done->sendAction();
  EXPECT_EQ(recorder->taps, 1);
}

TEST(ImageViews, FramesFollowTheClockAndRepeatsEnd) {
  RunLoop::main().useManualClock();
  std::vector<ImageRef> frames = {Image::ofColor(Color::redColor()), Image::ofColor(Color::blueColor()), Image::ofColor(Color::blackColor())};
  auto still = Image::ofColor(Color::whiteColor());
  auto view = ImageView::make(still);
  view->animationImages = frames;
  view->animationDuration = 0.3;
  view->animationRepeatCount = 2;
  view->startAnimating();
  // Frame k of 3 shows from k * 0.1 s; after two rounds the still image is back.
  struct Step {
    double advance;
    ImageRef shown;
  };
  for (const Step& step : std::vector<Step>{{0, frames[0]}, {0.1, frames[1]}, {0.15, frames[2]}, {0.05, frames[0]}, {0.29, frames[2]}, {0.01, still}}) {
    RunLoop::main().advance(step.advance);
    EXPECT_EQ(view->displayedImage(), step.shown) << "at " << RunLoop::main().now();
  }
  EXPECT_FALSE(view->isAnimating());
  // Without a duration a frame lasts 1/30 s; a repeat count of 0 runs until stopped.
  view->animationDuration = 0;
  view->animationRepeatCount = 0;
  view->startAnimating();
  RunLoop::main().advance(10 + 1.5 / 30);  // mid-frame
  EXPECT_EQ(view->displayedImage(), frames[1]);
  view->stopAnimating();
  EXPECT_EQ(view->displayedImage(), still);
}

TEST(ActivityIndicators, HiddenWhileStoppedUnlessAskedNotTo) {
  auto spinner = ActivityIndicator::make(ActivityIndicatorStyle::WhiteLarge);
  EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
  spinner->startAnimating();
  spinner->stopAnimating();
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_FALSE(spinner->isAnimating());
}

TEST(Labels, TextRectHooksPlaceAndWrapTheText) {
  const Font font = Font::systemFont(10);
  const double lineHeight = font.lineHeight();
  struct Case {
    TextAlignment alignment;
    double x;
  };
  const double w = textWidth("ab cd", font);
  for (const Case& c : std::vector<Case>{{TextAlignment::Natural, 0}, {TextAlignment::Center, (100 - w) / 2}, {TextAlignment::Right, 100 - w}}) {
    auto label = Label::make({0, 0, 100, 40});
    label->setFont(font);
    label->setText("ab cd");
    label->setTextAlignment(c.alignment);
    label->layoutIfNeeded();
    expectRect(label->textRect(), c.x, (40 - lineHeight) / 2, w, lineHeight);
  }
  // A subclass that insets the text rectangle narrows the width the text wraps in.
  struct Inset : Label {
    using Label::Label;
    Rect textRectForBounds(const Rect& bounds, int lines) const override {
      return Label::textRectForBounds({bounds.x() + 40, bounds.y(), bounds.width() - 40, bounds.height()}, lines);
    }
  };
  auto plain = Label::make({0, 0, 100, 40});
  auto inset = std::make_shared<Inset>(Rect{0, 0, 100, 40});
  for (auto& label : {std::static_pointer_cast<Label>(plain), std::static_pointer_cast<Label>(inset)}) {
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setText("ab cd ef gh ij kl");  // 72.5 points
    label->layoutIfNeeded();
  }
  EXPECT_EQ(plain->lines().size(), 1u);
  EXPECT_GT(inset->lines().size(), 1u);
  EXPECT_GE(inset->textRect().x(), 40);
}

TEST(Layers, SublayersMoveRatherThanDuplicate) {
  auto view = View::make({0, 0, 100, 50});
  auto gradient = GradientLayer::make();
  gradient->colors = {Color::redColor(), Color::blueColor()};
  auto badge = Layer::make();
  view->layer().addSublayer(badge);
  view->layer().insertSublayer(gradient, 0);  // a background gradient goes behind
  EXPECT_EQ(view->layer().sublayers(), (std::vector<std::shared_ptr<Layer>>{gradient, badge}));
  EXPECT_EQ(gradient->superlayer().get(), &view->layer());
  // Adding to another layer moves it; adding again moves it to the top.
  auto other = View::make();
  other->layer().addSublayer(gradient);
  EXPECT_EQ(view->layer().sublayers(), (std::vector<std::shared_ptr<Layer>>{badge}));
  view->layer().addSublayer(gradient);
  view->layer().addSublayer(badge);
  EXPECT_TRUE(other->layer().sublayers().empty());
  EXPECT_EQ(view->layer().sublayers(), (std::vector<std::shared_ptr<Layer>>{gradient, badge}));
  badge->removeFromSuperlayer();
  badge->removeFromSuperlayer();
  EXPECT_EQ(badge->superlayer(), nullptr);
  EXPECT_EQ(view->layer().sublayers().size(), 1u);
  EXPECT_EQ(view->layer().sublayers()[0]->typeName(), "GradientLayer");
}

// A view's look reads the same whether or not anything has asked for its layer yet, and
// the layer, once there, is the one that keeps what was set through the view.
TEST(Layers, AViewReadsItsLayerDefaultsUntilOneIsAskedFor) {
  auto view = View::make({0, 0, 10, 10});
  const View& seen = *view;
  EXPECT_EQ(seen.alpha(), 1);
  EXPECT_FALSE(seen.clipsToBounds());
  EXPECT_EQ(seen.layer().cornerRadius, 0);
  EXPECT_TRUE(seen.layer().sublayers().empty());
  EXPECT_EQ(View::make()->layer().opacity, 1);
  view->setAlpha(0.5);
  view->setClipsToBounds(true);
  Layer& layer = view->layer();
  EXPECT_EQ(&layer, &seen.layer());
  EXPECT_EQ(layer.opacity, 0.5);
  EXPECT_TRUE(layer.masksToBounds);
  layer.cornerRadius = 4;
  EXPECT_EQ(seen.layer().cornerRadius, 4);
  // Another view's untouched layer is not this one.
  EXPECT_EQ(std::as_const(*View::make()).layer().cornerRadius, 0);
  EXPECT_EQ(std::as_const(*View::make()).alpha(), 1);
}

// Image insets give the image its room; a picture larger than that room shrinks into it
// with its shape kept (the plugin's bar buttons lay out 33 x 60 pixels as 11 x 20 points).
TEST(Buttons, ImageInsetsThatLeaveLessRoomShrinkTheImageIntoIt) {
  const struct {
    const char* name;
    Size image;
    EdgeInsets insets;
    Rect expected;
  } cases[] = {
      {"no insets: its own size, centred", {20, 10}, {}, {30, 17, 20, 10}},
      {"insets that only move it", {20, 10}, {0, 10, 0, -10}, {40, 17, 20, 10}},
      {"the bar's back button", {33, 60}, {12, 15, 12, 54}, {15, 12, 11, 20}},
      {"room of another shape: fitted, centred", {40, 40}, {0, 0, 0, 60}, {0, 12, 20, 20}},
  };
  for (const auto& c : cases) {
    auto button = Button::make(ButtonType::Custom, {0, 0, 80, 44});
    button->setImage(Image::ofColor(Color::redColor(), c.image), ControlState::Normal);
    button->imageEdgeInsets = c.insets;
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageRect(), c.expected) << c.name;
  }
}

// A view with a flexible width or height follows its superview's size by the same amount;
// one without keeps its frame, and the margins of all stay.
TEST(Views, FlexibleViewsFollowTheirSuperviewsSize) {
  auto parent = View::make({0, 0, 375, 667});
  auto fills = View::make({0, 0, 375, 667});
  fills->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
  auto wide = View::make({20, 170, 335, 44});
  wide->setAutoresizingMask(View::FlexibleWidth);
  auto fixed = View::make({20, 20, 100, 100});
  for (const auto& v : {fills, wide, fixed}) parent->addSubview(v);
  parent->setFrame({0, 0, 667, 375});
  EXPECT_EQ(fills->frame(), (Rect{0, 0, 667, 375}));
  EXPECT_EQ(wide->frame(), (Rect{20, 170, 627, 44}));
  EXPECT_EQ(fixed->frame(), (Rect{20, 20, 100, 100}));
  parent->setFrame({0, 0, 375, 667});
  EXPECT_EQ(fills->frame(), (Rect{0, 0, 375, 667}));
  EXPECT_EQ(wide->frame(), (Rect{20, 170, 335, 44}));
}

}  // namespace
}  // namespace platform
