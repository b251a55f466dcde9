// A screen on the base inside the plugin's navigation controller, driven by taps against
// the sandbox payment server: the error table, the server's message boxes, the
// agreement box and the exit.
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

Json okBox(const std::string& title, const std::string& action) {
  return qvtest::messageBox(title, "Read this", "Go", action, "Stop", "");
}

TEST_F(PluginSession, OnlyTheFirstPendingBoxIsShownAndAllAreCleared) {
  open(std::make_shared<TestScreen>());
  server->play({{.command = "rules",
                 .reply = qvtest::rulesReply({.open = okBox("Counter", ""), .expired = okBox("Expired", ""),
                                              .restrict = okBox("Restricted", "")})}});
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(alertShown(root));
  EXPECT_EQ(root->alertView()->titleLabel()->text(), "Counter");
  auto data = QVDataContainer::instance();
  EXPECT_FALSE(data->openAlertBox || data->expiredAlertBox || data->tempAlertBox);
  EXPECT_TRUE(root->steps.empty()) << "the default step waits for the box";
}

TEST_F(PluginSession, ABoxWithoutActionsTakesTheDefaultStepWithEitherButtonOnALaterTurn) {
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
  server->play({{.command = "rules", .reply = qvtest::rulesReply({.expired = okBox("Expired", "init")})}});
  ASSERT_TRUE(tapPay(second));
  ASSERT_TRUE(alertShown(second));
  ASSERT_TRUE(tap(second->alertView()->okButton()));
  EXPECT_EQ(nav->topViewController(), root);
  ASSERT_TRUE(appeared(root));
  settle();
  EXPECT_TRUE(second->steps.empty()) << "init replaces the default step";
  EXPECT_EQ(server->seen().size(), 1u);
}

TEST_F(PluginSession, ANamedActionIsSentAsACommandWithThePaymentFragmentUnderTheLoadingOverlay) {
  open(std::make_shared<TestScreen>());
  server->play({{.command = "rules", .reply = qvtest::rulesReply({.restrict = okBox("Limit", "raise_limit")})},
                {.command = "raise_limit",
                 .matcher = [](const Json& params) { return params.value("pin", "") == "P1"; },
                 .reply = qvtest::rulesReply()}});
  ASSERT_TRUE(tapPay(root));
  ASSERT_TRUE(alertShown(root));
  ASSERT_TRUE(tap(root->alertView()->okButton()));
  ASSERT_TRUE(root->alertView());
  EXPECT_TRUE(root->alertView()->loadingStyle());
  ASSERT_TRUE(runUntil([&] { return !root->steps.empty(); }));
  EXPECT_TRUE(server->finished());
  EXPECT_EQ(server->seen().back().command(), "raise_limit");
  EXPECT_TRUE(server->seen().back().fault.empty()) << server->seen().back().fault;
  EXPECT_EQ(root->events, (std::vector<long>{kEventRules, kEventRules}));
  EXPECT_EQ(root->alertView(), nullptr) << "the reply's event ends the overlay";
}

struct BoxCase {
  const char* name;
  Json content;
  bool tick;
  bool blocks;
};

TEST_F(PluginSession, OnlyAnUntickedRequiredAgreementBlocksThePayment) {
  const BoxCase cases[] = {
      {"required, unticked", {{"label", "I agree"}, {"required", "1"}, {"error_info", "Please agree first"}}, false, true},
      {"required, ticked", {{"label", "I agree"}, {"required", "1"}, {"error_info", "Please agree first"}}, true, false},
      {"optional, unticked", {{"label", "Send me offers"}, {"error_info", "unused"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = std::make_shared<TestScreen>();
    screen->checkBox = c.content;
    if (nav) {
      nav->pushViewController(screen, false);
      ASSERT_TRUE(appeared(screen));
    } else {
      open(screen);
    }
    server->play({{.command = "rules", .reply = qvtest::rulesReply()}});
    const auto before = server->seen().size();
    auto box = std::dynamic_pointer_cast<QVCheckBoxView>(screen->scrollView()->viewWithTag(QVBaseViewController::kAgreementBoxTag));
    ASSERT_TRUE(box);
    if (c.tick) {
      ASSERT_TRUE(tap(box->tickButton().shared_from_this()));
    }
    ASSERT_EQ(box->mSelected(), c.tick);
    ASSERT_TRUE(tapPay(screen));
    if (c.blocks) {
      ASSERT_TRUE(screen->alertView());
      EXPECT_EQ(alertText(screen), "Please agree first");
      settle();
      EXPECT_EQ(server->seen().size(), before);
    } else {
      ASSERT_TRUE(runUntil([&] { return !screen->steps.empty(); }));
      EXPECT_EQ(server->seen().size(), before + 1);
    }
  }
}

struct ExitCase {
  const char* client;
  bool animated;
};

TEST_F(PluginSession, ExitRestoresTheHostResetsTheDefaultsAndReportsAfterTheStackIsGone) {
  for (const ExitCase c : {ExitCase{"YES", false}, ExitCase{"", true}}) {
    SCOPED_TRACE(c.client);
    startSession();
    auto data = QVDataContainer::instance();
    data->BundleConfig = Json{{"StandardPluginLoading", "No"}};
    data->rootViewControllerPresentationStyle = platform::ModalPresentationStyle::OverFullScreen;
    host->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
    window->setBackgroundColor(platform::Color::blackColor());
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("QVPayPluginClient", std::string(c.client));
    defaults.set("QVPayPluginCheckeCode", std::string("1234"));
    recorder->results.clear();
    open(std::make_shared<TestScreen>());

    struct Seen {
      bool stackGone = false, defaultsEmpty = false, windowColour = false, style = false;
    } seen;
    recorder->onResult = [&] {
      seen.stackGone = host->presentedViewController() == nullptr;
      seen.defaultsEmpty = defaults.string("QVPayPluginClient") == std::optional<std::string>("") &&
                           defaults.string("QVPayPluginCheckeCode") == std::optional<std::string>("");
      seen.windowColour = window->backgroundColor() == std::optional(platform::Color::rgb(10, 20, 30));
      seen.style = host->modalPresentationStyle == platform::ModalPresentationStyle::OverFullScreen;
    };
    server->play({qvtest::errorStep("rules", kErrorUnauthorized)});
    ASSERT_TRUE(tapPay(root));
    ASSERT_TRUE(alertShown(root));
    ASSERT_TRUE(tap(root->alertView()->okButton()));
    EXPECT_TRUE(recorder->results.empty()) << "reported before the dismissal completed";
    ASSERT_TRUE(runUntil([&] { return !recorder->results.empty(); }));
    EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "fail"}, {"data", "reserved-1"}})});
    EXPECT_TRUE(seen.stackGone);
    EXPECT_TRUE(seen.defaultsEmpty);
    EXPECT_TRUE(seen.windowColour);
    EXPECT_TRUE(seen.style);
    EXPECT_EQ(root->disappearedAnimated, std::vector<bool>{c.animated});
    // The next open starts from a fresh session.
    EXPECT_FALSE(QVDataContainer::instance()->mTN);
    recorder->onResult = nullptr;
    root.reset();
    nav.reset();
    settle(0.1);
  }
}

TEST_F(PluginSession, WithoutATnTheScreenHasNoClientAndSendsNothing) {
  QVDataContainer::instance()->mTN.reset();
  open(std::make_shared<TestScreen>());
  EXPECT_EQ(root->service(), nullptr);
  ASSERT_TRUE(tapPay(root));
  settle();
  EXPECT_TRUE(server->seen().empty());
  EXPECT_EQ(root->alertView(), nullptr);
}

}  // namespace
}  // namespace screentest
