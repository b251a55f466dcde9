/*
 * Uses the bundle configuration's "NavigationBarColors" string as the bar colour when hexToColor
 * reads it, and navBarColor when it does not.
 */
#include "plugin/views/qv_look.hpp"

#include "plugin/protocol/qv_data_container.hpp"

namespace qvlook {

platform::Color barColor() {
  const auto& config = QVDataContainer::instance()->BundleConfig;
  if (config && config->is_object()) {
    auto it = config->find("NavigationBarColors");
    if (it != config->end() && it->is_string()) {
      if (auto color = hexToColor(it->get<std::string>())) return *color;
    }
  }
  return navBarColor();
}

}  // namespace qvlook
