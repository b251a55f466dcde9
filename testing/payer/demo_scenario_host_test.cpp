// The result URLs the demo host is opened with, read back as the whole-payment suite
// compares them with a file's expected result.
#include <gtest/gtest.h>

#include "testing/payer/demo_scenario_host.hpp"

namespace qvpaydemo::testing {
namespace {

using platform::Json;

TEST(DemoResultURL, ReadsBackTheCodeAndTheDataTheDispatcherEncoded) {
  const struct {
    std::string url;
    std::optional<Json> result;
  } cases[] = {
      {"paydemo://qvpayresult?code=success&data=R-7", Json{{"code", "success"}, {"data", "R-7"}}},
      {"paydemo://qvpayresult?code=cancel&data=", Json{{"code", "cancel"}, {"data", ""}}},
      {"paydemo://qvpayresult?code=fail&data=+", Json{{"code", "fail"}, {"data", " "}}},
      {"paydemo://qvpayresult?code=fail&data=a+b%26c", Json{{"code", "fail"}, {"data", "a b&c"}}},
      {"paydemo://qvpayresult?code=cancel", Json{{"code", "cancel"}}},
      {"paydemo://other?code=success", std::nullopt},
      {"qvpaysdk://qvpayresult?code=success", std::nullopt},
      {"http://127.0.0.1:1/new-version", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resultOfURL(c.url), c.result) << c.url;
}

}  // namespace
}  // namespace qvpaydemo::testing
