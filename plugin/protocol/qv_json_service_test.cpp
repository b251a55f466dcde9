/*
 * Tests the JSON facade against platform::parseJson as the reference. It uses fixed texts, texts
 * made by seeded random edits of two reply samples, the nesting limit, wiping and the failure log
 * line. It also checks QVQuorvelManager's tracking flag and how it forwards reports to the
 * analytics client. Each test that makes parsing fail swaps in a silent or recording log sink and
 * restores the previous sink at its end.
 */
#include "plugin/protocol/qv_json_service.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/analytics.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"

namespace {

using platform::Json;

// The last case needs "b" before "a" in the dump, so parsed objects must keep their members in the
// order they were read.
TEST(QVJsonService, ParsesAnyJsonValue) {
  const auto json = QVJsonService::instance();
  EXPECT_EQ(json->parseJsonString("{}"), Json::object());
  EXPECT_EQ(json->parseJsonString("[1]"), Json::array({1}));
  EXPECT_EQ(json->parseJsonString("\"t\""), Json("t"));
  EXPECT_EQ(json->parseJsonString(R"({"b":1,"a":[true,null]})")->dump(), R"({"b":1,"a":[true,null]})");
}

// Replies are read by the facade's own reader: it must read every text exactly as the
// general reader does, value types and refusals alike.
TEST(QVJsonService, ReadsRepliesAsTheGeneralReaderDoes) {
  // The accepted texts cover the largest unsigned integer and one past it, the smallest signed
  // integer and one below it, and -0. They also cover every escape with a surrogate pair, a
  // repeated name, a byte-order mark and bare top-level values. The refused texts cover trailing
  // commas and trailing content, a leading zero, cut-off numbers, words and strings, raw control
  // bytes, bad escapes, lone surrogates, malformed UTF-8, a comment and an unclosed array.
  const std::string texts[] = {
      R"({"resp":"00","params":{"pan":"6222021234567890","n":[1,-2,3.5,1e3,-0,18446744073709551615,18446744073709551616]}})",
      R"( {"a" : [ ] , "b" : { } , "c" : [ true , false , null ] } )",
      R"({"esc":"q\"\\\/\b\f\n\r\t\u0041\u00e9\u4e2d\ud83d\ude00","raw":"é中😀"})",
      R"({"k":1,"k":2,"j":3})",
      R"([-9223372036854775808,-9223372036854775809,0.5e-3,2E+2])",
      "\xEF\xBB\xBF{\"bom\":1}",
      "\"top\"", "12", "true",
      // Refused by both.
      "", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "01", "1.", ".5", "1e", "-", "tru", "nul",
      "\"open", "\"tab\there\"", "\"\\x\"", "\"\\u12\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"",
      "\"\xC3\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "[1] 2", "{} x", "// c\n1", "[1,2",
  };
  const auto json = QVJsonService::instance();
  // setLogSink returns the sink it replaces. Every refused text logs one line, and this sink
  // swallows those lines.
  const auto previous = platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
  for (const auto& text : texts) {
    const auto ours = json->parseJsonString(text);
    const auto general = platform::parseJson(text);
    EXPECT_EQ(ours.has_value(), general.has_value()) << text;
    if (!ours || !general) continue;
    EXPECT_EQ(*ours, *general) << text;
    // A tree can compare equal while holding other number types, for example 1e3 read as an
    // integer instead of a floating number. The dumps show such a difference.
    EXPECT_EQ(ours->dump(), general->dump()) << text;  // the same number types and member order
  }
  platform::setLogSink(previous);
}

// The same on texts made from real replies by a fixed run of small edits: every edit is
// a place where the two readers could part.
TEST(QVJsonService, ReadsEditedRepliesAsTheGeneralReaderDoes) {
  const std::string seeds[] = {
      R"({"resp":"00","msg":"","params":{"rules":[{"type":"pwd","name":"pin","placeholder":"PIN"}],"pan":"6222020200112233445","n":-12.5e3}})",
      R"({"a":[1,2,{"b":null,"c":true,"d":"\u00e9\ud83d\ude00\n"}],"e":18446744073709551615})",
  };
  // Edits draw from structural marks, digits, number signs, the letters of true, false and null,
  // blanks, a control byte and some non-ASCII bytes. These bytes can break a string's UTF-8.
  const std::string alphabet = "{}[]\",:\\0123456789.-+eEtrufalsn \t\n\x01\xC3\xA9\xED";
  // The fixed seed makes all 3000 rounds identical on every run, so any failing text can be
  // reproduced.
  std::uint32_t state = 12345;
  const auto draw = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // This drops the low 8 bits, which repeat with short periods in a generator with a
    // power-of-two modulus, then reduces the result to [0, n).
    return (state >> 8) % n;
  };
  const auto json = QVJsonService::instance();
  const auto previous = platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
  std::size_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seeds[draw(2)];
    for (std::uint32_t edits = 1 + draw(3); edits > 0; --edits) {
      const std::size_t at = draw(static_cast<std::uint32_t>(text.size()));
      // Case 0 deletes the byte at at, case 1 inserts one before it, and the default case
      // overwrites it.
      switch (draw(3)) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[draw(static_cast<std::uint32_t>(alphabet.size()))]); break;
        default: text[at] = alphabet[draw(static_cast<std::uint32_t>(alphabet.size()))];
      }
    }
    const auto ours = json->parseJsonString(text);
    const auto general = platform::parseJson(text);
    // ASSERT stops at the first divergence, so the printed text is the one on which the readers
    // parted.
    ASSERT_EQ(ours.has_value(), general.has_value()) << text;
    if (ours) {
      ++read;
      ASSERT_EQ(ours->dump(), general->dump()) << text;
    }
  }
  platform::setLogSink(previous);
  // This guards against edits that break nearly every text, which would leave the comparison of
  // parsed trees barely exercised.
  EXPECT_GT(read, 100u) << "the edits left too few texts that read";
}

TEST(QVJsonService, NestingIsLimitedWithoutCrashing) {
  const auto previous = platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
  const auto json = QVJsonService::instance();
  // The outermost bracket is read at depth 1, so 512 brackets pass and the 513th exceeds the
  // limit. With 200000 brackets, refusal still comes at depth 513, so recursion never goes deeper
  // whatever the text's length.
  EXPECT_TRUE(json->parseJsonString(std::string(512, '[') + std::string(512, ']')));
  EXPECT_FALSE(json->parseJsonString(std::string(513, '[') + std::string(513, ']')));
  EXPECT_FALSE(json->parseJsonString(std::string(200000, '[') + std::string(200000, ']')));
  platform::setLogSink(previous);
}

TEST(QVJsonService, WipedRepliesLeaveZeroBytesWhereTheirTextsWere) {
  Json reply = {{"params", {{"pan", "6222021234567890123"}, {"list", {"4111111111111111111", 7}}}}};
  std::vector<std::pair<const char*, std::size_t>> texts;
  // Pointers to the texts' own storage are kept, 19 bytes each. wipeTexts zeroes in place, so the
  // same memory is read afterwards while the tree still owns it.
  texts.emplace_back(reply["params"]["pan"].get_ref<const std::string&>().data(), 19);
  texts.emplace_back(reply["params"]["list"][0].get_ref<const std::string&>().data(), 19);
  QVJsonService::wipeTexts(reply);
  for (const auto& [at, size] : texts) EXPECT_EQ(std::string(at, size), std::string(size, '\0'));
  // Names are wiped too, so the tree is walked by position: it keeps its shape.
  const Json& params = *reply.begin();
  ASSERT_EQ(params.size(), 2u);
  // The second member is the list, in the initializer's order. Its element 7 is unchanged because
  // wiping touches only texts.
  EXPECT_EQ((*std::next(params.begin()))[1], 7);
}

TEST(QVJsonService, FailureLogsThePositionButNoContent) {
  std::vector<std::string> lines;
  const auto previous = platform::setLogSink(
      [&](platform::LogLevel, std::string_view, std::string_view message) { lines.emplace_back(message); });
  const auto json = QVJsonService::instance();
  EXPECT_FALSE(json->parseJsonString("{"));
  EXPECT_FALSE(json->parseJsonString(R"({"pan":"6222021234567890" x})"));
  EXPECT_FALSE(json->parseJsonString(""));
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("-JSONValue failed. Error trace is: ", 0), 0u) << line;
  EXPECT_EQ(lines[1].find("6222"), std::string::npos) << lines[1];
  // The reader stops at the x, which is byte 27 when counted from 1. The first 26 bytes are the
  // opening brace, "pan", the colon, the quoted value and the space. errorPosition gives 26 + 1.
  EXPECT_NE(lines[1].find("byte 27"), std::string::npos) << lines[1];
}

TEST(QVJsonService, ReleaseInstanceGivesANewFacade) {
  const auto first = QVJsonService::instance();
  EXPECT_EQ(QVJsonService::instance(), first);
  QVJsonService::releaseInstance();
  const auto second = QVJsonService::instance();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->parseJsonString("{}"), Json::object());
  QVJsonService::releaseInstance();
}

// In these cases only an absent flag or "0" leaves tracking on. "1" and an empty string turn it
// off.
TEST(QVQuorvelManager, TrackingIsOnUnlessTheFlagSaysOtherwise) {
  const struct {
    std::optional<std::string> flag;
    bool track;
  } cases[] = {{std::nullopt, true}, {"0", true}, {"1", false}, {"", false}};
  for (const auto& c : cases) {
    QVDataContainer::instance()->quorvelFlag = c.flag;
    EXPECT_EQ(QVQuorvelManager::isTrack(), c.track) << c.flag.value_or("<none>");
  }
  QVDataContainer::destory();
}

TEST(QVQuorvelManager, ForwardsReportsToTheAnalyticsClient) {
  using platform::AnalyticsRecord;
  // The records are reset first, so they hold only this test's four calls, in call order.
  platform::AnalyticsClient::shared().reset();
  QVDataContainer::instance()->quorvelFlag = "1";  // forwarding does not consult the switch
  QVQuorvelManager::trackPageBegin("bankpay_page");
  QVQuorvelManager::trackEvent("bankpay_next");
  QVQuorvelManager::trackEvent("entrust_phoneNO_change", Json{{"k", "v"}});
  QVQuorvelManager::trackPageEnd("bankpay_page");
  const std::vector<AnalyticsRecord> expected{
      {AnalyticsRecord::Kind::PageBegin, "bankpay_page"},
      {AnalyticsRecord::Kind::Event, "bankpay_next"},
      {AnalyticsRecord::Kind::Event, "entrust_phoneNO_change", Json{{"k", "v"}}},
      {AnalyticsRecord::Kind::PageEnd, "bankpay_page"},
  };
  EXPECT_EQ(platform::AnalyticsClient::shared().records(), expected);
  platform::AnalyticsClient::shared().reset();
  QVDataContainer::destory();
}

}  // namespace
