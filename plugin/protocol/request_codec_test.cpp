/*
 * Tests the request codec and the params fragments by reading every enciphered body back with
 * OpenSSL, so each check also shows the codec's cipher agrees with that standard implementation. A
 * hook releases the codec before each test, so the next instance() builds a new codec that draws
 * its key from the source SetUp has just scripted. The manual clock fixes "reqtm", which makes
 * every envelope exact text. The ParamsFragment tests need no codec, key or clock.
 */
#include "plugin/protocol/request_codec.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/json.hpp"
#include "platform/foundation/random.hpp"
#include "platform/foundation/run_loop.hpp"
#include "testing/payment_server/payment_server.hpp"
#include "testing/support/test_hooks.hpp"

namespace {

// Without this release a codec left by an earlier test would keep its key and version, and every
// expected key and "1.4" below would depend on the order the tests run in.
static const bool registered = qvtest::addBeforeEachTest([] { RequestCodec::release(); });

// Key bytes 00 11 22 ... FF from the scripted random source.
constexpr const char* kDrawnKey = "00112233445566778899AABBCCDDEEFF";

class RequestCodecTest : public ::testing::Test {
 protected:
  // The scripted source and the manual clock make each drawn key and each "reqtm" known in
  // advance; the KeySet test calls SetUp again to restart the count.
  void SetUp() override {
    // Each byte is 0x11 more than the last and wraps as a uint8_t: the first 16 bytes are 00 to FF
    // (kDrawnKey), and the 17th is 0x110 mod 256 = 0x10, which is where secondKey starts.
    platform::setRandomSource([next = std::uint8_t{0}](std::uint8_t* out, std::size_t n) mutable {
      for (std::size_t i = 0; i < n; ++i, next += 0x11) out[i] = next;
    });
    // 2026-03-04 05:06:07 in the device's zone (Asia/Shanghai, UTC+8).
    platform::RunLoop::main().useManualClock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 3} +
                                             std::chrono::hours{21} + std::chrono::minutes{6} +
                                             std::chrono::seconds{7});
  }
  // What the server reads: the body deciphered with OpenSSL under the given key.
  static std::string serverReads(const std::optional<std::string>& body, const char* key = kDrawnKey) {
    // EXPECT rather than ASSERT keeps the test going; a missing body deciphers as "" and "<no
    // text>" makes the comparison that follows fail visibly.
    EXPECT_TRUE(body.has_value());
    return qvtest::opensslDecipherHex(key, body.value_or("")).value_or("<no text>");
  }
};

// Fragments go in unchanged, but unbindcard's card id and the command are JSON-quoted: the literal
// pay\now is sent as "pay\\now". Init puts "secret" before the fragment, openrules writes ", "
// with a space after first_pay_flag, and getloginrules has no "params" member.
TEST_F(RequestCodecTest, EveryBuilderWritesItsExactEnvelope) {
  auto codec = RequestCodec::instance();
  codec->setVersion("1.9");
  const std::string rules(ParamsFragment().add("first_pay_flag", "1").add("card", "C1").text().view());
  struct Case {
    std::optional<std::string> body;
    std::string envelope;
  } cases[] = {
      {codec->buildInit("\"tn\":\"T\""),
       R"({"v":"1.9","cmd":"init","reqtm":"20260304050607","params":{"secret":"00112233445566778899AABBCCDDEEFF","tn":"T"}})"},
      {codec->buildUnbindCard("6222\"x"),
       R"({"v":"1.9","cmd":"unbindcard","reqtm":"20260304050607","params":{"card":"6222\"x"}})"},
      {codec->buildRules(rules),
       R"({"v":"1.9","cmd":"rules","reqtm":"20260304050607","params":{"first_pay_flag":"1","card":"C1"}})"},
      {codec->buildFollowRules("\"a\":\"b\""),
       R"({"v":"1.9","cmd":"followrules","reqtm":"20260304050607","params":{"a":"b"}})"},
      {codec->buildOpenRules("0", "\"pan\":\"P\""),
       R"({"v":"1.9","cmd":"openrules","reqtm":"20260304050607","params":{"first_pay_flag":"0", "pan":"P"}})"},
      {codec->buildGetLoginRules(), R"({"v":"1.9","cmd":"getloginrules","reqtm":"20260304050607"})"},
      {codec->buildGetUserInfo("\"user_id\":\"U\""),
       R"({"v":"1.9","cmd":"getuserinfo","reqtm":"20260304050607","params":{"user_id":"U"}})"},
      {codec->buildRequest("query", ""), R"({"v":"1.9","cmd":"query","reqtm":"20260304050607","params":{}})"},
      {codec->buildRequest("pay\\now", "\"k\":\"v\""),
       R"({"v":"1.9","cmd":"pay\\now","reqtm":"20260304050607","params":{"k":"v"}})"},
  };
  for (const auto& c : cases) {
    std::string text = serverReads(c.body);
    EXPECT_EQ(text, c.envelope);
    // Exact text alone would not catch a builder whose envelope is invalid JSON, so every text is
    // parsed as well.
    EXPECT_TRUE(platform::parseJson(text).has_value()) << text;
  }
}

// A released codec is replaced by one with the default version "1.4" and a newly drawn key, and
// init sends that key as "secret".
TEST_F(RequestCodecTest, NewCodecSendsVersionOneFourAndTwoSessionsDrawDifferentKeys) {
  auto first = serverReads(RequestCodec::instance()->buildRequest("sms", ""));
  EXPECT_EQ(platform::parseJson(first)->at("v"), "1.4");
  RequestCodec::release();
  // The source goes on counting, so the next session draws 10 21 32 ... and uses it.
  const char* secondKey = "102132435465768798A9BACBDCEDFE0F";
  auto second = platform::parseJson(serverReads(RequestCodec::instance()->buildInit("\"tn\":\"T\""), secondKey));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->at("params").at("secret"), secondKey);
  // With no release in between, instance() hands back the same codec, so its version is still the
  // default.
  EXPECT_EQ(RequestCodec::instance()->versionText(), "1.4");
}

// Each enciphered byte becomes two hex characters, and the envelope is padded up to a whole 8-byte
// block only. So 64 gives 128 characters, 65 and 71 both give 144, and 72 also gives 144, with no
// extra block added.
TEST_F(RequestCodecTest, BodyIsPaddedToWholeBlocksOnly) {
  auto codec = RequestCodec::instance();
  // The envelope's fixed part with version "1.4" and an empty command is 54 characters.
  const std::size_t fixed = codec->envelope("", "").size();
  for (std::size_t length : {64u, 65u, 71u, 72u}) {
    // With the 54-character fixed part, the command fills the rest: 10 characters for length 64,
    // 18 for length 72.
    std::string command(length - fixed, 'c');
    ASSERT_EQ(codec->envelope(command, "").size(), length);
    auto body = codec->buildRequest(command, "");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), (length + 7) / 8 * 16) << length;
    EXPECT_EQ(serverReads(body).size(), length);
  }
}

// setSessionKey answers 1 for any text, even one whose length is wrong, so only the ciphering
// shows whether the key was replaced.
TEST_F(RequestCodecTest, ReplacementKeyNeedsExactlyThirtyTwoCharacters) {
  auto codec = RequestCodec::instance();
  const std::string replacement = "0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(codec->setSessionKey(std::nullopt), 0);
  EXPECT_EQ(codec->setSessionKey(replacement.substr(0, 31)), 1);
  EXPECT_EQ(codec->setSessionKey(replacement + "0"), 1);
  EXPECT_TRUE(platform::parseJson(serverReads(codec->buildRequest("sms", "")))) << "a wrong-length key replaced the drawn one";
  EXPECT_EQ(codec->setSessionKey(replacement), 1);
  // The later init still sends the drawn key, enciphered under the replacement.
  auto text = serverReads(codec->buildInit("\"tn\":\"T\""), replacement.c_str());
  EXPECT_EQ(platform::parseJson(text)->at("params").at("secret"), kDrawnKey);
  // Replies are read with the replacement too.
  auto reply = codec->decryptResponse(qvtest::opensslEncipherHex(replacement, R"({"resp":"00"})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->view(), R"({"resp":"00"})");
}

// An empty body, an odd count of hex digits (the first character dropped) and 15 digits (less than
// one 8-byte block) must each give nothing, not a partial text.
TEST_F(RequestCodecTest, DecryptResponseRejectsBodiesThatAreNotWholeBlocks) {
  auto codec = RequestCodec::instance();
  const std::string good = qvtest::opensslEncipherHex(kDrawnKey, "{\"resp\":\"00\",\"msg\":\"ok\"}");
  EXPECT_EQ(codec->decryptResponse(good)->view(), "{\"resp\":\"00\",\"msg\":\"ok\"}");
  for (std::string bad : {std::string(), good.substr(1), good.substr(0, 15)}) EXPECT_FALSE(codec->decryptResponse(bad));
}

// Each case starts a new codec, because the KeySet choice belongs to a codec. Only the matching
// private key may unwrap the drawn key; any other number leaves no server key and no wrapped key
// at all.
TEST_F(RequestCodecTest, KeySetNamesTheServerKeyThatUnwrapsTheSessionKey) {
  struct Case {
    int keySet;
    const char* key;  // nullptr: nothing installed
  } cases[] = {{2, "A"}, {5, "A"}, {3, "B"}, {6, "B"}, {4, "C"}, {8, "C"}, {7, "D"}, {9, "E"}, {1, nullptr}, {0, nullptr}, {10, nullptr}};
  for (const auto& c : cases) {
    RequestCodec::release();
    auto codec = RequestCodec::instance();
    codec->selectKeySet(c.keySet);
    auto wrapped = codec->wrapSessionKey();
    if (!c.key) {
      EXPECT_FALSE(wrapped) << c.keySet;
      continue;
    }
    ASSERT_TRUE(wrapped) << c.keySet;
    // 512 hex characters are 256 bytes, the output length of RSA with a 2048-bit modulus.
    EXPECT_EQ(wrapped->size(), 512u);
    // The client's RSA, checked by OpenSSL with the matching private key alone.
    for (const char* name : {"A", "B", "C", "D", "E"}) {
      auto unwrapped = qvtest::opensslUnwrapKey(name, *wrapped);
      EXPECT_EQ(unwrapped.has_value() && *unwrapped == kDrawnKey, std::string(name) == c.key) << c.keySet << name;
    }
    // Later draws of the scripted source move on; restart it for the next case.
    SetUp();
  }
}

TEST(ParamsFragment, EscapesNamesAndValuesAsJsonStrings) {
  std::string fragment(ParamsFragment().add("a\"b", "q\"\\/\n\t\x01é").add("n", "").text().view());
  EXPECT_EQ(fragment, R"("a\"b":"q\"\\/\n\t\u0001é","n":"")");
  auto parsed = platform::parseJson("{" + fragment + "}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->at("a\"b"), "q\"\\/\n\t\x01é");
  EXPECT_EQ(ParamsFragment().text(), "");
}

// Each byte that cannot start or finish a valid sequence becomes its own EF BF BD. So a cut-short
// two-byte tail gives two replacements, and an overlong pair gives two as well.
TEST(ParamsFragment, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
  const struct {
    std::string value, sent;
  } cases[] = {
      {"12\xff" "34", "12\xEF\xBF\xBD" "34"},
      {"\xe4\xb8", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // a sequence cut short
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // an overlong one
      {"\xe4\xb8\xad\xf0\x9f\x98\x80", "\xe4\xb8\xad\xf0\x9f\x98\x80"},  // whole ones pass
  };
  for (const auto& c : cases) {
    std::string fragment(ParamsFragment().add("code", c.value).text().view());
    EXPECT_EQ(fragment, "\"code\":\"" + c.sent + "\"");
    EXPECT_TRUE(platform::parseJson("{" + fragment + "}")) << fragment;
  }
}

// Every layout of empty pieces must join with single commas; the framed run checks that the pairs
// added before and after also get exactly one separator.
TEST(ParamsFragment, JoinedFragmentsNeverLeaveAnEmptyPiece) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string joined;
  };
  const std::vector<Case> cases{
      {"nothing", {}, ""},
      {"only empty pieces", {"", ""}, ""},
      {"empty first", {"", R"("a":"1")"}, R"("a":"1")"},
      {"empty between", {R"("a":"1")", "", R"("b":"2","c":"3")"}, R"("a":"1","b":"2","c":"3")"},
      {"empty last", {R"("a":"1")", ""}, R"("a":"1")"},
  };
  for (const auto& c : cases) {
    ParamsFragment fragment;
    for (const auto& piece : c.pieces) fragment.append(piece);
    EXPECT_EQ(fragment.text(), c.joined) << c.name;
    // A pair before and after still gives one JSON object.
    ParamsFragment framed;
    framed.add("x", "0");
    for (const auto& piece : c.pieces) framed.append(piece);
    framed.add("y", "9");
    const std::string text(framed.text().view());
    EXPECT_TRUE(platform::parseJson("{" + text + "}")) << c.name << ": " << text;
  }
}

}  // namespace
