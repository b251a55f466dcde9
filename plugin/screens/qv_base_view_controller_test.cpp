// A screen on the base inside the plugin's navigation controller, driven by taps against
// the sandbox payment server: the agreement box and the exit.
#include "plugin/screens/qv_screen_test_support.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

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
