// The tn fetch of the demo host against the merchant simulators over loopback sockets:
// every row reaches its own host with its own path and starts the payment in its mode,
// and refused statuses, failed transfers, empty bodies and slow answers end as the payer
// must see them.
#include <gtest/gtest.h>

#include <map>

#include "demo/demo_test_support.hpp"
#include "demo/qv_demo_rows.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/foundation/run_loop.hpp"
#include "testing/merchant_sim/merchant_sim.hpp"

namespace qvpaydemo {
namespace {

using platform::RunLoop;
using qvtest::MerchantFault;

// The payment the screen started, once one is recorded.
bool paymentStarted() { return paycontrol::QVPaymentData::sharedData()->tn().has_value(); }

TEST(DemoFetchE2E, EveryRowFetchesFromItsHostAndPaysInItsMode) {
  // One simulator per host; rows 2 and 9 share the hosts of rows 1 and 7.
  std::map<int, std::unique_ptr<qvtest::MerchantSimulator>> sims;
  // Rows 2 and 9 get no simulator; hostOf maps them onto the simulators of rows 1 and 7, as their
  // hostRow in the rows table does. Row 6, the only row whose fetch address is https, starts its
  // simulator with the flag set.
  for (int row : {1, 3, 4, 5, 6, 7, 8, 10, 11}) {
    sims[row] = qvtest::MerchantSimulator::start({row}, row == 6);
    ASSERT_TRUE(sims[row]) << row;
  }
  const std::map<int, int> hostOf = {{1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
                                     {7, 7}, {8, 8}, {9, 7}, {10, 10}, {11, 11}};
  testing::LaunchedDemo demo;
  const auto rows = demoRows();
  // Starts at 1 because row 0 fetches nothing.
  for (int row = 1; row < kRowCount; ++row) {
    SCOPED_TRACE(row);
    // The shared payment record is cleared before each tap so paymentStarted reflects only this
    // row's fetch.
    paycontrol::QVPaymentData::sharedData()->setTn(std::nullopt);
    auto& sim = *sims.at(hostOf.at(row));
    // Counting requests before the tap lets the simulators shared by rows 1/2 and 7/9 be checked
    // for exactly one new request.
    const std::size_t before = sim.targets().size();
    ASSERT_TRUE(testing::tapRow(demo, row));
    EXPECT_EQ(demo.screen->tnMode, rows[row].mode);
    ASSERT_TRUE(RunLoop::main().runUntil(paymentStarted, 15));
    testing::settle();
    ASSERT_EQ(sim.targets().size(), before + 1);
    const std::string target = sim.targets().back();
    // The simulator records path and query; the row's full address must end with them, so the row
    // reached its own path on that host.
    EXPECT_TRUE(rows[row].fetchAddress->ends_with(target)) << target;
    const std::string path = target.substr(0, target.find('?'));
    // Any target without "user=test" expects the admin tn, including the getacptn and gettn paths
    // that carry no user at all.
    const std::string user = target.find("user=test") != std::string::npos ? "test" : "admin";
    auto data = paycontrol::QVPaymentData::sharedData();
    EXPECT_EQ(data->tn(), qvtest::merchantTnFor(path, user));
    EXPECT_EQ(data->mode(), rows[row].mode);
    EXPECT_EQ(data->schemeURL(), "paydemo");
    EXPECT_FALSE(testing::visibleAlert(demo)) << "the wait alert is gone";
  }
}

TEST(DemoFetchE2E, RefusedOrFailedFetchShowsTheNoticeAndStartsNothing) {
  struct Case {
    const char* name;
    MerchantFault fault;
    bool serverUp;
    bool notice;
  };
  // Only the empty body differs: the fetch ends with 200 and no bytes, so the wait alert just
  // goes, and nothing starts because didFinishLoading ignores an empty tn.
  const Case cases[] = {
      {"404", MerchantFault::NotFound, true, true},
      {"dropped connection", MerchantFault::Dropped, true, true},
      {"nobody listening", MerchantFault::None, false, true},
      {"empty body", MerchantFault::EmptyBody, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sim = qvtest::MerchantSimulator::start({4});
    ASSERT_TRUE(sim);
    sim->script({.fault = c.fault});
    // Stopping the server after it started leaves nobody listening, so the fetch fails as a
    // transfer rather than with a status.
    if (!c.serverUp) sim->server().stop();
    testing::LaunchedDemo demo;
    ASSERT_TRUE(testing::tapRow(demo, 4));
    auto wait = testing::visibleAlert(demo);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->title(), "正在获取TN,请稍后...");
    EXPECT_EQ(wait->numberOfButtons(), 0);
    // Ends once the wait alert is no longer the visible one, whether a notice replaced it or no
    // alert shows.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return testing::visibleAlert(demo) != wait; }, 15));
    testing::settle();
    auto shown = testing::visibleAlert(demo);
    if (c.notice) {
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->title(), "提示");
      EXPECT_EQ(shown->message(), "网络错误");
      EXPECT_EQ(shown->buttonTitleAtIndex(0), "确定");
      // Clicking the button reaches the screen's clickedButtonAtIndex, which is expected to clear
      // alertView.
      shown->clickButtonAtIndex(0);
      testing::settle();
      EXPECT_FALSE(demo.screen->alertView);
    } else {
      EXPECT_FALSE(shown);
    }
    EXPECT_FALSE(paymentStarted());
  }
}

TEST(DemoFetchE2E, SlowAnswerKeepsTheWaitAlertUntilTheTnArrives) {
  auto sim = qvtest::MerchantSimulator::start({4});
  ASSERT_TRUE(sim);
  // With a 0.5 s delay, looking 0.2 s after the request arrived checks the screen while the answer
  // is still pending.
  sim->script({.tn = "201612150444", .delaySeconds = 0.5});
  testing::LaunchedDemo demo;
  ASSERT_TRUE(testing::tapRow(demo, 4));
  ASSERT_TRUE(sim->server().waitForRequests(1));
  RunLoop::main().runFor(0.2);
  EXPECT_TRUE(testing::visibleAlert(demo)) << "still waiting";
  EXPECT_FALSE(paymentStarted());
  ASSERT_TRUE(RunLoop::main().runUntil(paymentStarted, 15));
  EXPECT_EQ(paycontrol::QVPaymentData::sharedData()->tn(), "201612150444");
  // "01" is row 4's mode in the rows table.
  EXPECT_EQ(paycontrol::QVPaymentData::sharedData()->mode(), "01");
  EXPECT_FALSE(testing::visibleAlert(demo));
}

}  // namespace
}  // namespace qvpaydemo
