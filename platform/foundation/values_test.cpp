/*
 * Tests of the foundation kit: class names read from `typeid`, JSON access and parsing, the device
 * profile and its geometry, the deployment profile seam, the random source and its scripts, the
 * digests, analytics recording and log sinks. Several tests change process-wide state (the device
 * profile, the shared analytics client, the random source, the log sink). The random and log tests
 * put back what they replaced, and the deploy test resets its profile.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>

#include "platform/foundation/analytics.hpp"
#include "platform/foundation/class_name.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/digest.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/random.hpp"

using namespace platform;

namespace {
// A base with a virtual destructor is polymorphic, so `typeid` through a reference to it yields
// the object's dynamic type.
struct Shape {
  virtual ~Shape() = default;
};
struct Circle : Shape {
  struct Centre {};
};
// A template, to show that the class's own qualifiers are dropped while its argument's qualifiers
// are kept.
template <class T>
struct Boxed : Shape {};
}  // namespace

// The name is the object's own class, read through a reference to its base, without the
// namespaces or the enclosing class; template arguments keep theirs.
TEST(ClassName, IsTheDynamicClassWithoutItsQualifiers) {
  const Circle circle;
  const Shape& shape = circle;
  const Boxed<Circle::Centre> boxed;
  const Shape& boxedShape = boxed;
  EXPECT_EQ(className(typeid(shape)), "Circle");
  EXPECT_EQ(className(typeid(Circle::Centre)), "Centre");
  // Only the outer name loses its qualifiers: the argument is still spelled with its anonymous
  // namespace and enclosing class.
  EXPECT_EQ(className(typeid(boxedShape)), "Boxed<(anonymous namespace)::Circle::Centre>");
  EXPECT_EQ(className(typeid(Shape)), "Shape");
}
// A member of the wrong type reads as absent, the same as a missing one. The integer 7 reads both
// as a number and as an integer, but 1.5 does not read as an integer, and null reads as nothing.
TEST(JsonAccessors, MembersOfTheWrongTypeReadAsAbsent) {
  Json doc = Json::parse(R"({"s":"text","n":1.5,"i":7,"b":true,"o":{"k":1},"a":[1],"z":null})");
  EXPECT_EQ(stringMember(doc, "s"), "text");
  EXPECT_EQ(numberMember(doc, "n"), 1.5);
  EXPECT_EQ(numberMember(doc, "i"), 7.0);
  EXPECT_EQ(integerMember(doc, "i"), 7);
  EXPECT_EQ(boolMember(doc, "b"), true);
  ASSERT_TRUE(objectMember(doc, "o"));
  ASSERT_TRUE(arrayMember(doc, "a"));
  for (const char* key : {"n", "i", "b", "o", "a", "z", "missing"}) EXPECT_FALSE(stringMember(doc, key)) << key;
  for (const char* key : {"s", "b", "o", "z"}) EXPECT_FALSE(numberMember(doc, key)) << key;
  EXPECT_FALSE(integerMember(doc, "n"));
  EXPECT_FALSE(boolMember(doc, "i"));
  EXPECT_FALSE(objectMember(doc, "a"));
  EXPECT_FALSE(arrayMember(doc, "o"));
  EXPECT_EQ(stringOr(doc, "n", "fallback"), "fallback");
  // Not an object at all.
  EXPECT_FALSE(stringMember(Json::array({"s"}), "s"));
  // `member` on a value that is not an object finds nothing instead of failing.
  EXPECT_FALSE(member(Json("s"), "s"));
  EXPECT_EQ(memberOrNull(doc, "o"), Json({{"k", 1}}));
  EXPECT_TRUE(memberOrNull(doc, "missing").is_null());
  // `memberOrNull` yields a JSON null where `member` would yield nothing, both for a missing key
  // and for a non-object.
  EXPECT_TRUE(memberOrNull(Json::array({1}), "o").is_null());
}

TEST(JsonAccessors, ParseNeverThrowsAndSerialisationIsCompact) {
  // Malformed text, the empty text included, yields nullopt rather than an exception.
  for (std::string_view bad : {"", "{", "{\"a\":}", "[1,]", "nul"}) EXPECT_FALSE(parseJson(bad)) << bad;
  auto doc = parseJson(R"( {"b": [1, "x"], "a": {}} )");
  ASSERT_TRUE(doc);
  EXPECT_EQ(toJsonText(*doc), R"({"b":[1,"x"],"a":{}})");  // member order kept
  // The invalid byte 0xFF is written out as the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(toJsonText(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

// Nesting is bounded so that a value, once read, can be copied and written out: a reply
// nested deeper than kMaxJsonDepth is refused like any malformed one, whatever the depth.
TEST(JsonAccessors, NestingDeeperThanTheLimitIsRefused) {
  // At depth 2 this gives `[[]]`.
  auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // At depth 2 this gives `{"k":{"k":1}}`.
  auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
    return text + "1" + std::string(depth, '}');
  };
  // Even steps open an array and odd steps open an object. Each closer is inserted at the front,
  // so the closers mirror the openers: depth 3 gives `[{"k":[null]}]`.
  auto mixed = [](std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += i % 2 ? "{\"k\":" : "[";
      close.insert(0, i % 2 ? "}" : "]");
    }
    return open + "null" + close;
  };
  // `read` says whether parsing must succeed. Depth counts only the nesting on one path: two
  // sibling arrays, each kMaxJsonDepth − 1 deep, inside one more array reach kMaxJsonDepth and
  // pass. Brackets inside a string do not nest at all.
  const struct {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"arrays at the limit", arrays(kMaxJsonDepth), true},
      {"objects at the limit", objects(kMaxJsonDepth), true},
      {"arrays one deeper", arrays(kMaxJsonDepth + 1), false},
      {"objects one deeper", objects(kMaxJsonDepth + 1), false},
      {"mixed 200000 deep", mixed(200000), false},
      {"unclosed 200000 deep", std::string(200000, '['), false},
      {"a member nested deep", "{\"configs\":\"x\",\"extra\":" + arrays(100000) + "}", false},
      {"brackets inside a text", "[\"" + std::string(5000, '[') + "\"]", true},
      {"siblings do not add up", "[" + arrays(kMaxJsonDepth - 1) + "," + arrays(kMaxJsonDepth - 1) + "]", true},
  };
  for (const auto& c : cases) {
    auto value = parseJson(c.text);
    EXPECT_EQ(value.has_value(), c.read) << c.name;
    if (value) {
      // The accepted value must survive a copy and a write-then-reparse round trip unchanged.
      const Json copy = *value;  // what is read can be copied and written out again
      EXPECT_EQ(parseJson(toJsonText(copy)), value) << c.name;
    }
  }
}

// Only the leading decimal number is read: "10.1.2" gives 10.1 and "8.x" gives 8, while text with
// no leading digits gives 0.
TEST(Device, SystemVersionReadsAsTheLeadingDecimalNumber) {
  const std::pair<const char*, double> cases[] = {
      {"13.0", 13}, {"10.1.2", 10.1}, {"10.0", 10}, {"7", 7}, {"11.4.1", 11.4}, {"8.x", 8}, {"", 0}, {"beta", 0}};
  for (auto [text, number] : cases) {
    Device::profile().systemVersion = text;
    EXPECT_DOUBLE_EQ(Device::systemVersionNumber(), number) << text;
  }
  Device::profile().systemVersion = "10.1";
  // Parsing "10.1" must give a number that is not below 10.1, or a `>= 10.1` check would fail on
  // that very version.
  EXPECT_GE(Device::systemVersionNumber(), 10.1);  // the kit's branch point holds on equality
}

// In landscape the screen bounds swap 375×667 to 667×375, and the status bar spans the new width.
// Upside-down portrait keeps the portrait bounds.
TEST(Device, DefaultsAndOrientationDependentGeometry) {
  const DeviceProfile& p = Device::profile();
  EXPECT_EQ(p.idiom, Idiom::Phone);
  EXPECT_EQ(p.screenSize, (Size{375, 667}));
  EXPECT_EQ(p.scale, 2);
  EXPECT_EQ(p.systemVersion, "13.0");
  EXPECT_EQ(p.preferredLanguages, std::vector<std::string>{"zh-Hans-CN"});
  EXPECT_EQ(p.timeZone, "Asia/Shanghai");
  EXPECT_EQ(static_cast<int>(Orientation::LandscapeLeft), 4);
  EXPECT_EQ(Device::statusBarFrame(), Rect(0, 0, 375, 20));
  Device::profile().orientation = Orientation::LandscapeRight;
  EXPECT_EQ(Device::screenBounds(), (Size{667, 375}));
  EXPECT_EQ(Device::statusBarFrame(), Rect(0, 0, 667, 20));
  Device::profile().orientation = Orientation::PortraitUpsideDown;
  EXPECT_EQ(Device::screenBounds(), (Size{375, 667}));
}

// Installing a profile replaces it whole: "platform" is gone once a profile holding only "plugin"
// is installed. A missing section reads as empty, and the reset restores the compiled profile.
TEST(DeployProfile, TheSeamSwapsEndpointsUntilReset) {
  const Json compiled = deployProfile();
  EXPECT_TRUE(deploySection("platform").is_object());
  EXPECT_TRUE(deploySection("no such section").empty());
  installDeployProfile(Json{{"plugin", {{"endpoint", "https://127.0.0.1:4711/gate"}}}});
  EXPECT_EQ(stringMember(deploySection("plugin"), "endpoint"), "https://127.0.0.1:4711/gate");
  EXPECT_TRUE(deploySection("platform").empty());
  resetDeployProfile();
  EXPECT_EQ(deployProfile(), compiled);
}

// Two real 16-byte draws are expected to differ.
TEST(Random, RealSourceVariesAndScriptsAreFollowed) {
  std::uint8_t a[16] = {}, b[16] = {};
  randomBytes(a, sizeof a);
  randomBytes(b, sizeof b);
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);

  int requests = 0;
  // On each request this source writes 1, 2, 3… from the start, so the count of requests shows how
  // the draws are batched.
  setRandomSource([&](std::uint8_t* out, std::size_t n) {
    ++requests;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i + 1);
  });
  // 10 values in one 40-byte request put bytes 37–40 into several[9], giving 0x25262728. The
  // request count of 2 shows the array took a single request.
  EXPECT_EQ(random32(), 0x01020304u);  // four bytes, big-endian
  std::uint32_t several[10];
  random32s(several);  // four bytes each, in one request
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(several[0], 0x01020304u);
  EXPECT_EQ(several[9], 0x25262728u);
  // The script is replayed in order and wraps around: 7 goes to `random32`, then 9 and 7 again go
  // to the array.
  setRandom32Script({7, 9});
  EXPECT_EQ(random32(), 7u);
  random32s({several, 2});
  EXPECT_EQ(several[0], 9u);
  EXPECT_EQ(several[1], 7u);  // repeats from the start
  resetRandomSource();
  // After the reset, the real source must not produce the counting pattern that the scripted
  // source did.
  std::uint8_t scripted[16];
  for (std::size_t i = 0; i < sizeof scripted; ++i) scripted[i] = static_cast<std::uint8_t>(i + 1);
  randomBytes(a, sizeof a);
  EXPECT_NE(std::memcmp(a, scripted, sizeof a), 0);
}

TEST(Digest, MatchesKnownVectorsAndAnIndependentOneShotHash) {
  // Each byte becomes two lowercase hex digits, high nibble first.
  auto hex = [](const auto& digest) {
    std::string out;
    for (auto b : digest) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
  };
  EXPECT_EQ(hex(md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Binary input with zero bytes, against a streamed digest.
  std::vector<std::uint8_t> data(1000);
  // i·7 wraps modulo 256, so zero bytes occur at i = 0, 256, 512 and 768.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::array<std::uint8_t, 20> expected{};
  // The expected digest comes from OpenSSL fed in two 500-byte halves, a path independent of
  // `sha1`.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  EVP_DigestUpdate(ctx, data.data(), 500);
  EVP_DigestUpdate(ctx, data.data() + 500, 500);
  EVP_DigestFinal_ex(ctx, expected.data(), nullptr);
  EVP_MD_CTX_free(ctx);
  EXPECT_EQ(sha1(data), expected);
}

// `startSession` is recorded under the app key, with the channel as its only parameter.
// `setAppVersion` takes the version code first and the version name second. `reset` empties the
// records.
TEST(Analytics, RecordsWhatItIsTold) {
  auto& client = AnalyticsClient::shared();
  client.setLogEnabled(false);
  client.setCrashReportEnabled(true);
  client.setAppVersion("3.3.10", "QVPayPluginClient");
  client.startSession("APPKEY", "merchant-1");
  client.beginPage("result_View");
  client.event("tn", {{"tn", "42"}});
  client.event("plain");
  client.endPage("result_View");
  auto state = client.state();
  using K = AnalyticsRecord::Kind;
  EXPECT_EQ(state.records, (std::vector<AnalyticsRecord>{{K::SessionStart, "APPKEY", {{"channel", "merchant-1"}}},
                                                         {K::PageBegin, "result_View"},
                                                         {K::Event, "tn", {{"tn", "42"}}},
                                                         {K::Event, "plain"},
                                                         {K::PageEnd, "result_View"}}));
  EXPECT_EQ(state.logEnabled, false);
  EXPECT_EQ(state.crashReportEnabled, true);
  EXPECT_EQ(state.versionCode, "3.3.10");
  EXPECT_EQ(state.versionName, "QVPayPluginClient");
  client.reset();
  EXPECT_TRUE(client.records().empty());
}

// An app tracks all day: unless a test asks for the records, none is kept.
TEST(Analytics, KeepsNoRecordUnlessATestAsksForThem) {
  auto& client = AnalyticsClient::shared();
  client.keepRecords(false);
  for (int i = 0; i < 50; ++i) {
    client.beginPage("result_View");
    client.event("tn", {{"tn", std::to_string(i)}});
  }
  EXPECT_TRUE(client.records().empty()) << client.records().size() << " records kept for nobody";
  client.keepRecords(true);
  client.event("plain");
  EXPECT_EQ(client.records().size(), 1u);
  client.keepRecords(false);
  EXPECT_TRUE(client.records().empty()) << "kept after the test stopped asking";
}

// `setLogSink` returns the sink it replaced. A `ScopedLogCapture` takes the log for its scope and
// then hands it back to the sink before it, so only the later line reaches `outer`.
TEST(Log, CapturesNestAndRestoreThePreviousSink) {
  std::vector<std::string> outer;
  LogSink original = setLogSink([&](LogLevel, std::string_view tag, std::string_view message) {
    outer.push_back(std::string(tag) + ":" + std::string(message));
  });
  {
    ScopedLogCapture capture;
    logInfo("net", "connected");
    logError("plugin", "reply rejected");
    EXPECT_TRUE(capture.contains("rejected"));
    EXPECT_FALSE(capture.contains("absent"));
    ASSERT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(capture.entries()[1].level, LogLevel::Error);
    EXPECT_EQ(capture.entries()[1].tag, "plugin");
  }
  logInfo("after", "capture");
  EXPECT_EQ(outer, std::vector<std::string>{"after:capture"});
  // Puts back the sink that was in place before this test.
  setLogSink(std::move(original));
}
