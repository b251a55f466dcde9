/*
 * Test helpers for the payment control. A hook run before each test resets the dispatcher, the
 * page flag and the shared payment record. A host screen gives pages a visible root to present
 * over, and two helpers pump the main loop until background work or server requests are done. A
 * discovery cache is written from a config-server answer that is then tagged with a mode.
 */
#include "paycontrol/paycontrol_test_support.hpp"

#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/run_loop.hpp"
#include "testing/config_server/config_server.hpp"
#include "testing/support/test_hooks.hpp"

namespace paycontrol::testing {
namespace {
// The bool only serves to run the registration during static initialisation.
const bool registered = qvtest::addBeforeEachTest([] {
  QVPaymentControl::destory();
  QVWebController::fl2.reset();
  auto data = QVPaymentData::sharedData();
  data->setTn(std::nullopt);
  data->setSchemeURL(std::nullopt);
  data->setMode(std::nullopt);
  data->setAppServer(std::nullopt);
  data->setViewController({});
});
}  // namespace

HostScreen::HostScreen() : window(platform::Window::make()), root(platform::ViewController::make()) {
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // Four main-loop turns let work posted by showing the window run before a test begins.
  for (int i = 0; i < 4; ++i) platform::RunLoop::main().runOnce();
}

void settle() {
  // Three rounds are run because a main-loop turn can post new background work, which the next
  // round then waits for.
  for (int i = 0; i < 3; ++i) {
    platform::dispatch::waitForBackgroundIdle(10);
    for (int turn = 0; turn < 4; ++turn) platform::RunLoop::main().runOnce();
  }
}

bool awaitRequests(const qvtest::SandboxServer& server, std::size_t count, double seconds) {
  return platform::RunLoop::main().runUntil([&] { return server.requestCount() >= count; }, seconds);
}

bool primeDiscoveryCache(const std::filesystem::path& path, const platform::Json& list, const std::string& mode,
                         const std::optional<std::string>& centerRulesConf,
                         const std::optional<std::string>& signedForMode) {
  // The answer is signed under the key set of signedForMode when it is given, and otherwise of
  // mode, so a test can store a cache signed for another mode.
  const std::string text = qvtest::ConfigServer::answerFor({.configs = list, .centerRulesConf = centerRulesConf}, "",
                                                           qvtest::keySetForMode(signedForMode.value_or(mode)));
  auto answer = platform::parseJson(text);
  if (!answer) return false;
  (*answer)["mode"] = mode;
  return writeConfigCache(path, *answer);
}

}  // namespace paycontrol::testing
