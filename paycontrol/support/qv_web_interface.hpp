#pragma once
// Native services behind the web cashier page's script handlers: the device facts, a
// small key-value store the page keeps between visits ("qvpay.db" in the folder
// "Tavrion" of the caches directory, a property-list dictionary written atomically), and
// opening a download link. Main thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/json.hpp"

namespace paycontrol {

// An error handed back to the page as its numeric code and localized description.
struct QVWebError {
  int code = 0;
  std::string localizedDescription;
};

struct QVWebInterface {
  static platform::Json getDeviceInfo();
  // Creates the folder when it is missing.
  static std::filesystem::path infoPath();
  // Merges the members of the JSON object into the store; true when the file was
  // written. Text that is no JSON, or JSON that is no object, sets `error` and leaves
  // the store untouched; so does a value the store cannot hold (null), without `error`.
  static bool saveData(std::string_view jsonText, std::optional<QVWebError>* error = nullptr);
  static std::optional<platform::Json> getDataForKey(std::string_view key);
  // True when the file was rewritten (also when the key was not stored).
  static bool removeData(std::string_view key);
  // Opens the "url" of the JSON object when it is a download address: http(s), or the
  // app store's "itms-apps" / "itms-appss" links. True when an address was opened.
  static bool downloadApp(std::string_view jsonText, std::optional<QVWebError>* error = nullptr);
};

}  // namespace paycontrol
