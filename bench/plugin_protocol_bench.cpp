// The client's cost of one request/reply round of the plugin protocol: build the
// envelope, encipher it to hex, then decipher and parse a 4 KiB reply. Beside it the same
// work with OpenSSL's 3DES (and the same JSON parser), so the ratio shows the cipher's share.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_mp_service.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "testing/payment_server/payment_server.hpp"

namespace {

const char* kKey = "00112233445566778899AABBCCDDEEFF";

// A rules-like reply of about 4 KiB.
std::string replyText() {
  platform::Json rules = platform::Json::array();
  while (rules.dump().size() < 4000) {
    rules.push_back({{"type", "text"}, {"name", "field" + std::to_string(rules.size())}, {"label", "Card holder name"},
                     {"placeholder", "As printed on the card"}, {"regexp", "^.{1,40}$"}});
  }
  return platform::Json{{"resp", "00"}, {"msg", ""}, {"params", {{"rules", rules}}}}.dump();
}

const std::string& fragment() {
  static const std::string text(ParamsFragment().add("first_pay_flag", "1").add("card", "6222020200112233")
                                    .add("pay_type", "1").add("pay_mode", "1").text().view());
  return text;
}

void Ours(benchmark::State& state) {
  auto codec = RequestCodec::instance();
  codec->setSessionKey(kKey);
  const std::string reply = qvtest::opensslEncipherHex(kKey, replyText());
  for (auto _ : state) {
    auto body = codec->buildRules(fragment());
    auto text = codec->decryptResponse(reply);
    auto parsed = platform::parseJson(text->view());
    benchmark::DoNotOptimize(body);
    benchmark::DoNotOptimize(parsed);
  }
}

void OpenSSL(benchmark::State& state) {
  auto codec = RequestCodec::instance();
  const std::string reply = qvtest::opensslEncipherHex(kKey, replyText());
  for (auto _ : state) {
    auto body = qvtest::opensslEncipherHex(kKey, codec->envelope("rules", fragment()).view());
    auto text = qvtest::opensslDecipherHex(kKey, reply);
    auto parsed = platform::parseJson(*text);
    benchmark::DoNotOptimize(body);
    benchmark::DoNotOptimize(parsed);
  }
}

BENCHMARK(Ours)->Name("Ours/round_4KiB_reply")->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSSL)->Name("OpenSSL/round_4KiB_reply")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
