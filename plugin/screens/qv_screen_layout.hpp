#pragma once
// The measures the payment screens lay their content out by, over the widgets' own look.
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_look.hpp"

namespace qvscreen {

// The width of what stands between the display's two side insets.
inline double areaWidth() { return QVUtils::displayWidth() - 2 * qvlook::kInset; }

}  // namespace qvscreen
