// Scenario files: every mistake in a file is refused with its place, a file's steps are
// what the server plays, and a file played over a socket answers as it says.
#include "testing/payment_server/scenario_file.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "testing/support/test_hooks.hpp"

namespace qvtest {
namespace {

using platform::Json;

// Before each test this drops the request codec, data container and locale singletons, so that the
// version, mode or server address one test sets is not seen by the next. The E2E tests below set
// all three.
static const bool registered = addBeforeEachTest([] {
  RequestCodec::release();
  QVDataContainer::destory();
  QVLocale::destory();
});

// A valid first step that many cases reuse. It has no "match" and no "times", so it answers one
// request with resp "00" and sid "S1".
const Json kInit = {{"command", "init"}, {"reply", {{"resp", "00"}, {"params", {{"sid", "S1"}}}}}};

// Wraps a list of steps as a whole file with no other member, for cases where only the steps
// matter.
Json withSteps(Json steps) { return Json{{"steps", std::move(steps)}}; }

// Each case is a file with one mistake in it. The case passes when parseScenarios throws a
// ScenarioError whose text holds the given part, which names the origin and the JSON place
// (steps[1], payer[0].restless). In "a case that breaks the format", "$n" is first replaced by the
// text "2", which is then not a count, and the refusal is prefixed "case a:".
TEST(ScenarioFile, EveryMistakeIsRefusedWithItsPlace) {
  struct Case {
    const char* what;
    Json file;
    std::string message;  // a part of the refusal
  } cases[] = {
      {"unknown top member", Json{{"steps", {kInit}}, {"stpes", Json::array()}}, "t.json: unknown member \"stpes\""},
      {"no steps", Json{{"description", "x"}}, "has no list of \"steps\""},
      {"empty steps", withSteps(Json::array()), "has no list of \"steps\""},
      {"unknown step member", withSteps({kInit, {{"command", "rules"}, {"tiems", 2}}}), "steps[1]: unknown member \"tiems\""},
      {"step without command", withSteps({{{"reply", Json::object()}}}), "steps[0]: lacks \"command\""},
      {"unknown fault", withSteps({{{"command", "rules"}, {"fault", "Status418"}}}), "steps[0].fault: unknown fault \"Status418\""},
      {"fault in the wrong case", withSteps({{{"command", "rules"}, {"fault", "status500"}}}), "unknown fault \"status500\""},
      {"error no reply gives", withSteps({{{"command", "rules"}, {"error", 2007}}}), "steps[0].error: no single reply gives error type 2007"},
      {"error and reply", withSteps({{{"command", "rules"}, {"error", 2001}, {"reply", Json::object()}}}), "both \"reply\" and \"error\""},
      {"error that is a fault, and a fault", withSteps({{{"command", "rules"}, {"error", 2003}, {"fault", "HoldBack"}}}), "beside an \"error\""},
      {"message alone", withSteps({{{"command", "rules"}, {"message", "m"}}}), "\"message\" without an \"error\""},
      {"zero times", withSteps({{{"command", "query"}, {"times", 0}}}), "steps[0].times: is not a count"},
      {"negative delay", withSteps({{{"command", "query"}, {"delay", -1}}}), "steps[0].delay: is not a number of seconds"},
      {"reply not an object", withSteps({{{"command", "query"}, {"reply", "00"}}}), "steps[0].reply: is not an object"},
      {"matcher with a typo", withSteps({{{"command", "rules"}, {"match", {{"pin", {{"presnt", true}}}}}}}), "steps[0].match.pin: unknown member"},
      {"PIN of letters", withSteps({{{"command", "pay"}, {"match", {{"pin", {{"pin-block", "12a4"}}}}}}}), "steps[0].match.pin.pin-block: is not the digits"},
      {"PIN as a number", withSteps({{{"command", "pay"}, {"match", {{"pin", {{"pin-block", 1234}}}}}}}), "steps[0].match.pin.pin-block: is not a text"},
      {"PIN block with a typo", withSteps({{{"command", "pay"}, {"match", {{"pin", {{"pin-block", "1234"}, {"pann", "6"}}}}}}}), "steps[0].match.pin: unknown member \"pann\""},
      {"absent not a list", withSteps({{{"command", "pay"}, {"absent", "C-8"}}}), "steps[0].absent: is not a list"},
      {"cases not a list", Json{{"steps", {kInit}}, {"cases", {{"name", "a"}}}}, "cases: is not a list of cases"},
      {"a case without a name", Json{{"steps", {kInit}}, {"cases", {{{"shown", "x"}}}}}, "cases[0]: lacks \"name\""},
      {"a case value no placeholder uses", Json{{"steps", {kInit}}, {"cases", {{{"name", "a"}, {"shwon", "x"}}}}}, "cases[0]: unknown member \"shwon\""},
      {"two cases of one name", Json{{"steps", {kInit}}, {"cases", {{{"name", "a"}}, {{"name", "a"}}}}}, "cases[1]: repeats the name \"a\""},
      {"a case that breaks the format", Json{{"steps", {{{"command", "init"}, {"times", "$n"}}}}, {"cases", {{{"name", "a"}, {"n", "2"}}}}}, "case a: steps[0].times: is not a count"},
      {"unknown action", Json{{"steps", {kInit}}, {"payer", {{{"swipe", "left"}}}}}, "payer[0]: unknown action \"swipe\""},
      {"action of two members", Json{{"steps", {kInit}}, {"payer", {{{"tap", "OK"}, {"type", "1"}}}}}, "payer[0]: is not an object of one member"},
      {"advance by a text", Json{{"steps", {kInit}}, {"payer", {{{"advance", "1"}}}}}, "payer[0].advance: is not a number"},
      {"delete by a number", Json{{"steps", {kInit}}, {"payer", {{{"delete", 2}}}}}, "payer[0].delete: is not a text"},
      {"restless without moves", Json{{"steps", {kInit}}, {"payer", {{{"restless", Json::array()}}}}}, "payer[0].restless: is not a list of moves"},
      {"restless by a number", Json{{"steps", {kInit}}, {"payer", {{{"restless", {"back-swipe", 3}}}}}}, "payer[0].restless: holds something other than moves"},
      {"toggle by a number", Json{{"steps", {kInit}}, {"payer", {{{"toggle", 1}}}}}, "payer[0].toggle: is not a text"},
      {"unknown expectation", Json{{"steps", {kInit}}, {"expect", {{"screen", Json::array()}}}}, "expect: unknown member \"screen\""},
      {"unknown result code", Json{{"steps", {kInit}}, {"expect", {{"result", {{"code", "ok"}}}}}}, "expect.result.code: is not success"},
      {"screens not texts", Json{{"steps", {kInit}}, {"expect", {{"screens", {1, 2}}}}}, "expect.screens: holds something other than texts"},
      {"opened not a list", Json{{"steps", {kInit}}, {"expect", {{"opened", "http://x"}}}}, "expect.opened: is not a list"},
  };
  // An accepted file only adds a failure and the loop goes on, so one run reports every mistake
  // that got through. An exception of another type would end the test.
  for (const auto& c : cases) {
    try {
      parseScenarios(c.file, "t.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(ScenarioFile, AFileThatCannotBeReadOrIsNotJsonIsRefused) {
  const auto dir = std::filesystem::temp_directory_path() / "qv_scenario_file_test";
  std::filesystem::create_directories(dir);
  // An unfinished array, so parsing fails. missing.json is never written, so it exercises the read
  // failure.
  std::ofstream(dir / "broken.json") << "{\"steps\": [";
  for (const auto& [path, message] : {std::pair{dir / "broken.json", "is not JSON"}, std::pair{dir / "missing.json", "cannot be read"}}) {
    try {
      loadScenario(path);
      ADD_FAILURE() << path << " accepted";
    } catch (const ScenarioError& e) {
      // The whole message is compared: the path, ": " and the reason, with no JSON place, because
      // both files fail before any member is read.
      EXPECT_EQ(std::string(e.what()), path.string() + ": " + message);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ScenarioFile, StepsMatchersAndExpectationsAreWhatTheFileSays) {
  const Json file = {
      {"description", "d"},
      {"setup", {{"bundle", {{"StandardPluginLoading", "no"}}}}},
      {"steps",
       {kInit,
        {{"command", "rules"}, {"match", {{"card", "622"}, {"pin", {{"present", true}}}, {"uid", {{"present", false}}}}}},
        {{"command", "query"}, {"times", 3}, {"delay", 0.25}, {"reply", {{"resp", "00"}}}},
        {{"command", "pay"}, {"error", 2004}, {"message", "ended"}},
        {{"command", "sms"}, {"fault", "HoldBack"}}}},
      {"payer", {{{"tap", "Next"}}, {{"type", "123"}}, {{"screen", "S"}}, {{"advance", 1.5}}, {{"see", "Done"}}, {{"delete", "Row 2"}},
                 {{"tap-image", "png:20002"}}, {{"gone", "Row 2"}}, {{"toggle", "Instalments"}}, {{"unseen", "Gone"}}}},
      {"expect", {{"screens", {"A", "B"}}, {"result", {{"code", "success"}, {"data", "r"}}}}}};
  // The name is the origin's stem, without its directory or ".json".
  const Scenario s = parseScenario(file, "dir/some-path.json");
  EXPECT_EQ(s.name, "some-path");
  EXPECT_EQ(s.setup, file["setup"]);
  ASSERT_EQ(s.steps.size(), 5u);
  EXPECT_EQ(s.steps[0].reply, kInit["reply"]);
  // A step without "match" has an empty matcher function, which the test's message reads as
  // accepting any params.
  EXPECT_FALSE(s.steps[0].matcher) << "no match accepts any params";

  // The step's "match" asks for card equal to "622", pin present and uid absent. Each rejected
  // call below breaks exactly one of these, or gives params that are not an object.
  const auto& match = s.steps[1].matcher;
  ASSERT_TRUE(match);
  EXPECT_TRUE(match({{"card", "622"}, {"pin", "P"}}));
  EXPECT_FALSE(match({{"card", "623"}, {"pin", "P"}})) << "a different value";
  EXPECT_FALSE(match({{"card", "622"}})) << "a member that must be there";
  // An empty uid value still counts as present.
  EXPECT_FALSE(match({{"card", "622"}, {"pin", "P"}, {"uid", ""}})) << "a member that must not be there";
  EXPECT_FALSE(match(Json::array())) << "params that are no object";

  EXPECT_EQ(s.steps[2].times, 3);
  EXPECT_EQ(s.steps[2].delaySeconds, 0.25);
  // "error" 2004 with "message" "ended" is turned into a reply of resp "21", that msg and empty
  // params, so the step needs no "reply" of its own.
  EXPECT_EQ(s.steps[3].reply, (Json{{"resp", "21"}, {"msg", "ended"}, {"params", Json::object()}}));
  EXPECT_EQ(s.steps[4].fault, PaymentFault::HoldBack);
  // requests is derived from the steps: query appears three times because of "times": 3, and the
  // faulting sms step still counts as one request the server must see.
  EXPECT_EQ(s.requests, (std::vector<std::string>{"init", "rules", "query", "query", "query", "pay", "sms"}));

  // Only some of the ten actions are checked field by field. Screen, See and Tap rely on the same
  // text path as the ones shown.
  ASSERT_EQ(s.payer.size(), 10u);
  EXPECT_EQ(s.payer[1].kind, PayerAction::Kind::Type);
  EXPECT_EQ(s.payer[1].text, "123");
  EXPECT_EQ(s.payer[3].kind, PayerAction::Kind::Advance);
  EXPECT_EQ(s.payer[3].seconds, 1.5);
  EXPECT_EQ(s.payer[5].kind, PayerAction::Kind::Delete);
  EXPECT_EQ(s.payer[5].text, "Row 2");
  EXPECT_EQ(s.payer[6].kind, PayerAction::Kind::TapImage);
  EXPECT_EQ(s.payer[6].text, "png:20002");
  EXPECT_EQ(s.payer[7].kind, PayerAction::Kind::Gone);
  EXPECT_EQ(s.payer[8].kind, PayerAction::Kind::Toggle);
  EXPECT_EQ(s.payer[8].text, "Instalments");
  EXPECT_EQ(s.payer[9].kind, PayerAction::Kind::Unseen);
  EXPECT_EQ(s.payer[9].text, "Gone");
  EXPECT_EQ(s.screens, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s.result, (Json{{"code", "success"}, {"data", "r"}}));
}

// A keypad PIN block made here with OpenSSL: the ISO 9564-1 format 0 block of the PIN
// bound to the card, wrapped with the public half of the sandbox key of that name.
std::string wrappedPinBlock(const std::string& pin, const std::string& card, const char* keyName) {
  // PIN field of ISO 9564 format 0: "0", the PIN length, the digits, then padding with 'F' to 16
  // hex characters. For example "123456" gives "06123456FFFFFFFF".
  std::string pinField = "0" + std::to_string(pin.size()) + pin;
  pinField.resize(16, 'F');
  // The PAN field drops the card's last digit and keeps the rightmost 12 of the rest, left-padded
  // with zeros, behind "0000". For "6225881234567890" that gives "0000588123456789". For an empty
  // card it is all zeros, so the block equals the PIN field, which is a PIN bound to no card.
  std::string pan = card.size() > 1 ? card.substr(0, card.size() - 1) : "";
  pan = std::string(12 - std::min<std::size_t>(12, pan.size()), '0') + (pan.size() > 12 ? pan.substr(pan.size() - 12) : pan);
  const std::string panField = "0000" + pan;
  unsigned char block[8];
  // Each pair of hex digits of the two fields is XORed into one of the 8 block bytes.
  for (int i = 0; i < 8; ++i)
    block[i] = static_cast<unsigned char>(std::stoi(pinField.substr(2 * i, 2), nullptr, 16) ^ std::stoi(panField.substr(2 * i, 2), nullptr, 16));
  // The PEM file holds the private key; encrypting with it uses its public half. A missing file
  // returns "", which the assertion in the test catches.
  FILE* file = std::fopen((std::string(QV_SOURCE_DIR) + "/testing/keys/keypad/" + keyName + ".pem").c_str(), "r");
  if (!file) return "";
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  unsigned char out[512];
  std::size_t n = sizeof out;
  // RSA with PKCS#1 v1.5 padding. n goes in as the buffer's capacity and comes back as the
  // ciphertext length. Any failed call leaves ok false, and the function then returns "".
  const bool ok = EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_encrypt(ctx, out, &n, block, sizeof block) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  std::string hex;
  // Each ciphertext byte becomes two uppercase hex digits.
  for (std::size_t i = 0; ok && i < n; ++i) {
    hex += "0123456789ABCDEF"[out[i] >> 4];
    hex += "0123456789ABCDEF"[out[i] & 15];
  }
  return hex;
}

TEST(ScenarioFile, APinBlockMatchesTheDigitsTypedForItsCardAndNothingElse) {
  const std::string card = "6225881234567890";
  const auto matcher = [](const Json& test) {
    return parseScenario(withSteps({{{"command", "pay"}, {"match", {{"pin", test}}}}}), "p.json").steps[0].matcher;
  };
  // forCard expects a block holding "123456" bound to card. unbound expects "12345" bound to no
  // card.
  const auto forCard = matcher({{"pin-block", "123456"}, {"pan", card}});
  const auto unbound = matcher({{"pin-block", "12345"}});
  const struct {
    const char* what;
    // A reference to the matchers: forCard and unbound outlive the array, so it stays valid
    // through the loop.
    const std::function<bool(const Json&)>& match;
    Json pin;
    bool passes;
  } cases[] = {
      {"the PIN for the card, key A", forCard, wrappedPinBlock("123456", card, "pin-block-a"), true},
      {"the PIN for the card, key B", forCard, wrappedPinBlock("123456", card, "pin-block-b"), true},
      {"another PIN", forCard, wrappedPinBlock("123465", card, "pin-block-a"), false},
      {"the PIN for another card", forCard, wrappedPinBlock("123456", "6225881234567800", "pin-block-a"), false},
      {"the PIN bound to no card", forCard, wrappedPinBlock("123456", "", "pin-block-a"), false},
      {"five digits bound to no card", unbound, wrappedPinBlock("12345", "", "pin-block-b"), true},
      {"five digits for a card", unbound, wrappedPinBlock("12345", card, "pin-block-b"), false},
      {"the PIN in the clear", forCard, "123456", false},
      {"not a text", forCard, 123456, false},
  };
  for (const auto& c : cases) {
    // Without this, a block OpenSSL failed to make would be "" and the false cases would pass for
    // the wrong reason.
    ASSERT_TRUE(c.pin != Json("")) << "OpenSSL made no block";
    EXPECT_EQ(c.match({{"pin", c.pin}}), c.passes) << c.what;
  }
  // A valid block under another member name fails: the matcher reads only "pin".
  EXPECT_FALSE(forCard({{"code", wrappedPinBlock("123456", card, "pin-block-a")}})) << "no PIN at all";
}

TEST(ScenarioFile, AnAbsentTextFailsTheRequestWhereverItStands) {
  const auto match = parseScenario(withSteps({{{"command", "pay"}, {"match", {{"pay_type", "1"}}}, {"absent", {"C-8", "pw-1"}}}}), "a.json")
                         .steps[0]
                         .matcher;
  const struct {
    Json params;
    bool passes;
  } cases[] = {
      {{{"pay_type", "1"}, {"card", "C-7"}}, true},
      {{{"pay_type", "1"}, {"card", "C-8"}}, false},
      {{{"pay_type", "1"}, {"C-8", "1"}}, false},
      {{{"pay_type", "1"}, {"extra", {{"cards", {"C-7", "C-8"}}}}}, false},
      {{{"pay_type", "1"}, {"password", "pw-1"}}, false},
      {{{"pay_type", "1"}, {"note", "C-88"}}, true},
      {{{"pay_type", "2"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(match(c.params), c.passes) << c.params.dump();
  // An "absent" list with no "match" still gives a matcher.
  const auto alone = parseScenario(withSteps({{{"command", "pay"}, {"absent", {"pin"}}}}), "b.json").steps[0].matcher;
  ASSERT_TRUE(alone) << "an absent list without a match checks too";
  EXPECT_TRUE(alone(Json::object()));
  EXPECT_FALSE(alone({{"pin", "X"}}));
}

// Two cases give two scenarios named "<stem>/<case>". A placeholder whose member a case lacks
// drops that step member, so http-500 has no error and resp-21 has no fault.
TEST(ScenarioFile, AFileOfCasesIsOneScenarioPerCaseWithItsValuesInPlace) {
  const Json file = {{"description", "init fails"},
                     {"cases", {{{"name", "http-500"}, {"fault", "Status500"}, {"shown", "Network Error"}},
                                {{"name", "resp-21"}, {"error", 2004}, {"message", "Ended"}, {"shown", "Ended"}}}},
                     {"steps", {{{"command", "init"}, {"match", {{"tn", "T9"}}}, {"fault", "$fault"}, {"error", "$error"}, {"message", "$message"}}}},
                     {"payer", {{{"see", "$shown"}}, {{"tap", "OK"}}}}};
  const auto scenarios = parseScenarios(file, "dir/init-faults.json");
  ASSERT_EQ(scenarios.size(), 2u);
  EXPECT_EQ(scenarios[0].name, "init-faults/http-500");
  EXPECT_EQ(scenarios[0].steps.at(0).fault, PaymentFault::Status500);
  // With "error" and "message" both left out, the step keeps an empty reply and answers through
  // its fault.
  EXPECT_EQ(scenarios[0].steps[0].reply, Json::object()) << "no error: the member is left out";
  EXPECT_EQ(scenarios[0].payer.at(0).text, "Network Error");
  EXPECT_EQ(scenarios[1].name, "init-faults/resp-21");
  EXPECT_EQ(scenarios[1].steps.at(0).fault, PaymentFault::None);
  EXPECT_EQ(scenarios[1].steps[0].reply, (Json{{"resp", "21"}, {"msg", "Ended"}, {"params", Json::object()}}));
  EXPECT_EQ(scenarios[1].payer.at(0).text, "Ended");
  for (const auto& s : scenarios) {
    // tn is taken from the step's "match" "tn", the same in every case, as is the description.
    EXPECT_EQ(s.tn, "T9");
    EXPECT_EQ(s.description, "init fails");
  }
  // parseScenario takes one path only and refuses a file that has "cases".
  EXPECT_THROW(parseScenario(file, "init-faults.json"), ScenarioError) << "a file of cases read as one path";
  const Json plain = withSteps(Json::array({kInit}));
  // A file without "cases" gives one scenario named by the stem alone.
  ASSERT_EQ(parseScenarios(plain, "one.json").size(), 1u);
  EXPECT_EQ(parseScenarios(plain, "one.json")[0].name, "one");
}

// opened stays unset when "expect" has no "opened". An empty list is set and expects nothing to be
// opened.
TEST(ScenarioFile, TheAddressesOpenedAreExpectedOnlyWhereTheFileListsThem) {
  const Scenario listed = parseScenario({{"steps", {kInit}}, {"expect", {{"opened", {"http://x/new", "http://x/2"}}}}}, "a.json");
  EXPECT_EQ(listed.opened, (std::vector<std::string>{"http://x/new", "http://x/2"}));
  const Scenario none = parseScenario({{"steps", {kInit}}, {"expect", {{"opened", Json::array()}}}}, "b.json");
  EXPECT_EQ(none.opened, std::vector<std::string>{}) << "an empty list expects nothing opened";
  EXPECT_FALSE(parseScenario({{"steps", {kInit}}, {"expect", Json::object()}}, "c.json").opened) << "not listed: not checked";
}

// Every shipped scenario must load, and every step must have a matcher, so no request passes
// unchecked.
TEST(ScenarioFile, EveryShippedScenarioLoadsAndPinsEachRequest) {
  for (const auto& name : scenarioNames()) {
    SCOPED_TRACE(name);
    Scenario scenario;
    ASSERT_NO_THROW(scenario = scenarioNamed(name));
    for (std::size_t i = 0; i < scenario.steps.size(); ++i)
      EXPECT_TRUE(scenario.steps[i].matcher) << "steps[" << i << "] (" << scenario.steps[i].command << ") pins nothing";
  }
  // What a payment carries is checked, the PIN block's value included.
  for (const auto& name : scenarioNames()) {
    // Names with '/' are cases, whose file has no path by that name. The raw JSON of single-path
    // files is read, because the check is on the match members as written.
    if (name.find('/') != std::string::npos) continue;
    std::ifstream in(scenarioPath(name));
    const Json file = Json::parse(in);
    for (const Json& step : file.at("steps")) {
      const std::string command = step.at("command");
      if (command != "pay" && command != "paylimited") continue;
      const Json match = step.value("match", Json::object());
      // A pay or paylimited step must pin pay_type and pay_mode, list what it must not carry, and
      // check any PIN by its block, not just by its presence.
      EXPECT_TRUE(match.contains("pay_type") && match.contains("pay_mode")) << name << ": " << command << " " << match.dump();
      EXPECT_TRUE(step.contains("absent")) << name << ": " << command << " lists nothing it must not carry";
      EXPECT_TRUE(!match.contains("pin") || match["pin"].contains("pin-block")) << name << ": the PIN only checked to be there";
    }
  }
}

// Records each delegate callback as a string: a success as its event number, and a failure as its
// type followed by the message or "nil".
struct Reports : QVMPServiceDelegate {
  std::vector<std::string> seen;
  void comunicateToQVMPDidSucceedWithEvent(long event) override { seen.push_back(std::to_string(event)); }
  void comunicateToQVMPDidSucceedWithEvent(long event, const Json&) override { seen.push_back(std::to_string(event)); }
  void comunicateToQVMPDidFailWithErrorType(long type, const std::optional<std::string>& error) override {
    seen.push_back(std::to_string(type) + " " + error.value_or("nil"));
  }
};

// Plays testdata/socket_run.json through a real connection. Test mode "00", codec version "1.9"
// and the server's base URL are set before the service is created.
TEST(ScenarioFileE2E, AFilePlayedOverASocketAnswersAsItSays) {
  const Scenario s = loadScenario(std::filesystem::path(QV_SOURCE_DIR) / "testing/payment_server/testdata/socket_run.json");
  auto server = PaymentServer::start();
  ASSERT_TRUE(server);
  server->play(s.steps);
  QVMPService::nowTestMode("00");
  RequestCodec::instance()->setVersion("1.9");
  auto data = QVDataContainer::instance();
  data->mMode = "00";
  data->mServer = server->baseUrl();
  auto service = QVMPServiceConsumption::create();
  auto reports = std::make_shared<Reports>();
  service->delegate = reports;
  auto& loop = platform::RunLoop::main();
  // Runs the main loop until n reports have come in or 10 seconds have passed, and returns whether
  // the count was reached.
  auto reported = [&](std::size_t n) { return loop.runUntil([&] { return reports->seen.size() >= n; }, 10); };

  service->postInitRequestWithTn("TN0001", "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "Asia/Shanghai", "wifi");
  ASSERT_TRUE(reported(1));
  // Each of two sms requests is timed from send to report in real time. Under 0.3 seconds fails,
  // with the message that it was answered before its delay.
  for (int i = 0; i < 2; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    service->postSmsRequestWithFlag("1", "\"mobile\":\"13800000000\"");
    ASSERT_TRUE(reported(2 + i));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 0.3) << "answered before its delay";
  }
  service->postRulesRequestWithFlag("0", "6222020200112233445", "101", "");
  ASSERT_TRUE(reported(4));
  service->postRulesRequestWithFlag("0", "6222020200112233445", "101", "");
  ASSERT_TRUE(reported(5));
  // One init, two sms and two rules reports in that order. The rules answers arrive as failure
  // callbacks of types 2003 without a message and 2001 with one.
  EXPECT_EQ(reports->seen, (std::vector<std::string>{"3002", "3003", "3003", "2003 nil", "2001 Card refused by bank"}));

  std::vector<std::string> commands;
  // An empty fault on every request means every matcher accepted its request. The commands must
  // equal the file's expected requests in order.
  for (const auto& request : server->seen()) {
    EXPECT_EQ(request.fault, "") << request.command();
    commands.push_back(request.command());
  }
  EXPECT_EQ(commands, s.requests);
  // finished is true once every step has answered all its times.
  EXPECT_TRUE(server->finished());
}

TEST(ScenarioFileE2E, ARequestTheMatcherRefusesIsRecordedAsRefused) {
  auto server = PaymentServer::start();
  ASSERT_TRUE(server);
  // The only step's matcher wants tn "OTHER", while the service sends "TN0001".
  server->play(parseScenario(withSteps({{{"command", "init"}, {"match", {{"tn", "OTHER"}}}, {"reply", kInit["reply"]}}}), "m.json").steps);
  QVMPService::nowTestMode("00");
  RequestCodec::instance()->setVersion("1.9");
  QVDataContainer::instance()->mMode = "00";
  QVDataContainer::instance()->mServer = server->baseUrl();
  auto service = QVMPServiceConsumption::create();
  auto reports = std::make_shared<Reports>();
  service->delegate = reports;
  service->postInitRequestWithTn("TN0001", "", "en", "3.3.10", "750*1334", "iOS", "13.0", "iPhone", "2", "0", "Asia/Shanghai", "wifi");
  // Any report is enough; the test only needs the request to have been answered.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reports->seen.empty(); }, 10));
  ASSERT_EQ(server->seen().size(), 1u);
  // The refused request is still recorded, carrying the refusal as its fault, and the step stays
  // unplayed, so the server is not finished.
  EXPECT_EQ(server->seen()[0].fault, "params do not match");
  EXPECT_FALSE(server->finished());
  // clearSeen empties the record of requests.
  server->clearSeen();
  EXPECT_TRUE(server->seen().empty());
}

}  // namespace
}  // namespace qvtest
