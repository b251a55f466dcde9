#pragma once
#include <string>
#include <string_view>

#include "platform/foundation/run_loop.hpp"

namespace platform {

// "yyyyMMddHHmmss" (Gregorian, 24-hour) of the time in the named time zone; an unknown
// zone reads as UTC.
std::string formatDateTime14(WallClock::time_point time, std::string_view timeZone);
// The same of the run loop's wall-clock time in the device profile's time zone.
std::string currentDateTime14();
// How the platform describes a time zone at a time: its name, the offset from GMT and
// the offset in seconds, e.g. "Asia/Shanghai (GMT+8) offset 28800" (an unknown zone reads
// as UTC: "UTC (GMT) offset 0").
std::string timeZoneDescription(WallClock::time_point time, std::string_view timeZone);

}  // namespace platform
