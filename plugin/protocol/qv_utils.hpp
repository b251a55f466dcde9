#pragma once
// The plugin's small shared services: screen geometry that survives rotation, the fixed
// colours of its look, device and locale facts for the init request, card-number text
// and the Luhn check, the regular-expression test of form fields, the Done bar of
// system-keyboard fields, and the plugin's settings file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/device.hpp"
#include "platform/foundation/geometry.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/toolbar.hpp"

class QVUtils {
 public:
  QVUtils() = delete;

  // Geometry and orientation, in points.
  static bool iOS7Device();
  static double viewControllerBoundsOriginY();
  static double displayWidth();
  static double displayHeight();
  static double statusBarHeight();
  static platform::Point displayCenter();
  // The rotation size in progress (the session's toRotationSize) when there is one.
  static double rotatedWidth();
  static double rotatedHeight();
  static platform::Point rotatedDisplayCenter();
  static double rotatedOffset();
  // True when the screen turns between portrait and landscape.
  static bool shouldChangeOrientation(platform::Orientation newOrientation);
  static bool iPadDevice();

  // The fixed colours of the plugin's look.
  static platform::Color navBarTitleColor();
  static platform::Color navBarColor();
  static platform::Color toolBarColor();
  static platform::Color borderColor();
  static platform::Color focusedTextFieldBorderColor();
  static platform::Color resultTitleColor();
  static platform::Color underLineNormalColor();
  static platform::Color underLineDownColor();
  static platform::Color adBackgroundColor();
  static platform::Color greenTextColor();
  static platform::Color redTextColor();

  // Device and locale facts of the init request.
  // "zh_CN", "en_US", or the empty text for any other language.
  static std::string currentLang();
  // The platform gives apps no device identifier, so there is none to send.
  static std::optional<std::string> currentUID();
  static std::string currentScreen();
  static std::string systemType();
  static std::string getCurrentYear();
  // The first preferred language, lower-cased, cut to two characters (empty when none).
  static std::string preferredLanguagePrefix();

  // Card-number text: a blank after every fourth character (also after the last one).
  static std::optional<std::string> getFormatCardID(const std::optional<std::string>& text);
  // The same made in one buffer of its final size, so a card number leaves no copy.
  static std::string formatCardID(std::string_view text);
  static std::string getNormalCardID(std::string_view text);
  static bool checkCardId(const std::optional<std::string>& cardNumber);
  static bool checkCardId(std::string_view cardNumber);

  // True when the whole text matches the pattern. Patterns come from the server, so a
  // pattern that does not compile or that runs too long answers false.
  static bool isValidateTextField(const std::optional<std::string>& text, std::string_view pattern);
  // The same for a text that may be a secret: the matcher's copy of it is wiped.
  static bool matchesPattern(std::string_view text, std::string_view pattern);
  // True for "00" in any letter case.
  static bool succeed(const std::optional<std::string>& status);

  // The input accessory of fields on the system keyboard: a display-wide bar with a
  // Done button (text 10012) at its right that calls the target's editDone() while the
  // target lives.
  template <class T>
  static std::shared_ptr<platform::Toolbar> myToolBar(const std::shared_ptr<T>& target) {
    return doneToolBar([weak = std::weak_ptr<T>(target)] {
      if (auto t = weak.lock()) t->editDone();
    });
  }

  // The settings file "QVPayPluginConfig.plist" in the documents folder: one dictionary
  // of texts. The path only when the file exists.
  static std::optional<std::string> userIdPath();
  static std::optional<std::string> readUserIdFromFile(std::string_view key);
  // Adds or replaces one key and writes the whole file back atomically.
  static void writeUserIdToFile(const std::string& value, std::string_view key);

 private:
  static std::shared_ptr<platform::Toolbar> doneToolBar(std::function<void()> editDone);
};

// A colour from a server- or configuration-supplied RRGGBB text (surrounding blanks and
// line ends allowed, any letter case); none unless it is exactly six hex digits.
std::optional<platform::Color> hexToColor(std::string_view text);
