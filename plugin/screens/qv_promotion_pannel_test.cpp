// The promotion panel over the account-pay screen against scripted sandbox runs, driven
// by taps: its tabs and pages, choosing an option, the points asked again every 10 s
// (six requests at most), coupon codes verified and used, the log-in page, and leaving
// the panel.
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_account_test_support.hpp"
#include "plugin/screens/qv_promotion_pannel_pages.hpp"
#include "plugin/screens/qv_promotion_pannel_view_controller.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_table_view_cell.hpp"
#include "plugin/views/qv_toast.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::RunLoop;
using platform::uitest::tap;

// The first rule makes the coupon page build its code field and Verify button. The second rule
// becomes the tip "Hint: 8 to 32 letters or digits".
Json couponGroup() {
  return {{"label", "Coupons"},
          {"type", "coupon"},
          {"rules", Json::array({{{"type", "coupon_code"}, {"button_label", "Verify"}, {"button_action", "coupon_verify"}, {"name", "coupon_code"}},
                                 {{"type", "string"}, {"label", "Hint:"}, {"value", "8 to 32 letters or digits"}}})},
          {"use_button", {{"label", "Use"}}}};
}

// Discounts first (the default), a group of a type the panel does not know, points,
// coupons and points that need a log-in.
Json offer() {
  // The middle option carries "available":"1", which makes it unchoosable (cell state 0). The
  // other two show "Pay " plus their rel_value once chosen.
  Json discounts = {{"label", "Discounts"},
                    {"type", "discount"},
                    {"options", Json::array({{{"label", "5 off"}, {"value", "D5"}, {"rel_label", "Pay "}, {"rel_value", "95.00"}},
                                             {{"label", "Sold out"}, {"value", "D0"}, {"available", "1"}},
                                             {{"label", "10 off"}, {"value", "D10"}, {"rel_label", "Pay "}, {"rel_value", "90.00"}}})}};
  // "name" is the key the chosen value is sent under, and default_item_idx 0 picks the first
  // option of the first group. The panel leaves out the "lottery" group, so five items give four
  // tabs.
  return {{"label", "Offers"},
          {"name", "promotion_id"},
          {"checked", "0"},
          {"default_item_idx", 0},
          {"items", Json::array({discounts,
                                 {{"label", "Lucky draw"}, {"type", "lottery"}},
                                 {{"label", "Points"}, {"type", "point"}, {"action", "points_query"}},
                                 couponGroup(),
                                 {{"label", "Wallet points"}, {"type", "upoint"}, {"button", {{"label", "Log in"}}}, {"tip", "Log in first"}}})}};
}

class Pannel : public AccountSession {
 protected:
  // The manual clock is switched on before the session is set up, so the Points fixture sets
  // manualClock first. The offer is added to the bound-card user info, and the account screen
  // opens with the promotion selected.
  void SetUp() override {
    if (manualClock) RunLoop::main().useManualClock();
    AccountSession::SetUp();
    Json info = boundCardsUserInfo();
    info["promotion"] = offer();
    login(info);
    openAccount();
    promotion = account->promotionView();
    ASSERT_TRUE(promotion && promotion->didSelected());
  }
  // Taps the offer's option row; the panel slides in.
  void openPannel() {
    ASSERT_TRUE(tap(promotion->optionRow()));
    pannel = std::dynamic_pointer_cast<QVPromotionPannelViewController>(promotion->myPannel());
    ASSERT_TRUE(pannel);
    ASSERT_EQ(pannel->view()->superview(), account->view());
    slide();
    // After the slide, the sheet's top lies pannelHeight above the display's bottom; the first
    // test checks 420 for this offer.
    ASSERT_EQ(pannel->sheet()->frame().y(), QVUtils::displayHeight() - pannel->pannelHeight());
  }
  // Moves the manual clock exactly kSlide, or otherwise waits kSlide plus a 0.1 s margin of real
  // time.
  void slide() {
    if (manualClock) RunLoop::main().advance(QVPromotionPannelViewController::kSlide);
    else settle(QVPromotionPannelViewController::kSlide + 0.1);
  }
  void selectTab(std::size_t index) { ASSERT_TRUE(tap(pannel->myTabBar()->tabButtonArray().at(index))); }
  std::shared_ptr<QVPromotionListViewController> list(const std::string& type) {
    return pannel->myContentView()->myListControllers().at(type);
  }
  std::string scoreText() {
    auto label = pannel->myContentView()->scoreLabel();
    return label ? label->text() : "<none>";
  }
  // Waits for a message alert; the loading-style alert shown while a request is out does not
  // count.
  bool pannelAlertShown() {
    return runUntil([&] { return pannel->alertView() && !pannel->alertView()->loadingStyle(); });
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& request : sent()) out.push_back(request.command());
    return out;
  }

  bool manualClock = false;
  std::shared_ptr<QVPromotionView> promotion;
  std::shared_ptr<QVPromotionPannelViewController> pannel;
};

TEST_F(Pannel, TabsAndPagesSkipAGroupOfUnknownTypeAndTheDefaultOptionIsMarked) {
  openPannel();
  const auto& tabs = pannel->myTabBar()->tabButtonArray();
  std::vector<std::string> titles;
  for (const auto& tab : tabs) titles.push_back(tab->currentTitle());
  // Titles follow the group labels in order, with the lottery group missing.
  EXPECT_EQ(titles, (std::vector<std::string>{"Discounts", "Points", "Coupons", "Wallet points"}));
  EXPECT_EQ(pannel->myTabBar()->selectIndex(), 0u);
  ASSERT_TRUE(pannel->myTabBar()->cursorline());
  EXPECT_EQ(list("discount")->selectedIndex, 0) << "the default group's first option is marked";
  EXPECT_EQ(pannel->pannelHeight(), 420);
  // Every page stands under its tab.
  const double w = pannel->myContentView()->frame().width();
  // Each page sits one content width further right than the one before: points at w, coupon at 2w,
  // log-in at 3w. Selecting tab 3 scrolls the content to 3w.
  EXPECT_EQ(list("point")->view()->frame().x(), w);
  ASSERT_TRUE(pannel->myContentView()->couponView());
  EXPECT_EQ(pannel->myContentView()->couponView()->frame().x(), 2 * w);
  auto login = platform::uitest::findFirst<QVPromotionLoginView>(pannel->myContentView());
  ASSERT_TRUE(login);
  EXPECT_EQ(login->frame().x(), 3 * w);
  selectTab(3);
  EXPECT_EQ(pannel->myContentView()->contentOffset().x, 3 * w);
  // Showing the "upoint" page, whose group has a button, sends no points request.
  untilServerQuiet(*server);
  EXPECT_TRUE(sent().empty()) << "a points group with a button asks nothing";
}

TEST_F(Pannel, AChosenOptionGoesToTheOfferTheSheetClosesAndTheMarkFollowsHalfASecondLater) {
  openPannel();
  auto discounts = list("discount");
  auto soldOut = discounts->tableView()->cellForRow({0, 1});
  ASSERT_TRUE(soldOut);
  // The sold-out row has state 0; tapping it leaves the default "5 off" on the option row.
  EXPECT_EQ(std::static_pointer_cast<QVPromotionListCell>(soldOut)->cellState(), 0);
  ASSERT_TRUE(tap(soldOut));
  EXPECT_EQ(promotion->optionRow()->textLabel()->text(), "5 off") << "an option that is not available was taken";

  ASSERT_TRUE(tap(discounts->tableView()->cellForRow({0, 2})));
  EXPECT_EQ(promotion->optionRow()->textLabel()->text(), "10 off");
  // The amount joins the chosen option's rel_label and rel_value: "Pay " and "90.00".
  EXPECT_EQ(promotion->amountLabel()->text(), "Pay 90.00");
  // The mark is cleared at the moment of the tap. It reaches row 2 only once the delayed mark
  // runs, which is checked after the slide.
  EXPECT_EQ(discounts->selectedIndex, -1) << "every mark is cleared when the option is taken";
  slide();
  EXPECT_EQ(pannel->view()->superview(), nullptr) << "the sheet stays after a choice";
  EXPECT_EQ(discounts->selectedIndex, 2);
  // The pay is answered first and then queried; 100 repeats keep the query step from running out.
  server->play({{.command = "pay", .reply = reply({{"order", "O-1"}})},
                {.command = "query", .reply = reply({{"status", "01"}}), .times = 100}});
  EXPECT_TRUE(tap(account->btnNext())) << "the screen below takes taps again";
  ASSERT_TRUE(runUntil([&] { return !sent().empty(); }));
  // The chosen value D10 is sent under the offer's name, promotion_id.
  EXPECT_EQ(params(sent().at(0)).value("promotion_id", ""), "D10");
}

TEST_F(Pannel, TappingTheDarkAreaClosesTheSheetAndTheNextTapShowsTheSamePanelAgain) {
  server->play({{.command = "coupon_verify", .reply = reply({{"options", Json::array({{{"label", "Coupon"}, {"value", "C"}}})}})}});
  openPannel();
  selectTab(2);
  auto first = pannel;
  // The point (100, 50) lies in the dark area above the sheet.
  ASSERT_TRUE(platform::uitest::tapAt(account->view(), {100, 50}));
  slide();
  EXPECT_EQ(pannel->view()->superview(), nullptr);
  // The check box is switched off and on before reopening. The panel that comes back is the same
  // object, with the coupon tab still selected.
  EXPECT_TRUE(tap(promotion->checkBox()->switchImage())) << "the screen below is covered";
  ASSERT_TRUE(tap(promotion->checkBox()->switchImage()));
  openPannel();
  EXPECT_EQ(pannel, first);
  EXPECT_EQ(pannel->myTabBar()->selectIndex(), 2u) << "the panel lost its tab";
}

TEST_F(Pannel, ACouponCodeIsCheckedThenVerifiedByTheServerUsedOrChanged) {
  // The first step answers only the code ABCD1234, sent under the rule's name coupon_code. The
  // next two steps answer any code in turn; the first of them replies with an option marked
  // unavailable.
  server->play({{.command = "coupon_verify",
                 .matcher = [](const Json& p) { return p == Json{{"coupon_code", "ABCD1234"}}; },
                 .reply = reply({{"options", Json::array({{{"label", "Coupon: 5 off"}, {"value", "CP1"}, {"rel_label", "Pay "}, {"rel_value", "95.00"}}})}})},
                {.command = "coupon_verify",
                 .reply = reply({{"options", Json::array({{{"label", "Coupon used up"}, {"value", "CP0"}, {"available", "1"}, {"rel_value", "70.00"}}})}})},
                {.command = "coupon_verify", .reply = reply({{"options", Json::array({{{"label", "Coupon: 8 off"}, {"value", "CP2"}, {"rel_value", "92.00"}}})}})}});
  openPannel();
  selectTab(2);
  auto page = pannel->myContentView()->couponView();
  EXPECT_FALSE(page->useButton()->isEnabled()) << "use before a verified code";
  EXPECT_EQ(page->couponTipLabel()->text(), "Hint: 8 to 32 letters or digits");
  auto enter = [&](const std::string& code) {
    page->couponCell()->setText("");
    ASSERT_TRUE(tap(page->couponCell()->textField()));
    ASSERT_TRUE(platform::uitest::typeText(code));
    ASSERT_TRUE(tap(page->verifyButton()));
  };
  // Both codes fail the pattern, one too short and one with a hyphen. Each raises the error alert
  // locally, and no request is sent.
  for (const std::string bad : {"ABC1234", "ABCD-1234"}) {
    enter(bad);
    ASSERT_TRUE(pannelAlertShown()) << bad;
    EXPECT_EQ(pannel->alertView()->messageLabel()->text(), "Coupon Numbe Error");
    ASSERT_TRUE(tap(pannel->alertView()->okButton()));
  }
  untilServerQuiet(*server);
  EXPECT_TRUE(sent().empty()) << "a malformed code was sent";

  enter("ABCD1234");
  // While the verify request is out, the alert has the loading style. It is gone once the reply
  // enables the use button.
  ASSERT_TRUE(pannel->alertView() && pannel->alertView()->loadingStyle());
  ASSERT_TRUE(runUntil([&] { return page->useButton()->isEnabled(); }));
  EXPECT_EQ(pannel->alertView(), nullptr);
  EXPECT_EQ(page->couponTipLabel()->text(), "Coupon: 5 off");
  EXPECT_EQ(page->verifyButton()->currentTitle(), "换一张");

  // After a verification the same button changes the coupon. It resets the page without asking the
  // server, so only one request has been sent.
  ASSERT_TRUE(tap(page->verifyButton()));
  EXPECT_FALSE(page->useButton()->isEnabled());
  untilServerQuiet(*server);
  EXPECT_EQ(page->couponCell()->text(), "");
  EXPECT_EQ(page->couponTipLabel()->text(), "Hint: 8 to 32 letters or digits");
  EXPECT_EQ(page->verifyButton()->currentTitle(), "Verify");
  EXPECT_EQ(sent().size(), 1u) << "changing the coupon asked the server";

  // A coupon the pay may not send is shown in the server's words, never taken.
  enter("USED0001");
  // The reply's option has "available":"1", so its label becomes the tip while use stays disabled;
  // the button still switches to its change title.
  ASSERT_TRUE(runUntil([&] { return page->couponTipLabel()->text() == "Coupon used up"; }));
  EXPECT_FALSE(page->useButton()->isEnabled());
  EXPECT_EQ(page->verifyButton()->currentTitle(), "换一张");
  ASSERT_TRUE(tap(page->verifyButton()));

  // The 11-character code passes the pattern and gets the third reply. Using it puts the reply's
  // label on the option row and closes the sheet.
  enter("XYZ98765XYZ");
  ASSERT_TRUE(runUntil([&] { return page->useButton()->isEnabled(); }));
  ASSERT_TRUE(tap(page->useButton()));
  EXPECT_EQ(promotion->optionRow()->textLabel()->text(), "Coupon: 8 off");
  slide();
  EXPECT_EQ(pannel->view()->superview(), nullptr);
}

TEST_F(Pannel, OverAScreenShorterThanTheDisplayTheSheetStandsOnItsFootWithItsUseButtonInReach) {
  // The plugin presented as a page sheet: its screens are shorter than the display.
  const platform::Rect sheet = nav->view()->frame();
  // The navigation view is moved down and shortened by 30 points, so the account screen is shorter
  // than the display.
  nav->view()->setFrame({sheet.x(), sheet.y() + 30, sheet.width(), sheet.height() - 30});
  settle();
  const double screenHeight = account->view()->bounds().height();
  ASSERT_LT(screenHeight, QVUtils::displayHeight());
  ASSERT_TRUE(tap(promotion->optionRow()));
  pannel = std::dynamic_pointer_cast<QVPromotionPannelViewController>(promotion->myPannel());
  ASSERT_TRUE(pannel);
  slide();
  // The sheet's foot meets the screen's bottom rather than the display's, and the dark view spans
  // the screen's height.
  EXPECT_EQ(pannel->sheet()->frame().maxY(), screenHeight);
  EXPECT_EQ(pannel->view()->frame().height(), screenHeight) << "the dark area covers the screen";
  selectTab(2);
  auto page = pannel->myContentView()->couponView();
  // The coupon is fed straight to the page. Without an "available" key it is usable.
  page->refreshViewWithData(Json{{"label", "Coupon"}, {"value", "C"}});
  ASSERT_TRUE(page->useButton()->isEnabled());
  EXPECT_TRUE(platform::uitest::canTap(page->useButton()));
  ASSERT_TRUE(tap(page->useButton()));
  EXPECT_EQ(promotion->optionRow()->textLabel()->text(), "Coupon");
  slide();
  EXPECT_EQ(pannel->view()->superview(), nullptr) << "the sheet stays after its slide out";
}

TEST_F(Pannel, TheLogInPageOnlyPostsItsNotification) {
  int logins = 0;
  // Counts the kLogin posts made while the test runs.
  auto observation = platform::NotificationCenter::defaultCenter().addObserver(qvpromotion::kLogin, [&](const platform::Notification&) { ++logins; });
  openPannel();
  selectTab(3);
  auto login = platform::uitest::findFirst<QVPromotionLoginView>(pannel->myContentView());
  EXPECT_EQ(login->tipLabel()->text(), "Log in first");
  ASSERT_TRUE(tap(login->loginButton()));
  EXPECT_EQ(logins, 1);
  untilServerQuiet(*server);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Pannel, AFailureThatEndsTheSessionEndsThePluginThroughTheScreenBelow) {
  // A refused-for-good failure on the coupon request shows the server's message. Its OK ends the
  // plugin with a "fail" result and dismisses the presented screens.
  server->play({qvtest::errorStep("coupon_verify", kErrorRefusedForGood, "Session over")});
  openPannel();
  selectTab(2);
  auto page = pannel->myContentView()->couponView();
  ASSERT_TRUE(tap(page->couponCell()->textField()));
  ASSERT_TRUE(platform::uitest::typeText("ABCD1234"));
  ASSERT_TRUE(tap(page->verifyButton()));
  ASSERT_TRUE(pannelAlertShown());
  EXPECT_EQ(pannel->alertView()->messageLabel()->text(), "Session over");
  ASSERT_TRUE(tap(pannel->alertView()->okButton()));
  ASSERT_TRUE(runUntil([&] { return !recorder->results.empty(); }));
  EXPECT_EQ(recorder->results.front().value("code", ""), "fail");
  EXPECT_EQ(host->presentedViewController(), nullptr) << "the plugin's screens stay on show after its end";
}

TEST_F(AccountSession, ANewPromotionAmountSwitchesTheInstalmentsOffWithTheServersNotice) {
  Json info = boundCardsUserInfo();
  info["promotion"] = offer();
  // Instalments start selected. promotion_change_info is the notice shown when a new promotion
  // amount switches them off.
  info["instalment"] = {{"label", "Instalments"}, {"name", "plan"}, {"checked", "1"}, {"options", Json::array({{{"label", "3 months"}, {"value", "3"}}})}};
  info["promotion_change_info"] = "Instalments were switched off";
  login(info);
  openAccount();
  auto instalment = account->instalmentView();
  ASSERT_TRUE(instalment && account->promotionView());
  // The instalment plans arrive after the check box is turned on, and the request carries the
  // default promotion D5.
  server->play({{.command = "instalment", .reply = reply({{"instalment", {{"options", Json::array({{{"label", "6 months"}, {"value", "6"}}})}}}})}});
  ASSERT_TRUE(tap(instalment->checkBox()->switchImage()));
  ASSERT_TRUE(runUntil([&] { return instalment->frame().height() > QVPromotionView::kHideHeight && !account->alertView(); }));
  EXPECT_EQ(params(sent().at(0)), Json({{"promotion_id", "D5"}})) << "the plans are asked for the chosen promotion";

  ASSERT_TRUE(tap(account->promotionView()->optionRow()));
  auto pannel = std::dynamic_pointer_cast<QVPromotionPannelViewController>(account->promotionView()->myPannel());
  ASSERT_TRUE(pannel);
  settle(QVPromotionPannelViewController::kSlide + 0.1);
  // Choosing "10 off" (row 2) switches the instalments off, collapses their view to kHideHeight
  // and shows the notice as a toast.
  ASSERT_TRUE(tap(pannel->myContentView()->myListControllers().at("discount")->tableView()->cellForRow({0, 2})));
  EXPECT_FALSE(instalment->didSelected());
  EXPECT_EQ(instalment->frame().height(), QVPromotionView::kHideHeight);
  bool notice = false;
  for (const auto& toast : platform::uitest::findAll<QVToast>(account->view()))
    notice = notice || (toast->titleLabel() && toast->titleLabel()->text() == "Instalments were switched off");
  EXPECT_TRUE(notice);
}

class Points : public Pannel {
 protected:
  void SetUp() override {
    manualClock = true;
    Pannel::SetUp();
  }
  // Waits for the n-th points reply to be taken.
  bool replies(int n) {
    return runUntil([&] { return pannel->scoreRequestCount() == n; });
  }
  // The points are asked ("01"), a coupon code is verified with its reply held back, and
  // the re-ask, answered by `reAsk`, falls due meanwhile.
  void reAskWhileACouponIsHeld(qvtest::PaymentStep reAsk) {
    // The server holds the coupon reply back, so the re-ask falls due while the coupon request is
    // still out. Waiting for two sent requests makes sure the coupon request has left before the
    // clock moves by kScoreRequery.
    server->play({{.command = "points_query", .reply = reply({{"status", "01"}, {"uuid", "Q-1"}})},
                  {.command = "coupon_verify",
                   .reply = reply({{"options", Json::array({{{"label", "Coupon"}, {"value", "C"}}})}}),
                   .fault = qvtest::PaymentFault::HoldBack},
                  std::move(reAsk)});
    openPannel();
    selectTab(1);
    ASSERT_TRUE(replies(1));
    selectTab(2);
    couponPage = pannel->myContentView()->couponView();
    ASSERT_TRUE(tap(couponPage->couponCell()->textField()));
    ASSERT_TRUE(platform::uitest::typeText("ABCD1234"));
    ASSERT_TRUE(tap(couponPage->verifyButton()));
    ASSERT_TRUE(runUntil([&] { return sent().size() == 2; }));
    RunLoop::main().advance(QVPromotionPannelViewController::kScoreRequery);
  }
  std::shared_ptr<QVPromotionCouponView> couponPage;
};

TEST_F(Points, StatusOneAsksAgainTenSecondsLaterWithTheUuidSixRequestsAtMost) {
  Json again = reply({{"status", "01"}, {"uuid", "Q-7"}});
  // The first ask has no parameters; the five re-asks must carry the uuid Q-7 from the previous
  // reply. Every reply says "01" again, so only the six-request cap ends the asking.
  server->play({{.command = "points_query", .matcher = [](const Json& p) { return p == Json::object(); }, .reply = again},
                {.command = "points_query", .matcher = [](const Json& p) { return p == Json{{"uuid", "Q-7"}}; }, .reply = again, .times = 5}});
  openPannel();
  // The clock at each reply taken: one can land while the clock is being moved, so the
  // 10 s are counted from the turn that took it.
  std::vector<double> takenAt;
  // The Hook removes the turn-end hook when it leaves scope, so the hook never runs after the
  // locals it captures by reference are gone.
  struct Hook {
    std::uint64_t id;
    ~Hook() { RunLoop::main().removeTurnEndHook(id); }
  } hook{RunLoop::main().addTurnEndHook([&] {
    if (pannel && static_cast<int>(takenAt.size()) < pannel->scoreRequestCount()) takenAt.push_back(RunLoop::main().now());
  })};
  selectTab(1);
  EXPECT_EQ(scoreText(), "正在查询...");
  ASSERT_TRUE(replies(1));
  for (int n = 2; n <= 6; ++n) {
    ASSERT_EQ(takenAt.size(), static_cast<std::size_t>(n - 1));
    // Moves the clock to 9.95 s after the last reply was taken; no new request may have gone out
    // by then. The next 0.1 s brings it to 10.05 s, when the n-th request must be sent and
    // answered. For a reply taken at t, the clock goes to t + 9.95, then to t + 10.05.
    RunLoop::main().advance(takenAt.back() + 9.95 - RunLoop::main().now());
    runUntil([] { return false; }, 0.05);  // real time for an early request to reach the server
    EXPECT_EQ(sent().size(), static_cast<std::size_t>(n - 1)) << "asked again before 10 s";
    RunLoop::main().advance(0.1);
    ASSERT_TRUE(replies(n)) << n;
  }
  // After six replies the fixed final message shows and the point list stays empty, even though
  // the last reply still said "01".
  EXPECT_EQ(scoreText(), "无行业积分可以使用") << "the sixth reply is final whatever it holds";
  EXPECT_EQ(list("point")->numberOfRows(*list("point")->tableView(), 0), 0);
  untilServerQuiet(*server, 60);
  EXPECT_EQ(sent().size(), 6u);
  EXPECT_TRUE(server->finished());

  // Leaving the points tab and coming back asks nothing more once the cap is reached.
  selectTab(0);
  selectTab(1);
  untilServerQuiet(*server);
  EXPECT_EQ(sent().size(), 6u) << "selecting the points tab again asked again";
}

TEST_F(Points, TheReplyFillsTheListOrReplacesTheMessageOrLeavesIt) {
  // A reply with options fills the list and hides the message. One with empty_info shows that
  // text. An empty reply leaves the placeholder.
  struct Case {
    const char* name;
    Json params;
    std::string message;  // "<none>": hidden
    int rows;
  } cases[] = {{"options", {{"options", Json::array({{{"label", "100 points"}, {"value", "P"}}})}}, "<none>", 1},
               {"empty", {{"empty_info", "No points for this card"}}, "No points for this card", 0},
               {"nothing", Json::object(), "正在查询...", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh screen and panel for each reply.
    server->play({{.command = "points_query", .reply = reply(c.params)}});
    // Records how many requests the server had seen before this case.
    requestsBefore = server->seen().size();
    // Each case returns to the root screen and pushes a new account screen built from the data
    // container's promotion, so each new panel asks for points again.
    nav->popToRootViewController(false);
    ASSERT_TRUE(runUntil([&] { return nav->topViewController() == root; }));
    Json info = boundCardsUserInfo();
    info["promotion"] = offer();
    QVDataContainer::instance()->promotion = offer();
    account = std::static_pointer_cast<QVUserInfoViewController>(qvscreens::makeUserInfoViewController());
    nav->pushViewController(account, false);
    ASSERT_TRUE(runUntil([&] { return account->appearance() == platform::ViewController::Appearance::Appeared; }));
    promotion = account->promotionView();
    openPannel();
    selectTab(1);
    ASSERT_TRUE(replies(1));
    EXPECT_EQ(scoreText(), c.message);
    EXPECT_EQ(list("point")->numberOfRows(*list("point")->tableView(), 0), c.rows);
  }
}

TEST_F(Points, AReAskNeverMeetsACouponRequestOnOneClientAndBothRepliesArrive) {
  ASSERT_NO_FATAL_FAILURE(
      reAskWhileACouponIsHeld({.command = "points_query", .reply = reply({{"options", Json::array({{{"label", "100 points"}, {"value", "P"}}})}})}));
  auto page = couponPage;
  // The re-ask's reply is taken while the coupon reply is still held. Both then arrive, in the
  // order the commands show.
  ASSERT_TRUE(replies(2));
  server->releaseHeld();
  ASSERT_TRUE(runUntil([&] { return page->useButton()->isEnabled(); })) << "the coupon reply was lost";
  EXPECT_EQ(list("point")->numberOfRows(*list("point")->tableView(), 0), 1);
  EXPECT_EQ(pannel->alertView(), nullptr);
  EXPECT_EQ(commands(), (std::vector<std::string>{"points_query", "coupon_verify", "points_query"}));
}

TEST_F(Points, AFailedPointsRequestHidesTheMessageAndShowsWhatWentWrong) {
  // A network failure on the points request shows the network message as an alert and hides the
  // score label.
  server->play({qvtest::errorStep("points_query", kErrorNetwork)});
  openPannel();
  selectTab(1);
  ASSERT_TRUE(pannelAlertShown());
  EXPECT_EQ(pannel->alertView()->messageLabel()->text(), "Network Error, Please Retry.");
  EXPECT_EQ(scoreText(), "<none>");
}

// The payer closes the sheet while the points are still being looked up ("01"): the panel
// asks no more while closed, so nothing of it can fail what the payer does next; shown
// again on the points tab, it asks again with the server's uuid.
TEST_F(Points, ClosingTheSheetEndsTheAskingAndTheNextOpeningOnThePointsTabAsksAgain) {
  server->play({{.command = "points_query", .reply = reply({{"status", "01"}, {"uuid", "Q-1"}})},
                {.command = "points_query",
                 .matcher = [](const Json& p) { return p == Json{{"uuid", "Q-1"}}; },
                 .reply = reply({{"options", Json::array({{{"label", "100 points"}, {"value", "P"}}})}})}});
  openPannel();
  selectTab(1);
  ASSERT_TRUE(replies(1));
  // The sheet is closed with a tap in the dark area while the points status is "01". Two re-ask
  // periods later nothing more has been sent, and no alert is up.
  ASSERT_TRUE(platform::uitest::tapAt(account->view(), {100, 50}));
  slide();
  ASSERT_EQ(pannel->view()->superview(), nullptr);
  RunLoop::main().advance(2 * QVPromotionPannelViewController::kScoreRequery);
  untilServerQuiet(*server);
  EXPECT_EQ(sent().size(), 1u) << "the closed panel asked again";
  EXPECT_EQ(pannel->alertView(), nullptr);

  // Reopening lands on the points tab again: it shows the placeholder and asks with uuid Q-1, and
  // that reply fills the list.
  openPannel();
  EXPECT_EQ(scoreText(), "正在查询...");
  ASSERT_TRUE(replies(2));
  EXPECT_EQ(list("point")->numberOfRows(*list("point")->tableView(), 0), 1);
  EXPECT_EQ(commands(), (std::vector<std::string>{"points_query", "points_query"}));
}

// A pay going out ends the panel's asking as closing it does.
TEST_F(Points, APayGoingOutEndsThePanelsAsking) {
  server->play({{.command = "points_query", .reply = reply({{"status", "01"}, {"uuid", "Q-1"}})}});
  openPannel();
  selectTab(1);
  ASSERT_TRUE(replies(1));
  // stopOfferRequests ends the re-asking just as closing the sheet does. Two periods later, only
  // the first request has gone out.
  account->stopOfferRequests();
  RunLoop::main().advance(2 * QVPromotionPannelViewController::kScoreRequery);
  untilServerQuiet(*server);
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(pannel->alertView(), nullptr);
}

TEST_F(Points, ACouponReplyLeavesAPointsFailuresMessageUpAndItsOkStillEndsTheSession) {
  // The re-ask fails as unauthorized, which shows the timeout message. The coupon reply released
  // after it enables use but leaves that alert up, and the alert's OK still ends the plugin with
  // "fail".
  ASSERT_NO_FATAL_FAILURE(reAskWhileACouponIsHeld(qvtest::errorStep("points_query", kErrorUnauthorized)));
  auto page = couponPage;
  ASSERT_TRUE(pannelAlertShown());
  const std::string timedOut = pannel->alertView()->messageLabel()->text();
  EXPECT_EQ(timedOut, "Timeout, Please Quit And Retry.");
  server->releaseHeld();
  ASSERT_TRUE(runUntil([&] { return page->useButton()->isEnabled(); }));
  ASSERT_TRUE(pannel->alertView()) << "the coupon reply took the session's end message away";
  EXPECT_EQ(pannel->alertView()->messageLabel()->text(), timedOut);
  ASSERT_TRUE(tap(pannel->alertView()->okButton()));
  ASSERT_TRUE(runUntil([&] { return !recorder->results.empty(); }));
  EXPECT_EQ(recorder->results.front().value("code", ""), "fail");
}

TEST_F(Pannel, AnOptionIsChoosableOnlyWhereThePayMaySendIt) {
  openPannel();
  // Only "0", false and an absent key leave an option choosable; every other value listed makes
  // its cell state 0.
  struct Case {
    Json available;  // null: absent
    bool choosable;
  } cases[] = {{"1", false}, {true, false}, {"0", true}, {false, true}, {2, false}, {"2", false}, {"", false}, {nullptr, true}};
  Json options = Json::array();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Json option = {{"label", "option " + std::to_string(i)}, {"value", "V" + std::to_string(i)}};
    // A null available means the key is left out of the option altogether.
    if (!cases[i].available.is_null()) option["available"] = cases[i].available;
    options.push_back(option);
  }
  auto discounts = list("discount");
  // The discount list's data is replaced directly and reloaded, without going through the offer.
  discounts->myDataSource = options;
  discounts->tableReload();
  settle();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(options[i].dump());
    auto cell = std::static_pointer_cast<QVPromotionListCell>(discounts->tableView()->cellForRow({0, static_cast<int>(i)}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->cellState() != 0, cases[i].choosable);
  }
  // A tap on the unavailable flag-true row takes nothing; the payer's sheet stays.
  ASSERT_TRUE(tap(discounts->tableView()->cellForRow({0, 1})));
  settle();
  EXPECT_EQ(pannel->sheet()->frame().y(), QVUtils::displayHeight() - pannel->pannelHeight());
  EXPECT_EQ(promotion->optionRow()->textLabel()->text(), "5 off");
}

}  // namespace
}  // namespace screentest
