// The main of every test binary: each case starts with a clean main run loop, the default
// device profile, the compiled-in deployment profile, a fresh temporary app sandbox (removed
// when the case ends), an empty analytics record and empty records of the animations and
// of the addresses opened (kept for the case), plus whatever hooks the linked libraries
// registered.
#include <gtest/gtest.h>

#include <vector>

#include "platform/app/application.hpp"
#include "platform/app/installed_apps.hpp"
#include "platform/foundation/analytics.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/random.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/sandbox.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/view_controller.hpp"
#include "testing/support/test_hooks.hpp"

namespace qvtest {
namespace {
std::vector<std::function<void()>>& hooks() {
  static std::vector<std::function<void()>> h;
  return h;
}

class ResetListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    platform::RunLoop::main().reset();
    platform::Device::reset();
    platform::resetDeployProfile();
    platform::resetRandomSource();
    platform::AppSandbox::useFreshTemporaryRoot();
    platform::AnalyticsClient::shared().reset();
    platform::Application::reset();
    platform::InstalledApps::reset();
    platform::resetTransitionQueue();
    // Kept for the case that asks what was animated, and for no longer.
    platform::Animations::keepRecords(false);
    platform::Animations::keepRecords(true);
    for (auto& hook : hooks()) hook();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { platform::AppSandbox::removeTemporaryRoot(); }
};
}  // namespace

bool addBeforeEachTest(std::function<void()> hook) {
  hooks().push_back(std::move(hook));
  return true;
}
}  // namespace qvtest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new qvtest::ResetListener);
  return RUN_ALL_TESTS();
}
