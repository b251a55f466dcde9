#pragma once
// How the payment control's demo build reaches the in-app payment plugin: through the
// plugin entry's open operation (tn, mode, presenting view controller, the delegate that
// receives the result, server base address). The plugin registers its entry here; the
// dispatcher never includes the plugin's screens. Without a registered entry the
// plugin cannot open, and the payment waits for nothing.
//
// The plugin checks the gate token itself (plugin/gate); the dispatcher does not look at
// the entry's answer. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "plugin/protocol/qv_pay_plugin_delegate.hpp"

namespace platform {
class ViewController;
}

namespace paycontrol {

class QVPayPluginEntry {
 public:
  virtual ~QVPayPluginEntry() = default;
  // open:m:v:d:s: ; true when the plugin was presented.
  virtual bool open(const std::optional<std::string>& tn, const std::optional<std::string>& mode,
                    const std::shared_ptr<platform::ViewController>& viewController,
                    std::weak_ptr<QVPayPluginDelegate> delegate, const std::optional<std::string>& server) = 0;
};

// The entry in use (none until the plugin registers one).
std::shared_ptr<QVPayPluginEntry> payPluginEntry();
void setPayPluginEntry(std::shared_ptr<QVPayPluginEntry> entry);

}  // namespace paycontrol
