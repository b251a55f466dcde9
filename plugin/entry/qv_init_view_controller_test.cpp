// The start screen opened through the plugin entry against the sandbox payment server:
// the splash and the init it sends, the upgrade notices, the routing after init and the
// auto-login path on the manual clock.
#include "platform/render/testing/picture_dump.hpp"
#include "plugin/entry/qv_flow_test_support.hpp"

#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace flowtest {
namespace {

using platform::uitest::tap;

// HoldBack withholds the init reply until releaseHeld, so the splash stays up while its layout is
// checked and the request's params are read.
TEST_F(FlowSession, TheSplashShowsWhileInitCarriesTheDeviceAndHostFacts) {
  platform::Device::profile().reachability = platform::Reachability::WWAN;
  platform::Device::profile().timeZone = "America/New_York";
  server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
  open();
  // seen() lists requests in arrival order, so front() is the init.
  ASSERT_TRUE(waitFor([&] { return !server->seen().empty(); }));
  const Json params = server->seen().front().envelope->at("params");
  EXPECT_EQ(params.value("tn", ""), "TN-FLOW");
  EXPECT_EQ(params.value("terminal_version", ""), "3.3.10");
  EXPECT_EQ(params.value("device_model", ""), "iPhone");
  EXPECT_EQ(params.value("os_name", ""), "iOS");
  EXPECT_EQ(params.value("os_version", ""), "13.0");
  EXPECT_EQ(params.value("terminal_type", ""), "2");
  // WWAN reachability goes out as "mobile".
  EXPECT_EQ(params.value("network_mode", ""), "mobile");
  // Mid-December on the manual clock's wall time: standard time.
  EXPECT_EQ(params.value("time_zone", "").substr(0, 22), "America/New_York (GMT-");

  ASSERT_TRUE(waitFor([&] { return start->appearance() == platform::ViewController::Appearance::Appeared; }));
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_EQ(start->alertView(), nullptr) << "the splash has no overlay";
  EXPECT_EQ(start->versionLabel()->text(), "3.3.10");
  EXPECT_EQ(start->versionLabel()->frame(), (platform::Rect{0, 667 - 88, 375, 44}));
  EXPECT_EQ(start->copyRightLabel()->frame(), (platform::Rect{0, 667 - 56, 375, 44}));
  const auto logo = start->logoView()->frame();
  const auto image = QVImageManager::instance()->imageNamed(20008);
  EXPECT_EQ(logo.size, realSize(*image));
  // The logo's bottom edge sits 60 points above the display's centre, and the spinner's centre 20
  // above it.
  EXPECT_DOUBLE_EQ(logo.maxY(), QVUtils::displayCenter().y - 60);
  EXPECT_DOUBLE_EQ(logo.midX(), 375.0 / 2);
  EXPECT_EQ(start->loadingView()->center(), (platform::Point{375.0 / 2, QVUtils::displayCenter().y - 20}));
  ASSERT_TRUE(start->backGroundLayer());
  EXPECT_EQ(start->backGroundLayer()->colors,
            (std::vector<platform::Color>{platform::Color::rgb(25, 132, 193), platform::Color::rgb(16, 88, 157)}));
  // The gradient is the background view's first sublayer, so it is drawn beneath anything added
  // later.
  EXPECT_EQ(start->backGroundView()->layer().sublayers().front(), start->backGroundLayer());
  // Sends the held reply so no request is left pending when the test ends.
  server->releaseHeld();
}

TEST_F(FlowSession, WithoutStandardLoadingTheHostStaysVisibleBehindALoadingOverlay) {
  // Both spellings must give the same result, so the config value is compared without regard to
  // case.
  for (const char* loading : {"NO", "nO"}) {
    SCOPED_TRACE(loading);
    const auto bundle = platform::AppSandbox::current().mainBundle() / "PluginResources.bundle";
    ASSERT_TRUE(platform::createDirectories(bundle));
    ASSERT_TRUE(platform::writePropertyList(bundle / "Config.plist", platform::PlistDictionary{{"StandardPluginLoading", loading}}));
    // Drops the data container so the next open reads the Config.plist just written.
    QVDataContainer::destory();
    server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
    open();
    ASSERT_TRUE(waitFor([&] { return start->isViewLoaded() && start->alertView(); }));
    EXPECT_FALSE(start->logoView()) << "no splash";
    EXPECT_EQ(start->view()->backgroundColor(), platform::Color::clear());
    EXPECT_TRUE(start->alertView()->loadingStyle());
    EXPECT_EQ(alertMessage(start), "Loading...");
    // Presented over the current context, so the host stays visible behind the overlay.
    EXPECT_EQ(host->presentedViewController()->modalPresentationStyle, platform::ModalPresentationStyle::OverCurrentContext);
    server->releaseHeld();
    // Ends this session so the second spelling can open the plugin again.
    finish(start);
  }
}

struct UpgradeCase {
  const char* name;
  std::string type;
  bool ok;  // OK ("Update Now") or Cancel
  bool opensUrl;
  std::string result;  // "" when the payment goes on to the order screen
};

class UpgradeNotice : public FlowSession, public ::testing::WithParamInterface<UpgradeCase> {};

// Type 01 with OK opens the URL and ends with cancel, and with Cancel goes on to the order screen;
// type 02 ends with cancel either way, opening the URL only on OK.
TEST_P(UpgradeNotice, EachButtonOfEachNoticeEndsOrGoesOnAsTheNoticeSays) {
  const auto& c = GetParam();
  server->play({{.command = "init",
                 .reply = qvtest::initReply({{"upgrade_info", {{"type", c.type}, {"url", "https://apps.sandbox.qvpay.test/new"},
                                                               {"desc", "A newer plugin is out"}}},
                                             {"mer_id", "M-1"}})}});
  open();
  ASSERT_TRUE(alertShown(start));
  EXPECT_EQ(start->alertView()->titleLabel()->text(), "New Version");
  EXPECT_EQ(alertMessage(start), "A newer plugin is out");
  EXPECT_EQ(start->alertView()->okButton()->currentTitle(), "Update Now");
  EXPECT_EQ(start->alertView()->cancelButton()->currentTitle(), "Cancel");
  // tap returns false when the button cannot be tapped, which stops the test here.
  ASSERT_TRUE(tap(c.ok ? start->alertView()->okButton() : start->alertView()->cancelButton()));
  const auto& opened = platform::Application::shared().openHistory();
  if (c.opensUrl) {
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().url, "https://apps.sandbox.qvpay.test/new");
  } else {
    EXPECT_TRUE(opened.empty());
  }
  if (c.result.empty()) {
    // Checked on the turn of the tap, before any wait, so the order screen must not have been
    // pushed synchronously.
    EXPECT_FALSE(order()) << "the order screen comes on a later turn";
    ASSERT_TRUE(waitFor([&] { return order() && order()->appearance() == platform::ViewController::Appearance::Appeared; }));
    EXPECT_TRUE(recorder->results.empty());
    // Going on past a cancelled notice starts no analytics session, unlike the type "00" reply in
    // the next test.
    EXPECT_TRUE(platform::AnalyticsClient::shared().state().versionName.empty()) << "no analytics session";
    EXPECT_FALSE(hasEvent("package_version"));
  } else {
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(resultCode(), c.result);
  }
}

// Each case is named after its name field, for example
// TypesAndButtons/UpgradeNotice.EachButtonOfEachNoticeEndsOrGoesOnAsTheNoticeSays/optional_ok.
INSTANTIATE_TEST_SUITE_P(
    TypesAndButtons, UpgradeNotice,
    ::testing::Values(UpgradeCase{"optional_ok", "01", true, true, "cancel"},
                      UpgradeCase{"optional_cancel", "01", false, false, ""},
                      UpgradeCase{"forced_ok", "02", true, true, "cancel"},
                      UpgradeCase{"forced_cancel", "02", false, false, "cancel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowSession, InitDoneStartsTheAnalyticsSessionAndReportsTheOrder) {
  // The stored client flag, empty or "YES", picks terminal_type "2" or "1" and the analytics
  // version name.
  for (const char* client : {"", "YES"}) {
    SCOPED_TRACE(client);
    platform::AnalyticsClient::shared().reset();
    platform::UserDefaults::standard().set("QVPayPluginClient", std::string(client));
    const Json orderRows = Json::array({{{"label", "Amount"}, {"value", "12.00"}}});
    openOnOrderScreen({{"upgrade_info", {{"type", "00"}}}, {"mer_id", "M-7"}, {"order", orderRows}});
    // A non-empty flag, so *client is not '\0', gives "1".
    EXPECT_EQ(server->seen().back().envelope->at("params").value("terminal_type", ""), *client ? "1" : "2");
    const auto state = platform::AnalyticsClient::shared().state();
    EXPECT_EQ(state.logEnabled, false);
    EXPECT_EQ(state.crashReportEnabled, true);
    EXPECT_EQ(state.versionCode, "3.3.10");
    EXPECT_EQ(state.versionName, *client ? "QVPayPluginClient" : "QVPayPluginCheckeCode");
    using Kind = platform::AnalyticsRecord::Kind;
    // The first five records in order: a session start with the merchant as channel, then tn,
    // merch_id, package_version and the order rows.
    const std::vector<platform::AnalyticsRecord> expected{
        {Kind::SessionStart, "5A1C0E93B7D24F68A0C3E51B97D86F24", {{"channel", "M-7"}}},
        {Kind::Event, "tn", {{"tn", "TN-FLOW"}}},
        {Kind::Event, "merch_id", {{"merchid", "M-7"}}},
        {Kind::Event, "package_version", {{"version", "3.3.10"}}},
        {Kind::Event, "basic_info", {{"info", orderRows}}},
    };
    const auto records = state.records;
    ASSERT_GE(records.size(), expected.size());
    // Only the first five are compared, since more records may follow them.
    EXPECT_EQ(std::vector<platform::AnalyticsRecord>(records.begin(), records.begin() + 5), expected);
    finish(order());
  }
}

TEST_F(FlowSession, AnInitReplyWithoutAKnownUpgradeTypeGoesOnToTheOrderScreen) {
  // An unknown type "07", no upgrade_info at all, and upgrade_info as a bare string instead of an
  // object all skip the notice.
  for (const Json& params : {Json{{"upgrade_info", {{"type", "07"}}}}, Json::object(), Json{{"upgrade_info", "01"}}}) {
    SCOPED_TRACE(params.dump());
    openOnOrderScreen(params);
    EXPECT_EQ(stackTypes(), std::vector<std::string>{"QVOrderInfoViewController"});
    finish(order());
  }
}

struct RouteCase {
  const char* name;
  std::optional<std::string> limit;       // "sup_pay_method"
  std::optional<std::string> storedMode;  // the pay mode a result screen stored
  long type;
};

// With no limit, a stored mode "2" gives 100 while "1" or nothing gives 101; a limit of "01" gives
// 100 even with "1" stored.
TEST_F(FlowSession, WithoutAUserTheOrderScreensPayTypeFollowsTheLimitAndTheStoredPayMode) {
  const RouteCase cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, 101},
      {"stored card pay", std::nullopt, "1", 101},
      {"stored account pay", std::nullopt, "2", 100},
      {"account only", "01", "1", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing in this loop clears a stored mode, so the case that stores nothing runs first and
    // each later case stores its own mode over the last.
    if (c.storedMode) QVMPServiceConsumption::create()->storageUserDefaultPayMode(c.storedMode);
    Json params = {{"account_info", {{"label", "Account"}}}};
    if (c.limit) params["sup_pay_method"] = *c.limit;
    openOnOrderScreen(params);
    EXPECT_EQ(order()->payMode(), c.type);
    EXPECT_TRUE(order()->isRoot());
    EXPECT_EQ(stackTypes(), std::vector<std::string>{"QVOrderInfoViewController"}) << "the start screen leaves the stack";
    // The reply has no user_id, so init is the last command sent.
    EXPECT_EQ(server->seen().back().command(), "init") << "no user: no getuserinfo";
    finish(order());
  }
}

TEST_F(FlowSession, AKnownUserIsLoggedInAndTheOrderScreenComesSixTenthsOfASecondLater) {
  for (const char* limit : {"", "01"}) {
    SCOPED_TRACE(limit);
    platform::AnalyticsClient::shared().reset();
    Json params = {{"user_id", "U-1"}, {"account_info", {{"label", "Account"}}}};
    if (*limit) params["sup_pay_method"] = limit;
    // getuserinfo is answered only when its params are exactly {user_id: U-1}; server->finished()
    // below confirms both steps were used.
    server->play({{.command = "init", .reply = qvtest::initReply(params)},
                  {.command = "getuserinfo",
                   .matcher = [](const Json& p) { return p == Json{{"user_id", "U-1"}}; },
                   .reply = {{"resp", "00"}, {"msg", ""}, {"params", {{"userId", "U-1"}}}}}});
    open();
    // Real-time waits only: the clock stays where the reply found it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return hasEvent("_login"); }, 10));
    EXPECT_TRUE(server->finished()) << "getuserinfo carries the user id alone";
    EXPECT_EQ(platform::AnalyticsClient::shared().records().back(),
              (platform::AnalyticsRecord{platform::AnalyticsRecord::Kind::Event, "_login", {{"sysid", "U-1"}}}));
    // At 0.59 s the start screen is still alone on the stack.
    RunLoop::main().advance(0.59);
    EXPECT_EQ(stackTypes(), std::vector<std::string>{"QVInitViewController"});
    // 0.01 more makes 0.6 s, and the two screens follow.
    RunLoop::main().advance(0.01);
    ASSERT_TRUE(waitFor([&] { return stackTypes().size() == 2 && nav->topViewController()->appearance() == platform::ViewController::Appearance::Appeared; }));
    // The order screen never appears under account pay, so the start screen must not stay
    // its root: Back from account pay leads to the order screen.
    EXPECT_EQ(stackTypes(), (std::vector<std::string>{"QVOrderInfoViewController", "QVUserInfoViewController"}));
    auto root = std::dynamic_pointer_cast<QVOrderInfoViewController>(nav->viewControllers().front());
    // With limit "01" the root order screen gets 100, otherwise 101, as in the routing test.
    EXPECT_EQ(root->payMode(), *limit ? 100 : 101);
    EXPECT_TRUE(root->isRoot());
    finish(root);
  }
}

TEST_F(FlowSession, AFailedInitOrLoginShowsTheMessageAndItsOKEndsThePluginWithFail) {
  struct Case {
    const char* name;
    const char* failing;  // "init" or "getuserinfo"
    long errorType;
    const char* shown;
  };
  // A reopen request (kErrorReopenNeeded) is claimed by no screen before the payment: the base shows
  // it over the splash as any other failure.
  const std::vector<Case> cases{{"refused init", "init", kErrorRefused, "Order expired"},
                                {"refused login", "getuserinfo", kErrorRefused, "Order expired"},
                                {"reopen asked by init", "init", kErrorReopenNeeded, "Reopen the service"},
                                {"reopen asked by the login", "getuserinfo", kErrorReopenNeeded, "Reopen the service"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->results.clear();
    // An init failure needs only the error step; a login failure needs an init reply naming a
    // user, so that getuserinfo is sent at all.
    if (std::string(c.failing) == "init") {
      server->play({qvtest::errorStep("init", c.errorType, c.shown)});
    } else {
      server->play({{.command = "init", .reply = qvtest::initReply({{"user_id", "U-2"}})},
                    qvtest::errorStep("getuserinfo", c.errorType, c.shown)});
    }
    open();
    ASSERT_TRUE(alertShown(start)) << "the payer is left on the splash";
    EXPECT_TRUE(start->logoView()) << "the failure came on the splash";
    EXPECT_EQ(alertMessage(start), c.shown);
    const auto card = start->alertView()->baseView();
    // The card's middle must be the middle of the 667-point window, 333.5.
    EXPECT_DOUBLE_EQ(card->convertRect(card->bounds(), window.get()).midY(), 667.0 / 2) << "the alert off the screen's middle";
    ASSERT_TRUE(tap(start->alertView()->okButton()));
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(resultCode(), "fail");
    // Lets the dismissal finish before the next case opens the plugin again.
    RunLoop::main().advance(1);
  }
}

// The host reopens the plugin from inside its result callback, while the first session is ending;
// the second session must start with its own tn and sid and report only to its own recorder.
TEST_F(FlowSession, AHostThatOpensTheNextPaymentFromItsResultGetsAFreshSession) {
  auto second = std::make_shared<screentest::ResultRecorder>();
  bool reopened = false, stackGoneAtReport = false;
  // Records whether the plugin's stack had already left the host at the moment the result was
  // reported.
  recorder->onResult = [&] {
    stackGoneAtReport = host->presentedViewController() == nullptr;
    qvgate::setDispatcherLaunchDigest("TN-AGAIN");
    reopened = QVPayPlugin::open(std::string("TN-AGAIN"), std::string("00"), host, second, server->baseUrl());
  };
  // The second init step matches only tn TN-AGAIN, so it answers the reopened session alone.
  server->play({qvtest::errorStep("init", kErrorRefused, "Order expired"),
                {.command = "init",
                 .matcher = [](const Json& p) { return p.value("tn", "") == "TN-AGAIN"; },
                 .reply = qvtest::initReply({{"sid", "S2"}})}});
  open();
  ASSERT_TRUE(alertShown(start));
  ASSERT_TRUE(tap(start->alertView()->okButton()));
  ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); }));
  // Cleared so no later result triggers another reopen.
  recorder->onResult = nullptr;
  EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "fail"}, {"data", ""}})});
  EXPECT_TRUE(stackGoneAtReport) << "reported before the dismissal completed";
  ASSERT_TRUE(reopened);

  // The second session reads its init reply under its own key and goes on to the order screen.
  nav = std::dynamic_pointer_cast<QVNavController>(host->presentedViewController());
  ASSERT_TRUE(nav);
  ASSERT_TRUE(waitFor([&] { return order() && order()->appearance() == platform::ViewController::Appearance::Appeared; }))
      << "the second session stopped on its start screen: " << alertMessage(start);
  EXPECT_EQ(order()->alertView(), nullptr);
  EXPECT_EQ(QVDataContainer::instance()->mTN, std::optional<std::string>("TN-AGAIN"));
  EXPECT_EQ(QVDataContainer::instance()->mSessionId, std::optional<std::string>("S2"));
  order()->exitWithResult("cancel");
  ASSERT_TRUE(waitFor([&] { return !second->results.empty(); }));
  EXPECT_EQ(second->results, std::vector<Json>{Json({{"code", "cancel"}, {"data", ""}})});
  // The first recorder still holds only its fail result.
  EXPECT_EQ(recorder->results.size(), 1u) << "the first host heard the second result";
  EXPECT_TRUE(server->finished());
}

}  // namespace
}  // namespace flowtest

namespace flowtest {
namespace {

// The entry shows the plugin over the whole screen, and a phone keeps it upright: the
// bar right under the status bar, the footer on the screen, no turn with the host.
TEST_F(FlowSession, TheShownPluginCoversTheScreenAndStaysUprightWhenTheDeviceTurns) {
  // The held reply keeps the start screen up for the whole check.
  server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
  open();
  ASSERT_TRUE(waitFor([&] { return start->appearance() == platform::ViewController::Appearance::Appeared; }));
  const auto inWindow = [&](const platform::ViewRef& v) { return v->convertRect(v->bounds(), window.get()); };
  EXPECT_EQ(inWindow(nav->view()), window->bounds());
  EXPECT_LE(inWindow(start->copyRightLabel()).maxY(), 667) << "the footer is cut off";
  EXPECT_EQ(inWindow(start->backGroundView()), window->bounds());
  // rotate returns false: the plugin refuses the turn, and after a second the status bar and the
  // window bounds are still portrait.
  EXPECT_FALSE(window->rotate(platform::Orientation::LandscapeLeft));
  RunLoop::main().advance(1);
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), platform::Orientation::Portrait);
  EXPECT_EQ(window->bounds(), (platform::Rect{0, 0, 375, 667}));
  EXPECT_EQ(inWindow(start->backGroundView()), window->bounds());
  server->releaseHeld();
}

// Opened while the device lies in landscape, a phone's plugin stands upright from its
// first screen: the screen turns before the start screen lays itself out, the device's
// turns leave it upright, and once the plugin has gone the host turns back with the
// device.
TEST_F(FlowSession, OpenedInLandscapeThePluginStandsUprightFromItsFirstScreen) {
  using platform::Orientation;
  // Keeps a picture of the window in case the test fails.
  auto keep = platform::rendertest::PictureOnFailure(window);
  ASSERT_TRUE(window->rotate(Orientation::LandscapeRight, 0));
  RunLoop::main().advance(0.1);
  // The window is landscape, 667×375, before the plugin opens.
  ASSERT_EQ(window->bounds(), (platform::Rect{0, 0, 667, 375}));
  server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
  open();
  ASSERT_TRUE(waitFor([&] { return start->appearance() == platform::ViewController::Appearance::Appeared; }));
  const auto inWindow = [&](const platform::ViewRef& v) { return v->convertRect(v->bounds(), window.get()); };
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), Orientation::Portrait);
  // Opening turned the window back to 375×667 portrait before the start screen had appeared.
  EXPECT_EQ(window->bounds(), (platform::Rect{0, 0, 375, 667}));
  EXPECT_EQ(inWindow(nav->view()), window->bounds());
  EXPECT_EQ(inWindow(start->backGroundView()), window->bounds()) << "the start screen was laid out for landscape";
  EXPECT_LE(inWindow(start->copyRightLabel()).maxY(), 667) << "the footer is cut off";
  EXPECT_LE(inWindow(start->copyRightLabel()).maxX(), 375);
  platform::rendertest::dumpPicture(*window, "upright");
  // Both landscape directions are refused while the plugin is shown.
  for (auto turned : {Orientation::LandscapeLeft, Orientation::LandscapeRight}) {
    EXPECT_FALSE(window->rotate(turned, 0));
    RunLoop::main().advance(0.5);
    EXPECT_EQ(platform::Application::shared().statusBarOrientation(), Orientation::Portrait);
  }
  server->releaseHeld();
  RunLoop::main().advance(0.5);
  host->dismissViewController(false);  // the host closes the plugin
  ASSERT_TRUE(waitFor([&] { return host->presentedViewController() == nullptr; }));
  RunLoop::main().advance(1);
  // Once the plugin is gone, the status bar follows the device again, back to the LandscapeRight
  // it was last turned to.
  EXPECT_EQ(platform::Application::shared().statusBarOrientation(), Orientation::LandscapeRight)
      << "the host stays upright";
  EXPECT_EQ(inWindow(host->view()), (platform::Rect{0, 0, 667, 375}));
  // Puts the window back to portrait after the test.
  ASSERT_TRUE(window->rotate(Orientation::Portrait, 0));
  RunLoop::main().advance(0.1);
}

}  // namespace
}  // namespace flowtest
