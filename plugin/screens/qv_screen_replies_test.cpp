// The reply table of a screen on the base inside the plugin's navigation controller,
// driven by taps against the sandbox payment server: each error type's message, the
// types that end the session, and the back swipe under the overlay.
#include "plugin/screens/qv_screen_test_support.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

struct ErrorCase {
  long type;
  std::string shown;  // English string table, or the server's message
  bool terminates;
};

class ErrorTable : public PluginSession, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTable, ShowsTheTypesTextInPlaceOfTheOverlayAndOnlyFatalTypesEndThePluginOnOK) {
  const auto& c = GetParam();
  open(std::make_shared<TestScreen>());
  server->play({qvtest::errorStep("rules", c.type, "Card refused by bank")});
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(root->alertView() && root->alertView()->loadingStyle()) << "no loading overlay while the request runs";
  EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled()) << "back swipe stays on under the overlay";
  ASSERT_TRUE(alertShown(root)) << c.type;
  EXPECT_EQ(alertText(root), c.shown);
  EXPECT_EQ(root->clientMustBeTerminated(), c.terminates);
  // One overlay at a time: the loading one is gone from the view.
  EXPECT_EQ(platform::uitest::findAll<QVAlertViewEx>(root->view()).size(), 1u);

  ASSERT_TRUE(tap(root->alertView()->okButton()));
  EXPECT_EQ(root->alertView(), nullptr);
  EXPECT_TRUE(nav->interactivePopGestureRecognizer()->isEnabled());
  if (c.terminates) {
    ASSERT_TRUE(runUntil([&] { return !recorder->results.empty(); }));
    EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "fail"}, {"data", "reserved-1"}})});
  } else {
    settle();
    EXPECT_TRUE(recorder->results.empty());
    EXPECT_EQ(host->presentedViewController(), nav);
    EXPECT_TRUE(tapPay(root)) << "the screen is usable again after OK";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTypeOneReplyGives, ErrorTable,
                         ::testing::Values(ErrorCase{kErrorUnusableReply, "System Error, Please Retry.", false},
                                           ErrorCase{kErrorRefused, "Card refused by bank", false},
                                           ErrorCase{kErrorUnauthorized, "Timeout, Please Quit And Retry.", true},
                                           ErrorCase{kErrorNetwork, "Network Error, Please Retry.", false},
                                           ErrorCase{kErrorRefusedForGood, "Card refused by bank", true},
                                           // Unclaimed by this screen: the overlay must not stay for ever.
                                           ErrorCase{kErrorReopenNeeded, "Card refused by bank", false}),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

TEST_F(PluginSession, APollingScreenThatClaimsReopenKeepsItsOverlayForItsOwnReaction) {
  auto screen = std::make_shared<TestScreen>();
  screen->claimsPolling = true;
  open(screen);
  server->play({qvtest::errorStep("rules", kErrorReopenNeeded, "Reopen")});
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(server->waitForRequests(1));
  settle(0.5);
  ASSERT_TRUE(root->alertView());
  EXPECT_TRUE(root->alertView()->loadingStyle());
}

}  // namespace
}  // namespace screentest
