// Every scenario file, run as the payer would against the sandbox payment server over
// loopback HTTPS: the screens reached, every request the server saw and the result the
// host got are what the file expects, and the payer could act after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include "testing/payer/demo_scenario_host.hpp"
#include "testing/payer/qv_scenario_run.hpp"

namespace qvtest {
namespace {

class WholePayment : public ::testing::TestWithParam<std::string> {};

TEST_P(WholePayment, RunsAsTheFileSays) {
  const Scenario scenario = scenarioNamed(GetParam());
  auto server = PaymentServer::start({.certificate = "server"});
  ASSERT_TRUE(server);
  // Through the demo host where it can open the file's plugin, else over the runner's own.
  qvpaydemo::testing::DemoScenarioHost demo;
  const ScenarioOutcome outcome = demo.plays(scenario) ? runScenario(scenario, *server, demo.start(), "pay.sandbox.qvpay.test")
                                                       : runScenario(scenario, *server, "pay.sandbox.qvpay.test");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.refused, std::vector<std::string>{});
  EXPECT_EQ(outcome.requests, scenario.requests);
  if (!scenario.screens.empty()) {
    EXPECT_EQ(outcome.screens, scenario.screens);
  }
  const std::vector<platform::Json> expected = scenario.result ? std::vector{*scenario.result} : std::vector<platform::Json>{};
  EXPECT_EQ(outcome.results, expected);
  if (scenario.setup.contains("wallet")) {
    EXPECT_EQ(outcome.walletAsked, 1u) << "the host checks the wallet password once";
  }
  EXPECT_TRUE(server->finished()) << "steps left unplayed";

  if (scenario.opened) {
    EXPECT_EQ(outcome.opened, *scenario.opened);
  }
  if (demo.plays(scenario)) demo.expectShown(scenario, outcome);
}

TEST(WholePaymentSetup, AMalformedWalletSetupIsRefusedBeforeThePluginOpens) {
  auto server = PaymentServer::start({.certificate = "server"});
  ASSERT_TRUE(server);
  const struct {
    platform::Json wallet;
    std::string fault;
  } cases[] = {
      {"yes", "setup.wallet is not an object"},
      {{{"anser", {{"status", "00"}}}}, "setup.wallet: unknown member \"anser\""},
      {{{"answer", "00"}}, "setup.wallet.answer is not an object"},
      {{{"answer", {{"status", "00"}}}, {"delay", -1}}, "setup.wallet.delay is not a number of seconds"},
  };
  for (const auto& c : cases) {
    const platform::Json file = {{"setup", {{"start", "plugin"}, {"wallet", c.wallet}}},
                                 {"steps", {{{"command", "init"}, {"reply", {{"resp", "00"}, {"params", {{"sid", "S1"}}}}}}}}};
    const ScenarioOutcome outcome = runScenario(parseScenario(file, "wallet.json"), *server);
    EXPECT_EQ(outcome.fault, c.fault) << c.wallet.dump();
    EXPECT_EQ(outcome.requests, std::vector<std::string>{}) << "the plugin opened";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WholePayment, ::testing::ValuesIn(scenarioNames()), [](const auto& info) {
  std::string name = info.param;
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '-' || c == '/'; }, '_');
  return name;
});

}  // namespace
}  // namespace qvtest
