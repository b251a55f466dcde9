// The dispatcher's entry without sockets: the singleton, the "sort" order, the cache key,
// a stale local decision, enciphering failures and what the answer's signature covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "paycontrol/paycontrol_test_support.hpp"
#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_payment_control_test_peer.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/storage/files.hpp"
#include "platform/storage/sandbox.hpp"
#include "testing/config_server/config_server.hpp"

namespace paycontrol {
namespace {

using platform::Json;
using platform::RunLoop;

// Direct construction must throw QVSingletonException with exactly these name and reason texts,
// and defaultControl must hand back the same instance on every call.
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

// Entries without a sort, with an empty, non-numeric or array sort all rank below f's 12 and keep
// their input order (d, g, h, j). A leading number in text counts ("12abc" is 12), 99.7 truncates
// to 99, and the two "100" entries stay b before c.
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
  for (const auto& j : QVPaymentControlTestPeer::sortedBySort(list)) names.push_back(j["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"d", "g", "h", "j", "f", "i", "b", "c", "e", "a"}));
  // Input that is not an array yields an empty array.
  EXPECT_EQ(QVPaymentControlTestPeer::sortedBySort(Json::object()), Json::array());
}

// A number past the 64-bit range saturates as a text does: a huge sort is tried last and
// a huge negative one first, whether the reader kept it as an unsigned, a double or text.
TEST(QVPaymentControlTest, SortPastTheIntegerRangeSaturates) {
  // Out-of-range values saturate to plus or minus the int64 maximum, never to its minimum. 9.3e18
  // already exceeds 9223372036854775807, while 2^62 as a double converts exactly. -12.9 truncates
  // toward zero to -12.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::pair<const char*, std::int64_t> cases[] = {
      {R"({"sort": 18446744073709551615})", kMax},
      {R"({"sort": 9223372036854775808})", kMax},
      {R"({"sort": 9223372036854775807})", kMax},
      {R"({"sort": 1e300})", kMax},
      {R"({"sort": 9.3e18})", kMax},
      {R"({"sort": -9.3e18})", -kMax},
      {R"({"sort": -1e300})", -kMax},
      {R"({"sort": "99999999999999999999"})", kMax},
      {R"({"sort": "-99999999999999999999"})", -kMax},
      {R"({"sort": 4611686018427387904.0})", 4611686018427387904},
      {R"({"sort": -12.9})", -12},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(QVPaymentControlTestPeer::sortValue(Json::parse(text)), expected) << text;
  }
  // "huge" and "unsigned" both saturate to the maximum and keep their input order after "plain"
  // (100). "negative" comes first.
  const Json list = Json::parse(R"([{"name": "huge", "sort": 1e300}, {"name": "unsigned", "sort": 18446744073709551615},
      {"name": "plain", "sort": "100"}, {"name": "negative", "sort": -9.3e18}])");
  std::vector<std::string> names;
  for (const auto& j : QVPaymentControlTestPeer::sortedBySort(list)) names.push_back(j["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"negative", "plain", "huge", "unsigned"}));
}

// The key is the bundle identifier's last six characters at most, padded from the fixed text to 16
// characters. "ab" takes 14 fixed characters, "abcdefghij" keeps "efghij", and "abcdefg" keeps
// "bcdefg". An absent or empty identifier gives no key.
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
    EXPECT_EQ(QVPaymentControlTestPeer::localCacheKey(), key) << identifier.value_or("(none)");
  }
  EXPECT_EQ(QVPaymentControlTestPeer::paymentConfigPath(),
            platform::AppSandbox::current().cachesDirectory() / "Tavrion" / "qvpay2.db");
}

// Without a cache file the built-in list is used, and its first entry has type "app".
TEST(QVPaymentControlTest, WithoutCacheTheDefaultListIsUsed) {
  platform::AppSandbox::current().setBundleIdentifier("com.example.host");
  auto control = QVPaymentControl::defaultControl();
  const Json list = QVPaymentControlTestPeer::localPaymentConfigs(*control);
  ASSERT_TRUE(list.is_array());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["type"], "app");
  // A file that does not decipher to a verified answer is no cache.
  platform::writeFileAtomically(QVPaymentControlTestPeer::paymentConfigPath(),
                                std::string("00112233445566778899AABBCCDDEEFF"));
  EXPECT_EQ(QVPaymentControlTestPeer::localPaymentConfigs(*control), list);
}

// A local decision left over from an earlier payment must not dispatch for a later one.
TEST(QVPaymentControlTest, LocalDecisionBelongsToItsPayment) {
  // The manual clock lets each advance decide exactly which delayed decisions come due.
  RunLoop::main().useManualClock();
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  // Counts the launch attempts recorded in the application's open history whose URL carries the
  // payment query.
  auto launches = [] {
    std::size_t n = 0;
    for (const auto& record : platform::Application::shared().openHistory()) n += record.url.find("qvpay?paydata=") != std::string::npos;
    return n;
  };
  // The mode has no endpoint: only the local decision runs; the default list makes two
  // launch attempts.
  control->startPay("T1", "paydemo", "", host.root);
  // T2 starts half a second after T1. At 0.9 s T1's decision is due but belongs to a superseded
  // payment, so nothing may launch. By 1.3 s T2's own decision has run its two attempts.
  RunLoop::main().advance(0.5);
  control->startPay("T2", "paydemo", "", host.root);
  RunLoop::main().advance(0.4);  // the first payment's decision time
  testing::settle();
  EXPECT_EQ(launches(), 0u) << "the first payment's decision dispatched for the second";
  RunLoop::main().advance(0.4);
  testing::settle();
  EXPECT_EQ(launches(), 2u);
}

// A 300-character tn fails encipherment, so no config request is made. A short tn then shows that
// a request is created in the normal case.
TEST(QVPaymentControlTest, TnThatCannotBeEncipheredSendsNoRequest) {
  auto control = QVPaymentControl::defaultControl();
  control->startPay(std::string(300, '7'), "paydemo", "00", {});
  EXPECT_FALSE(QVPaymentControlTestPeer::configOperation(*control)) << "a request carrying a failed encipherment";
  control->startPay("T1", "paydemo", "00", {});
  EXPECT_TRUE(QVPaymentControlTestPeer::configOperation(*control));
}

TEST(QVPaymentControlTest, PageAddressThatCannotBeEncipheredOpensNoPage) {
  testing::HostScreen host;
  auto control = QVPaymentControl::defaultControl();
  // Short enough for the request, too long once wrapped into the "wcd" payload.
  control->startPay(std::string(200, '7'), "paydemo", "", host.root);
  // Dispatches a single "wcd" entry under the current generation, so the only thing that can stop
  // the page is the failed encipherment.
  QVPaymentControlTestPeer::dispatchWithConfigs(
      *control, Json::array({Json{{"type", "wcd"}, {"url", "https://wcd.sandbox.qvpay.test/pay"}}}),
      QVPaymentControlTestPeer::generation(*control));
  testing::settle();
  EXPECT_FALSE(host.root->presentedViewController());
  EXPECT_FALSE(QVWebController::pageActive());
}

// "centerRulesConf" enters the signed content only as a member that is not empty; an
// absent, empty, blank or null one leaves the decoded list followed by the tn. The
// server's answer and the cache read it alike.
TEST(QVPaymentControlTest, RulesAreSignedOnlyWhenTheAnswerCarriesThem) {
  platform::AppSandbox::current().setBundleIdentifier("com.example.host");
  const Json list = Json::array({Json{{"type", "wap"}, {"url", "https://wap.sandbox.qvpay.test:9/pay"}}});
  const std::string tn = "T-RULES";
  const std::string mode = "98";
  auto data = QVPaymentData::sharedData();
  data->setTn(tn);
  data->setMode(mode);
  // The member text the server sends for the rules "rules", reused below as a member added after
  // signing.
  const std::string rulesMember = platform::stringOr(
      *platform::parseJson(qvtest::ConfigServer::answerFor({.configs = list, .centerRulesConf = "rules"}, tn, 3)),
      "centerRulesConf");
  struct Case {
    const char* name;
    // signedRules is what the server signed and sent. member, when set, replaces the member in the
    // answer, and a null member means the member is removed.
    std::optional<std::string> signedRules;  // what the server signed and sent
    std::optional<Json> member;               // replaces the sent member; null Json: removed
    bool verifies;
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt, true},
      {"empty", std::nullopt, Json(""), true},
      {"blank", std::nullopt, Json(" \n\t "), true},
      {"null member", std::nullopt, Json::object({{"null", true}}), true},
      {"rules", "rules", std::nullopt, true},
      {"rules decoding to blanks", "   ", std::nullopt, true},
      {"rules added after signing", std::nullopt, Json(rulesMember), false},
      {"signed rules dropped", "rules", Json(), false},
      {"signed rules blanked", "rules", Json("  "), false},
  };
  auto control = QVPaymentControl::defaultControl();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = *platform::parseJson(
        qvtest::ConfigServer::answerFor({.configs = list, .centerRulesConf = c.signedRules}, tn, qvtest::keySetForMode(mode)));
    // A null member removes the field. An object marker sets an explicit JSON null, since null
    // already means removal. Any other value overwrites the sent member.
    if (c.member && c.member->is_null()) {
      answer.erase("centerRulesConf");
    } else if (c.member && c.member->is_object()) {
      answer["centerRulesConf"] = nullptr;
    } else if (c.member) {
      answer["centerRulesConf"] = *c.member;
    }

    // The old file is removed first, so the file's presence afterwards shows whether this case's
    // answer verified and was cached.
    std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
    const std::string body = platform::toJsonText(answer);
    QVPaymentControlTestPeer::handleConfigAnswer(*control, QVNetworkOperation::Bytes(body.begin(), body.end()));
    EXPECT_EQ(platform::fileExists(QVPaymentControlTestPeer::paymentConfigPath()), c.verifies) << "the answer";

    // The same answer plus tn and mode is written straight to the cache, bypassing the answer
    // handler, so the cache read is tested on its own.
    Json cached = answer;
    cached["tn"] = tn;
    cached["mode"] = mode;
    ASSERT_TRUE(writeConfigCache(QVPaymentControlTestPeer::paymentConfigPath(), cached));
    EXPECT_EQ(QVPaymentControlTestPeer::localPaymentConfigs(*control) == list, c.verifies) << "the cache";
  }
  std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
  testing::settle();
}

// A cache is read only whole and only by a payment of the key set and the endpoint trust
// it was written under, checked under that payment's own key; anything else leaves the
// built-in list.
TEST(QVPaymentControlTest, ACacheServesOnlyWholeAndOnlyItsKeySet) {
  platform::AppSandbox::current().setBundleIdentifier("com.example.host");
  const Json list = Json::array({Json{{"type", "wap"}, {"url", "https://wap.sandbox.qvpay.test:9/pay"}}});
  auto control = QVPaymentControl::defaultControl();
  std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
  // The built-in list must differ from the test list, or a refused cache could not be told apart
  // from a served one.
  const Json builtIn = QVPaymentControlTestPeer::localPaymentConfigs(*control);
  ASSERT_NE(builtIn, list);
  struct Case {
    const char* name;
    std::string storedMode;
    int signedKeySet;
    std::string paymentMode;
    std::string tn = "T-CACHE";  // the tn signed and stored
    const char* missing = nullptr;  // a member taken out of the cache file
    bool served = false;
  };
  // Modes "00" and "95" share key set 4, and "CF", "99", "02" and "98" share key set 3. Even so,
  // "02" and the development modes do not serve each other. "00" signed with set 3 is refused
  // because it is checked under the payment's key set 4.
  const Case cases[] = {
      {.name = "whole", .storedMode = "00", .signedKeySet = 4, .paymentMode = "00", .served = true},
      {.name = "another mode of the same set",
       .storedMode = "95",
       .signedKeySet = 4,
       .paymentMode = "00",
       .served = true},
      {.name = "development set", .storedMode = "CF", .signedKeySet = 3, .paymentMode = "99", .served = true},
      {.name = "production \"02\"", .storedMode = "02", .signedKeySet = 3, .paymentMode = "02", .served = true},
      {.name = "development mode for \"02\"", .storedMode = "CF", .signedKeySet = 3, .paymentMode = "02"},
      {.name = "\"02\" for a development payment", .storedMode = "02", .signedKeySet = 3, .paymentMode = "98"},
      {.name = "test mode for a production payment", .storedMode = "01", .signedKeySet = 2, .paymentMode = "00"},
      {.name = "development set for a production payment", .storedMode = "CF", .signedKeySet = 3, .paymentMode = "00"},
      {.name = "another set's signature stored as the mode",
       .storedMode = "00",
       .signedKeySet = 3,
       .paymentMode = "00"},
      {.name = "without configs", .storedMode = "00", .signedKeySet = 4, .paymentMode = "00", .missing = "configs"},
      {.name = "without sign", .storedMode = "00", .signedKeySet = 4, .paymentMode = "00", .missing = "sign"},
      // Signed for an empty tn, and for the key set an empty mode has: only the member's
      // absence refuses these.
      {.name = "without tn", .storedMode = "00", .signedKeySet = 4, .paymentMode = "00", .tn = "", .missing = "tn"},
      {.name = "without mode", .storedMode = "02", .signedKeySet = 3, .paymentMode = "02", .missing = "mode"},
      {.name = "without the signed rules",
       .storedMode = "00",
       .signedKeySet = 4,
       .paymentMode = "00",
       .missing = "centerRulesConf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json cached = *platform::parseJson(
        qvtest::ConfigServer::answerFor({.configs = list, .centerRulesConf = "rules"}, c.tn, c.signedKeySet));
    cached["tn"] = c.tn;
    cached["mode"] = c.storedMode;
    if (c.missing) {
      // Exactly one member must be erased, which proves the field was there before the case
      // removed it.
      ASSERT_EQ(cached.erase(c.missing), 1u);
    }
    ASSERT_TRUE(writeConfigCache(QVPaymentControlTestPeer::paymentConfigPath(), cached));
    // The cache is judged against this payment's mode, which is set anew for each case.
    QVPaymentData::sharedData()->setMode(c.paymentMode);
    EXPECT_EQ(QVPaymentControlTestPeer::localPaymentConfigs(*control), c.served ? list : builtIn);
  }
  std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
}

// The cache keeps what the signature covers and nothing the server added beside it; an
// answer nested too deep to copy is no answer.
TEST(QVPaymentControlTest, TheCacheKeepsOnlyTheSignedMembers) {
  platform::AppSandbox::current().setBundleIdentifier("com.example.host");
  const Json list = Json::array({Json{{"type", "wap"}, {"url", "https://wap.sandbox.qvpay.test:9/pay"}}});
  auto control = QVPaymentControl::defaultControl();
  auto data = QVPaymentData::sharedData();
  data->setTn("T-KEEP");
  data->setMode("00");
  const std::string signedAnswer =
      qvtest::ConfigServer::answerFor({.configs = list, .centerRulesConf = "rules"}, "T-KEEP", 4);
  // Inserts an "extra" member before the answer's final brace, so it lies outside what the server
  // signed.
  auto answerWith = [&](const std::string& extra) {
    std::string text = signedAnswer;
    text.insert(text.rfind('}'), ",\"extra\":" + extra);
    return QVNetworkOperation::Bytes(text.begin(), text.end());
  };

  std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
  QVPaymentControlTestPeer::handleConfigAnswer(*control, answerWith(R"({"url":"http://elsewhere.invalid/pay"})"));
  auto cached = readConfigCache(QVPaymentControlTestPeer::paymentConfigPath());
  ASSERT_TRUE(cached) << "a verified answer is cached";
  std::vector<std::string> names;
  for (const auto& [name, value] : cached->items()) names.push_back(name);
  std::sort(names.begin(), names.end());
  // A verified answer is cached with exactly these five members: the added "extra" is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"centerRulesConf", "configs", "mode", "sign", "tn"}));
  const Json sent = *platform::parseJson(signedAnswer);
  for (const char* name : {"configs", "centerRulesConf", "sign"}) EXPECT_EQ((*cached)[name], sent[name]) << name;
  EXPECT_EQ(QVPaymentControlTestPeer::localPaymentConfigs(*control), list);

  std::filesystem::remove(QVPaymentControlTestPeer::paymentConfigPath());
  // An answer nested 200000 arrays deep is expected to leave no cache file.
  const std::size_t depth = 200000;
  QVPaymentControlTestPeer::handleConfigAnswer(*control, answerWith(std::string(depth, '[') + std::string(depth, ']')));
  EXPECT_FALSE(platform::fileExists(QVPaymentControlTestPeer::paymentConfigPath()));
  testing::settle();
}

}  // namespace
}  // namespace paycontrol
