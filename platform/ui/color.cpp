#include "platform/ui/color.hpp"

#include <cmath>
#include <cstdio>

namespace platform {

std::string Color::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "%ld,%ld,%ld,%g", std::lround(red * 255), std::lround(green * 255), std::lround(blue * 255),
                std::round(alpha * 1000) / 1000);
  return text;
}

}  // namespace platform
