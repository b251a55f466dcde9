// The payer check against the screens on the base: it passes where the payer can act,
// waits out what is pending (a held-back request, the clock's timers), and catches each
// way a payer is stuck or a payment never ends, every fault on a small stuck fixture.
#include "testing/payer/qv_payer_check.hpp"

#include "platform/net/fetch.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"

#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_toast.hpp"
#include "plugin/views/qv_views.hpp"
#include "testing/fixture/sandbox_server.hpp"
#include "testing/payer/qv_offer_check.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::RunLoop;
using platform::uitest::tap;

// Forgets its loading overlay when the server answers: the fault the check is for.
class ForgetfulScreen : public TestScreen {
 public:
  void comunicateToQVMPDidSucceedWithEvent(long event) override { events.push_back(event); }
};

class PayerCheckTest : public PluginSession {
 protected:
  void SetUp() override {
    PluginSession::SetUp();
    RunLoop::main().useManualClock();
  }
  qvtest::PayerCheck check{window, [this] { return recorder->results.size(); }, [this] { return server->seen().size(); }};

  // A refused request, its alert's OK and the plugin's exit, each settled.
  void payToTheExit() {
    open(std::make_shared<TestScreen>());
    server->play({qvtest::errorStep("rules", 2002), {.command = "", .reply = qvtest::rulesReply()}});
    ASSERT_TRUE(tapPay(root));
    EXPECT_EQ(check.settle(), "");
    ASSERT_TRUE(tap(root->alertView()->okButton()));
    EXPECT_EQ(check.settle(), "");
    ASSERT_TRUE(check.exited());
  }
};

TEST_F(PayerCheckTest, AnAlertOrAUsableScreenPassesAndWhatIsTappableIsWhatTheScreenShows) {
  open(std::make_shared<TestScreen>());
  EXPECT_EQ(check.settle(), "");
  auto tappable = check.tappable();
  EXPECT_NE(std::find(tappable.begin(), tappable.end(), root->btnNext()), tappable.end());

  server->play({qvtest::errorStep("rules", 2001, "Card refused by bank")});
  ASSERT_TRUE(tapPay(root));
  EXPECT_TRUE(check.loadingShown());
  EXPECT_EQ(check.settle(), "");
  ASSERT_TRUE(root->alertView());
  EXPECT_EQ(check.tappable(), (std::vector<platform::ViewRef>{root->alertView()->okButton()}))
      << "the alert covers the screen: only its button takes a tap";
  ASSERT_TRUE(tap(root->alertView()->okButton()));
  EXPECT_EQ(check.settle(), "");
  EXPECT_FALSE(check.loadingShown());
}

TEST_F(PayerCheckTest, ALoadingOverlayThatNothingTakesDownIsCaughtOnceTheTimersHaveRunOut) {
  auto screen = std::make_shared<ForgetfulScreen>();
  open(screen);
  server->play({{.command = "rules", .reply = qvtest::rulesReply()}});
  ASSERT_TRUE(tapPay(root));
  const double start = RunLoop::main().now();
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("a loading overlay is left up with nothing pending", 0), 0u) << fault;
  EXPECT_NE(fault.find("QVAlertViewEx"), std::string::npos) << "the screen is not shown with the fault";
  EXPECT_EQ(screen->events.size(), 1u) << "the reply did arrive";
  EXPECT_GE(RunLoop::main().now() - start, 150) << "gave up before the timers ran out";
}

TEST_F(PayerCheckTest, AHeldBackRequestIsWaitedOutUntilItsTimeOutShowsAnAlert) {
  open(std::make_shared<TestScreen>());
  server->play({{.command = "rules", .fault = qvtest::PaymentFault::HoldBack}});
  ASSERT_TRUE(tapPay(root));
  qvtest::PayerCheck quick(window, [this] { return recorder->results.size(); }, [this] { return server->seen().size(); },
                           {.realWaitSeconds = 0.5});
  const double start = RunLoop::main().now();
  EXPECT_EQ(quick.settle(), "");
  EXPECT_GE(RunLoop::main().now() - start, 60) << "the overlay went before the request's time-out";
  EXPECT_EQ(alertText(root), "Network Error, Please Retry.");
  server->releaseHeld();
}

TEST_F(PayerCheckTest, TheExitPassesOnceAndASecondResultOrALaterRequestIsCaught) {
  payToTheExit();
  EXPECT_EQ(check.finish(), "");

  // Something left over from the session posts once more.
  platform::net::UrlRequest late(platform::net::Url::parse(server->endpoint()));
  late.method = "POST";
  late.setBody("00");
  auto connection = platform::net::fetch(late, [](platform::net::FetchResult) {});
  std::string fault = check.finish();
  EXPECT_EQ(fault.rfind("a request was sent after the exit", 0), 0u) << fault;

  recorder->QVPayPluginResult(Json{{"code", "success"}});
  fault = check.settle();
  EXPECT_EQ(fault.rfind("the host got 2 results", 0), 0u) << fault;
}

// Once the session has ended (here the host closes the plugin itself), a result that a
// timer of the session still brings is caught; a session that ended with its one result
// passes.
TEST_F(PayerCheckTest, AResultAfterTheSessionEndedIsCaught) {
  open(std::make_shared<TestScreen>());
  EXPECT_EQ(check.settle(), "");
  const auto timer = RunLoop::main().after(100, [this] { recorder->QVPayPluginResult(Json{{"code", "cancel"}}); });
  const std::string fault = check.endSession(host);
  EXPECT_EQ(fault.rfind("a result reached the host after the session ended", 0), 0u) << fault;
}

TEST_F(PayerCheckTest, ASessionEndedWithItsOneResultPasses) {
  payToTheExit();
  EXPECT_EQ(check.finish(), "");
  EXPECT_EQ(check.endSession(host), "");
  EXPECT_EQ(recorder->results.size(), 1u);
}

// A timer still set at the exit has its request caught, however far on the clock must
// move to fire it.
TEST_F(PayerCheckTest, ARequestATimerSendsLongAfterTheExitIsCaught) {
  payToTheExit();
  platform::net::UrlRequest late(platform::net::Url::parse(server->endpoint()));
  late.method = "POST";
  late.setBody("00");
  std::shared_ptr<platform::net::UrlConnection> connection;
  const auto timer = RunLoop::main().after(120, [&] { connection = platform::net::fetch(late, [](platform::net::FetchResult) {}); });
  const std::string fault = check.finish();
  EXPECT_EQ(fault.rfind("a request was sent after the exit", 0), 0u) << fault;
}

TEST_F(PayerCheckTest, TheWebPageCanAlwaysBeLeftWhileItLoads) {
  auto site = qvtest::SandboxServer::start();
  site->route("GET", "/terms", qvtest::Reply{.body = "<html><body>terms</body></html>", .contentType = "text/html", .delaySeconds = 0.2});
  auto screen = std::make_shared<TestScreen>();
  screen->checkBox = Json{{"label", "I agree"}, {"href_label", "the terms"}, {"href_url", site->url("/terms")}, {"href_title", "Terms"}};
  open(screen);
  auto text = platform::uitest::findByText(root->view(), "the terms");
  ASSERT_TRUE(text && tap(text->superview()));
  EXPECT_EQ(check.settle(), "");
  auto page = std::dynamic_pointer_cast<QVWebViewController>(nav->topViewController());
  ASSERT_TRUE(page);
  auto tappable = check.tappable();
  EXPECT_NE(std::find(tappable.begin(), tappable.end(), page->navigationBar()->leftButton()), tappable.end());
  ASSERT_TRUE(tap(page->navigationBar()->leftButton()));
  EXPECT_EQ(check.settle(), "");
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(PayerCheckTest, AScreenUnderAViewThatTakesNoTapIsCaughtOnceTheTimersHaveRunOut) {
  open(std::make_shared<TestScreen>());
  root->view()->addSubview(platform::View::make(root->view()->bounds()));  // over the bar too
  const double start = RunLoop::main().now();
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("nothing on screen takes a tap", 0), 0u) << fault;
  EXPECT_GE(RunLoop::main().now() - start, 150) << "gave up before the timers ran out";
}

// A spinner hides the screen when the payer can only leave: a loading toast over it, or
// a spinner turning with nothing but the bar's buttons beside it (a splash left up).
class PayerCheckSpinnerTest : public PayerCheckTest, public ::testing::WithParamInterface<int> {};

TEST_P(PayerCheckSpinnerTest, ASpinnerThatHidesTheScreenIsALoadingOverlay) {
  auto screen = std::make_shared<TestScreen>();
  open(screen);
  std::shared_ptr<QVToast> toast;
  switch (GetParam()) {
    case 0:
      toast = QVToast::initWithLoadingMessage(std::string("Wait"), screen->view());
      toast->show();
      break;
    case 1:
      screen->btnNext()->setHidden(true);
      screen->view()->addSubview(QVViews::loadingImageViewWithOriginalPoint({150, 300}));
      break;
    default: {
      screen->btnNext()->setHidden(true);
      auto indicator = platform::ActivityIndicator::make();
      indicator->setFrame({150, 300, 20, 20});
      indicator->startAnimating();
      screen->view()->addSubview(indicator);
    }
  }
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("a loading overlay is left up with nothing pending", 0), 0u) << fault;
  if (toast) toast->hide();  // its owner's part: a loading toast stays until hidden
}

// A loading toast; the plugin's turning image; an activity indicator.
INSTANTIATE_TEST_SUITE_P(Spinners, PayerCheckSpinnerTest, ::testing::Values(0, 1, 2));

TEST_F(PayerCheckTest, ASpinnerBesideWhatThePayerCanUseHidesNothing) {
  open(std::make_shared<TestScreen>());
  auto indicator = platform::ActivityIndicator::make();
  indicator->setFrame({12, 360, 20, 20});
  indicator->startAnimating();
  root->scrollView()->addSubview(indicator);
  EXPECT_FALSE(check.loadingShown());
  EXPECT_EQ(check.settle(), "");
}

TEST_F(PayerCheckTest, AResultWhileThePluginStaysOnScreenIsCaught) {
  open(std::make_shared<TestScreen>());
  recorder->QVPayPluginResult(Json{{"code", "success"}});
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("the host has its result but the plugin stays on screen", 0), 0u) << fault;
  EXPECT_EQ(check.finish().rfind("the plugin has not exited", 0), 0u);
}

// In a demo host the host's own screen takes taps under the plugin: a plugin that goes
// without a result must still be caught.
TEST_F(PayerCheckTest, APluginGoneWithoutAResultIsCaughtOverATappableHostScreen) {
  auto hostButton = platform::Button::make();
  hostButton->setFrame({20, 100, 200, 44});
  hostButton->setTitle(std::string("Pay with QVPay"), platform::Normal);
  host->view()->addSubview(hostButton);
  open(std::make_shared<TestScreen>());
  EXPECT_EQ(check.settle(), "");
  host->dismissViewController(false);
  ASSERT_TRUE(runUntil([&] { return !host->presentedViewController(); }));
  RunLoop::main().advance(1);
  ASSERT_TRUE(runUntil([&] {
    const auto tappable = check.tappable();
    return std::find(tappable.begin(), tappable.end(), platform::ViewRef(hostButton)) != tappable.end();
  })) << "the host's screen takes taps";
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("the plugin left the screen without a result", 0), 0u) << fault;
  EXPECT_EQ(check.finish().rfind("the plugin has not exited", 0), 0u);
}

TEST_F(PayerCheckTest, ARequestThatOutlivesEveryTimeOutIsCaught) {
  open(std::make_shared<TestScreen>());
  auto site = qvtest::SandboxServer::start();
  site->route("GET", "/slow", qvtest::Reply{.body = "late", .delaySeconds = 3});
  platform::net::UrlRequest slow(platform::net::Url::parse(site->url("/slow")));
  slow.timeoutInterval = 1000;
  auto connection = platform::net::fetch(slow, [](platform::net::FetchResult) {});
  qvtest::PayerCheck quick(window, [this] { return recorder->results.size(); }, [this] { return server->seen().size(); },
                           {.horizonSeconds = 5, .realWaitSeconds = 0.1});
  const std::string fault = quick.settle();
  EXPECT_EQ(fault.rfind("a request is still in flight after every time-out", 0), 0u) << fault;
  connection->cancel();  // or the next test of this process finds it still running
}

// The offers as the payer sees them against what a pay names: a promotion (on, its row and
// amount line on show) and an instalment whose switch stands on over a closed view.
class OfferCheckTest : public PayerCheckTest {
 protected:
  void SetUp() override {
    PayerCheckTest::SetUp();
    open(std::make_shared<TestScreen>());
    makeOffers();
  }
  // Fresh offers on the screen, looked at.
  void makeOffers() {
    if (offer) offer->removeFromSuperview();
    if (plans) plans->removeFromSuperview();
    Json options = Json::array({{{"label", "5 off"}, {"value", "D5"}, {"rel_label", "Pay "}, {"rel_value", "95.00"}},
                                {{"label", "Member price"}, {"value", "DM"}}});
    Json promotion = {{"label", "Offers"}, {"name", "promotion_id"}, {"checked", "0"}, {"default_item_idx", 0},
                      {"items", Json::array({{{"label", "Discounts"}, {"type", "discount"}, {"options", options}}})}};
    Json instalment = {{"label", "Instalments"}, {"name", "plan"}, {"checked", "1"}, {"options", Json::array({{{"label", "3 months"}, {"value", "3"}}})}};
    offer = QVPromotionView::make({0, 70, 375, 0}, promotion, 0, QVPromotionView::kPromotion);
    plans = QVPromotionView::make({0, 250, 375, 0}, instalment, 12, QVPromotionView::kInstalment);
    root->view()->addSubview(offer);
    root->view()->addSubview(plans);
    offers.look(window);
  }
  static Json pay(Json members) {
    members["pay_type"] = "1";
    return members;
  }
  qvtest::OfferCheck offers;
  std::shared_ptr<QVPromotionView> offer, plans;
};

TEST_F(OfferCheckTest, APayNamesWhatThePayerSeesChosenAndTheAmountOnShowIsThatOptionsOwn) {
  const struct {
    const char* name;
    std::function<void()> change;  // what the screen shows differently before the look
    Json pay;
    std::string fault;  // "" when the pay commits to what is on show
  } cases[] = {
      {"the option on show", [] {}, pay({{"promotion_id", "D5"}}), ""},
      {"no option named under its amount", [] {}, pay(Json::object()), "the amount on show is \"Pay 95.00\", but the pay names no promotion option"},
      {"another option named", [] {}, pay({{"promotion_id", "DM"}}),
       "the pay names the promotion option \"DM\", but the payer sees \"5 off\" chosen"},
      {"the promotion off", [this] { offer->checkBox()->tapAction(); offer->animationWithStatus(false); }, pay(Json::object()), ""},
      {"named while off", [this] { offer->checkBox()->tapAction(); offer->animationWithStatus(false); }, pay({{"promotion_id", "D5"}}),
       "the pay names the promotion option \"D5\", but the payer sees none chosen"},
      {"an earlier amount left on show", [this] { offer->optionRow()->setText("Member price"); }, pay({{"promotion_id", "DM"}}),
       "the amount on show is \"Pay 95.00\", but the promotion option the pay names shows \"\""},
      {"a plan under a closed switch", [this] { plans->checkBox()->setSelected(true); plans->setDidSelected(true); },
       pay({{"promotion_id", "D5"}, {"plan", "3"}}), "the pay names the instalment plan \"3\", but the payer sees none chosen"},
      {"a plan on show", [this] { plans->checkBox()->tapAction(); plans->animationWithStatus(true); }, pay({{"promotion_id", "D5"}, {"plan", "3"}}), ""},
      {"a plan on show not named", [this] { plans->checkBox()->tapAction(); plans->animationWithStatus(true); }, pay({{"promotion_id", "D5"}}),
       "the payer sees the instalment plan \"3 months\" chosen, but the pay names none"},
      {"an option without amount on show not named", [this] { offer->panelViewWithCoupon({{"label", "Member price"}, {"value", "DM"}}); },
       pay(Json::object()), "the payer sees the promotion option \"Member price\" chosen, but the pay names none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeOffers();
    c.change();
    offers.look(window);
    EXPECT_EQ(offers.paid(c.pay), c.fault);
  }
}

TEST_F(OfferCheckTest, ThePayerCheckHoldsEveryPayTheServerIsSentToTheLastLook) {
  EXPECT_EQ(check.settle(), "");
  server->play({{.command = "pay", .reply = {{"resp", "00"}, {"msg", ""}, {"params", {{"order", "O-1"}}}}}});
  root->showLoadingAlertView();
  root->service()->postRequestWithCmd("pay", R"("pay_type":"1","promotion_id":"DM")");
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("the pay names the promotion option \"DM\", but the payer sees \"5 off\" chosen", 0), 0u) << fault;
}

// Two actions with no settle between (the switch, then the pay button at once): the pay
// meets the offers as the payer's second action found them, not as the last settle left them.
TEST_F(OfferCheckTest, APayIsHeldToTheOffersAsTheyStoodWhenThePayerActed) {
  const struct {
    const char* name;
    bool onAtSettle;  // the promotion's switch at the last settle; the payer then flips it
    const char* members;
    std::string fault;  // "" when the pay commits to what is on show
  } cases[] = {
      {"switched on, then paid with it", false, R"("pay_type":"1","promotion_id":"D5")", ""},
      {"switched off, then paid without it", true, R"("pay_type":"1")", ""},
      {"switched on, then paid without it", false, R"("pay_type":"1")",
       "the amount on show is \"Pay 95.00\", but the pay names no promotion option"},
      {"switched off, then paid with it", true, R"("pay_type":"1","promotion_id":"D5")",
       "the pay names the promotion option \"D5\", but the payer sees none chosen"},
  };
  auto flip = [this] {
    offer->checkBox()->tapAction();
    offer->animationWithStatus(offer->didSelected());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeOffers();
    if (!c.onAtSettle) flip();
    ASSERT_EQ(check.settle(), "");
    flip();
    check.payerActs();
    server->play({{.command = "pay", .reply = {{"resp", "00"}, {"msg", ""}, {"params", {{"order", "O-1"}}}}}});
    root->service()->postRequestWithCmd("pay", c.members);
    const std::string fault = check.settle();
    if (c.fault.empty()) EXPECT_EQ(fault, "");
    else EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
  }
}

// A pay is a request of a pay command: the account screen's "pay", or the one a reply named
// for the pay button. A change of card sends its rules with pay fields and commits to no
// offer, whatever is on show.
TEST_F(OfferCheckTest, APayIsACommandNamedForPayingNotAnyRequestWithPayFields) {
  EXPECT_EQ(check.settle(), "");
  const Json named = {{"rules_button", {{"label", "Pay within the limit"}, {"action", "paylimited"}}}};
  server->play({{.command = "rules", .reply = {{"resp", "00"}, {"msg", ""}, {"params", named}}},
                {.command = "rules", .reply = {{"resp", "00"}, {"msg", ""}, {"params", Json::object()}}},
                {.command = "paylimited", .reply = {{"resp", "00"}, {"msg", ""}, {"params", {{"order", "O-1"}}}}}});
  root->service()->postRequestWithCmd("rules", R"("first_pay_flag":"1","card":"C1","pay_type":"1","pay_mode":"2")");
  EXPECT_EQ(check.settle(), "") << "the rules that name the pay command";
  root->service()->postRequestWithCmd("rules", R"("first_pay_flag":"1","card":"C2","pay_type":"1","pay_mode":"2")");
  EXPECT_EQ(check.settle(), "") << "a change of card";
  root->showLoadingAlertView();
  root->service()->postRequestWithCmd("paylimited", R"("pay_type":"1","promotion_id":"DM")");
  const std::string fault = check.settle();
  EXPECT_EQ(fault.rfind("the pay names the promotion option \"DM\", but the payer sees \"5 off\" chosen", 0), 0u)
      << fault;
}

// The boxes a pay command waits for: marked "required" (whatever its value), not ticked and
// where the payer's tap lands; an option box, a ticked one and one under an alert are not.
TEST_F(PayerCheckTest, UntickedRequiredBoxesAreThoseThePayerCanReachAndHasNotTicked) {
  auto screen = std::make_shared<TestScreen>();
  screen->checkBox = Json{{"label", "I agree"}, {"required", "0"}};
  open(screen);
  auto box = std::dynamic_pointer_cast<QVCheckBoxView>(screen->view()->viewWithTag(QVBaseViewController::kAgreementBoxTag));
  ASSERT_TRUE(box);
  auto option = QVCheckBoxView::make({12, 250, 296, 0}, Json{{"label", "Remember the card"}}, {});
  box->superview()->addSubview(option);
  RunLoop::main().advance(0);
  ASSERT_TRUE(platform::uitest::canTap(option));
  EXPECT_EQ(qvtest::untickedRequiredBoxes(window), std::vector<std::shared_ptr<QVCheckBoxView>>{box});
  ASSERT_TRUE(tap(box));
  EXPECT_TRUE(qvtest::untickedRequiredBoxes(window).empty()) << "ticked";
  ASSERT_TRUE(tap(box));
  EXPECT_EQ(qvtest::untickedRequiredBoxes(window), std::vector<std::shared_ptr<QVCheckBoxView>>{box}) << "unticked again";
  screen->showAlertViewWithMessage(std::string("Read this first"));
  RunLoop::main().advance(1);
  EXPECT_TRUE(qvtest::untickedRequiredBoxes(window).empty()) << "under the alert";
}

}  // namespace
}  // namespace screentest
