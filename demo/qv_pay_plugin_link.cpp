/*
 * Registers an adapter with the payment control whose open forwards every argument unchanged to
 * QVPayPlugin::open and returns its result.
 */
#include "demo/qv_pay_plugin_link.hpp"

#include <memory>

#include "paycontrol/qv_plugin_entry.hpp"
#include "plugin/entry/qv_pay_plugin.hpp"

namespace qvpaydemo {

namespace {

class PayPluginEntry : public paycontrol::QVPayPluginEntry {
 public:
  bool open(const std::optional<std::string>& tn, const std::optional<std::string>& mode,
            const std::shared_ptr<platform::ViewController>& viewController, std::weak_ptr<QVPayPluginDelegate> delegate,
            const std::optional<std::string>& server) override {
    return QVPayPlugin::open(tn, mode, viewController, delegate, server);
  }
};

}  // namespace

// Each call installs a new adapter object.
void linkPayPlugin() { paycontrol::setPayPluginEntry(std::make_shared<PayPluginEntry>()); }

}  // namespace qvpaydemo
