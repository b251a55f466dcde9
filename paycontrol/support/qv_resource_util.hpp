#pragma once
// Resources compiled into the library, by number: 10001 the back-button chevron (PNG,
// 33 x 60 pixels, shown at scale 3), 10002 the default configuration list (JSON), 10003
// the title logo (PNG, scale 3), 10004 the default scan configuration list (JSON).
#include <cstdint>
#include <optional>
#include <vector>

namespace paycontrol {

struct QVResourceUtil {
  static std::optional<std::vector<std::uint8_t>> resourceNamed(int number);
};

}  // namespace paycontrol
