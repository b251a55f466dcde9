#include "platform/ui/navigation_controller.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/device.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/window.hpp"
#include "platform/ui/view_controller_test_support.hpp"

// The navigation bar of a navigation controller: its items, the back button, where it
// starts under the status bar, and its settings.
namespace platform {
namespace {
using namespace testing_controllers;

TEST_F(ControllerTest, NavigationBarShowsItemsAndTheBackButton) {
  struct Target {
    int taps = 0;
    void tapped(BarButtonItem&) { ++taps; }
  };
  struct Case {
    const char* what;
    std::string previousTitle;
    bool hidesBack;
    const char* leftTitle;  // a left item's title, or none
    std::string shownLeft;  // what the left side shows ("" for nothing)
  };
  const Font font = Font::systemFont(17);
  for (const Case& c : std::vector<Case>{{"back to the previous title", "Home", false, nullptr, "Home"},
                                         {"back without a title", "", false, nullptr, "Back"},
                                         {"back hidden", "Home", true, nullptr, ""},
                                         {"left item replaces back", "Home", false, "Close", "Close"}}) {
    SCOPED_TRACE(c.what);
    auto root = make("a");
    root->navigationItem().setTitle(c.previousTitle);
    auto nav = NavigationController::make(root);
    show(nav);
    const auto buttonsShown = [&] { return uitest::findAll<Button>(nav->view()); };
    EXPECT_TRUE(buttonsShown().empty()) << "the root has no back button";
    auto top = make("b");
    auto target = std::make_shared<Target>();
    auto save = BarButtonItem::withTitle("Save", BarButtonItemStyle::Done);
    save->setTarget(target, &Target::tapped);
    top->navigationItem().setRightBarButtonItem(save);
    top->navigationItem().setHidesBackButton(c.hidesBack);
    if (c.leftTitle) top->navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle(c.leftTitle));
    nav->pushViewController(top, false);
    runIdle();
    const double width = nav->view()->bounds().width();
    auto right = uitest::findByText(nav->view(), "Save");
    ASSERT_NE(right, nullptr);
    const double saveWidth = textWidth("Save", Font::boldSystemFont(17)) + 16;
    EXPECT_EQ(right->frame(), Rect(width - 8 - saveWidth, 7, saveWidth, 30));
    ASSERT_TRUE(uitest::tap(right));
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(buttonsShown().size(), c.shownLeft.empty() ? 1u : 2u);
    if (c.shownLeft.empty()) continue;
    auto left = uitest::findByText(nav->view(), c.shownLeft);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->frame(), Rect(8, 7, textWidth(c.shownLeft, font) + 16, 30));
    ASSERT_TRUE(uitest::tap(left));
    runIdle();
    // Only the back button pops; the left item has no action here.
    EXPECT_EQ(nav->topViewController(), c.leftTitle ? ViewControllerRef(top) : ViewControllerRef(root));
  }
}

TEST_F(ControllerTest, TheBackButtonFollowsARetitleOfTheControllerBelow) {
  auto a = make("a"), b = make("b"), c = make("c");
  a->setTitle("Home");
  auto nav = NavigationController::make(a);
  show(nav);
  nav->pushViewController(b, false);
  runIdle();
  const auto backTitle = [&] {
    auto buttons = uitest::findAll<Button>(nav->view());
    return buttons.empty() ? std::string("(none)") : buttons.front()->displayedText();
  };
  EXPECT_EQ(backTitle(), "Home");
  a->setTitle("订单");
  EXPECT_EQ(backTitle(), "订单");
  a->navigationItem().setTitle("");
  EXPECT_EQ(backTitle(), "Back");
  b->setTitle("支付");
  nav->pushViewController(c, false);
  runIdle();
  EXPECT_EQ(backTitle(), "支付");
  a->setTitle("首页");  // two below: not what the back button names
  b->setTitle("确认");
  EXPECT_EQ(backTitle(), "确认");
  ASSERT_TRUE(uitest::tap(uitest::findByText(nav->view(), "确认")));
  runIdle();
  EXPECT_EQ(nav->topViewController(), b);
  EXPECT_EQ(backTitle(), "首页");
}

// A presented navigation controller's bar keeps clear of the status bar only where the
// status bar lies over it: full screen it starts under the status bar, in a sheet (the
// default from system 13 on, which starts below the status bar) at the sheet's top, and
// the sheet cuts off what its content draws above it. The presenter's editing has ended
// once the presentation is done, so its keyboard does not stay over the presented screen.
TEST_F(ControllerTest, APresentedNavigationBarStartsWhereTheStatusBarLeavesItAndEditingEnds) {
  struct Case {
    const char* version;
    ModalPresentationStyle style;
    double sheetTop, barTop;
  };
  const double status = Application::shared().statusBarFrame().height();
  const Case cases[] = {
      {"13.0", ModalPresentationStyle::Automatic, status + 10, 0},
      {"13.0", ModalPresentationStyle::PageSheet, status + 10, 0},
      {"12.4", ModalPresentationStyle::Automatic, 0, status},
      {"13.0", ModalPresentationStyle::FullScreen, 0, status},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " style " << static_cast<int>(c.style));
    Device::profile().systemVersion = c.version;
    auto host = make("host");
    show(NavigationController::make(host));
    auto field = TextField::make({20, 100, 200, 30});
    host->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto page = make("page");
    auto container = NavigationController::make(page);
    container->modalPresentationStyle = c.style;
    container->navigationBar()->translucent = false;  // so the page starts under the bar
    host->presentViewController(container, true);
    runIdle();
    const Rect sheet = container->view()->convertRect(container->view()->bounds(), window.get());
    EXPECT_EQ(sheet.y(), c.sheetTop);
    EXPECT_EQ(container->navigationBar()->frame().y(), c.barTop);
    EXPECT_EQ(page->view()->frame().y(), c.barTop + 44);
    EXPECT_EQ(container->view()->clipsToBounds(), c.sheetTop > 0) << "a sheet cuts off what lies above it";
    EXPECT_FALSE(field->isFirstResponder()) << "the host's editing went on under the presented screen";
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
    container->dismissViewController(false);
    runIdle();
  }
}

TEST_F(ControllerTest, NavigationBarSettingsPlaceTheChildAndTintTheItems) {
  struct Case {
    bool hidden, translucent;
    double childTop;  // where the child's view starts
  };
  const double barBottom = Application::shared().statusBarFrame().height() + 44;
  for (const Case& c : std::vector<Case>{{false, true, 0}, {false, false, barBottom}, {true, false, 0}}) {
    SCOPED_TRACE(testing::Message() << "hidden " << c.hidden << " translucent " << c.translucent);
    auto root = make("a");
    auto nav = NavigationController::make(root);
    auto bar = nav->navigationBar();
    bar->translucent = c.translucent;
    bar->barTintColor = Color::redColor();
    bar->setTintColor(Color::rgb(10, 20, 30));
    bar->setBackgroundImage(Image::ofColor(Color::blueColor()));
    EXPECT_FALSE(nav->isViewLoaded()) << "dressing the bar loaded the stack";
    EXPECT_FALSE(root->isViewLoaded());
    nav->setNavigationBarHidden(c.hidden);
    root->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Edit"));
    show(nav);
    EXPECT_EQ(root->view()->frame().y(), c.childTop);
    EXPECT_EQ(bar->isHidden(), c.hidden);
    auto edit = std::dynamic_pointer_cast<Button>(uitest::findByText(nav->view(), "Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->currentTitleColor(), Color::rgb(10, 20, 30));
    EXPECT_EQ(uitest::tap(edit), !c.hidden) << "a hidden bar's items take no taps";
    EXPECT_NE(bar->stateText().find("background="), std::string::npos);
    EXPECT_EQ(bar->barTintColor, Color::redColor());
  }
}


// What crashes a phone raises here, so a test catches it.
}  // namespace
}  // namespace platform
