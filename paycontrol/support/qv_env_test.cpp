/*
 * Checks the endpoint functions against origins installed in the deploy profile, and that the
 * configuration endpoint of every known mode has a loopback or sandbox host.
 */
#include "paycontrol/support/qv_env.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/profile.hpp"

namespace paycontrol {
namespace {

// Replaces the whole confOrigins object, so any mode not listed loses its origin.
void installOrigins(platform::Json origins) {
  platform::Json profile = platform::deployProfile();
  profile["paycontrol"]["confOrigins"] = std::move(origins);
  platform::installDeployProfile(std::move(profile));
}

TEST(QVEnvTest, BaseUrlByMode) {
  installOrigins({{"00", "https://a.test:1"}, {"95", "https://127.0.0.1:2"}, {"01", "https://b.test:3"},
                  {"98", "http://b.test:8080"}, {"99", "http://c.test:8083"}, {"CF", "http://c.test:8081"},
                  {"03", ""}});
  // "02" borrows the origin of "00", and "03" has an empty origin and so no endpoint. Lookup is
  // case-sensitive: "cf" finds nothing, though "CF" does.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"00", "https://a.test:1/app/mobile/conf"},   {"02", "https://a.test:1/app/mobile/conf"},
      {"95", "https://127.0.0.1:2/app/mobile/conf"}, {"01", "https://b.test:3/app/mobile/conf"},
      {"98", "http://b.test:8080/app/mobile/conf"},  {"99", "http://c.test:8083/app/mobile/conf"},
      {"CF", "http://c.test:8081/app/mobile/conf"},  {"03", std::nullopt},
      {"", std::nullopt},                            {"cf", std::nullopt}};
  for (const auto& [mode, expected] : cases) EXPECT_EQ(QVEnv::baseURL(mode), expected) << mode;

  EXPECT_EQ(QVEnv::scanBaseURL("02"), "https://a.test:1/app/mobile/scan");
  EXPECT_EQ(QVEnv::directAppBaseURL("99"), "http://c.test:8083/app/mobile/directapp");
  EXPECT_EQ(QVEnv::callAppBaseURL("01"), "https://b.test:3/app/mobile/callapp");
  EXPECT_FALSE(QVEnv::scanBaseURL(""));
}

TEST(QVEnvTest, SandboxEndpointsStayOnSandboxHosts) {
  for (const char* mode : {"00", "02", "95", "01", "98", "99", "CF"}) {
    std::optional<std::string> url = QVEnv::baseURL(mode);
    ASSERT_TRUE(url) << mode;
    // The host is cut from after the scheme up to the port's colon.
    std::string host = url->substr(url->find("://") + 3);
    host = host.substr(0, host.find(':'));
    EXPECT_TRUE(host == "127.0.0.1" || host.ends_with(".sandbox.qvpay.test")) << *url;
  }
}

}  // namespace
}  // namespace paycontrol
