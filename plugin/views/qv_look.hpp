#pragma once
// The colours the widgets draw with: the plugin's colour table (QVUtils) plus the two
// fixed colours of the look that the table does not hold.
#include <optional>
#include <string>

#include "platform/ui/color.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace qvlook {

inline platform::Color navBarColor() { return QVUtils::navBarColor(); }
inline platform::Color navBarTitleColor() { return QVUtils::navBarTitleColor(); }
inline platform::Color underLineNormalColor() { return QVUtils::underLineNormalColor(); }
inline platform::Color underLineDownColor() { return QVUtils::underLineDownColor(); }
inline platform::Color adBackgroundColor() { return QVUtils::adBackgroundColor(); }
inline platform::Color lineColor() { return platform::Color::rgb(229, 229, 229); }
inline platform::Color bodyTextColor() { return platform::Color::rgb(51, 51, 51); }

inline std::optional<platform::Color> hexToColor(const std::string& text) { return ::hexToColor(text); }
// The bundle configuration's "NavigationBarColors" when readable, else navBarColor.
platform::Color barColor();

}  // namespace qvlook
