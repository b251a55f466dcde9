// The plugin entry against the sandbox payment server: which calls it refuses, what an
// accepted call presents, and what the session's first request carries.
#include "plugin/entry/qv_pay_plugin.hpp"

#include <filesystem>

#include "platform/foundation/call_stack.hpp"

#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/gate/qv_launch_gate.hpp"
#include "plugin/screens/qv_init_view_controller.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"

namespace {

using platform::Json;
using platform::ModalPresentationStyle;
using screentest::ResultRecorder;
using screentest::runUntil;

// The host's plugin configuration (PluginResources.bundle/Config.plist); the session
// model reads it when it is made.
void writePluginConfig(const platform::PlistDictionary& config) {
  // The bundle goes under the sandbox's main bundle, which is where the session model looks for
  // Config.plist.
  const auto bundle = platform::AppSandbox::current().mainBundle() / "PluginResources.bundle";
  ASSERT_TRUE(platform::createDirectories(bundle));
  ASSERT_TRUE(platform::writePropertyList(bundle / "Config.plist", config));
  // Dropping the session model makes the next instance() build a fresh one, which loads the
  // configuration just written.
  QVDataContainer::destory();
}

// The window starts as rgb(1,2,3), so a test can tell whether the plugin changed the host's colour
// and whether its exit put it back.
class PluginEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    window->setBackgroundColor(platform::Color::rgb(1, 2, 3));
    // Each test starts with the host on screen, so presentations are made from an appeared
    // controller.
    ASSERT_TRUE(runUntil([&] { return host->appearance() == platform::ViewController::Appearance::Appeared; }));
  }
  void TearDown() override {
    // The gate token and the client default are process-wide, so both are reset here to keep one
    // test's state out of the next.
    qvgate::clearDispatcherLaunchDigest();
    platform::UserDefaults::standard().set("QVPayPluginClient", std::string());
  }
  // Null both when nothing is presented and when the presented controller is not a
  // QVNavController.
  std::shared_ptr<QVNavController> presented() const { return std::dynamic_pointer_cast<QVNavController>(host->presentedViewController()); }

  std::shared_ptr<platform::Window> window = platform::Window::make();
  std::shared_ptr<platform::ViewController> host = platform::ViewController::make();
  std::shared_ptr<ResultRecorder> recorder = std::make_shared<ResultRecorder>();
};

// Each row breaks exactly one precondition while the rest hold.
TEST_F(PluginEntry, RefusedCallsAnswerNoAndPresentNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> gateTn;  // the tn the dispatcher set the gate from
    std::optional<std::string> tn;
    bool delegate, viewController;
  } cases[] = {
      {"gate unset", std::nullopt, "TN1", true, true},
      {"gate set for another tn", "TN2", "TN1", true, true},
      {"empty tn", "TN1", "", true, true},
      {"no tn", "TN1", std::nullopt, true, true},
      {"no delegate", "TN1", "TN1", false, true},
      {"no view controller", "TN1", "TN1", true, false},
  };
  // An expired delegate: the only strong owner is reset at once, so the weak pointer the "no
  // delegate" row passes can never be locked.
  auto gone = std::make_shared<ResultRecorder>();
  std::weak_ptr<QVPayPluginDelegate> dead = gone;
  gone.reset();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvgate::clearDispatcherLaunchDigest();
    // The gate was cleared just above, so the "gate unset" row leaves it empty.
    if (c.gateTn) qvgate::setDispatcherLaunchDigest(c.gateTn);
    EXPECT_FALSE(QVPayPlugin::open(c.tn, "00", c.viewController ? host : nullptr, c.delegate ? recorder : dead, std::nullopt));
    // Lets any deferred presentation or request run before checking that nothing happened.
    screentest::settle(0.1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // A refused call leaves no tn in the session model, chooses no key set and keeps the window's
    // colour.
    EXPECT_FALSE(QVDataContainer::instance()->mTN);
    EXPECT_FALSE(RequestCodec::exists()) << "no key set chosen";
    EXPECT_EQ(window->backgroundColor(), platform::Color::rgb(1, 2, 3));
  }
}

// One row: the mode and options passed to open, the key name the server unwraps with, the
// magic_number header expected and the validUrlIndex flag expected.
struct KeyCase {
  const char* name;
  std::string mode;
  std::optional<Json> options;  // nullopt: open:m:v:d:s:
  std::string serverKey;        // the key that must unwrap the session key
  std::string magic;
  bool validUrlIndex;
};

class EntryKeySets : public PluginEntry, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EntryKeySets, TheFirstRequestTravelsUnderTheChosenKeyWithVersionAndMagicNumber) {
  const auto& c = GetParam();
  // The server unwraps with only the named key, so a session key wrapped under any other key shows
  // as a non-empty fault on the request.
  auto server = qvtest::PaymentServer::start({.keyName = c.serverKey});
  server->play({{.command = "init", .reply = qvtest::initReply()}});
  qvgate::setDispatcherLaunchDigest(std::string("TN-KEY"));
  // Rows with options use the overload that takes them; the rest use the one without.
  const bool opened = c.options ? QVPayPlugin::open("TN-KEY", c.mode, host, recorder, server->baseUrl(), *c.options)
                                : QVPayPlugin::open("TN-KEY", c.mode, host, recorder, server->baseUrl());
  ASSERT_TRUE(opened);
  // validUrlIndex is already set when open returns, before any request is sent.
  EXPECT_EQ(QVDataContainer::instance()->validUrlIndex, c.validUrlIndex);
  ASSERT_TRUE(runUntil([&] { return server->seen().size() >= 1u; }));
  const auto first = server->seen().front();
  EXPECT_EQ(first.fault, "") << "session key not wrapped with server key " << c.serverKey;
  ASSERT_TRUE(first.envelope);
  EXPECT_EQ(first.envelope->at("cmd"), "init");
  EXPECT_EQ(first.envelope->at("v"), "1.9");
  EXPECT_EQ(first.raw.header("magic_number"), c.magic);
  const Json& params = first.envelope->at("params");
  EXPECT_EQ(params.value("tn", ""), "TN-KEY");
  // The init params carry the appId only when the options had one; rows without it or without
  // options expect none.
  const auto appId = c.options ? platform::stringMember(*c.options, "appId") : std::nullopt;
  EXPECT_EQ(platform::stringMember(params, "appId"), appId);
}

// In these rows url_index "5" with mode 00 selects key E and magic "20150423", while "6" and "05"
// fall back to key C and "20131120" like the rows without an index, so the index is matched as
// text.
INSTANTIATE_TEST_SUITE_P(
    UrlIndexAndMode, EntryKeySets,
    ::testing::Values(
        KeyCase{"index5_mode00", "00", Json{{"appId", "APP-7"}, {"url_index", "5"}}, "E", "20150423", true},
        KeyCase{"index6_mode00", "00", Json{{"url_index", "6"}}, "C", "20131120", false},
        KeyCase{"index05_mode00", "00", Json{{"url_index", "05"}}, "C", "20131120", false},
        KeyCase{"index1_mode95", "95", Json{{"url_index", "1"}}, "E", "20150423", true},
        KeyCase{"index3_mode01", "01", Json{{"url_index", "3"}}, "A", "20150423", true},
        KeyCase{"index2_mode02", "02", Json{{"url_index", "2"}}, "D", "20150423", true},
        KeyCase{"noIndex_mode02", "02", Json{{"appId", "APP-8"}}, "B", "20131120", false},
        KeyCase{"noOptions_mode00", "00", std::nullopt, "C", "20131120", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginEntry, AnAcceptedOpenPresentsTheStartScreenAndRecordsTheLaunch) {
  auto server = qvtest::PaymentServer::start();
  server->play({{.command = "init", .reply = qvtest::initReply()}});
  qvgate::setDispatcherLaunchDigest(std::string("TN-OPEN"));
  // The last two arguments become the session's latitude and longitude.
  ASSERT_TRUE(QVPayPlugin::open("TN-OPEN", "00", host, recorder, server->baseUrl(), "31.2", "121.5"));
  auto nav = presented();
  ASSERT_TRUE(nav);
  EXPECT_TRUE(std::dynamic_pointer_cast<QVInitViewController>(nav->topViewController()));
  EXPECT_EQ(nav->modalTransitionStyle, platform::ModalTransitionStyle::CrossDissolve);
  auto data = QVDataContainer::instance();
  // The session model keeps the navigation controller and the host it was presented from.
  EXPECT_EQ(data->navigationController.lock(), nav);
  EXPECT_EQ(data->rootViewController.lock(), host);
  // The host's colour is saved for the exit to put back, and the window turns white while the
  // plugin is shown.
  EXPECT_EQ(data->windowColor, platform::Color::rgb(1, 2, 3));
  EXPECT_EQ(window->backgroundColor(), platform::Color::whiteColor());
  EXPECT_EQ(data->mTN, "TN-OPEN");
  EXPECT_EQ(data->mMode, "00");
  EXPECT_EQ(data->latitude, "31.2");
  EXPECT_EQ(data->longitude, "121.5");
  // No options were passed, so no appId is recorded.
  EXPECT_FALSE(data->mAppId);
  EXPECT_EQ(data->mDelegate.lock(), recorder);
  ASSERT_TRUE(runUntil([&] { return server->seen().size() >= 1u; }));
  // The chain through which the plugin was opened, innermost first.
  EXPECT_EQ(server->seen().front().envelope->at("params").value("calll_stack", ""),
            "QVPayPlugin callStack5\nQVPayPlugin open:m:v:d:s:a:la:lo:\nQVPayPlugin open:m:v:d:s:la:lo:\n");
}

TEST_F(PluginEntry, ASecondOpenWhileASessionIsOnShowIsRefusedAndLeavesItAlone) {
  auto server = qvtest::PaymentServer::start();
  // HoldBack keeps the init reply back, so the first session stays on its start screen until
  // releaseHeld.
  server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
  qvgate::setDispatcherLaunchDigest(std::string("TN-A"));
  ASSERT_TRUE(QVPayPlugin::open("TN-A", "00", host, recorder, server->baseUrl()));
  auto nav = presented();
  ASSERT_TRUE(nav);
  auto other = std::make_shared<ResultRecorder>();
  // The gate is moved to TN-B so that the refusal below comes from the session already on show,
  // not from the gate.
  qvgate::setDispatcherLaunchDigest(std::string("TN-B"));
  EXPECT_FALSE(QVPayPlugin::open("TN-B", "01", host, other, server->baseUrl(), "1", "2"));
  auto data = QVDataContainer::instance();
  EXPECT_EQ(data->mTN, "TN-A");
  EXPECT_EQ(data->mMode, "00");
  // The first open passed no location, and the refused second call did not write its "1" and "2".
  EXPECT_FALSE(data->latitude);
  EXPECT_EQ(data->mDelegate.lock(), recorder);
  EXPECT_EQ(host->presentedViewController(), nav);
  // Lets the held init reply go before the test ends.
  server->releaseHeld();
}

TEST_F(PluginEntry, PresentationFollowsTheHostsDefaultAndThePluginConfiguration) {
  struct Case {
    const char* name;
    // Two-letter values are read case-insensitively, so "No" behaves like "NO" and "yes" like no
    // configuration.
    std::optional<std::string> loading;  // "StandardPluginLoading"; none: no configuration
    std::string client;                  // user default "QVPayPluginClient"
    std::string system;
    bool animated;
    ModalPresentationStyle presentedStyle, windowRootStyle;
  } cases[] = {
      {"defaults", std::nullopt, "", "13.0", true, ModalPresentationStyle::FullScreen, ModalPresentationStyle::Automatic},
      {"client host", std::nullopt, "YES", "13.0", false, ModalPresentationStyle::FullScreen, ModalPresentationStyle::Automatic},
      {"loading NO", "NO", "", "13.0", true, ModalPresentationStyle::OverCurrentContext, ModalPresentationStyle::Automatic},
      {"loading No, system 7", "No", "", "7.1", true, ModalPresentationStyle::CurrentContext, ModalPresentationStyle::CurrentContext},
      {"loading yes", "yes", "", "13.0", true, ModalPresentationStyle::FullScreen, ModalPresentationStyle::Automatic},
  };
  auto server = qvtest::PaymentServer::start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The system version decides the style: the 7.1 row expects CurrentContext on both the plugin
    // and the host.
    platform::Device::profile().systemVersion = c.system;
    // Reset every row, because a row may change the host's style.
    host->modalPresentationStyle = ModalPresentationStyle::Automatic;
    if (c.loading) writePluginConfig({{"StandardPluginLoading", *c.loading}});
    platform::UserDefaults::standard().set("QVPayPluginClient", c.client);
    server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
    qvgate::setDispatcherLaunchDigest(std::string("TN-P"));
    // Every row holds the init reply back, so the start screen is on show while the styles are
    // checked.
    ASSERT_TRUE(QVPayPlugin::open("TN-P", "00", host, recorder, server->baseUrl()));
    auto nav = presented();
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->modalPresentationStyle, c.presentedStyle);
    EXPECT_EQ(host->modalPresentationStyle, c.windowRootStyle);
    // When the plugin is not full screen under a configuration, the session model records the
    // host's prior style for the exit to restore.
    if (c.loading && c.presentedStyle != ModalPresentationStyle::FullScreen) {
      EXPECT_EQ(QVDataContainer::instance()->rootViewControllerPresentationStyle, ModalPresentationStyle::Automatic)
          << "the style the exit puts back";
    }
    auto start = std::dynamic_pointer_cast<QVInitViewController>(nav->topViewController());
    ASSERT_TRUE(start);
    ASSERT_TRUE(runUntil([&] { return start->appearance() == platform::ViewController::Appearance::Appeared; }));
    // With the client default "YES" the start screen appears without animation; every other row
    // animates.
    EXPECT_EQ(start->appearanceAnimated(), c.animated);
    // Ends the session as the payer would, so the next row opens afresh.
    server->releaseHeld();
    ASSERT_TRUE(runUntil([&] { return server->seen().size() >= 1u; }));
    // Cancels as the payer would; the wait below needs both the dismissal and a result at the
    // delegate.
    start->exitWithResult("cancel");
    ASSERT_TRUE(runUntil([&] { return host->presentedViewController() == nullptr && !recorder->results.empty(); }));
    recorder->results.clear();
    // The bundle and the session model go, so the next row reads only its own configuration.
    std::filesystem::remove_all(platform::AppSandbox::current().mainBundle() / "PluginResources.bundle");
    QVDataContainer::destory();
  }
}

// The host is already presenting something, so the platform refuses the plugin: the call
// says so, the host's window keeps its colour, nothing is sent, and the next open once
// the host is free keeps the host's own colour to put back.
TEST_F(PluginEntry, AnOpenThePlatformRefusesAnswersNoAndLeavesTheHostAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> loading;
    std::string system;
  } cases[] = {{"presented directly", std::nullopt, "13.0"}, {"loading NO", "NO", "13.0"}, {"loading NO, system 7", "NO", "7.1"}};
  auto server = qvtest::PaymentServer::start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Device::profile().systemVersion = c.system;
    if (c.loading) writePluginConfig({{"StandardPluginLoading", *c.loading}});
    host->modalPresentationStyle = ModalPresentationStyle::Automatic;
    // Another controller is presented over full screen first, so the host is already presenting
    // when the plugin opens.
    auto other = platform::ViewController::make();
    other->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    host->presentViewController(other, false);
    ASSERT_TRUE(runUntil([&] { return other->appearance() == platform::ViewController::Appearance::Appeared; }));
    server->play({{.command = "init", .reply = qvtest::initReply(), .fault = qvtest::PaymentFault::HoldBack}});
    qvgate::setDispatcherLaunchDigest(std::string("TN-R"));
    // The request count before the call, so any request sent by a refused open shows as a
    // difference.
    const auto heard = server->seen().size();

    EXPECT_FALSE(QVPayPlugin::open("TN-R", "00", host, recorder, server->baseUrl()));
    screentest::settle(0.5);
    EXPECT_EQ(host->presentedViewController(), other);
    EXPECT_EQ(window->backgroundColor(), platform::Color::rgb(1, 2, 3));
    // Even the "loading NO" rows, which change the host's style when accepted, must leave it
    // Automatic here.
    EXPECT_EQ(host->modalPresentationStyle, ModalPresentationStyle::Automatic) << "a style changed for nothing";
    EXPECT_EQ(server->seen().size(), heard) << "a request from a plugin nobody sees";
    auto data = QVDataContainer::instance();
    // A refused open saves neither a navigation controller nor a colour to restore.
    EXPECT_FALSE(data->navigationController.lock());
    EXPECT_FALSE(data->windowColor);

    other->dismissViewController(false);
    ASSERT_TRUE(runUntil([&] { return host->presentedViewController() == nullptr; }));
    screentest::settle(0.1);
    // The gate still holds TN-R's digest from above, so the same tn opens once the host is free.
    ASSERT_TRUE(QVPayPlugin::open("TN-R", "00", host, recorder, server->baseUrl()));
    // The saved colour is the host's own, not the white an accepted plugin sets.
    EXPECT_EQ(QVDataContainer::instance()->windowColor, platform::Color::rgb(1, 2, 3));
    auto nav = presented();
    ASSERT_TRUE(nav);
    auto start = std::dynamic_pointer_cast<QVInitViewController>(nav->topViewController());
    ASSERT_TRUE(start && runUntil([&] { return start->appearance() == platform::ViewController::Appearance::Appeared; }));
    server->releaseHeld();
    // Waits only for the one request of the accepted open.
    ASSERT_TRUE(runUntil([&] { return server->seen().size() >= heard + 1; }));
    start->exitWithResult("cancel");
    ASSERT_TRUE(runUntil([&] { return host->presentedViewController() == nullptr && !recorder->results.empty(); }));
    // After the exit the window shows the host's colour again.
    EXPECT_EQ(window->backgroundColor(), platform::Color::rgb(1, 2, 3)) << "the host's colour after the exit";
    recorder->results.clear();
    std::filesystem::remove_all(platform::AppSandbox::current().mainBundle() / "PluginResources.bundle");
    QVDataContainer::destory();
  }
}

TEST(PluginEntryCallStack, KeepsTheBracketedSymbolsOfTheFirstFiveFrames) {
  std::string stack;
  {
    // Frames are built from outermost to innermost, and the block ends them all after callStack5
    // has read them.
    platform::CallFrame outer("-[Host pay]");
    platform::CallFrame a("-[A one]"), b("-[B two]");
    platform::CallFrame plain("dispatch_call_block_and_release");
    platform::CallFrame c("-[C three]"), d("-[D four]");
    stack = QVPayPlugin::callStack5();
  }
  // callStack5 itself, D, C, the plain frame (left out) and B; A and the host lie beyond
  // the first five.
  EXPECT_EQ(stack, "QVPayPlugin callStack5\nD four\nC three\nB two\n");
}

}  // namespace
