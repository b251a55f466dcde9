#pragma once
// The device the kit runs on (the phone platform's device, screen and reachability
// facts). Tests change the profile through Device::profile() and reset it with reset().
#include <string>
#include <vector>

#include "platform/foundation/geometry.hpp"

namespace platform {

enum class Idiom { Unspecified = -1, Phone = 0, Pad = 1 };
// The platform's numbering.
enum class Orientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
// The reachability monitor's statuses: not reachable 0, Wi-Fi 1, mobile network 2.
enum class Reachability { None = 0, WiFi = 1, WWAN = 2 };

struct DeviceProfile {
  std::string modelIdentifier = "iPhone10,1";  // the kernel fact "hw.machine"
  std::string systemName = "iOS";
  std::string systemVersion = "13.0";
  Idiom idiom = Idiom::Phone;
  Size screenSize{375, 667};  // portrait points
  double scale = 2;
  EdgeInsets safeAreaInsets{20, 0, 0, 0};
  double statusBarHeight = 20;  // points; 0 while the status bar is hidden
  Orientation orientation = Orientation::Portrait;  // of the status bar
  std::vector<std::string> preferredLanguages{"zh-Hans-CN"};  // the user default "AppleLanguages"
  std::string timeZone = "Asia/Shanghai";
  bool modifiedSystem = false;  // the integrity indicator ("root")
  Reachability reachability = Reachability::WiFi;
};

// The name of the notification posted when reachability changes (object: none).
inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Device {
 public:
  static DeviceProfile& profile();
  static void reset();
  // The system version as a number, as the platform's floatValue of the version text
  // reads it: "10.1.2" gives 10.1, "13.0" gives 13.
  static double systemVersionNumber();
  // The model as a person reads it (the platform's localized model): "iPad" on a tablet,
  // else "iPod touch" or "iPhone" by the model identifier.
  static std::string localizedModel();
  // Switches reachability and posts kReachabilityChangedNotification when it changed.
  static void setReachability(Reachability reachability);
  // The screen's bounds in points for the current orientation (landscape swaps sides).
  static Size screenBounds();
  // The status bar's frame in screen points: the top strip across the current width.
  static Rect statusBarFrame();
};

}  // namespace platform
