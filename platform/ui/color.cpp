#include "platform/ui/color.hpp"

#include <cmath>
#include <cstdio>

namespace platform {

std::string Color::description() const {
  // Names every colour image the kit makes, so the usual case skips the formatter.
  std::string text = std::to_string(std::lround(red * 255));
  text += ',';
  text += std::to_string(std::lround(green * 255));
  text += ',';
  text += std::to_string(std::lround(blue * 255));
  text += ',';
  const double a = std::round(alpha * 1000) / 1000;
  if (a == 1 || (a == 0 && !std::signbit(a))) {
    text += a == 1 ? '1' : '0';  // as %g writes them
  } else {
    char number[32];
    std::snprintf(number, sizeof number, "%g", a);
    text += number;
  }
  return text;
}

}  // namespace platform
