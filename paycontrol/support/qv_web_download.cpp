// Opening download links for the web cashier page (needs the app object).
#include <algorithm>

#include "paycontrol/support/qv_web_interface.hpp"
#include "paycontrol/support/web_json.hpp"
#include "platform/app/application.hpp"
#include "platform/net/url.hpp"

namespace paycontrol {

namespace {

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Web addresses and the app store's own links; other schemes could launch any app.
bool isDownloadAddress(const std::string& url) {
  size_t colon = url.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = lowercase(url.substr(0, colon));
  if (scheme == "http" || scheme == "https") return platform::net::Url::parse(url).isValid();
  if (scheme != "itms-apps" && scheme != "itms-appss") return false;
  std::string_view rest = std::string_view(url).substr(colon + 3);
  return !rest.empty() && std::none_of(rest.begin(), rest.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

}  // namespace

bool QVWebInterface::downloadApp(std::string_view jsonText, std::optional<QVWebError>* error) {
  std::optional<platform::Json> object = platform::parseJson(jsonText);
  if (!object) {
    parseJsonObject(jsonText, error);
    return false;
  }
  std::optional<std::string> url = platform::stringMember(*object, "url");
  if (!url || url->empty() || !isDownloadAddress(*url)) return false;
  platform::Application::shared().openURL(*url);
  return true;
}

}  // namespace paycontrol
