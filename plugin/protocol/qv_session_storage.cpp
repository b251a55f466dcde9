// What the plugin keeps on disk: the host's resource bundle with its configuration, and
// the settings file "QVPayPluginConfig.plist".
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"

namespace {

std::filesystem::path settingsFile() {
  return platform::AppSandbox::current().documentsDirectory() / "QVPayPluginConfig.plist";
}

// The file's dictionary; empty when there is no file or it holds no dictionary.
platform::PlistDictionary readSettings() {
  const auto value = platform::readPropertyList(settingsFile());
  const auto* dictionary = value ? value->get<platform::PlistDictionary>() : nullptr;
  return dictionary ? *dictionary : platform::PlistDictionary{};
}

}  // namespace

void QVDataContainer::initResourceBundle() {
  resourceBundle.reset();
  BundleConfig.reset();
  const auto bundle = platform::AppSandbox::current().mainBundle() / "PluginResources.bundle";
  if (!platform::fileExists(bundle)) return;
  // A configuration that is no dictionary counts as missing: the plugin then has
  // neither, as it would without the file.
  const auto config = platform::readPropertyList(bundle / "Config.plist");
  if (!config || !config->get<platform::PlistDictionary>()) return;
  auto json = platform::plistToJson(*config);
  if (!json) return;
  resourceBundle = bundle.string();
  BundleConfig = std::move(json);
}

std::optional<std::string> QVUtils::userIdPath() {
  const auto path = settingsFile();
  return platform::fileExists(path) ? std::optional(path.string()) : std::nullopt;
}

std::optional<std::string> QVUtils::readUserIdFromFile(std::string_view key) {
  const auto settings = readSettings();
  const auto it = settings.find(key);
  const auto* text = it != settings.end() ? it->second.get<std::string>() : nullptr;
  return text ? std::optional(*text) : std::nullopt;
}

void QVUtils::writeUserIdToFile(const std::string& value, std::string_view key) {
  auto settings = readSettings();
  platform::PlistValue stored(value);
  // Every payment stores its pay mode again, mostly the one the file holds.
  if (auto it = settings.find(key); it != settings.end() && it->second == stored) return;
  settings.insert_or_assign(std::string(key), std::move(stored));
  const auto path = settingsFile();
  // A failed write is not reported: the plugin then simply remembers nothing. The file
  // is replaced at once, as the phone's atomic writes do, without a flush to storage.
  if (platform::createDirectories(path.parent_path()))
    platform::writePropertyList(path, settings, platform::PlistFormat::Binary, platform::WriteDurability::Replaced);
}
