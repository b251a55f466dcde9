// The overlay of a screen on the base inside the plugin's navigation controller, driven
// by taps against the sandbox payment server: the server's message boxes, their actions
// and the default step after them.
#include "plugin/screens/qv_screen_overlay.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/views/qv_texts.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

// A bare screen under the overlay: what the overlay does on its own.
struct Covered : platform::ViewController, QVAlertViewExDelegate {
  // Counts of the delegate calls that reach the screen, used to prove the buttons answer to it.
  int oks = 0, cancels = 0;
  void buttonOKClicked() override { ++oks; }
  void buttonCancelClicked() override { ++cancels; }
};

TEST(ScreenOverlay, KeepsOneOverlayOverTheScreenAndTheSwipeOffWhileOneIsUp) {
  platform::Device::profile().preferredLanguages = {"en"};
  auto screen = std::make_shared<Covered>();
  std::vector<bool> swipes;
  // The hook records every value it hears, in order, for the check on the sequence below.
  QVScreenOverlay overlay(*screen, [&](bool enabled) { swipes.push_back(enabled); });

  overlay.dismissAlertView();
  EXPECT_TRUE(swipes.empty()) << "nothing to dismiss, nothing to hear";
  // The loading card comes first, so the message that follows must replace it rather than stack on
  // it.
  overlay.showLoadingAlertView();
  const auto loading = overlay.mAlertView;
  ASSERT_TRUE(loading && loading->loadingStyle());
  overlay.showAlertViewWithMessage(std::string("Card refused"));
  ASSERT_TRUE(overlay.mAlertView);
  EXPECT_EQ(loading->superview(), nullptr) << "the loading card stays under the message";
  EXPECT_EQ(platform::uitest::findAll<QVAlertViewEx>(screen->view()).size(), 1u);
  EXPECT_EQ(overlay.mAlertView->messageLabel()->text(), "Card refused");
  EXPECT_EQ(overlay.mAlertView->titleLabel()->text(), qvtext::text(12001));

  // Its buttons answer to the screen.
  overlay.mAlertView->buttonOKClicked(*overlay.mAlertView->okButton());
  // The OK reached the screen through the delegate the overlay set, not through the overlay
  // itself.
  EXPECT_EQ(screen->oks, 1);
  overlay.dismissAlertView();
  EXPECT_EQ(overlay.mAlertView, nullptr);
  EXPECT_TRUE(platform::uitest::findAll<QVAlertViewEx>(screen->view()).empty());
  // Loading gives false; the message gives true then false through its cover(); the dismissal
  // gives true.
  EXPECT_EQ(swipes, (std::vector<bool>{false, true, false, true}));

  // No box to show only takes the overlay that is up away.
  overlay.showLoadingAlertView();
  // A missing box with a null action block must not be shown. It only dismisses the loading card.
  overlay.showAlertWithAlertBox(std::nullopt, nullptr);
  EXPECT_EQ(overlay.mAlertView, nullptr);
  EXPECT_TRUE(platform::uitest::findAll<QVAlertViewEx>(screen->view()).empty());
}

// Builds a message box whose title and OK action vary with the test; the rest stays fixed.
Json okBox(const std::string& title, const std::string& action) {
  return qvtest::messageBox(title, "Read this", "Go", action, "Stop", "");
}

// Three boxes wait at once; only the opening one ("Counter") appears, yet all three slots end up
// empty.
TEST_F(PluginSession, OnlyTheFirstPendingBoxIsShownAndAllAreCleared) {
  open(std::make_shared<TestScreen>());
  server->play(
      {{.command = "rules",
        .reply = qvtest::rulesReply(
            {.open = okBox("Counter", ""), .expired = okBox("Expired", ""), .restrict = okBox("Restricted", "")})}});
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(alertShown(root));
  EXPECT_EQ(root->alertView()->titleLabel()->text(), "Counter");
  auto data = QVDataContainer::instance();
  EXPECT_FALSE(data->openAlertBox || data->expiredAlertBox || data->tempAlertBox);
  EXPECT_TRUE(root->steps.empty()) << "the default step waits for the box";
}

TEST_F(PluginSession, ABoxWithoutActionsTakesTheDefaultStepWithEitherButtonOnALaterTurn) {
  // Runs once for OK and once for Cancel on the same session. After the first pass `root` exists,
  // so open() is skipped and only its steps are reset.
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "cancel");
    auto screen = std::make_shared<TestScreen>();
    if (!root) open(screen);
    root->steps.clear();
    server->play({{.command = "rules", .reply = qvtest::rulesReply({.open = okBox("Notice", "")})}});
    ASSERT_TRUE(tapPay(root));
    ASSERT_TRUE(alertShown(root));
    ASSERT_TRUE(tap(ok ? root->alertView()->okButton() : root->alertView()->cancelButton()));
    EXPECT_TRUE(root->steps.empty()) << "taken inside the button's own call";
    // The default step comes on a later run-loop turn, so the test pumps until it appears.
    ASSERT_TRUE(runUntil([&] { return !root->steps.empty(); }));
    EXPECT_EQ(root->steps, std::vector<std::string>{"next"});
    EXPECT_EQ(root->alertView(), nullptr);
  }
}

TEST_F(PluginSession, TheInitActionReturnsTheStackToItsRootScreen) {
  open(std::make_shared<TestScreen>());
  auto second = std::make_shared<TestScreen>();
  nav->pushViewController(second, true);
  ASSERT_TRUE(appeared(second));
  // The box sits on the second screen of the stack, so the "init" action can be seen popping back
  // to the root.
  server->play({{.command = "rules", .reply = qvtest::rulesReply({.expired = okBox("Expired", "init")})}});
  ASSERT_TRUE(tapPay(second));
  ASSERT_TRUE(alertShown(second));
  ASSERT_TRUE(tap(second->alertView()->okButton()));
  EXPECT_EQ(nav->topViewController(), root);
  ASSERT_TRUE(appeared(root));
  settle();
  EXPECT_TRUE(second->steps.empty()) << "init replaces the default step";
  // Only the rules command was sent: "init" travels back through the stack without a request.
  EXPECT_EQ(server->seen().size(), 1u);
}

TEST_F(PluginSession, ANamedActionIsSentAsACommandWithThePaymentFragmentUnderTheLoadingOverlay) {
  open(std::make_shared<TestScreen>());
  // The matcher accepts the named command only if it carries the payment fragment's pin, "P1".
  server->play({{.command = "rules", .reply = qvtest::rulesReply({.restrict = okBox("Limit", "raise_limit")})},
                {.command = "raise_limit",
                 .matcher = [](const Json& params) { return params.value("pin", "") == "P1"; },
                 .reply = qvtest::rulesReply()}});
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(alertShown(root));
  ASSERT_TRUE(tap(root->alertView()->okButton()));
  ASSERT_TRUE(root->alertView());
  // While the command is in flight the loading card covers the screen.
  EXPECT_TRUE(root->alertView()->loadingStyle());
  ASSERT_TRUE(runUntil([&] { return !root->steps.empty(); }));
  EXPECT_TRUE(server->finished());
  EXPECT_EQ(server->seen().back().command(), "raise_limit");
  EXPECT_TRUE(server->seen().back().fault.empty()) << server->seen().back().fault;
  // Each of the two replies raised its own rules event.
  EXPECT_EQ(root->events, (std::vector<long>{kEventRules, kEventRules}));
  EXPECT_EQ(root->alertView(), nullptr) << "the reply's event ends the overlay";
}

}  // namespace
}  // namespace screentest
