// What the plugin keeps on disk: the host's resource bundle with its configuration, and
// the settings file "QVPayPluginConfig.plist".
#include "platform/storage/files.hpp"
#include "platform/storage/property_list.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"

// The stored values are texts sealed by the service (or the server's user id), so the
// copy kept in memory holds nothing the file does not.
struct QVSessionSettings {
  platform::PlistDictionary values;
};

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

// The settings as this session knows them: read from the file on first use and kept
// with the session model, since every screen of a payment reads or stores one of them.
// A host may change or clear the file between payments; the next session reads it anew.
// Without a session model every call reads the file itself.
std::shared_ptr<QVSessionSettings> sessionSettings() {
  const auto session = QVDataContainer::existing();
  if (session && session->settings) return session->settings;
  auto settings = std::make_shared<QVSessionSettings>(QVSessionSettings{readSettings()});
  if (session) session->settings = settings;
  return settings;
}

// The documents folder is there on every launch but a device's first, so it is made
// only when the write finds it missing.
bool writeSettings(const platform::PlistDictionary& settings) {
  const auto path = settingsFile();
  // The file is replaced at once, as the phone's atomic writes do, without a flush to
  // storage.
  const auto write = [&] {
    return platform::writePropertyList(path, settings, platform::PlistFormat::Binary, platform::WriteDurability::Replaced);
  };
  if (write()) return true;
  const auto folder = path.parent_path();
  return !platform::fileExists(folder) && platform::createDirectories(folder) && write();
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
  const auto settings = sessionSettings();
  const auto it = settings->values.find(key);
  const auto* text = it != settings->values.end() ? it->second.get<std::string>() : nullptr;
  return text ? std::optional(*text) : std::nullopt;
}

void QVUtils::writeUserIdToFile(const std::string& value, std::string_view key) {
  const auto settings = sessionSettings();
  platform::PlistValue stored(value);
  // Every payment stores its pay mode again, mostly the one the file holds.
  if (auto it = settings->values.find(key); it != settings->values.end() && it->second == stored) return;
  auto updated = settings->values;
  updated.insert_or_assign(std::string(key), std::move(stored));
  // A failed write is not reported: the session goes on with what it had, as the file
  // does.
  if (writeSettings(updated)) settings->values = std::move(updated);
}
