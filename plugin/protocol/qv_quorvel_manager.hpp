#pragma once
// Forwards the screens' page and event reports to the usage-analytics client.
#include <string>

#include "platform/foundation/json.hpp"

class QVQuorvelManager {
 public:
  QVQuorvelManager() = delete;

  // True unless the session's quorvelFlag is set to something other than "0".
  static bool isTrack();

  // Reported whatever isTrack says; the start screen decides once whether to start the
  // analytics session.
  static void trackPageBegin(const std::string& page);
  static void trackPageEnd(const std::string& page);
  static void trackEvent(const std::string& event);
  static void trackEvent(const std::string& event, const platform::Json& parameters);
};
