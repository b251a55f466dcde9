// The widgets as a payer sees them: drawn on the screen and checked at sample pixels
// (white text on white, a key without its digit, a card off the screen would show).
#include <gtest/gtest.h>

#include "platform/render/render.hpp"
#include "platform/render/testing/picture_dump.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/views/qv_alert_view_ex.hpp"
#include "plugin/views/qv_keyboard.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_promotion_view.hpp"
#include "plugin/views/qv_string_size.hpp"
#include "plugin/views/qv_toast.hpp"

namespace {

using platform::render::Bitmap;
using platform::render::Rgba;

// A shown window with a white screen.
std::shared_ptr<platform::Window> screen() {
  // The white root view is the background that later ink counts compare against wherever nothing
  // else is drawn.
  auto window = platform::Window::make();
  auto root = platform::ViewController::make();
  root->view()->setBackgroundColor(platform::Color::whiteColor());
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  return window;
}

// Pixels in the rectangle (points) that differ clearly from `background`.
int inkIn(const Bitmap& b, const platform::Rect& r, Rgba background) {
  // Walks device pixels: each point edge is multiplied by the bitmap's scale and truncated, so at
  // scale 2 a 30 x 40 point box covers 60 x 80 pixels. A pixel counts when its summed absolute RGB
  // difference from the background is over 120. For example, grey (200,200,200) on white differs
  // by 165 and counts, while (230,230,230) differs by 75 and does not. Alpha is ignored.
  int n = 0;
  for (int y = static_cast<int>(r.minY() * b.scale); y < static_cast<int>(r.maxY() * b.scale); ++y) {
    for (int x = static_cast<int>(r.minX() * b.scale); x < static_cast<int>(r.maxX() * b.scale); ++x) {
      const Rgba p = b.pixel(x, y);
      n += std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b) > 120;
    }
  }
  return n;
}

TEST(QVWidgetPictures, KeypadShowsEveryKeyWithItsDigit) {
  // QVDataContainer::destory() runs before anything is built, as in the offer test, so this test
  // does not start from a container an earlier test filled.
  QVDataContainer::destory();
  auto window = screen();
  platform::rendertest::PictureOnFailure keep(window);
  auto field = platform::TextField::make({20, 100, 335, 40});
  window->rootViewController()->view()->addSubview(field);
  auto keyboard = QVKeyboard::init();
  field->inputView = keyboard;
  // The keypad appears only once the field holds first responder with the keypad as its input
  // view. Stopping here keeps the pixel checks from reading an empty area.
  ASSERT_TRUE(field->becomeFirstResponder());
  const Bitmap b = platform::render::renderScreen(*window);
  const platform::Rect kb = keyboard->frame();
  // The keypad is taken as docked at the bottom of a 667-point screen, so its window top is 667
  // minus its height. A 216-point keypad, for example, starts at y = 451. Key rectangles from
  // keypad coordinates are shifted down by this amount.
  const double top = 667 - kb.height();
  // Each digit key: the digit in its middle, drawn whole (no two keys look alike, as
  // they would if the digits were cut or ellipsized).
  std::vector<std::vector<std::uint8_t>> faces;
  for (int digit = 0; digit < 10; ++digit) {
    // Digit keys are looked up by a tag equal to their digit, 0 through 9.
    auto key = keyboard->viewWithTag(digit);
    ASSERT_TRUE(key) << digit;
    platform::Rect r = key->convertRect(key->bounds(), keyboard.get());
    r = {r.x(), r.y() + top, r.width(), r.height()};
    // The key's own colour is sampled 4 points inside its top-left corner, away from the digit,
    // and is the background for the ink count.
    const Rgba keyColour = b.at({r.x() + 4, r.y() + 4});
    // This 30 x 40 point box centred on the key must hold more than 20 differing pixels for the
    // digit to count as drawn.
    const platform::Rect middle{r.midX() - 15, r.midY() - 20, 30, 40};
    EXPECT_GT(inkIn(b, middle, keyColour), 20) << "digit " << digit;
    std::vector<std::uint8_t> face;
    // The face is the red channel of each pixel in the box, at a fixed scale of 2 rather than
    // b.scale. Each face must differ from every earlier one.
    for (int y = static_cast<int>(middle.minY() * 2); y < static_cast<int>(middle.maxY() * 2); ++y) {
      for (int x = static_cast<int>(middle.minX() * 2); x < static_cast<int>(middle.maxX() * 2); ++x) face.push_back(b.pixel(x, y).r);
    }
    for (std::size_t other = 0; other < faces.size(); ++other) EXPECT_NE(faces[other], face) << "digits " << other << " and " << digit;
    faces.push_back(face);
  }
  // This counts ink in the band from y = 20 down to the keypad's top and requires it to equal the
  // ink inside the field's frame alone. Any mark elsewhere in the band makes the two counts
  // differ.
  EXPECT_EQ(inkIn(b, {0, 20, 375, top - 20}, {255, 255, 255, 255}), inkIn(b, field->frame(), {255, 255, 255, 255}))
      << "nothing but the field's caret above the keypad";
}

TEST(QVWidgetPictures, AlertCardShowsItsTextsOverTheDimmedScreen) {
  auto window = screen();
  platform::rendertest::PictureOnFailure keep(window);
  // The overlay spans the whole window and is added to the window itself, above the root
  // controller's content.
  auto overlay = QVAlertViewEx::make(window->bounds());
  window->addSubview(overlay);
  overlay->showAlertViewWithTitle("提示", "支付成功", "确定", "取消", {});
  const Bitmap b = platform::render::renderScreen(*window);
  const platform::Rect card = overlay->baseView()->convertRect(overlay->baseView()->bounds(), window.get());
  // The point (5, 600) lies outside the card, where only the white screen shows. Red under 200
  // means the white (255) has been darkened.
  const Rgba dimmed = b.at({5, 600});
  EXPECT_LT(dimmed.r, 200) << "the screen around the card is dimmed";
  // The card colour is taken 12 points in from its left edge at mid-height. Its red must exceed
  // the dim by more than 40: a dim of 127 needs a card above 167.
  const Rgba cardColour = b.at({card.x() + 12, card.midY()});
  EXPECT_GT(cardColour.r, dimmed.r + 40) << "the card stands out";
  for (const auto& label : {overlay->titleLabel(), overlay->messageLabel()}) {
    ASSERT_TRUE(label);
    const platform::Rect r = label->convertRect(label->bounds(), window.get());
    EXPECT_GT(inkIn(b, r, cardColour), 30) << label->text();
  }
  for (const auto& button : {overlay->okButton(), overlay->cancelButton()}) {
    ASSERT_TRUE(button);
    const platform::Rect r = button->convertRect(button->bounds(), window.get());
    // Each button's own fill is sampled 2 points inside its top-left corner, so the title is
    // measured against the button rather than the card.
    EXPECT_GT(inkIn(b, r, b.at({r.x() + 2, r.y() + 2})), 30) << button->currentTitle();
  }
}

TEST(QVWidgetPictures, ALongAlertKeepsItsButtonsOnTheScreenAndItsTextInTheCard) {
  auto window = screen();
  platform::rendertest::PictureOnFailure keep(window);
  auto overlay = QVAlertViewEx::make(window->bounds());
  window->addSubview(overlay);
  std::string text;
  // Fifty repeats of one phrase make a message far taller than the screen, so the card has to
  // handle overflow.
  for (int i = 0; i < 50; ++i) text += "银行拒绝了这张卡片";
  overlay->showAlertViewWithTitle("提示", text, "确定", "取消", {});
  const Bitmap b = platform::render::renderScreen(*window);
  const platform::Rect card = overlay->baseView()->convertRect(overlay->baseView()->bounds(), window.get());
  // At y = 5, inside the top 20-point band, the pixel must still be dimmed, so the card may not
  // grow up into that band.
  EXPECT_LT(b.at({card.x() + 20, 5}).r, 200) << "the status bar's band is dimmed, not covered by the card";
  // This is sampled inside the card's padding, 4 points in and 14 down, above any text.
  const Rgba cardColour = b.at({card.x() + 4, card.y() + 14});
  // The text's first lines fill the card's top; the buttons are drawn at its bottom,
  // on the screen.
  const platform::Rect top = {card.x() + 12, card.y() + 12, card.width() - 24, 60};
  EXPECT_GT(inkIn(b, top, cardColour), 300) << "no text at the card's top";
  for (const auto& button : {overlay->okButton(), overlay->cancelButton()}) {
    ASSERT_TRUE(button);
    const platform::Rect r = button->convertRect(button->bounds(), window.get());
    // Each button's bottom must lie within the window's height, so overflowing text cannot push
    // the buttons off the screen.
    EXPECT_LE(r.maxY(), window->bounds().height());
    EXPECT_GT(inkIn(b, r, b.at({r.x() + 2, r.y() + 2})), 30) << button->currentTitle();
  }
}

TEST(QVWidgetPictures, BarToastAndLoadingCardShowTheirTextsAndPictures) {
  auto window = screen();
  platform::rendertest::PictureOnFailure keep(window);
  auto content = window->rootViewController()->view();
  auto bar = QVNavigationBar::make({0, 20, 375, 44}, std::string("订单支付"));
  content->addSubview(bar);
  auto toast = QVToast::initWithMessage(std::string("网络连接失败"), content);
  toast->show();
  Bitmap b = platform::render::renderScreen(*window);
  // This converts a view's bounds to window coordinates, which the rendered bitmap uses.
  auto inWindow = [&](const platform::ViewRef& v) { return v->convertRect(v->bounds(), window.get()); };
  // The point (2, 22) is just inside the bar's top-left corner, since the bar starts at y = 20.
  const Rgba barColour = b.at({2, 22});
  EXPECT_GT(inkIn(b, inWindow(bar->barTitle()), barColour), 50) << "the bar's title";
  EXPECT_GT(inkIn(b, inWindow(bar->logoImage()), barColour), 20) << "the bar's logo";
  const platform::Rect notice = inWindow(toast->titleLabel());
  // The toast box colour is sampled 2 points left of its label at mid-height, which assumes the
  // box reaches past the label.
  EXPECT_GT(inkIn(b, notice, b.at({notice.x() - 2, notice.midY()})), 50) << "the toast's text on its box";

  // The loading card covers and dims all of it.
  auto overlay = QVAlertViewEx::make(window->bounds());
  window->addSubview(overlay);
  overlay->showLoadingViewWithMessage(std::string("正在加载"), {});
  // b is reassigned here, so the checks below read the screen with the overlay, not the earlier
  // picture.
  b = platform::render::renderScreen(*window);
  const platform::Rect card = inWindow(overlay->baseView());
  const Rgba cardColour = b.at({card.x() + 12, card.y() + 4});
  for (const auto& view : std::vector<platform::ViewRef>{overlay->logoView(), overlay->messageLabel(), overlay->loadingImageView()}) {
    ASSERT_TRUE(view);
    EXPECT_GT(inkIn(b, inWindow(view), cardColour), 20) << view->typeName();
  }
  EXPECT_LT(b.at({2, 600}).r, 200) << "the white screen outside the card is dimmed";
  // The toast holds its view until it is hidden; hide it so nothing outlives the test.
  toast->hide();
}

// Pixels in the rectangle (points) that the test counts as drawn in a colour.
int pixelsIn(const Bitmap& b, const platform::Rect& r, const std::function<bool(Rgba)>& like) {
  // This is the same device-pixel walk as inkIn, but the caller's predicate decides what counts,
  // so tests can tell one colour from another instead of just ink from background.
  int n = 0;
  for (int y = static_cast<int>(r.minY() * b.scale); y < static_cast<int>(r.maxY() * b.scale); ++y)
    for (int x = static_cast<int>(r.minX() * b.scale); x < static_cast<int>(r.maxX() * b.scale); ++x) n += like(b.pixel(x, y));
  return n;
}

TEST(QVWidgetPictures, OfferShowsItsAmountInTheServersColourAndItsLinkInTheBarColour) {
  QVDataContainer::destory();
  auto window = screen();
  platform::rendertest::PictureOnFailure keep(window);
  // A single option whose rel_value_style holds a hex colour: rel_value should take that colour
  // while rel_label keeps the body colour.
  platform::Json option = {{"label", "减10元"}, {"value", "p10"}, {"rel_label", "实付："}, {"rel_value", "90.00元"}, {"rel_value_style", "FF6600"}};
  platform::Json content = {{"label", "优惠"},
                            {"name", "promo"},
                            {"checked", "0"},
                            {"url", {{"href", "https://pay.test/rules"}, {"label", "活动说明"}}},
                            {"default_item_idx", 0},
                            {"items", platform::Json::array({platform::Json{{"options", platform::Json::array({option})}}})}};
  auto offer = QVPromotionView::make({0, 100, 375, 0}, content, 0, QVPromotionView::kPromotion);
  window->rootViewController()->view()->addSubview(offer);
  const Bitmap b = platform::render::renderScreen(*window);
  auto inWindow = [&](const platform::ViewRef& v) { return v->convertRect(v->bounds(), window.get()); };

  const platform::Rect amount = inWindow(offer->amountLabel());
  // The label part is measured at 16 points with a 1000-point limit, so it stays one line.
  // Everything right of it in the amount label is taken as the value.
  const double labelWidth = sizeWithFontSize("实付：", 16, 1000).width;
  const platform::Rect labelPart{amount.x(), amount.y(), labelWidth, amount.height()};
  const platform::Rect valuePart{amount.x() + labelWidth, amount.y(), amount.width() - labelWidth, amount.height()};
  // The classes are checked both ways: each part needs over 40 pixels of its own class and none of
  // the other. A value in body colour, or a tinted label, therefore fails.
  const auto orange = [](Rgba p) { return p.r > 200 && p.g > 60 && p.g < 150 && p.b < 60; };
  // Grey means channels within 12 of each other and red under 110. Light antialiased edges on
  // white fall outside both classes.
  const auto darkGrey = [](Rgba p) { return p.r < 110 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12; };
  EXPECT_GT(pixelsIn(b, valuePart, orange), 40) << "the value in the server's colour";
  EXPECT_EQ(pixelsIn(b, valuePart, darkGrey), 0) << "the value in the body colour";
  EXPECT_GT(pixelsIn(b, labelPart, darkGrey), 40) << "the label in the body colour";
  EXPECT_EQ(pixelsIn(b, labelPart, orange), 0);

  auto link = std::dynamic_pointer_cast<platform::Button>(platform::uitest::findByText(offer, "活动说明"));
  ASSERT_TRUE(link);
  // The link's own part of the row (the switch, in the bar colour too, begins just after it).
  platform::Rect linkArea = inWindow(link);
  // The link area is cut at the switch image's left edge when that edge falls inside the link's
  // frame, so the blue switch is not counted as the link.
  linkArea.size.width = std::min(linkArea.maxX(), inWindow(offer->checkBox()->switchImage()).minX()) - linkArea.x();
  const auto barBlue = [](Rgba p) { return p.b > p.r + 60 && p.b > 150; };
  EXPECT_GT(pixelsIn(b, linkArea, barBlue), 40) << "the link in the bar colour";
  // Highlighting is set directly, without a touch, then the screen is rendered again to check the
  // pressed colours.
  link->setHighlighted(true);
  const Bitmap pressed = platform::render::renderScreen(*window);
  EXPECT_EQ(pixelsIn(pressed, linkArea, barBlue), 0) << "a pressed link turns dark";
  EXPECT_GT(pixelsIn(pressed, linkArea, darkGrey), 40);
}

}  // namespace
