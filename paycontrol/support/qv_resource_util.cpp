/*
 * Serves the library's built-in resources by number. The two PNGs are copied out of byte arrays
 * linked in from generated code. The two JSON lists are built afresh on each call and serialized
 * to bytes, so the app-store address follows the deploy configuration as it is at that call.
 */
#include "paycontrol/support/qv_resource_util.hpp"

#include <string>

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"

namespace paycontrol {
namespace generated {
extern const unsigned char kChevronPng[];
extern const unsigned long kChevronPngSize;
extern const unsigned char kLogoPng[];
extern const unsigned long kLogoPngSize;
}  // namespace generated

namespace {

using platform::Json;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Builds a package entry with "schema" before "sort"; callers may add further members after them.
Json package(const char* schema, const char* sort) { return Json{{"schema", schema}, {"sort", sort}}; }

// The member order is part of the resource.
Json defaultConfigs() {
  Json app = Json::object();
  app["install_msg"] = "是否下载安装Tavrion在线支付服务？";
  app["need_install"] = "false";
  app["type"] = "app";
  // Read at each call from the "paycontrol" deploy section's "appStoreUrl" through stringOr.
  app["url"] = platform::stringOr(platform::deploySection("paycontrol"), "appStoreUrl");
  app["package_info"] = Json::array({package("qvpaysdk://", "101"), package("qvpaywallet://", "102")});
  app["sort"] = "100";
  Json jar = Json::object();
  jar["type"] = "jar";
  jar["sort"] = "200";
  return Json::array({app, jar});
}

Json defaultScanConfigs() {
  // Uses the same two packages as the default list, each extended with an "appEnAbbr" after its
  // schema and sort.
  Json sdk = package("qvpaysdk://", "101");
  sdk["appEnAbbr"] = "QVPAY";
  Json wallet = package("qvpaywallet://", "102");
  wallet["appEnAbbr"] = "QVWALLET";
  Json app = Json::object();
  app["type"] = "app";
  app["sort"] = "100";
  app["package_info"] = Json::array({sdk, wallet});
  return Json::array({app});
}

}  // namespace

std::optional<std::vector<std::uint8_t>> QVResourceUtil::resourceNamed(int number) {
  switch (number) {
    case 10001:
      return std::vector<std::uint8_t>(generated::kChevronPng, generated::kChevronPng + generated::kChevronPngSize);
    case 10002:
      return bytesOf(platform::toJsonText(defaultConfigs()));
    case 10003:
      return std::vector<std::uint8_t>(generated::kLogoPng, generated::kLogoPng + generated::kLogoPngSize);
    case 10004:
      return bytesOf(platform::toJsonText(defaultScanConfigs()));
    // Any other number, including 10000 and 10005, has no resource.
    default:
      return std::nullopt;
  }
}

}  // namespace paycontrol
