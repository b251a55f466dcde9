/*
 * Feeds downloadApp JSON that passes or fails the download-address check, counting opens in the
 * application's open history after every case. Only text that is no JSON at all produces an error,
 * with the reading error code 3840.
 */
#include <gtest/gtest.h>

#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/app/application.hpp"

namespace paycontrol {
namespace {

TEST(QVWebDownloadTest, OpensOnlyDownloadAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"url":"https://apps.sandbox.qvpay.test/app/qvpay"})", true},
      {R"({"url":"http://apps.sandbox.qvpay.test/a"})", true},
      {R"({"url":"itms-apps://apps.sandbox.qvpay.test/app/id1"})", true},
      {R"({"url":"ITMS-APPSS://apps.sandbox.qvpay.test/app/id1"})", true},
      {R"({"url":""})", false},
      {R"({"url":"qvpaysdk://pay?tn=1"})", false},
      {R"({"url":"tel://10086"})", false},
      {R"json({"url":"javascript:alert(1)"})json", false},
      {R"({"url":"https://"})", false},
      {R"({"url":"itms-apps://"})", false},
      {R"({"url":5})", false},
      {R"(["https://apps.sandbox.qvpay.test/a"])", false}};
  size_t opened = 0;
  for (const auto& [text, expected] : cases) {
    std::optional<QVWebError> error;
    EXPECT_EQ(QVWebInterface::downloadApp(text, &error), expected) << text;
    EXPECT_FALSE(error) << text;
    if (expected) ++opened;
    // The history grows by one only for accepted addresses, so a refused URL must never reach
    // openURL.
    EXPECT_EQ(platform::Application::shared().openHistory().size(), opened) << text;
  }
  std::optional<QVWebError> error;
  EXPECT_FALSE(QVWebInterface::downloadApp("{url}", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 3840);
}

}  // namespace
}  // namespace paycontrol
