/*
 * Backs the page's store and device-fact handlers. parseJsonObject turns handler text into a JSON
 * object or a reading error, and loadStore reads the property-list file at infoPath. saveData,
 * getDataForKey and removeData each load the whole dictionary, read or change it, and write the
 * whole dictionary back. A file that exists but is not a dictionary makes each of them refuse, so
 * it is not overwritten.
 */
#include "paycontrol/support/qv_web_interface.hpp"

#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/web_json.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"

namespace paycontrol {

namespace {

// The platform's code for data that cannot be read as JSON.
constexpr int kJsonReadingErrorCode = 3840;

}  // namespace

std::optional<platform::Json> parseJsonObject(std::string_view text, std::optional<QVWebError>* error) {
  std::optional<platform::Json> json = platform::parseJson(text);
  if (json && json->is_object()) return json;
  if (error) {
    *error = QVWebError{kJsonReadingErrorCode, json ? "The data isn't a JSON object." :
                                                      "The data couldn't be read because it isn't in the correct format."};
  }
  return std::nullopt;
}

namespace {

// The stored dictionary: empty when there is no file, absent when the file is not one.
std::optional<platform::PlistDictionary> loadStore() {
  std::filesystem::path path = QVWebInterface::infoPath();
  // No file reads as an empty dictionary, so the first save creates the file.
  if (!platform::fileExists(path)) return platform::PlistDictionary{};
  std::optional<platform::PlistValue> value = platform::readPropertyList(path);
  // An unreadable file and a property list of another type both end here as absent.
  const platform::PlistDictionary* dictionary = value ? value->get<platform::PlistDictionary>() : nullptr;
  if (!dictionary) return std::nullopt;
  return *dictionary;
}

}  // namespace

platform::Json QVWebInterface::getDeviceInfo() { return QVPaymentData::sharedData()->deviceInfo(); }

std::filesystem::path QVWebInterface::infoPath() {
  std::filesystem::path folder = platform::AppSandbox::current().cachesDirectory() / "Tavrion";
  platform::createDirectories(folder);
  return folder / "qvpay.db";
}

bool QVWebInterface::saveData(std::string_view jsonText, std::optional<QVWebError>* error) {
  std::optional<platform::Json> object = parseJsonObject(jsonText, error);
  if (!object) return false;
  std::optional<platform::PlistDictionary> store = loadStore();
  if (!store) return false;
  // Keys already stored are overwritten; the others stay.
  for (const auto& [key, value] : object->items()) (*store)[key] = platform::plistFromJson(value);
  return platform::writePropertyList(infoPath(), platform::PlistValue(std::move(*store)));
}

std::optional<platform::Json> QVWebInterface::getDataForKey(std::string_view key) {
  std::optional<platform::PlistDictionary> store = loadStore();
  if (!store) return std::nullopt;
  auto found = store->find(key);
  if (found == store->end()) return std::nullopt;
  return platform::plistToJson(found->second);
}

bool QVWebInterface::removeData(std::string_view key) {
  // Checked first because loadStore would give an empty dictionary and the write would then create
  // a file.
  if (!platform::fileExists(infoPath())) return false;
  std::optional<platform::PlistDictionary> store = loadStore();
  if (!store) return false;
  if (auto found = store->find(key); found != store->end()) store->erase(found);
  return platform::writePropertyList(infoPath(), platform::PlistValue(std::move(*store)));
}

}  // namespace paycontrol
