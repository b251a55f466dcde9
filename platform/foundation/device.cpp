/*
 * Keeps one process-wide device profile that every query reads and that tests overwrite. The
 * static accessors derive the model name, a numeric system version, the screen bounds and the
 * status bar frame from it. setReachability posts through the default notification centre only
 * when the status really changes.
 */
#include "platform/foundation/device.hpp"

#include <cstdlib>

#include "platform/foundation/notification_center.hpp"

namespace platform {

DeviceProfile& Device::profile() {
  // Created on first use. reset() assigns a fresh profile into this same object, so references
  // already handed out stay valid.
  static DeviceProfile profile;
  return profile;
}

void Device::reset() { profile() = DeviceProfile{}; }

std::string Device::localizedModel() {
  const auto& device = profile();
  if (device.idiom == Idiom::Pad || device.modelIdentifier.starts_with("iPad")) return "iPad";
  if (device.modelIdentifier.starts_with("iPod")) return "iPod touch";
  return "iPhone";
}

double Device::systemVersionNumber() {
  // floatValue reads the leading decimal number and stops at the second dot.
  const std::string& text = profile().systemVersion;
  // The kit asks at every turn of its screens; the text rarely changes (a test's profile).
  thread_local std::string lastText;
  thread_local double lastNumber = 0;
  // The cache is per thread and keyed on the exact text. An empty text is never taken from the
  // cache, but it parses to 0 anyway.
  if (!lastText.empty() && text == lastText) return lastNumber;
  std::string head;
  bool dot = false;
  for (char c : text) {
    if (c == '.') {
      // The second dot ends the number: "10.1.2" keeps "10.1". Any other non-digit also stops it,
      // so "13b" gives 13.
      if (dot) break;
      dot = true;
    } else if (c < '0' || c > '9') {
      break;
    }
    head += c;
  }
  lastNumber = head.empty() ? 0.0 : std::strtod(head.c_str(), nullptr);
  lastText = text;
  return lastNumber;
}

void Device::setReachability(Reachability reachability) {
  // An equal status returns before the post, so observers hear only real changes.
  if (profile().reachability == reachability) return;
  profile().reachability = reachability;
  NotificationCenter::defaultCenter().post(kReachabilityChangedNotification);
}

Size Device::screenBounds() {
  const auto& p = profile();
  bool landscape = p.orientation == Orientation::LandscapeLeft || p.orientation == Orientation::LandscapeRight;
  // With the default 375x667 profile, landscape gives 667x375.
  if (landscape) return {p.screenSize.height, p.screenSize.width};
  return p.screenSize;
}

Rect Device::statusBarFrame() { return Rect(0, 0, screenBounds().width, profile().statusBarHeight); }

}  // namespace platform
