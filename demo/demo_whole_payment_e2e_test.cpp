// Every scenario file, run as the payer would against the sandbox payment server over
// loopback HTTPS: the screens reached, every request the server saw and the result the
// host got are what the file expects, and the payer could act after every step. Files
// that open the plugin through its entry run through the demo host, from its tn field to
// its result toast; files that start on an inner screen, or ask the wallet password that
// only the runner's own host answers, run over that host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "demo/demo_scenario_host.hpp"
#include "plugin/screens/qv_scenario_run.hpp"

namespace qvtest {
namespace {

constexpr const char* kServerHost = "pay.sandbox.qvpay.test";

bool throughDemo(const Scenario& scenario) {
  return platform::stringOr(scenario.setup, "start") == "plugin" && !platform::member(scenario.setup, "wallet");
}

// The file's plugin bundle turns the standard loading off ("no" in any letter case).
bool bareLoading(const Scenario& scenario) {
  const platform::Json* bundle = platform::objectMember(scenario.setup, "bundle");
  std::string loading = bundle ? platform::stringOr(*bundle, "StandardPluginLoading") : "";
  std::transform(loading.begin(), loading.end(), loading.begin(), [](unsigned char c) { return std::tolower(c); });
  return loading == "no";
}

class WholePayment : public ::testing::TestWithParam<std::string> {};

TEST_P(WholePayment, RunsAsTheFileSays) {
  const Scenario scenario = loadScenario(scenarioPath(GetParam()));
  auto server = PaymentServer::start({.certificate = "server"});
  ASSERT_TRUE(server);
  qvpaydemo::testing::DemoScenarioHost demo;
  const bool viaDemo = throughDemo(scenario);
  SCOPED_TRACE(viaDemo ? "through the demo host" : "through the runner's own host");
  const ScenarioOutcome outcome =
      viaDemo ? runScenario(scenario, *server, demo.start(), kServerHost) : runScenario(scenario, *server, kServerHost);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.refused, std::vector<std::string>{});
  EXPECT_EQ(outcome.requests, scenario.requests);
  if (!scenario.screens.empty()) {
    EXPECT_EQ(outcome.screens, scenario.screens);
  }
  const std::vector<platform::Json> expected = scenario.result ? std::vector{*scenario.result} : std::vector<platform::Json>{};
  EXPECT_EQ(outcome.results, expected);
  if (scenario.opened) {
    EXPECT_EQ(outcome.opened, *scenario.opened);
  }
  if (viaDemo) {
    std::vector<std::string> codes;
    for (const auto& result : outcome.results) codes.push_back(platform::stringOr(result, "code"));
    EXPECT_EQ(demo.resultToasts(), codes) << "the demo shows each result's code";
    // The bundle the file writes reaches the plugin the demo opens: without the standard
    // loading the plugin lies over the host's screen, which stays in view.
    EXPECT_EQ(demo.pluginPresentation() == platform::ModalPresentationStyle::OverCurrentContext, bareLoading(scenario));
  }
  EXPECT_TRUE(server->finished()) << "steps left unplayed";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WholePayment, ::testing::ValuesIn(scenarioNames()), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
}  // namespace qvtest
