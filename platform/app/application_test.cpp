/*
 * Tests the simulated application's URL opening, editing, timers and status bar against a registry
 * of simulated installed apps and the main run loop. Each case starts from SetUp, which resets the
 * shared application and the registry, launches the host with a recording delegate, and installs a
 * pay app and an app that refuses opens. Opens are answered or recorded at once but delivered on a
 * later run-loop turn. The tests tell those two apart by draining RunLoop::main() between the call
 * and their checks.
 */
#include "platform/app/application.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/app/installed_apps.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

// Records each URL opened into the host with the bundle identifier of the app that opened it, and
// accepts every one.
struct RecordingDelegate : ApplicationDelegate {
  std::vector<std::pair<std::string, std::string>> opened;
  bool openURL(const std::string& url, const std::string& source) override {
    opened.emplace_back(url, source);
    return true;
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application and the app registry are process-wide singletons, so both are cleared before
    // each case; otherwise installs and history from an earlier case would carry over.
    Application::reset();
    InstalledApps::reset();
    app.bundleIdentifier = "com.example.demo";
    app.urlSchemes = {"paydemo"};
    app.launch(delegate);
    payApp = InstalledApps::install("com.example.pay", {"qvpaysdk"}, {"https://pay.example.com/app/"});
    // Claims a scheme but answers false to every open, which gives the cases an installed claimant
    // that still fails.
    InstalledApps::install("com.example.refuser", {"refuse"})->acceptsOpen = false;
  }
  Application& app = Application::shared();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<InstalledApp> payApp;
};

// An app opens addresses all day: unless a test asks for the history, none is kept, and
// the opens go as they do when recorded.
TEST_F(ApplicationTest, KeepsNoOpenHistoryUnlessATestAsksForIt) {
  app.keepOpenHistory(false);
  int succeeded = 0;
  for (int i = 0; i < 50; ++i) {
    // Each round opens once with a completion and once with the plain call, so 50 rounds give 100
    // successes: the completion adds its answer later, and the plain call adds its answer at once.
    app.openURL("https://pay.example.com/app/qvpay?paydata=" + std::to_string(i), {}, [&](bool ok) { succeeded += ok; });
    succeeded += app.openURL("paydemo://qvpayresult?code=success");
  }
  EXPECT_TRUE(app.openHistory().empty()) << app.openHistory().size() << " records kept for nobody";
  // Completions and deliveries run only on later turns, so the loop is drained before counting.
  while (RunLoop::main().runOnce()) {
  }
  EXPECT_EQ(succeeded, 100);
  // Only the 50 own-scheme opens reach the host delegate; the web addresses go to the pay app
  // through its universal link.
  EXPECT_EQ(delegate->opened.size(), 50u);
  app.keepOpenHistory(true);
  app.openURL("nobody://x");
  EXPECT_EQ(app.openHistory().size(), 1u);
  app.keepOpenHistory(false);
  // Switching history off also drops what was kept.
  EXPECT_TRUE(app.openHistory().empty()) << "kept after the test stopped asking";
}

TEST_F(ApplicationTest, OpenOutcomesFollowClaimsAndOptions) {
  struct Case {
    const char* url;
    bool universalOnly;
    bool success;
    const char* openedIn;
  };
  // With universalOnly, only a claimed universal link opens: a scheme URL fails even when an app
  // claims it, and so does the host's own scheme. Without it, scheme matching ignores case, a web
  // URL nobody claims goes to the browser, and an app with acceptsOpen false still fails.
  const Case cases[] = {
      {"qvpaysdk://qvpay?paydata=AB", true, false, ""},
      {"https://pay.example.com/app/qvpay?paydata=AB", true, true, "com.example.pay"},
      {"https://other.example.com/app/qvpay", true, false, ""},
      {"https://pay.example.com/app/qvpay", false, true, "com.example.pay"},
      {"qvpaysdk://qvpay?paydata=AB", false, true, "com.example.pay"},
      {"QVPaySDK://qvpay", false, true, "com.example.pay"},
      {"refuse://x", false, false, ""},
      {"nobody://x", false, false, ""},
      {"https://other.example.com/", false, true, "browser"},
      {"paydemo://qvpayresult?code=success", false, true, "com.example.demo"},
      {"paydemo://qvpayresult?code=success", true, false, ""},
      {"not a url", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + std::string(c.universalOnly ? " universal-only" : ""));
    int calls = 0;
    // Starts at the opposite of the expected outcome, so a completion that never runs cannot pass
    // the check.
    bool reported = !c.success;
    app.openURL(c.url, {.universalLinksOnly = c.universalOnly}, [&](bool ok) {
      ++calls;
      reported = ok;
    });
    EXPECT_EQ(calls, 0) << "completion ran inside openURL";
    // History is read with back(), so it is being kept here by default; the first case has to
    // switch it off explicitly.
    EXPECT_EQ(app.openHistory().back().success, c.success);
    EXPECT_EQ(app.openHistory().back().openedIn, c.openedIn);
    while (RunLoop::main().runOnce()) {
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reported, c.success);
  }
  // Only the successful opens reached the app, in order.
  EXPECT_EQ(payApp->openedURLs(), (std::vector<std::string>{"https://pay.example.com/app/qvpay?paydata=AB",
                                                           "https://pay.example.com/app/qvpay", "qvpaysdk://qvpay?paydata=AB",
                                                           "QVPaySDK://qvpay"}));
  // Only the own-scheme open without universalOnly reached the host delegate.
  EXPECT_EQ(delegate->opened.size(), 1u);
}

TEST_F(ApplicationTest, PlainOpenAnswersAtOnceAndDeliversLater) {
  // The plain call answers at once: false for an app that refuses, true for a claimed scheme,
  // before anything is delivered.
  EXPECT_FALSE(app.openURL("refuse://x"));
  EXPECT_TRUE(app.openURL("qvpaysdk://qvpay"));
  EXPECT_TRUE(payApp->openedURLs().empty());
  RunLoop::main().runOnce();
  EXPECT_EQ(payApp->openedURLs(), std::vector<std::string>{"qvpaysdk://qvpay"});
}

TEST_F(ApplicationTest, AppOpensResultBackIntoHostOnALaterTurn) {
  // The pay app answers each open by opening a result URL back into the host.
  payApp->onOpen = [](InstalledApp& self, const std::string&) { self.openBack("paydemo://qvpayresult?code=success"); };
  ASSERT_TRUE(app.openURL("qvpaysdk://qvpay"));
  RunLoop::main().runOnce();  // the pay app receives the launch and answers
  EXPECT_TRUE(delegate->opened.empty()) << "delivered inside the other app's open";
  // The second turn delivers that answer, with the pay app's bundle identifier as the source.
  RunLoop::main().runOnce();
  ASSERT_EQ(delegate->opened.size(), 1u);
  EXPECT_EQ(delegate->opened[0].first, "paydemo://qvpayresult?code=success");
  EXPECT_EQ(delegate->opened[0].second, "com.example.pay");
}

// Another app coming to the front ends the host's editing: its keyboard goes and keys
// no longer reach its field. Opening a URL into the host itself keeps the edit.
TEST_F(ApplicationTest, AnotherAppInFrontEndsTheHostsEditing) {
  // The clock moves only when the test advances it.
  RunLoop::main().useManualClock();
  auto window = Window::make();
  auto field = TextField::make({10, 10, 200, 30});
  window->addSubview(field);
  window->makeKeyAndVisible();
  for (const char* url : {"paydemo://back", "qvpaysdk://qvpay", "https://example.com/"}) {
    SCOPED_TRACE(url);
    // Only the host's own scheme keeps the host in front; the pay app and the browser both take
    // the front.
    const bool own = std::string(url).starts_with("paydemo");
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(app.openURL(url));
    EXPECT_TRUE(field->isFirstResponder()) << "not inside the open call";
    RunLoop::main().runOnce();
    EXPECT_EQ(field->isFirstResponder(), own);
    EXPECT_EQ(View::currentFirstResponder() != nullptr, own);
  }
  window->endEditing(true);
  RunLoop::main().advance(1);
}

TEST_F(ApplicationTest, CanOpenNeedsDeclaredSchemeAndAnInstalledClaimant) {
  // Declares the schemes the host may query; canOpenURL also needs an installed app that claims
  // the scheme.
  app.queriesSchemes = {"qvpaysdk", "missing"};
  InstalledApps::install("com.example.undeclared", {"undeclared"});
  // A scheme that is installed but not declared and one that is declared but not installed both
  // fail. Web URLs and the host's own scheme pass without being declared, scheme case is ignored,
  // and an empty or schemeless text fails.
  const std::pair<const char*, bool> cases[] = {
      {"qvpaysdk://", true},   {"QVPAYSDK://qvpay", true}, {"undeclared://x", false}, {"missing://x", false},
      {"https://x.example/", true}, {"paydemo://x", true},  {"", false},              {"//no-scheme", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(app.canOpenURL(url), expected) << url;
  InstalledApps::uninstall("com.example.pay");
  // Removing the only claimant turns a declared scheme false again.
  EXPECT_FALSE(app.canOpenURL("qvpaysdk://"));
}

TEST_F(ApplicationTest, InTheBackgroundTimersWaitAndAnOverdueRepeatingOneFiresOnceOnReturn) {
  RunLoop& loop = RunLoop::main();
  loop.useManualClock();
  const double start = loop.now();
  // Rounds to milliseconds so that floating sums of the advances compare exactly.
  const auto elapsed = [&] { return std::round((loop.now() - start) * 1000) / 1000; };
  std::vector<double> ticks, once;
  auto repeating = loop.every(1, [&] { ticks.push_back(elapsed()); });
  auto oneShot = loop.after(5, [&] { once.push_back(elapsed()); });
  // At 2.5 s the repeating timer has fired at 1 and 2.
  loop.advance(2.5);
  EXPECT_EQ(ticks, (std::vector<double>{1, 2}));

  app.enterBackground();
  bool posted = false;
  loop.post([&] { posted = true; });
  // The clock moves to 32.5 s, so the one-shot due at 5 and the ticks due at 3 to 32 all fall
  // inside the suspension.
  loop.advance(30);
  EXPECT_EQ(ticks.size(), 2u) << "a timer fired while the app was suspended";
  EXPECT_TRUE(once.empty());
  EXPECT_TRUE(posted) << "posted work waits only for a turn";

  app.enterForeground();
  EXPECT_EQ(ticks.size(), 2u) << "fired inside the call";
  // On the first turn after returning, the overdue repeating timer fires once rather than 30
  // times, and the one-shot fires late, at 32.5.
  loop.advance(0);
  EXPECT_EQ(ticks, (std::vector<double>{1, 2, 32.5})) << "the missed ticks came all at once";
  EXPECT_EQ(once, (std::vector<double>{32.5}));
  // The repeat stays on its whole-second grid: after 32.5 the next ticks are 33 and 34, not 33.5
  // and 34.5.
  loop.advance(1.5);
  EXPECT_EQ(ticks, (std::vector<double>{1, 2, 32.5, 33, 34})) << "the repeating timer left its own schedule";
  // The main loop and its manual clock are shared, so the timer is stopped and the loop reset
  // before later cases run.
  repeating->invalidate();
  loop.reset();
}

TEST_F(ApplicationTest, StatusBarFrameFollowsOrientationAndHiding) {
  // 20 points high across the 375-wide portrait screen; landscape spans 667; hiding gives an empty
  // rect.
  EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 375, 20));
  app.setStatusBarOrientation(Orientation::LandscapeLeft);
  EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 667, 20));
  app.statusBarHidden = true;
  EXPECT_EQ(app.statusBarFrame(), Rect());
}

}  // namespace
}  // namespace platform
