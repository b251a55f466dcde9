// A screen on the base inside the plugin's navigation controller, driven by taps against
// the sandbox payment server: the exit, and a screen without a client.
#include "plugin/screens/qv_screen_test_support.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

struct ExitCase {
  const char* client;
  bool animated;
};

// Runs both exit cases in one fixture and, for each, checks the state at the moment the result is
// reported: the window colour, the host's presentation style, the emptied client defaults and the
// dismissed stack. The session is then torn down so the next pass starts from scratch.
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
    // This callback runs when the result reaches the recorder, so the flags record the state at
    // that moment. That is how the test shows the report came only after the stack was gone and
    // the host was restored.
    recorder->onResult = [&] {
      seen.stackGone = host->presentedViewController() == nullptr;
      seen.defaultsEmpty = defaults.string("QVPayPluginClient") == std::optional<std::string>("") &&
                           defaults.string("QVPayPluginCheckeCode") == std::optional<std::string>("");
      seen.windowColour = window->backgroundColor() == std::optional(platform::Color::rgb(10, 20, 30));
      seen.style = host->modalPresentationStyle == platform::ModalPresentationStyle::OverFullScreen;
    };
    // The rules command is answered with an unauthorized error, so tapping Pay brings up an alert,
    // and its OK starts the exit.
    server->play({qvtest::errorStep("rules", kErrorUnauthorized)});
    ASSERT_TRUE(tapPay(root));
    ASSERT_TRUE(alertShown(root));
    ASSERT_TRUE(tap(root->alertView()->okButton()));
    // Nothing may be reported in the same turn as the OK tap; the result arrives only after the
    // dismissal completes.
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
    // The callback captures `seen` and `defaults` by reference, so it is cleared before the loop
    // moves on and those go out of scope.
    recorder->onResult = nullptr;
    root.reset();
    nav.reset();
    settle(0.1);
  }
}

// With no TN the screen gets no service, so tapping Pay neither reaches the server nor raises an
// alert.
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
