// The demo host without sockets: the environment rows, the typed production tn, the
// URLs opened into the app and the result toast, and the title on appearance and on
// return to the foreground.
#include <gtest/gtest.h>

#include "demo/demo_test_support.hpp"
#include "demo/qv_demo_rows.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/views/qv_toast.hpp"
#include "testing/payment_app/payment_app.hpp"

namespace qvpaydemo {
namespace {

using platform::Application;
using platform::RunLoop;
using platform::uitest::findByText;

// The expected table is built from the deploy section's "rows" entries, so it checks each row's
// mode, URL shape and detail line without fixing any host; row 0 has neither a fetch address nor a
// detail.
TEST(DemoRows, ModesAddressesAndDetailLinesOfTheTwelveRows) {
  const auto& settings = (*platform::arrayMember(platform::deploySection("demo"), "rows"));
  // Reads the "host" string of the settings entry for `row`; the index is converted because the
  // array is indexed by size_t.
  auto host = [&](int row) { return platform::stringOr(settings[static_cast<std::size_t>(row)], "host"); };
  struct Expect {
    const char* mode;
    std::string address;
    std::string detail;
  };
  // Seven rows fetch from this path on their own host, and row 6 alone reaches it over https.
  const std::string app = "/sim/app.jsp?user=admin";
  // A detail is either the fetch address itself or a "mode=XX" line (rows 3, 4 and 6); rows 7 and
  // 9 share mode and address, and row 10 shows its "displayAddress" setting instead.
  const Expect expected[kRowCount] = {
      {"00", "", ""},
      {"00", "http://" + host(1) + "/sim/app.jsp?user=test", "http://" + host(1) + "/sim/app.jsp?user=test"},
      {"00", "http://" + host(1) + app, "http://" + host(1) + app},
      {"00", "http://" + host(3) + "/sim/getacptn", "mode=00"},
      {"01", "http://" + host(4) + "/sim/gettn", "mode=01"},
      {"02", "http://" + host(5) + app, "http://" + host(5) + app},
      {"02", "https://" + host(6) + app, "mode=02"},
      {"99", "http://" + host(7) + app, "http://" + host(7) + app},
      {"98", "http://" + host(8) + "/sim/getacptn", "http://" + host(8) + "/sim/getacptn"},
      {"99", "http://" + host(7) + app, "http://" + host(7) + app},
      {"CF", "http://" + host(10) + app, platform::stringOr(settings[10], "displayAddress")},
      {"CF", "http://" + host(11) + app, "http://" + host(11) + app},
  };
  const auto rows = demoRows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRowCount));
  for (int i = 0; i < kRowCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].mode, expected[i].mode);
    // value_or("") lets row 0's empty optional match its empty expected address.
    EXPECT_EQ(rows[i].fetchAddress.value_or(""), expected[i].address);
    EXPECT_EQ(rows[i].detail, expected[i].detail);
    // Only rows 1 and up are required to carry a label.
    if (i > 0) {
      EXPECT_FALSE(rows[i].label.empty());
    }
  }
  EXPECT_EQ(rows[4].label, "QVMP-PM环境");
  // The dereference relies on row 10 having a fetch address, which the loop has already matched
  // against a non-empty expected one.
  EXPECT_NE(rows[10].detail, *rows[10].fetchAddress);
}

TEST(DemoScreen, RowsShowLabelAndDetailAndRowZeroTheFieldAndButton) {
  testing::LaunchedDemo demo;
  auto table = demo.screen->tableView();
  // The table spans the full 375-point width and 64 points less than the 667-point height.
  EXPECT_EQ(table->frame(), platform::Rect(0, 0, 375, 667 - 64));
  const auto rows = demoRows();
  // Starts at 1: row 0's cell is checked through its field and button below.
  for (int i = 1; i < kRowCount; ++i) {
    auto cell = table->cellForRow({0, i});
    ASSERT_TRUE(cell) << i;
    EXPECT_EQ(cell->textLabel().text(), rows[i].label);
    EXPECT_EQ(cell->detailTextLabel()->text(), rows[i].detail);
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessory::DisclosureIndicator);
  }
  ASSERT_TRUE(demo.screen->tnText);
  EXPECT_EQ(demo.screen->tnText->placeholder, "请在此处输入正式环境tn");
  EXPECT_EQ(demo.screen->tnText->superview(), demo.screen->view());
  // Field and button share y and height; the field runs from x 20 to 230 and the button from 240
  // to 320, 10 points apart.
  EXPECT_EQ(demo.screen->tnText->frame(), platform::Rect(20, 10, 210, 40));
  auto button = findByText(demo.screen->view(), "生产验证");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame(), platform::Rect(240, 10, 80, 40));
  // A rebuilt row keeps the one field the payer types into.
  table->reloadData();
  // After a reload and a layout pass exactly one TextField is in the view, so rebuilding row 0
  // adds no second field.
  table->layoutIfNeeded();
  EXPECT_EQ(platform::uitest::findAll<platform::TextField>(demo.screen->view()).size(), 1u);
}

TEST(DemoScreen, TypedTnPaysInProductionWithoutAFetch) {
  // With the manual clock, timers fire only when the test advances time.
  RunLoop::main().useManualClock();
  testing::LaunchedDemo demo;
  ASSERT_TRUE(platform::uitest::tap(demo.screen->tnText));
  ASSERT_TRUE(platform::uitest::typeText("201612159999"));
  ASSERT_TRUE(platform::uitest::tap(findByText(demo.screen->view(), "生产验证")));
  // Lets the button's action and any work it posts run before the shared payment data is read.
  testing::settle();
  auto data = paycontrol::QVPaymentData::sharedData();
  EXPECT_EQ(data->tn(), "201612159999");
  EXPECT_EQ(data->mode(), "00");
  EXPECT_EQ(data->schemeURL(), "paydemo");
  // The data holds the screen weakly, so lock() yields it only while the demo keeps it alive.
  EXPECT_EQ(data->viewController().lock(), demo.screen);
  EXPECT_EQ(demo.screen->tnMode, "00");
  EXPECT_TRUE(qvgate::gatePasses("201612159999"));
  // A typed tn goes straight to the payment, so no wait alert may be up.
  EXPECT_FALSE(testing::visibleAlert(demo)) << "no wait alert: nothing is fetched";

  // An empty field starts a payment that can never open the plugin.
  demo.screen->tnText->setText("");
  ASSERT_TRUE(platform::uitest::tap(findByText(demo.screen->view(), "生产验证")));
  testing::settle();
  // No launch digest is recorded, so the empty tn never got past the gate.
  EXPECT_FALSE(qvgate::dispatcherLaunchDigest());
}

TEST(DemoScreen, EveryOpenedUrlGoesToThePaymentControlAndTheCodeShowsInAToast) {
  testing::LaunchedDemo demo;
  struct Case {
    const char* url;
    const char* toast;
  };
  // The last URL carries no result path, yet a toast still appears, with empty text.
  const Case cases[] = {
      {"paydemo://qvpayresult?code=success&data=%7B%22a%22%3A1%7D", "success"},
      {"paydemo://qvpayresult?code=cancel", "cancel"},
      {"paydemo://somewhere/else", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_TRUE(demo.app->openURL(c.url, "com.qvpay.wallet"));
    testing::settle();
    auto toasts = platform::uitest::findAll<QVToast>(demo.app->window);
    // The newest toast is the last one found, so each case reads the toast it just caused.
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back()->titleLabel()->text(), c.toast);
  }
  // The payment app's answer arrives as the platform delivers it.
  Application::shared().deliverURL("paydemo://qvpayresult?code=fail", "com.qvpay.wallet");
  testing::settle();
  EXPECT_TRUE(findByText(demo.app->window, "fail"));
}

TEST(DemoScreen, TitleFollowsThePaymentAppOnAppearanceAndOnReturnToTheForeground) {
  testing::LaunchedDemo demo;
  EXPECT_EQ(demo.screen->title(), "需要去下载控件");
  auto app = qvtest::SimulatedPaymentApp::install();
  // Installing the app alone leaves the title as it was; only the background and foreground round
  // trip below refreshes it.
  EXPECT_EQ(demo.screen->title(), "需要去下载控件") << "refreshed only when asked";
  Application::shared().enterBackground();
  Application::shared().enterForeground();
  testing::settle();
  EXPECT_EQ(demo.screen->title(), "控件已安装");
  platform::InstalledApps::uninstall("com.qvpay.wallet");
  platform::NotificationCenter::defaultCenter().post(kUpdateTitleNotification);
  // No settle follows the post, so the observer updates the title while the notification is
  // posted.
  EXPECT_EQ(demo.screen->title(), "需要去下载控件");
}

// The result stays on show for its time whatever the person taps: a second tap of the
// kit's last button lands on the toast and leaves it up.
TEST(DemoScreen, TheResultToastStaysUpForItsTimeWhateverThePersonTaps) {
  // Time moves only through advance(), which bounds the toast's life: still up after 1.5 seconds,
  // gone by 2.5.
  RunLoop::main().useManualClock();
  testing::LaunchedDemo demo;
  ASSERT_TRUE(demo.app->openURL("paydemo://qvpayresult?code=success", "com.qvpay.wallet"));
  testing::settle();
  const auto shown = [&] {
    for (const auto& toast : platform::uitest::findAll<QVToast>(demo.app->window)) {
      if (toast->superview() && toast->titleLabel()->text() == "success") return true;
    }
    return false;
  };
  ASSERT_TRUE(shown());
  const platform::Rect b = demo.app->window->bounds();
  for (platform::Point at :
       {platform::Point{b.midX(), b.midY()}, platform::Point{b.midX(), b.midY()}, platform::Point{40, 200}}) {
    platform::uitest::tapAt(demo.app->window, at);
    testing::settle();
    EXPECT_TRUE(shown()) << "a tap at (" << at.x << ", " << at.y << ") took the result away";
  }
  RunLoop::main().advance(1.5);
  EXPECT_TRUE(shown()) << "gone before its time";
  RunLoop::main().advance(1);
  testing::settle();
  EXPECT_FALSE(shown()) << "it stays for good";
}

// A turn keeps the list's content in its bounds: scrolled to its end in landscape, the
// list is back at its top in portrait (all its rows fit), and a tap on what shows as
// row 1 selects row 1.
TEST(DemoScreen, ATurnBackToPortraitKeepsTheListsRowsWhereTheyShow) {
  RunLoop::main().useManualClock();
  testing::LaunchedDemo demo;
  auto& window = *demo.app->window;
  auto table = demo.screen->tableView();
  // A zero duration puts the landscape layout in place by the next settle.
  ASSERT_TRUE(window.rotate(platform::Orientation::LandscapeRight, 0));
  testing::settle();
  const platform::Rect list = table->convertRect(table->bounds(), &window);
  // A pan of 10000 points upward, longer than the list, scrolls it as far as it goes.
  ASSERT_TRUE(platform::ScrollView::panAt(demo.app->window, {list.midX(), list.midY()}, {0, -10000}));
  ASSERT_GT(table->contentOffset().y, 0) << "the landscape list did not scroll (the check below proves nothing)";
  ASSERT_TRUE(window.rotate(platform::Orientation::Portrait, 0));
  testing::settle();
  // Without all rows fitting, a zero offset would not be required, so this guard gives the next
  // check its meaning.
  ASSERT_LE(table->contentSize().height, table->bounds().height()) << "the rows no longer fit a portrait list";
  EXPECT_EQ(table->contentOffset().y, 0);
  // Row 1 shows right below row 0 at the list's top, where a person taps it.
  const platform::Rect row1 = table->rectForRow({0, 1});
  const platform::Point list0 = table->convertPoint(table->bounds().origin, &window);
  // The row's rect is in content coordinates, so the offset is subtracted; at offset 0 the point
  // is the list's origin plus the row's middle.
  const platform::Point at{list0.x + row1.midX(), list0.y + row1.midY() - table->contentOffset().y};
  auto hit = window.hitTest(at);
  auto cell = table->cellForRow({0, 1});
  // The hit view may be a label or other subview inside the cell, so descendants of the cell count
  // as hits on it.
  EXPECT_TRUE(cell && hit && (hit == cell || hit->isDescendantOf(*cell)))
      << "a tap where row 1 shows reaches another row";
}

}  // namespace
}  // namespace qvpaydemo
