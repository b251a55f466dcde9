#pragma once
// Payment paths as files: testing/scenarios/<name>.json holds what the sandbox payment
// server replies, in order, and what a run of the path must show. The server plays the
// steps (PaymentServer::play); a suite also reads the payer's actions and the expected
// screens, requests and result.
//
//   {
//     "description": "a bound card pays at once",
//     "setup": {...},                    // free-form, read by the runner (launch, defaults)
//     "steps": [
//       {"command": "init", "reply": {"resp": "00", "msg": "", "params": {"sid": "S1"}}},
//       {"command": "rules", "match": {"card": "6222020200112233445", "pin": {"present": true}},
//        "absent": ["C-8"], "reply": {...}, "delay": 0.2},
//       {"command": "query", "reply": {...}, "times": 3},
//       {"command": "pay", "fault": "Status500"},
//       {"command": "sms", "error": 2001, "message": "Card refused"}
//     ],
//     "payer": [{"screen": "QVOrderInfoViewController"}, {"tap": "Next"}, {"type": "123456"},
//               {"advance": 1.5}, {"see": "Payment succeeded"}, {"delete": "Demo Bank **** 1234"},
//               {"toggle": "Instalments"}, {"unseen": "100 points"}],
//     "expect": {"screens": [...], "requests": [...], "result": {"code": "success", "data": ""}}
//   }
//
// A step answers "times" requests in a row (default 1), waits "delay" seconds of real
// time before it answers, and either replies, replies as an error type would ("error"
// with an optional "message", see errorStep) or breaks the reply ("fault", a PaymentFault
// name). "match" checks the request's params: each member must equal the given value, or,
// given {"present": true|false}, merely be there or not, or, given {"pin-block": "123456",
// "pan": "6222020200112233445"}, be a keypad PIN block that holds those digits bound to
// that card number (no "pan": bound to none), unwrapped with the sandbox's private key.
// "absent" lists texts that must appear nowhere in the params, as a member name or a text
// value at any depth: what a request must not carry (a secret, another card). Without
// "expect" "requests" the requests expected are the steps' commands, each as often as it
// answers.
//
// "restless" makes the payer restless from the next "tap" on: right after its touch, at the
// end of every turn of the run loop, until a later "screen" action sees its screen, the
// payer also does each move of the list: "back-swipe" (the navigation's back swipe, taken
// only where the phone takes it) or a tap on what shows the text, whenever it can be
// tapped. What lands between a reply and the screen it brings is what it finds:
//   {"restless": ["back-swipe", "Pay now"]}, {"tap": "Pay now"}, {"screen": "QVSucceedViewController"}
//
// "gone" waits until nothing on screen shows the text. "tap-image" taps what shows the image of that origin ("png:20002", the bar's back
// arrow), for controls without a text. "delete" is the payer's deletion of the table row showing the text: its delete control
// (the table must be editing), then the row's Delete confirmation.
//
// Paths that differ only in a few values are one file of cases: "cases" lists objects
// with a "name" and the values; in the rest of the file a text "$x" stands for the case's
// member x, and where a case has no x, the member or list item holding it is left out.
// Each case is a scenario named "<file>/<name>":
//   "cases": [{"name": "http-500", "fault": "Status500", "shown": "Network Error, Please Retry."},
//             {"name": "resp-21", "error": 2004, "message": "Order ended", "shown": "Order ended"}],
//   "steps": [{"command": "init", "match": {"tn": "TN0001"}, "fault": "$fault", "error": "$error", "message": "$message"}],
//   "payer": [{"see": "$shown"}, {"tap": "OK"}]
//
// Any member the format does not know, or of the wrong type, makes the file refused with
// a ScenarioError naming the file and the place, so a typo never passes silently (a case
// member that no "$x" of the file uses is one).
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/payment_server/payment_server.hpp"

namespace qvtest {

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One thing the payer does or waits for.
struct PayerAction {
  // Toggle: flips the switch of the offer row titled with the text. Unseen: nothing on
  // screen shows the text now (checked at once; Gone waits until nothing does).
  enum class Kind { Tap, Type, Screen, Advance, See, Delete, TapImage, Gone, Toggle, Unseen, Restless };
  Kind kind = Kind::Tap;
  std::string text{};   // Tap, Type, See, Gone, Delete, Toggle, Unseen: the text; Screen: the screen's type name; TapImage: the image's origin
  double seconds = 0;   // Advance
  std::vector<std::string> moves{};  // Restless
};

struct Scenario {
  std::string name{};  // the file's stem, or "<stem>/<case>"
  std::string tn{};    // the tn the first step that matches one asks for ("match" "tn"), or ""
  std::string description{};
  platform::Json setup = platform::Json::object();
  std::vector<PaymentStep> steps{};
  std::vector<PayerAction> payer{};
  std::vector<std::string> screens{};   // the screens reached, in order
  std::vector<std::string> requests{};  // every command the server must see, in order
  std::optional<platform::Json> result{};  // what the host gets, when the path ends in a result
  // Addresses the plugin opens outside the host (a download page), in order; absent: not checked.
  std::optional<std::vector<std::string>> opened{};
};

// The fault named as in PaymentFault ("Status401", "HoldBack", ...).
std::optional<PaymentFault> faultNamed(std::string_view name);

// Reads and checks a scenario of one path; throws ScenarioError (also for a file of cases).
Scenario parseScenario(const platform::Json& file, const std::string& origin);
Scenario loadScenario(const std::filesystem::path& path);
// Every scenario of a file: one per case, or the file's one.
std::vector<Scenario> parseScenarios(const platform::Json& file, const std::string& origin);
std::vector<Scenario> loadScenarios(const std::filesystem::path& path);
// testing/scenarios/<file>.json of this source tree, for a name "<file>" or "<file>/<case>".
std::filesystem::path scenarioPath(std::string_view name);
// The scenario of that name (as scenarioNames() gives it).
Scenario scenarioNamed(std::string_view name);
// The names of every scenario, sorted: a file's stem, or "<stem>/<case>" for each case.
std::vector<std::string> scenarioNames();

}  // namespace qvtest
