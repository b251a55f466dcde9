// The dispatcher's entry without sockets: the singleton, the "sort" order, the cache key,
// a stale local decision and enciphering failures.
#include <gtest/gtest.h>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"

namespace paycontrol {
namespace {

using platform::Json;
using platform::RunLoop;

TEST(QVPaymentControlTest, IsASingleton) {
  try {
    QVPaymentControl direct;
    FAIL() << "direct construction must be refused";
  } catch (const QVSingletonException& e) {
    EXPECT_STREQ(e.name(), "这个是个单例");
    EXPECT_STREQ(e.reason(), "应该这样调用 [QVPaymentControl defaultControl]");
  }
  EXPECT_EQ(QVPaymentControl::defaultControl(), QVPaymentControl::defaultControl());
}

TEST(QVPaymentControlTest, SortOrdersAscendingAndStably) {
  auto item = [](const char* name, Json sort) {
    Json j = {{"name", name}};
    if (!sort.is_null()) j["sort"] = sort;
    return j;
  };
  const Json list = Json::array({item("a", "200"), item("b", "100"), item("c", "100"), item("d", nullptr),
                                 item("e", 150), item("f", "12abc"), item("g", ""), item("h", "x9"),
                                 item("i", 99.7), item("j", Json::array())});
  std::vector<std::string> names;
  for (const auto& j : QVPaymentControl::sortedBySort(list)) names.push_back(j["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"d", "g", "h", "j", "f", "i", "b", "c", "e", "a"}));
  EXPECT_EQ(QVPaymentControl::sortedBySort(Json::object()), Json::array());
}

TEST(QVPaymentControlTest, CacheKeyFromTheBundleIdentifier) {
  const std::string fixed = platform::stringOr(platform::deploySection("paycontrol"), "cacheKeyText");
  ASSERT_EQ(fixed.size(), 16u);
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"ab", "ab" + fixed.substr(0, 14)},
      {"abcdefghij", "efghij" + fixed.substr(0, 10)},
      {"abcdef", "abcdef" + fixed.substr(0, 10)},
      {"abcdefg", "bcdefg" + fixed.substr(0, 10)},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [identifier, key] : cases) {
    platform::AppSandbox::current().setBundleIdentifier(identifier);
    EXPECT_EQ(QVPaymentControl::localCacheKey(), key) << identifier.value_or("(none)");
  }
  EXPECT_EQ(QVPaymentControl::paymentConfigPath(),
            platform::AppSandbox::current().cachesDirectory() / "Tavrion" / "qvpay2.db");
}

TEST(QVPaymentControlTest, WithoutCacheTheDefaultListIsUsed) {
  platform::AppSandbox::current().setBundleIdentifier("com.example.host");
  auto control = QVPaymentControl::defaultControl();
  const Json list = control->localPaymentConfigs();
  ASSERT_TRUE(list.is_array());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["type"], "app");
  // A file that does not decipher to a verified answer is no cache.
  platform::writeFileAtomically(QVPaymentControl::paymentConfigPath(), std::string("00112233445566778899AABBCCDDEEFF"));
  EXPECT_EQ(control->localPaymentConfigs(), list);
}

// A local decision left over from an earlier payment must not dispatch for a later one.
TEST(QVPaymentControlTest, LocalDecisionBelongsToItsPayment) {
  RunLoop::main().useManualClock();
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  auto launches = [] {
    std::size_t n = 0;
    for (const auto& record : platform::Application::shared().openHistory()) n += record.url.find("qvpay?paydata=") != std::string::npos;
    return n;
  };
  // The mode has no endpoint: only the local decision runs; the default list makes two
  // launch attempts.
  control->startPay("T1", "paydemo", "", host.root);
  RunLoop::main().advance(0.5);
  control->startPay("T2", "paydemo", "", host.root);
  RunLoop::main().advance(0.4);  // the first payment's decision time
  testing::settle();
  EXPECT_EQ(launches(), 0u) << "the first payment's decision dispatched for the second";
  RunLoop::main().advance(0.4);
  testing::settle();
  EXPECT_EQ(launches(), 2u);
}

TEST(QVPaymentControlTest, TnThatCannotBeEncipheredSendsNoRequest) {
  auto control = QVPaymentControl::defaultControl();
  control->startPay(std::string(300, '7'), "paydemo", "00", {});
  EXPECT_FALSE(control->configOperation()) << "a request carrying a failed encipherment";
  control->startPay("T1", "paydemo", "00", {});
  EXPECT_TRUE(control->configOperation());
}

TEST(QVPaymentControlTest, PageAddressThatCannotBeEncipheredOpensNoPage) {
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  // Short enough for the request, too long once wrapped into the "wcd" payload.
  control->startPay(std::string(200, '7'), "paydemo", "", host.root);
  control->dispatchWithConfigs(Json::array({Json{{"type", "wcd"}, {"url", "https://wcd.sandbox.qvpay.test/pay"}}}),
                               control->generation());
  testing::settle();
  EXPECT_FALSE(host.root->presentedViewController());
  EXPECT_FALSE(QVWebController::pageActive());
}

}  // namespace
}  // namespace paycontrol
