#pragma once
// The look of the widgets: the colours they draw with (the plugin's colour table in
// QVUtils plus the two fixed colours the table does not hold) and the measures they lay
// out by.
#include <optional>
#include <string>

#include "platform/ui/color.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace qvlook {

// The side inset of rows, labels and buttons from the edge of what holds them.
constexpr double kInset = 12;
// A row: a cell, a list entry, the Next button.
constexpr double kRowHeight = 44;
// The navigation bar under the status band.
constexpr double kBarHeight = 44;
// The time a list or panel takes to slide open or shut.
constexpr double kSlideDuration = 0.25;
// The image of the arrow that marks a row that opens more.
constexpr int kArrowImage = 20001;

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
