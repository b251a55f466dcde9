/*
 * Formats a wall-clock instant as fourteen digits, year through second, in the device profile's
 * time zone. It asks an ICU Gregorian calendar for each field, so ICU applies the zone's offset
 * and daylight saving.
 */
#include "paycontrol/support/local_time.hpp"

#include <unicode/ucal.h>

#include <chrono>
#include <cstdio>

#include "platform/foundation/device.hpp"

namespace paycontrol {

std::string localDateTimeText(platform::WallClock::time_point when) {
  const std::string& zone = platform::Device::profile().timeZone;
  std::u16string zoneId(zone.begin(), zone.end());  // zone names are ASCII
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = ucal_open(zoneId.c_str(), static_cast<int32_t>(zoneId.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
  // This is the fallback when the calendar fails to open: the text is then 19700101000000,
  // whatever `when` is.
  int fields[6] = {1970, 1, 1, 0, 0, 0};
  if (U_SUCCESS(status)) {
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    ucal_setMillis(calendar, static_cast<UDate>(millis), &status);
    const UCalendarDateFields names[6] = {UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND};
    for (int i = 0; i < 6; ++i) fields[i] = ucal_get(calendar, names[i], &status);
    fields[1] += 1;  // months count from 0
  }
  if (calendar) ucal_close(calendar);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", fields[0], fields[1], fields[2], fields[3], fields[4],
                fields[5]);
  return text;
}

}  // namespace paycontrol
