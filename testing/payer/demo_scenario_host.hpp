#pragma once
// The demo host as the way into the plugin for a scenario run. QVPayDemo is launched as
// the platform launches it, the plugin's production endpoint is pointed at the sandbox
// payment server through the deployment profile, and the payer types the file's tn into
// row 0 and taps "生产验证". With no payment app, and a configuration origin on a port of
// the host's own that answers every request with 404 (whatever listens on the profile's
// fixed port), the built-in list's "jar" opens the plugin over the environment screen
// 0.3 s later. The host's
// results are the result URLs the app is opened with (paydemo://qvpayresult?code=&data=),
// read back as {"code": ..., "data": ...}; the demo shows each code in a toast.
//
// Files that start on an inner screen, or ask the wallet password (which the runner's
// own host answers and the demo's delegate cannot), are not the demo's to play.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view_controller.hpp"
#include "testing/payer/qv_scenario_run.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace qvpaydemo::testing {

struct LaunchedDemo;

class DemoScenarioHost {
 public:
  DemoScenarioHost();
  ~DemoScenarioHost();
  DemoScenarioHost(const DemoScenarioHost&) = delete;
  DemoScenarioHost& operator=(const DemoScenarioHost&) = delete;

  // Whether the demo host can open the file's plugin: "start" "plugin" and no "wallet".
  static bool plays(const qvtest::Scenario& scenario);
  // The start to run such a file with; it launches the demo for that run.
  qvtest::ScenarioStart start();
  // Checks, as test expectations, what the demo showed of the run: a toast with each
  // result's code, and the plugin over the host's screen as the file's bundle asks.
  void expectShown(const qvtest::Scenario& scenario, const qvtest::ScenarioOutcome& outcome) const;
  // The text of the toast the demo showed for each result, in order ("" where none showed).
  std::vector<std::string> resultToasts() const;
  // How the plugin's stack was presented over the environment screen (absent before it was).
  std::optional<platform::ModalPresentationStyle> pluginPresentation() const { return presentation_; }
  // The requests the demo sent to its configuration origin.
  std::size_t configurationRequests() const { return configuration_ ? configuration_->requestCount() : 0; }

  class Delegate;

 private:
  std::shared_ptr<Delegate> delegate_;
  std::optional<platform::ModalPresentationStyle> presentation_;
  std::optional<platform::Json> profileBefore_;  // put back when the host goes
  std::unique_ptr<qvtest::SandboxServer> configuration_;
  std::string configurationOrigin_;
  std::unique_ptr<LaunchedDemo> demo_;
};

// A result URL of the host's scheme read back as {"code": ..., "data": ...}, the data
// decoded as the host reads its query; absent for any other URL.
std::optional<platform::Json> resultOfURL(const std::string& url);

}  // namespace qvpaydemo::testing
