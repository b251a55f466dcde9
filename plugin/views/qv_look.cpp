#include "plugin/views/qv_look.hpp"

#include <cctype>

#include "plugin/protocol/qv_data_container.hpp"

namespace qvlook {

std::optional<platform::Color> hexToColor(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  auto last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos || last - first + 1 != 6) return std::nullopt;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[first + 2 * i + k])));
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
    }
    parts[i] = value;
  }
  return platform::Color::rgb(parts[0], parts[1], parts[2]);
}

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
