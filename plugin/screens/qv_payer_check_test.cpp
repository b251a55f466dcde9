// The payer check against the screens on the base: it passes where the payer can act,
// waits out what is pending (a held-back request, the clock's timers), and catches a
// loading overlay that nothing will take down, a second result and a request after
// the exit.
#include "plugin/screens/qv_payer_check.hpp"

#include "platform/net/fetch.hpp"

#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::RunLoop;
using platform::uitest::tap;

// Forgets its loading overlay when the server answers: the fault the check is for.
class ForgetfulScreen : public TestScreen {
 public:
  // Only records the event and skips TestScreen's own handling, so the test can count one reply in
  // `events` while the overlay stays up.
  void comunicateToQVMPDidSucceedWithEvent(long event) override { events.push_back(event); }
};

class PayerCheckTest : public PluginSession {
 protected:
  void SetUp() override {
    PluginSession::SetUp();
    // With the manual clock, `RunLoop::main().now()` moves only as the run loop is advanced. The
    // tests below can then measure how far `settle` wound the clock before it gave its verdict.
    RunLoop::main().useManualClock();
  }
  // Built with two counters: results the host has received and requests the server has seen. The
  // check compares them across `settle` and `finish` to catch a second result or a request sent
  // after the exit.
  qvtest::PayerCheck check{window, [this] { return recorder->results.size(); }, [this] { return server->seen().size(); }};
};

TEST_F(PayerCheckTest, AnAlertOrAUsableScreenPassesAndWhatIsTappableIsWhatTheScreenShows) {
  open(std::make_shared<TestScreen>());
  EXPECT_EQ(check.settle(), "");
  auto tappable = check.tappable();
  EXPECT_NE(std::find(tappable.begin(), tappable.end(), root->btnNext()), tappable.end());

  // The refusal reply leads to an alert. Between the tap and the alert the loading overlay is up,
  // and `settle` must wait it out rather than report it.
  server->play({qvtest::errorStep("rules", 2001, "Card refused by bank")});
  ASSERT_TRUE(tapPay(root));
  EXPECT_TRUE(check.loadingShown());
  EXPECT_EQ(check.settle(), "");
  ASSERT_TRUE(root->alertView());
  EXPECT_EQ(check.tappable(), (std::vector<platform::ViewRef>{root->alertView()->okButton()}))
      << "the alert covers the screen: only its button takes a tap";
  // Dismissing the alert must leave the screen usable again, with no overlay.
  ASSERT_TRUE(tap(root->alertView()->okButton()));
  EXPECT_EQ(check.settle(), "");
  EXPECT_FALSE(check.loadingShown());
}

TEST_F(PayerCheckTest, ALoadingOverlayThatNothingTakesDownIsCaughtOnceTheTimersHaveRunOut) {
  auto screen = std::make_shared<ForgetfulScreen>();
  open(screen);
  server->play({{.command = "rules", .reply = qvtest::rulesReply()}});
  ASSERT_TRUE(tapPay(root));
  // The clock reading before `settle`, so the test can prove `settle` waited for every timer
  // before naming the overlay.
  const double start = RunLoop::main().now();
  const std::string fault = check.settle();
  // `rfind(prefix, 0) == 0` checks that the fault text starts with the prefix; the screen dump
  // follows it.
  EXPECT_EQ(fault.rfind("a loading overlay is left up with nothing pending", 0), 0u) << fault;
  EXPECT_NE(fault.find("QVAlertViewEx"), std::string::npos) << "the screen is not shown with the fault";
  EXPECT_EQ(screen->events.size(), 1u) << "the reply did arrive";
  EXPECT_GE(RunLoop::main().now() - start, 150) << "gave up before the timers ran out";
}

TEST_F(PayerCheckTest, AHeldBackRequestIsWaitedOutUntilItsTimeOutShowsAnAlert) {
  open(std::make_shared<TestScreen>());
  server->play({{.command = "rules", .fault = qvtest::PaymentFault::HoldBack}});
  ASSERT_TRUE(tapPay(root));
  // A separate check with `realWaitSeconds` of 0.5, so the held request does not keep the test
  // waiting in real time while the clock is advanced to its time-out.
  qvtest::PayerCheck quick(window, [this] { return recorder->results.size(); }, [this] { return server->seen().size(); },
                           {.realWaitSeconds = 0.5});
  const double start = RunLoop::main().now();
  EXPECT_EQ(quick.settle(), "");
  EXPECT_GE(RunLoop::main().now() - start, 60) << "the overlay went before the request's time-out";
  EXPECT_EQ(alertText(root), "Network Error, Please Retry.");
  // Lets the held request go, so it does not outlive the test.
  server->releaseHeld();
}

TEST_F(PayerCheckTest, TheExitPassesOnceAndASecondResultOrALaterRequestIsCaught) {
  open(std::make_shared<TestScreen>());
  server->play({qvtest::errorStep("rules", 2002), {.command = "", .reply = qvtest::rulesReply()}});
  ASSERT_TRUE(tapPay(root));
  EXPECT_EQ(check.settle(), "");
  // Dismissing this alert ends the session, so `exited` turns true and `finish` has nothing to
  // report yet.
  ASSERT_TRUE(tap(root->alertView()->okButton()));
  EXPECT_EQ(check.settle(), "");
  EXPECT_TRUE(check.exited());
  EXPECT_EQ(check.finish(), "");

  // Something left over from the session posts once more.
  platform::net::UrlRequest late(platform::net::Url::parse(server->endpoint()));
  late.method = "POST";
  late.setBody("00");
  auto connection = platform::net::fetch(late, [](platform::net::FetchResult) {});
  std::string fault = check.finish();
  EXPECT_EQ(fault.rfind("a request was sent after the exit", 0), 0u) << fault;

  // A second result, so the host's result count becomes 2 and `settle` names that count.
  recorder->QVPayPluginResult(Json{{"code", "success"}});
  fault = check.settle();
  EXPECT_EQ(fault.rfind("the host got 2 results", 0), 0u) << fault;
}

TEST_F(PayerCheckTest, TheWebPageCanAlwaysBeLeftWhileItLoads) {
  auto site = qvtest::SandboxServer::start();
  // The 0.2 s delay keeps the page loading while the test looks for its back button.
  site->route("GET", "/terms", qvtest::Reply{.body = "<html><body>terms</body></html>", .contentType = "text/html", .delaySeconds = 0.2});
  auto screen = std::make_shared<TestScreen>();
  screen->checkBox = Json{{"label", "I agree"}, {"href_label", "the terms"}, {"href_url", site->url("/terms")}, {"href_title", "Terms"}};
  open(screen);
  auto text = platform::uitest::findByText(root->view(), "the terms");
  // Taps the view that holds the link text, not the label itself.
  ASSERT_TRUE(text && tap(text->superview()));
  EXPECT_EQ(check.settle(), "");
  auto page = std::dynamic_pointer_cast<QVWebViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  auto tappable = check.tappable();
  // The back button must take a tap while the page is still loading.
  EXPECT_NE(std::find(tappable.begin(), tappable.end(), page->navigationBar()->leftButton()), tappable.end());
  ASSERT_TRUE(tap(page->navigationBar()->leftButton()));
  EXPECT_EQ(check.settle(), "");
  EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace
}  // namespace screentest
