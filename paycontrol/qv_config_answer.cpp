/*
 * Shared helpers for the signed configuration lists: turning a decoded "configs" text into a JSON
 * array, building the text a signature is checked against, deciding whether a cached answer may
 * serve a mode, and keeping answers in Triple-DES enciphered cache files. Both cache functions
 * build the key through localCacheKey on every call, so a file reads back only while the bundle
 * identifier and the deployment's fixed text stay the same. forEachOpenablePackage walks the "app"
 * entries of a list and stops as soon as its visitor returns false.
 */
#include "paycontrol/qv_config_answer.hpp"

#include "paycontrol/qv_build.hpp"

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_codec_util.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/deploy_mode.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"

namespace paycontrol {

using platform::Json;

std::optional<Json> decodedConfigList(const std::optional<std::string>& decoded) {
  // Absent and empty text both give no list. At 23 a text that parses to an object or scalar is
  // also refused, so callers can always iterate what they get.
  if (!decoded || decoded->empty()) return std::nullopt;
  auto list = platform::parseJson(*decoded);
  if (!list || !list->is_array()) return std::nullopt;
  return list;
}

std::string signedContent(const Json& answer, const std::string& decodedConfigs, const std::string& tn) {
  std::string content = decodedConfigs;
  // The order is configs, then rules, then tn, e.g. "[...]" + "rules" + "T0". A rules text that
  // fails to base64-decode adds nothing, and the signature is then checked over configs and tn
  // alone.
  if (kBuild.signsCenterRules && !isEmpty(platform::stringMember(answer, "centerRulesConf"))) {
    content += QVCodecUtil::base64DecodeString(platform::stringMember(answer, "centerRulesConf")).value_or("");
  }
  return content + tn;
}

bool cacheServesMode(std::string_view storedMode, std::string_view mode) {
  const platform::DeployMode stored(storedMode);
  const platform::DeployMode wanted(mode);
  // A matching key set is not enough: the production flag must match too, so a test-mode cache
  // never steers a production payment.
  return stored.configKeySet() == wanted.configKeySet() && stored.isProduction() == wanted.isProduction();
}

std::filesystem::path configCachePath(std::string_view name) {
  const auto folder = platform::AppSandbox::current().cachesDirectory() / "Tavrion";
  if (!platform::fileExists(folder)) platform::createDirectories(folder);
  return folder / name;
}

std::optional<std::string> localCacheKey() {
  const auto& identifier = platform::AppSandbox::current().bundleIdentifier();
  if (!identifier || identifier->empty()) return std::nullopt;
  const std::string fixed = platform::stringOr(platform::deploySection("paycontrol"), "cacheKeyText");
  // The key is exactly 16 UTF-16 units, so the fixed text must hold 16 for the fill below to
  // exist.
  if (platform::utf16Length(fixed) != 16) return std::nullopt;
  const std::size_t length = platform::utf16Length(*identifier);
  // Worked example: "com.example.paydemo" has 19 units, so the head is its last six, "aydemo", and
  // the first 10 units of the fixed text follow. An identifier of six units or fewer is taken
  // whole, e.g. "ab" plus 14 units.
  std::string head = length < 7 ? *identifier : platform::utf16Substring(*identifier, length - 6, 6).value_or("");
  const std::size_t headLength = platform::utf16Length(head);
  // A failed substring leaves the head empty, which gives no key rather than one made of the fixed
  // text alone.
  if (headLength == 0 || headLength > 16) return std::nullopt;
  return head + platform::utf16Substring(fixed, 0, 16 - headLength).value_or("");
}

bool writeConfigCache(const std::filesystem::path& path, const Json& object) {
  auto key = localCacheKey();
  if (!key) return false;
  const std::string text = platform::toJsonText(object);
  if (text.empty()) return false;
  auto enciphered = QVCodecUtil::tripleDESEncrypt(text, *key);
  // Both a failed encryption and a failed write return false.
  return enciphered && platform::writeFileAtomically(path, *enciphered);
}

std::optional<Json> readConfigCache(const std::filesystem::path& path) {
  auto key = localCacheKey();
  if (!key || !platform::fileExists(path)) return std::nullopt;
  auto stored = platform::readTextFile(path);
  // An unreadable file and a failed decipher both end as absent.
  auto text = stored ? QVCodecUtil::tripleDESDecrypt(*stored, *key) : std::nullopt;
  if (!text || text->empty()) return std::nullopt;
  auto object = platform::parseJson(*text);
  // Only an object is accepted; a cached array or scalar is refused.
  if (!object || !object->is_object()) return std::nullopt;
  return object;
}

void forEachOpenablePackage(const Json& list, const std::function<bool(const Json& package)>& visit) {
  if (!list.is_array()) return;
  const auto& application = platform::Application::shared();
  for (const Json& config : list) {
    if (platform::stringOr(config, "type") != "app") continue;
    const Json* packages = platform::arrayMember(config, "package_info");
    if (!packages) continue;
    for (const Json& package : *packages) {
      const auto schema = platform::stringMember(package, "schema");
      // A package is visited only when it has a "schema" the application can open. A false answer
      // from the visitor returns from both loops, not just from this configuration's packages.
      if (schema && application.canOpenURL(*schema) && !visit(package)) return;
    }
  }
}

}  // namespace paycontrol
