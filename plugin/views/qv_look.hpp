#pragma once
// The colours the widgets draw with. The plugin's colour table and hex-colour reader are
// about to join QVUtils; until then the widgets read them here, in one place.
#include <optional>
#include <string>

#include "platform/ui/color.hpp"

namespace qvlook {

inline platform::Color navBarColor() { return platform::Color::rgb(92, 163, 218); }
inline platform::Color navBarTitleColor() { return platform::Color::rgb(255, 255, 255); }
inline platform::Color underLineNormalColor() { return platform::Color::rgb(48, 116, 171); }
inline platform::Color underLineDownColor() { return platform::Color::rgb(13, 61, 113); }
inline platform::Color adBackgroundColor() { return platform::Color::rgb(255, 122, 127); }
inline platform::Color lineColor() { return platform::Color::rgb(229, 229, 229); }
inline platform::Color bodyTextColor() { return platform::Color::rgb(51, 51, 51); }

// RRGGBB after trimming blanks and line ends, any letter case; else none.
std::optional<platform::Color> hexToColor(const std::string& text);
// The bundle configuration's "NavigationBarColors" when readable, else navBarColor.
platform::Color barColor();

}  // namespace qvlook
