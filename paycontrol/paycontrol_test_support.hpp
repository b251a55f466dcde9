#pragma once
// Test helpers of the payment control: a host screen to present pages over, and a clean
// dispatcher, page flag and payment record before every case.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/json.hpp"

#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace qvtest {
class SandboxServer;
}

namespace paycontrol::testing {

struct HostScreen {
  HostScreen();
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root;
};

// Runs main-loop turns until the background walk is idle and posted work has run.
void settle();

// Runs the main loop (real time, at most `seconds`) until `server` has logged `count`
// requests: an HTTPS request reaches it only once the main loop has answered its trust
// challenge.
bool awaitRequests(const qvtest::SandboxServer& server, std::size_t count, double seconds = 10);

// Writes a discovery cache file holding `list` as the file server signs it under the key
// set of `mode` (or of `signedForMode`), with `mode` stored; false when it cannot be written.
bool primeDiscoveryCache(const std::filesystem::path& path, const platform::Json& list, const std::string& mode,
                         const std::optional<std::string>& centerRulesConf = std::nullopt,
                         const std::optional<std::string>& signedForMode = std::nullopt);

}  // namespace paycontrol::testing
