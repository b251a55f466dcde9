// Every scenario file, run as the payer would against the sandbox payment server over
// loopback HTTPS: the screens reached, every request the server saw and the result the
// host got are what the file expects, and the payer could act after every step.
#include <gtest/gtest.h>

#include "plugin/screens/qv_scenario_run.hpp"
#include <algorithm>

namespace qvtest {
namespace {

class WholePayment : public ::testing::TestWithParam<std::string> {};

TEST_P(WholePayment, RunsAsTheFileSays) {
  const Scenario scenario = loadScenario(scenarioPath(GetParam()));
  auto server = PaymentServer::start({.certificate = "server"});
  ASSERT_TRUE(server);
  const ScenarioOutcome outcome = runScenario(scenario, *server, "pay.sandbox.qvpay.test");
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
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WholePayment, ::testing::ValuesIn(scenarioNames()), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
}  // namespace qvtest
