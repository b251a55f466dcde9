/*
 * Exercises the plugin's overlays and bars through the platform's test helpers. It covers the
 * QVAlertViewEx card layout, taps, long-text scrolling and rotation; QVToast box sizes and timed
 * removal; QVNavController orientation, keyboard relay and size transitions; and QVNavigationBar
 * layout. The tests share global state: Device::profile, QVDataContainer's BundleConfig,
 * defaultOrientation and toRotationSize, the main run loop's manual clock and the recorded
 * animations. They reset it with Device::reset or QVDataContainer::destory where a later check
 * depends on it. Expected frames are worked out from a 375×667 phone or a 768×1024 tablet screen.
 */
#include <gtest/gtest.h>

#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/text_field.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_alert_view_ex.hpp"
#include "plugin/views/qv_label.hpp"
#include "plugin/views/qv_nav_controller.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_toast.hpp"

using platform::Color;
using platform::Device;
using platform::Json;
using platform::Rect;

namespace {

// The card is centred on the display whatever the overlay's frame; owners pass the display.
std::shared_ptr<QVAlertViewEx> overlayOn(const platform::ViewRef& screen, const Rect& frame = {0, 0, 375, 667}) {
  // The overlay is attached before any show call, so the tests can check its superview and hit its
  // buttons through the screen.
  auto overlay = QVAlertViewEx::make(frame);
  screen->addSubview(overlay);
  return overlay;
}

// The real size of image 20008, the logo that the loading card lays out around and that the
// platform bar carries.
platform::Size logoSize() { return realSize(*QVImageManager::instance()->imageNamed(20008)); }

}  // namespace

TEST(QVAlertViewExTest, CardGeometry) {
  // 16-pt lines are 20 pt high; "提示" and "请稍候..." fit on one line.
  struct Case {
    bool tablet, loading;
    Text title, message, ok, cancel;
    // Heights add up from the top. A loading card is a 12 margin, the logo, 12, a 20-pt message
    // line, 12, the 34-pt loading image and 12. An alert with title and message is 12 + 20 + 12 +
    // 20 + 12 + 56 + 12 = 144. With nothing at all only the two 12-pt margins remain, giving 24.
    double width, height;
  } cases[] = {
      {false, true, {}, "请稍候...", {}, {}, 270, 12 + logoSize().height + 12 + 20 + 12 + 34 + 12},
      {false, true, {}, {}, {}, {}, 270, 12 + logoSize().height + 12 + 34 + 12},
      {false, false, "提示", "余额不足", "确定", "取消", 270, 12 + 20 + 12 + 20 + 12 + 56 + 12},
      {false, false, {}, "余额不足", "确定", {}, 270, 12 + 20 + 12 + 56 + 12},
      {false, false, {}, {}, {}, {}, 270, 24},
      {true, false, "提示", "余额不足", "确定", "取消", 320, 144},
      {true, true, {}, "请稍候...", {}, {}, 320, 12 + logoSize().height + 12 + 20 + 12 + 34 + 12},
  };
  for (const auto& c : cases) {
    Device::reset();
    if (c.tablet) Device::profile().idiom = platform::Idiom::Pad, Device::profile().screenSize = {768, 1024};
    auto screen = platform::View::make({0, 0, 375, 667});
    auto overlay = overlayOn(screen, {0, 0, 100, 100});
    if (c.loading) {
      overlay->showLoadingViewWithMessage(c.message, {});
    } else {
      overlay->showAlertViewWithTitle(c.title, c.message, c.ok, c.cancel, {});
    }
    // The expected centre is the display's, not the 100×100 overlay frame's: (187.5, 333.5) on the
    // phone and (384, 512) on the tablet. A 270×144 phone card therefore starts at (52.5, 261.5).
    double cx = c.tablet ? 384 : 187.5, cy = c.tablet ? 512 : 333.5;
    EXPECT_EQ(overlay->baseView()->frame(), (Rect{cx - c.width / 2, cy - c.height / 2, c.width, c.height}))
        << c.tablet << c.loading << c.title.value_or("-") << c.message.value_or("-");
    // The dimming view is 60 % opaque and covers exactly the overlay's own frame.
    EXPECT_DOUBLE_EQ(overlay->opacityView()->alpha(), 0.6);
    EXPECT_EQ(overlay->opacityView()->frame(), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(overlay->subLayer()->shadowOffset, (platform::Size{0, 10}));
    // The shadow layer is the card's first sublayer, so it is drawn before the card's other
    // sublayers.
    EXPECT_EQ(overlay->baseView()->layer().sublayers().front(), overlay->subLayer());
  }
}

TEST(QVAlertViewExTest, AlertRowsAndLoadingContent) {
  auto screen = platform::View::make({0, 0, 375, 667});
  auto two = overlayOn(screen);
  two->showAlertViewWithTitle("提示", "余额不足", "确定", "取消", {});
  // Card 144 high: the separator 44 above the bottom, the buttons below it.
  EXPECT_EQ(two->titleLabel()->frame(), (Rect{12, 12, 246, 20}));
  EXPECT_EQ(two->messageLabel()->frame(), (Rect{12, 44, 246, 20}));
  // The 1-pt line at y 100 lies above the buttons, which start at 101. Cancel takes the left 135,
  // and OK starts at 136, past the vertical 1-pt divider.
  EXPECT_EQ(two->cancelButton()->frame(), (Rect{0, 101, 135, 44}));
  EXPECT_EQ(two->okButton()->frame(), (Rect{136, 101, 135, 44}));
  std::vector<Rect> lines;
  for (auto& v : two->baseView()->subviews()) {
    if (v->typeName() == "QVLineView") lines.push_back(v->frame());
  }
  // Two divider lines: the full-width separator above the buttons and the vertical one between
  // them.
  EXPECT_EQ(lines, (std::vector<Rect>{{0, 100, 270, 1}, {135, 101, 1, 44}}));
  EXPECT_EQ(two->okButton()->titleColorForState(platform::Normal), Color::rgb(92, 163, 218));

  auto one = overlayOn(screen);
  one->showAlertViewWithTitle({}, "余额不足", {}, "取消", {});
  EXPECT_FALSE(one->okButton());
  // A single button spans the whole 270. With no title, the message moves up to y 24.
  EXPECT_EQ(one->cancelButton()->frame(), (Rect{0, 69, 270, 44}));
  EXPECT_EQ(one->messageLabel()->frame().y(), 24);

  // The colour string has spaces around it and still reads as ff0000. The loading card's first
  // subview shows it at alpha 0.7.
  QVDataContainer::instance()->BundleConfig = Json{{"NavigationBarColors", " ff0000\n"}};
  auto loading = overlayOn(screen);
  loading->showLoadingViewWithMessage("请稍候...", {});
  platform::Size logo = logoSize();
  EXPECT_EQ(loading->logoView()->frame(), (Rect{(270 - logo.width) / 2, 12, logo.width, logo.height}));
  // The message sits 12 below a logo that starts at 12, floored to whole points.
  EXPECT_EQ(loading->messageLabel()->frame(), (Rect{12, std::floor(logo.height + 24), 246, 20}));
  EXPECT_EQ(loading->messageLabel()->textColor(), Color::whiteColor());
  // The loading image comes 12 below the 20-pt message line: y = logo + 24 + 12 + 20.
  EXPECT_EQ(loading->loadingImageView()->frame().y(), logo.height + 36 + 20);
  EXPECT_EQ(loading->baseView()->subviews().front()->backgroundColor(), Color::rgb(255, 0, 0, 0.7));
  EXPECT_FALSE(loading->okButton() || loading->cancelButton());
  // destory clears BundleConfig, so the later bar tests start from the default colour.
  QVDataContainer::destory();
}

namespace {
// Counts taps, so the tests can check that each tap reaches the delegate once.
struct AlertDelegate : QVAlertViewExDelegate {
  int ok = 0, cancel = 0;
  void buttonOKClicked() override { ++ok; }
  void buttonCancelClicked() override { ++cancel; }
};
}  // namespace

TEST(QVAlertViewExTest, TapsGoToTheBlockWithTheServerActionsAndTheOverlayStays) {
  auto screen = platform::View::make({0, 0, 375, 667});
  auto overlay = overlayOn(screen);
  std::vector<Text> actions;
  // The func button's empty action arrives in the block as nullopt, and the cancel button's
  // "close" arrives as written.
  overlay->showAlertViewWithItem({{"title", "提示"}, {"text", "确认支付？"}, {"func", {{"label", "确定"}, {"action", ""}}},
                                  {"cancel", {{"label", "取消"}, {"action", "close"}}}},
                                 [&](const Text& action) { actions.push_back(action); });
  ASSERT_TRUE(overlay->okButton() && overlay->cancelButton());
  EXPECT_EQ(overlay->okButton()->currentTitle(), "确定");
  EXPECT_TRUE(platform::uitest::tap(overlay->okButton()));
  EXPECT_TRUE(platform::uitest::tap(overlay->okButton()));
  EXPECT_TRUE(platform::uitest::tap(overlay->cancelButton()));
  // Taps report their actions but do not close the card; only dismissAlertView detaches the
  // overlay.
  EXPECT_EQ(actions, (std::vector<Text>{std::nullopt, std::nullopt, "close"}));
  EXPECT_EQ(overlay->superview(), screen);
  overlay->dismissAlertView();
  EXPECT_FALSE(overlay->superview());

  // Without a block the delegate hears each tap.
  auto delegate = std::make_shared<AlertDelegate>();
  auto delegated = overlayOn(screen);
  // With a delegate and no block, each tap goes to the matching delegate method, and the overlay
  // also stays up.
  delegated->showAlertViewWithTitle("提示", {}, "确定", "取消", delegate);
  EXPECT_TRUE(platform::uitest::tap(delegated->okButton()));
  EXPECT_TRUE(platform::uitest::tap(delegated->okButton()));
  EXPECT_TRUE(platform::uitest::tap(delegated->cancelButton()));
  EXPECT_EQ(delegate->ok, 2);
  EXPECT_EQ(delegate->cancel, 1);
  EXPECT_EQ(delegated->superview(), screen);

}

namespace {
// Builds the long texts by repeating a piece, so their lengths are known.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}
}  // namespace

TEST(QVAlertViewExTest, ALongTextScrollsInsideACardThatKeepsItsButtonsOnScreen) {
  const std::string latin = repeated("The bank refused this card. ", 36);  // about 1,000 characters
  const std::string chinese = repeated("银行拒绝了这张卡片", 50);             // 450 characters
  struct Case {
    const char* name;
    bool tablet;
    Text title, message;
  } cases[] = {
      {"latin message", false, "提示", latin},
      {"chinese message", false, "提示", chinese},
      {"long title and message", false, chinese, latin},
      {"tablet", true, "提示", latin + chinese},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device::reset();
    if (c.tablet) Device::profile().idiom = platform::Idiom::Pad, Device::profile().screenSize = {768, 1024};
    const platform::Size screenSize = Device::profile().screenSize;
    auto screen = platform::View::make({{0, 0}, screenSize});
    auto overlay = overlayOn(screen, {{0, 0}, screenSize});
    auto delegate = std::make_shared<AlertDelegate>();
    overlay->showAlertViewWithTitle(c.title, c.message, "确定", "取消", delegate);

    // The card keeps a 12-pt margin clear of the status bar at top and bottom, and it stays
    // centred vertically.
    const Rect card = overlay->baseView()->frame();
    const double bar = QVUtils::statusBarHeight();
    EXPECT_GE(card.minY(), bar + 12) << "the card clears the status bar";
    EXPECT_LE(card.maxY(), screenSize.height - bar - 12);
    EXPECT_DOUBLE_EQ(card.midY(), screenSize.height / 2);
    // Both buttons lie on the screen and take the payer's taps.
    EXPECT_TRUE(platform::uitest::tap(overlay->okButton()));
    EXPECT_TRUE(platform::uitest::tap(overlay->cancelButton()));
    EXPECT_EQ(delegate->ok, 1);
    EXPECT_EQ(delegate->cancel, 1);
    // The whole text is there to scroll through, above the buttons' line.
    auto scroll = overlay->textScrollView();
    // Title and message both move into the scroll view. Its content reaches 12 below the message
    // and is taller than its visible frame.
    ASSERT_TRUE(scroll);
    EXPECT_EQ(overlay->messageLabel()->superview(), scroll);
    EXPECT_EQ(overlay->titleLabel()->superview(), scroll);
    EXPECT_GE(scroll->contentSize().height, overlay->messageLabel()->frame().maxY() + 12);
    EXPECT_GT(scroll->contentSize().height, scroll->frame().height());
    // The scroll view ends at least 1 pt above the buttons, leaving room for the separator line.
    EXPECT_LE(scroll->frame().maxY(), overlay->okButton()->frame().minY() - 1);
    EXPECT_TRUE(scroll->clipsToBounds());
  }
  Device::reset();

  // A text that fits keeps the card as it was, without a scroll view.
  auto screen = platform::View::make({0, 0, 375, 667});
  auto shortOne = overlayOn(screen);
  shortOne->showAlertViewWithTitle("提示", "余额不足", "确定", {}, {});
  EXPECT_FALSE(shortOne->textScrollView());
  EXPECT_EQ(shortOne->messageLabel()->superview(), shortOne->baseView());
}

TEST(QVAlertViewExTest, AMessageBoxWithoutAButtonGetsTheOverlaysOwnOKWithoutAnAction) {
  auto screen = platform::View::make({0, 0, 375, 667});
  // Each box here lacks a usable labelled button. It falls back to one full-width OK titled 确定
  // with no title label, a 112-pt card, and a tap that reports nullopt.
  const std::vector<std::pair<const char*, Json>> boxes{
      {"no buttons", {{"text", "失败"}}},
      {"buttons of the wrong type", {{"text", "失败"}, {"func", "not a box"}, {"cancel", 3}}},
      {"buttons without labels", {{"text", "失败"}, {"func", {{"action", "acceptlimit"}}}, {"cancel", {{"action", "init"}}}}},
      {"empty labels", {{"text", "失败"}, {"func", {{"label", ""}, {"action", "acceptlimit"}}}, {"cancel", {{"label", ""}}}}},
  };
  for (const auto& [name, box] : boxes) {
    SCOPED_TRACE(name);
    auto overlay = overlayOn(screen);
    std::vector<Text> actions;
    overlay->showAlertViewWithItem(box, [&](const Text& action) { actions.push_back(action); });
    ASSERT_TRUE(overlay->okButton());
    EXPECT_FALSE(overlay->cancelButton());
    EXPECT_FALSE(overlay->titleLabel());
    EXPECT_EQ(overlay->okButton()->currentTitle(), "确定");
    EXPECT_EQ(overlay->okButton()->frame().width(), overlay->mWidth()) << "one button spans the card";
    // 12 + 20 + 12 + 56 + 12 = 112: a one-line message and the button row, with no title.
    EXPECT_EQ(overlay->mHeight(), 12 + 20 + 12 + 56 + 12);
    EXPECT_TRUE(platform::uitest::tap(overlay->okButton()));
    EXPECT_EQ(actions, std::vector<Text>{std::nullopt});
    overlay->dismissAlertView();
  }

  // One labelled button is enough: the other stays out and no OK is added.
  auto cancelOnly = overlayOn(screen);
  // The func button with an empty label is dropped. The labelled cancel shows alone, and no
  // fallback OK appears.
  cancelOnly->showAlertViewWithItem({{"text", "失败"}, {"func", {{"label", ""}}}, {"cancel", {{"label", "取消"}, {"action", "init"}}}},
                                    [](const Text&) {});
  EXPECT_FALSE(cancelOnly->okButton());
  ASSERT_TRUE(cancelOnly->cancelButton());
  EXPECT_EQ(cancelOnly->cancelButton()->currentTitle(), "取消");
}

TEST(QVAlertViewExTest, RotationFollowsTheRotatedScreen) {
  auto screen = platform::View::make({0, 0, 375, 667});
  auto overlay = overlayOn(screen);
  overlay->showAlertViewWithTitle("提示", "余额不足", "确定", {}, {});
  // Rotation reads the target size from the container, not from the screen, so the test sets the
  // landscape 667×375. The 270×144 card then starts at (198.5, 115.5).
  QVDataContainer::instance()->toRotationSize = {667, 375};
  overlay->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.4);
  EXPECT_EQ(overlay->opacityView()->frame(), (Rect{0, 0, 667, 375}));
  EXPECT_EQ(overlay->baseView()->frame(), (Rect{333.5 - 135, 187.5 - 72, 270, 144}));
  const auto& animation = platform::Animations::recorded().back();
  EXPECT_EQ(animation.name, "BaseView");
  EXPECT_DOUBLE_EQ(animation.duration, 0.4);
  QVDataContainer::destory();
}

TEST(QVToastTest, BoxGeometryByKind) {
  auto screen = platform::View::make({0, 0, 400, 600});
  struct Case {
    std::shared_ptr<QVToast> toast;
    // The expected box size, which is centred on the screen.
    platform::Size box;
  } cases[] = {
      {QVToast::initWithStayMessage("abcdefghij", screen), {90, 37}},  // 10 letters of 7 pt, one 17-pt line
      {QVToast::initWithMessage(std::nullopt, screen), {20, 20}},
      {QVToast::initWithLoadingMessage(std::nullopt, screen), {60, 60}},
      {QVToast::initWithLoadingMessage("abcdefghij", screen), {90, 77}},
      {QVToast::initWithStayMessage(std::string(40, 'a'), screen), {265, 54}},  // 280 pt: 35 letters fit in 250
  };
  for (const auto& c : cases) {
    // Every box is centred at x 200, y 318 on the 400×600 screen, and the background view covers
    // the whole screen.
    EXPECT_EQ(c.toast->contentView()->frame(), (Rect{200 - c.box.width / 2, 318 - c.box.height / 2, c.box.width, c.box.height}));
    EXPECT_EQ(c.toast->backgroundView()->frame(), (Rect{0, 0, 400, 600}));
    // The background view is the toast's first subview, behind the box, and every fresh toast
    // starts transparent until show.
    EXPECT_EQ(c.toast->subviews().front(), c.toast->backgroundView());
    EXPECT_DOUBLE_EQ(c.toast->alpha(), 0);
  }
  // The title is inset 10 on each side of the box: 70 + 2·10 = 90 wide and 17 + 2·10 = 37 high.
  EXPECT_EQ(cases[0].toast->titleLabel()->frame(), (Rect{10, 10, 70, 17}));
}

TEST(QVToastTest, NoticesRemoveThemselvesAfterTheFadeAndTaps) {
  auto& loop = platform::RunLoop::main();
  // The manual clock lets advance() decide exactly when the timed removals fire.
  loop.useManualClock();
  auto stayScreen = platform::View::make({0, 0, 375, 667});
  auto noticeScreen = platform::View::make({0, 0, 375, 667});
  auto stay = QVToast::initWithStayMessage("到账", stayScreen);
  auto notice = QVToast::initWithMessage("提示", noticeScreen);
  auto loading = QVToast::initWithLoadingMessage("处理中", stayScreen);
  stay->show();
  // show fades the toast in with a 0.25-s animation named "block" and puts it on top of the
  // screen's subviews.
  EXPECT_DOUBLE_EQ(stay->alpha(), 1);
  EXPECT_EQ(platform::Animations::recorded().back().name, "block");
  EXPECT_DOUBLE_EQ(platform::Animations::recorded().back().duration, 0.25);
  EXPECT_EQ(stayScreen->subviews().back(), stay);

  // A tap on the stay notice does nothing; one on the notice removes it at once.
  EXPECT_EQ(platform::uitest::tapAt(stayScreen, {187, 100}), stay->backgroundView());
  EXPECT_EQ(stay->superview(), stayScreen);
  loop.advance(0.1);
  notice->show();
  platform::uitest::tapAt(noticeScreen, {187, 100});
  EXPECT_FALSE(notice->superview());

  loop.advance(1.64);  // t = 1.74
  EXPECT_EQ(stay->superview(), stayScreen);
  loading->show();
  loop.advance(0.02);  // t = 1.76: 0.25 s fade plus 1.5 s
  EXPECT_FALSE(stay->superview());
  loop.advance(10);
  EXPECT_FALSE(notice->superview());  // its late removal changes nothing
  // The loading toast does not time out: ten seconds later it is still shown.
  EXPECT_EQ(loading->superview(), stayScreen);
  loading->dismiss();
  loading->hide();
  EXPECT_FALSE(loading->superview());
}

// Only their factories make these views, so none exists without the parts its
// operations use: a passkey that no other caller can make guards each constructor.
static_assert(!std::is_default_constructible_v<QVAlertViewEx>);
static_assert(!std::is_constructible_v<QVAlertViewEx, Rect>);
static_assert(!std::is_constructible_v<QVNavigationBar, Rect>);
static_assert(!std::is_default_constructible_v<QVPasskey<QVAlertViewEx>>);
static_assert(!std::is_default_constructible_v<QVPasskey<QVNavigationBar>>);
static_assert(!std::is_default_constructible_v<QVPasskey<QVToast>>);

TEST(QVToastTest, WithoutATargetViewNothingShows) {
  auto& loop = platform::RunLoop::main();
  loop.useManualClock();
  // With no target view, every kind is still built with its parts, but show and dismiss leave it
  // unattached and transparent.
  for (auto toast : {QVToast::initWithStayMessage("到账", nullptr), QVToast::initWithMessage("提示", nullptr),
                     QVToast::initWithLoadingMessage(std::nullopt, nullptr)}) {
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->contentView() && toast->backgroundView() && toast->titleLabel());
    toast->show();
    EXPECT_FALSE(toast->superview());
    EXPECT_DOUBLE_EQ(toast->alpha(), 0);
    loop.advance(2);
    toast->dismiss();
    EXPECT_FALSE(toast->superview());
  }
}

TEST(QVNavControllerTest, OrientationIsFixed) {
  using platform::Orientation;
  struct Case {
    platform::Idiom idiom;
    Orientation opened;
    unsigned mask;
    // The only orientation shouldAutorotateToInterfaceOrientation accepts.
    Orientation allowed;
  } cases[] = {
      {platform::Idiom::Phone, Orientation::LandscapeLeft, 2, Orientation::Portrait},
      {platform::Idiom::Pad, Orientation::LandscapeLeft, 16, Orientation::LandscapeLeft},
      {platform::Idiom::Pad, Orientation::Portrait, 2, Orientation::Portrait},
  };
  // The phone ignores the LandscapeLeft it was opened in and allows portrait alone, with mask 2.
  // The tablet allows exactly the orientation it was opened in: 16 for LandscapeLeft, 2 for
  // Portrait.
  for (const auto& c : cases) {
    Device::profile().idiom = c.idiom;
    QVDataContainer::instance()->defaultOrientation = c.opened;
    auto nav = QVNavController::initWithRootViewController(platform::ViewController::make());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), c.mask);
    for (auto o : {Orientation::Portrait, Orientation::PortraitUpsideDown, Orientation::LandscapeLeft, Orientation::LandscapeRight}) {
      EXPECT_EQ(nav->shouldAutorotateToInterfaceOrientation(o), o == c.allowed);
    }
    EXPECT_EQ(nav->preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    // The platform bar shows the logo, image 20008.
    const auto background = nav->navigationBar()->backgroundImage();
    ASSERT_TRUE(background);
    // The image's size and its pixels must both match image 20008 itself.
    EXPECT_EQ(background->size(), (platform::Size{459, 120}));
    const auto pixels = background->rgbaPixels();
    EXPECT_FALSE(pixels.empty());
    EXPECT_EQ(pixels, QVImageManager::instance()->imageNamed(20008)->rgbaPixels());
  }
  QVDataContainer::destory();
}

namespace {
// A stack screen that answers both keyboard relays and records the notification names that reach
// it, with panel returned as its pull list.
struct Screen : platform::ViewController, QVNavScreen {
  platform::ViewRef panel = platform::View::make();
  std::vector<std::string> heard;
  platform::ViewRef pullListView() override { return panel; }
  bool keyBoardWillChangeFrame(const platform::Notification& n) override { return heard.push_back(n.name), true; }
  bool keyboareWillHide(const platform::Notification& n) override { return heard.push_back(n.name), true; }
};
}  // namespace

TEST(QVNavControllerTest, KeyboardReachesOnlyTheTopScreenThatAnswers) {
  auto& center = platform::NotificationCenter::defaultCenter();
  auto bottom = std::make_shared<Screen>();
  auto nav = QVNavController::initWithRootViewController(bottom);
  // Asking for the view runs viewDidLoad, which registers the keyboard observers before anything
  // is posted.
  nav->view();
  auto top = std::make_shared<Screen>();
  nav->pushViewController(top, false);

  center.post(platform::kKeyboardWillChangeFrameNotification);
  EXPECT_FALSE(top->panel->isUserInteractionEnabled());
  center.post(platform::kKeyboardDidShowNotification);
  EXPECT_TRUE(top->panel->isUserInteractionEnabled());
  center.post(platform::kKeyboardWillHideNotification);
  center.post(platform::kKeyboardDidHideNotification);
  EXPECT_EQ(top->heard, (std::vector<std::string>{platform::kKeyboardWillChangeFrameNotification, platform::kKeyboardWillHideNotification}));
  EXPECT_TRUE(bottom->heard.empty());

  // During a rotation nothing is forwarded, yet the panel still stops and resumes.
  nav->willRotateToInterfaceOrientation(platform::Orientation::Portrait, 0.3);
  center.post(platform::kKeyboardWillChangeFrameNotification);
  EXPECT_FALSE(top->panel->isUserInteractionEnabled());
  center.post(platform::kKeyboardWillHideNotification);
  center.post(platform::kKeyboardDidHideNotification);
  EXPECT_TRUE(top->panel->isUserInteractionEnabled());
  // Neither the change-frame nor the hide notification was forwarded during the rotation.
  EXPECT_EQ(top->heard.size(), 2u);
  nav->didRotateFromInterfaceOrientation(platform::Orientation::Portrait);
  center.post(platform::kKeyboardWillHideNotification);
  EXPECT_EQ(top->heard.size(), 3u);

  // A plain top screen gets nothing and nothing fails.
  nav->pushViewController(platform::ViewController::make(), false);
  center.post(platform::kKeyboardWillChangeFrameNotification);
  center.post(platform::kKeyboardWillHideNotification);
  EXPECT_EQ(top->heard.size(), 3u);

  // Gone controllers observe nothing.
  std::weak_ptr<QVNavController> weak = nav;
  // Dropping the last strong reference ends the controller. The notification posted afterwards
  // meets only expired weak captures.
  nav.reset();
  platform::RunLoop::main().runFor(0.1);
  center.post(platform::kKeyboardWillHideNotification);
  EXPECT_TRUE(weak.expired());
}

TEST(QVNavControllerTest, SizeTransitionRecordsTheSizeUntilItCompletes) {
  auto& loop = platform::RunLoop::main();
  loop.useManualClock();
  auto nav = QVNavController::initWithRootViewController(platform::ViewController::make());
  // A 0.3-s animated coordinator whose alongside and completion blocks the test runs by hand.
  auto coordinator = std::make_shared<platform::TransitionCoordinator>(0.3, true);
  nav->viewWillTransitionToSize({667, 375}, *coordinator);
  EXPECT_TRUE(nav->nowOrientating());
  coordinator->runAlongside();
  EXPECT_EQ(QVDataContainer::instance()->toRotationSize, (platform::Size{667, 375}));
  // The completions run once the 0.3-s duration has passed on the manual clock, and they clear the
  // rotation flags.
  coordinator->scheduleCompletions(coordinator);
  loop.advance(0.31);
  EXPECT_FALSE(nav->nowOrientating());
  QVDataContainer::destory();
}

namespace {
struct BarOwner {
  int backs = 0;
  void back(platform::Control&) { ++backs; }
};
}  // namespace

TEST(QVNavigationBarTest, TitleOrSpinnerLogoAndLeftButton) {
  auto owner = std::make_shared<BarOwner>();
  // No title is given, so the bar shows a spinner centred at (375 − 22) / 2 = 176.5; the button
  // text "返回" is not shown.
  auto bar = QVNavigationBar::make({0, 20, 375, 44}, std::nullopt, "返回", owner, &BarOwner::back, true);
  // With no BundleConfig, barColor falls back to the plugin's default bar colour.
  EXPECT_EQ(bar->backgroundColor(), Color::rgb(92, 163, 218));
  ASSERT_TRUE(bar->loadingIndicator());
  EXPECT_EQ(bar->loadingIndicator()->frame(), (Rect{176.5, 11, 22, 22}));
  EXPECT_TRUE(bar->loadingIndicator()->isAnimating());
  EXPECT_FALSE(bar->barTitle());

  bar->resetBarTitle("支付");
  // resetBarTitle removes the spinner from the view tree, not just the pointer.
  EXPECT_FALSE(bar->loadingIndicator());
  EXPECT_FALSE(platform::uitest::findFirst<platform::ActivityIndicator>(bar));
  ASSERT_TRUE(bar->barTitle());
  EXPECT_EQ(bar->barTitle()->frame(), (Rect{0, 0, 375, 44}));
  EXPECT_EQ(bar->barTitle()->font(), platform::Font::boldSystemFont(20));

  auto button = bar->leftButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame(), (Rect{0, 0, 80, 44}));
  auto back = QVImageManager::instance()->imageNamed(20002);
  platform::Size size = realSize(*back);
  EXPECT_EQ(button->currentImage()->origin(), back->origin());
  // The insets centre the back image vertically and keep it 15 pt from the left of the 80-pt
  // button.
  EXPECT_EQ(button->imageEdgeInsets, (platform::EdgeInsets{(44 - size.height) / 2, 15, (44 - size.height) / 2, 80 - size.width - 15}));
  EXPECT_TRUE(platform::uitest::tap(button));
  EXPECT_EQ(owner->backs, 1);

  // A close image when not going back; no button without an action.
  auto close = QVNavigationBar::make({0, 0, 375, 44}, "标题", {}, owner, &BarOwner::back, false);
  EXPECT_EQ(close->leftButton()->currentImage()->origin(), QVImageManager::instance()->imageNamed(20003)->origin());
  // A null action gives no left button even with a target.
  auto none = QVNavigationBar::make<BarOwner>({0, 0, 375, 44}, "标题", {}, owner, nullptr, true);
  EXPECT_FALSE(none->leftButton());

  // The five-character string is not read as a colour, so the default stays; the six-digit one is
  // read as red, green and blue.
  QVDataContainer::instance()->BundleConfig = Json{{"NavigationBarColors", "12AB3"}};
  EXPECT_EQ(QVNavigationBar::createBackgroundColor(), Color::rgb(92, 163, 218));
  QVDataContainer::instance()->BundleConfig = Json{{"NavigationBarColors", "12ab3f"}};
  EXPECT_EQ(QVNavigationBar::createBackgroundColor(), Color::rgb(0x12, 0xab, 0x3f));
  QVDataContainer::destory();
}

TEST(QVNavigationBarTest, LogoIsTwentyPointsHighWhateverItsDensity) {
  for (double scale : {1.0, 3.0}) {
    auto bar = QVNavigationBar::make({0, 0, 375, 44}, "标题");
    // The image is 120·scale × 60·scale at the given scale. In both cases the logo is laid out
    // 40×20 at x = 320 − 40 − 5 = 275, y = 12.
    bar->logoImage()->setImage(std::make_shared<platform::Image>(120 * scale, 60 * scale, scale, "logo"));
    bar->setFrame({0, 0, 320, 44});
    bar->willRotateToInterfaceOrientation(platform::Orientation::Portrait, 0.3);
    EXPECT_EQ(bar->logoImage()->frame(), (Rect{320 - 40 - 5, 12, 40, 20}));
    EXPECT_EQ(bar->barTitle()->frame(), (Rect{0, 0, 320, 44}));
    EXPECT_EQ(platform::Animations::recorded().back().name, "BaseView");
  }
}
