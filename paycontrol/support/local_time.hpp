#pragma once
// The wall-clock time as the device's local time in the profile's time zone.
#include "platform/foundation/run_loop.hpp"

#include <string>

namespace paycontrol {
// "yyyyMMddHHmmss" (four-digit year, 24-hour clock).
std::string localDateTimeText(platform::WallClock::time_point when);
}
