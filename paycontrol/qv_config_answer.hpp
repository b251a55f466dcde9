#pragma once
// Pieces shared by every signed configuration list of the payment control (the payment
// configurations and the scan and direct-app files): the decoded list, the content the
// signature covers, and the enciphered cache files in the "Tavrion" caches folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/json.hpp"

namespace paycontrol {

// The decoded "configs" parsed as a list, or absent.
std::optional<platform::Json> decodedConfigList(const std::optional<std::string>& decoded);

// What a configuration signature covers: the decoded list text, the decoded rules when
// the answer carries any (full build only), and the tn (empty for the scan and
// direct-app files).
std::string signedContent(const platform::Json& answer, const std::string& decodedConfigs, const std::string& tn);

// Whether a cache written by a payment or run of `storedMode` may steer one of `mode`:
// both take the same server key set and the same endpoint trust (DeployMode: the
// production endpoints "00", "02" and "95" over HTTPS, or the test and development
// ones). "02" shares its key set with the development modes, whose lists come over plain
// HTTP.
bool cacheServesMode(std::string_view storedMode, std::string_view mode);

// The cache file `name` in the folder "Tavrion" of the caches directory, which is
// created when missing.
std::filesystem::path configCachePath(std::string_view name);

// The key of the cache files: the last six characters of the bundle identifier (all of
// a shorter one) filled up to 16 from the deployment's fixed text; absent without an
// identifier or a fixed text of 16.
std::optional<std::string> localCacheKey();

// The object written to / read from a cache file as the uppercase hex of its JSON text
// enciphered under the local cache key. Without a cache key nothing is written or read.
bool writeConfigCache(const std::filesystem::path& path, const platform::Json& object);
std::optional<platform::Json> readConfigCache(const std::filesystem::path& path);

// Visits, in list order, the packages of every "app" configuration whose "schema" the
// application can open, until the visitor answers false.
void forEachOpenablePackage(const platform::Json& list, const std::function<bool(const platform::Json& package)>& visit);

}  // namespace paycontrol
