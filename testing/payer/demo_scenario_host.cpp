/*
 * Launches the demo app for one scenario run, points its plugin at the sandbox payment server and
 * a configuration origin through the deployment profile, then drives the environment screen until
 * the plugin is presented. `start` returns the step the runner calls. That step saves the first
 * profile it sees, which the destructor puts back. It gives each run a fresh `Delegate`, which
 * records every result URL the app is opened with and the toast shown for it. `expectShown` and
 * `resultToasts` read that delegate and the presentation style, so they mean something only after
 * the start step has run.
 */
#include "testing/payer/demo_scenario_host.hpp"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "demo/demo_test_support.hpp"
#include "paycontrol/qv_text.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/window.hpp"
#include "plugin/views/qv_nav_controller.hpp"
#include "plugin/views/qv_toast.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/support/await_on_manual_clock.hpp"

namespace qvpaydemo::testing {

using platform::Json;

// The demo's own delegate, noting each result it is opened with and the toast it shows.
class DemoScenarioHost::Delegate : public AppDelegate {
 public:
  // Toasts are listed before and after the base handler so the one it adds can be told apart; a
  // URL that is no result URL records nothing, keeping `results` and `toasts` the same length.
  bool openURL(const std::string& url, const std::string& sourceApplication) override {
    std::vector<std::shared_ptr<QVToast>> before;
    if (window) before = platform::uitest::findAll<QVToast>(window);
    const bool handled = AppDelegate::openURL(url, sourceApplication);
    auto result = resultOfURL(url);
    if (!result) return handled;
    results.push_back(std::move(*result));
    std::string shown;
    // With no window this walks `before`, where nothing is new, so "" is recorded; if several new
    // titled toasts appear, the last one wins.
    for (const auto& toast : window ? platform::uitest::findAll<QVToast>(window) : before) {
      if (std::find(before.begin(), before.end(), toast) == before.end() && toast->titleLabel()) shown = toast->titleLabel()->text();
    }
    toasts.push_back(shown);
    return handled;
  }

  std::vector<Json> results;
  std::vector<std::string> toasts;
};

// Any other scheme or path gives nullopt, and a URL with no readable query gives an empty object.
// '+' becomes a space before percent-decoding, so "a+b%26c" reads "a b&c"; a value that fails to
// decode is kept as it came, '+' included.
std::optional<Json> resultOfURL(const std::string& url) {
  const std::string prefix = std::string(kHostScheme) + "://qvpayresult?";
  if (url.rfind(prefix, 0) != 0) return std::nullopt;
  Json result = Json::object();
  for (const auto& pair : paycontrol::queryPairs(url).value_or(std::vector<paycontrol::QueryPair>{})) {
    std::string text = pair.value;
    std::replace(text.begin(), text.end(), '+', ' ');
    auto decoded = platform::percentDecode(text);
    result[pair.key] = decoded ? *decoded : pair.value;
  }
  return result;
}

DemoScenarioHost::DemoScenarioHost() = default;
DemoScenarioHost::~DemoScenarioHost() {
  if (profileBefore_) platform::installDeployProfile(std::move(*profileBefore_));
}

qvtest::ScenarioStart DemoScenarioHost::start() {
  return [this](const qvtest::Scenario& scenario, qvtest::PaymentServer& server, const std::string& serverHost,
                qvtest::ScenarioHost& host) -> std::string {
    Json profile = platform::deployProfile();
    // Only the first run's profile is kept, since later runs see the profile this step already
    // changed.
    if (!profileBefore_) profileBefore_ = profile;
    profile["plugin"]["endpoints"]["00"] = server.endpoint(serverHost);
    // The configuration origin is started once and reused by later runs; if it never starts, every
    // run fails here.
    if (!configuration_) configuration_ = qvtest::startConfOriginServer("00", "server", configurationOrigin_);
    if (!configuration_) return "the configuration origin did not start";
    profile["paycontrol"]["confOrigins"]["00"] = configurationOrigin_;
    platform::installDeployProfile(profile);

    // A new delegate per run, so results and toasts hold only that run's.
    delegate_ = std::make_shared<Delegate>();
    demo_ = std::make_unique<LaunchedDemo>(delegate_);
    auto screen = demo_->screen;
    if (!screen || !screen->tnText) return "the demo's environment screen did not show";
    const std::string tn = qvtest::scenarioTn(scenario);
    if (!platform::uitest::tap(screen->tnText) || !platform::uitest::typeText(tn)) return "the tn field took no typing";
    if (!platform::uitest::tap(platform::uitest::findByText(screen->view(), "生产验证"))) return "\"生产验证\" did not take the tap";
    // Polls on the manual clock, up to a bound of 2, for the presented controller to become the
    // plugin's nav stack.
    const bool opened = qvtest::awaitOnManualClock(
        [&] { return std::dynamic_pointer_cast<QVNavController>(screen->presentedViewController()) != nullptr; }, 2);
    if (!opened) return "the demo did not open the plugin for the tn";

    presentation_ = screen->presentedViewController()->modalPresentationStyle;
    host.window = demo_->app->window;
    host.presenter = screen;
    // The reader shares the delegate rather than borrowing `this` and hands back a copy of the
    // results so far.
    host.results = [delegate = delegate_] { return delegate->results; };
    // "" tells the runner the start succeeded; any other text is the reason it failed.
    return "";
  };
}

// A setup with no "start" counts as "start", so only an explicit "plugin" without "wallet" is
// played.
bool DemoScenarioHost::plays(const qvtest::Scenario& scenario) {
  return platform::stringOr(scenario.setup, "start") == "plugin" && !platform::member(scenario.setup, "wallet");
}

namespace {

// The file's plugin bundle turns the standard loading off ("no" in any letter case).
bool bareLoading(const qvtest::Scenario& scenario) {
  const Json* bundle = platform::objectMember(scenario.setup, "bundle");
  std::string loading = bundle ? platform::stringOr(*bundle, "StandardPluginLoading") : "";
  std::transform(loading.begin(), loading.end(), loading.begin(), [](unsigned char c) { return std::tolower(c); });
  return loading == "no";
}

}  // namespace

void DemoScenarioHost::expectShown(const qvtest::Scenario& scenario, const qvtest::ScenarioOutcome& outcome) const {
  std::vector<std::string> codes;
  for (const auto& result : outcome.results) codes.push_back(platform::stringOr(result, "code"));
  // The runner's close of a plugin still on show gives the host a result of its own too.
  std::vector<std::string> toasts = resultToasts();
  // Extra toasts are dropped only when they match the runner's close results exactly: 2 codes, 1
  // close result and 3 toasts trims to 2. Any other count is left as it is, so the comparison
  // fails.
  if (toasts.size() == codes.size() + outcome.closeResults) toasts.resize(codes.size());
  EXPECT_EQ(toasts, codes) << "the demo shows each result's code";
  EXPECT_EQ(configurationRequests(), 1u) << "the configuration request went elsewhere than the host's own origin";
  // The bundle the file writes reaches the plugin the demo opens: without the standard
  // loading the plugin lies over the host's screen, which stays in view.
  EXPECT_EQ(presentation_ == platform::ModalPresentationStyle::OverCurrentContext, bareLoading(scenario));
}

// Empty before the first start, when no delegate exists.
std::vector<std::string> DemoScenarioHost::resultToasts() const { return delegate_ ? delegate_->toasts : std::vector<std::string>{}; }

}  // namespace qvpaydemo::testing
