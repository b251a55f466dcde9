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
//        "reply": {...}, "delay": 0.2},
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
// given {"present": true|false}, merely be there or not. Without "expect" "requests" the
// requests expected are the steps' commands, each as often as it answers.
//
// "gone" waits until nothing on screen shows the text. "tap-image" taps what shows the image of that origin ("png:20002", the bar's back
// arrow), for controls without a text. "delete" is the payer's deletion of the table row showing the text: its delete control
// (the table must be editing), then the row's Delete confirmation.
//
// Any member the format does not know, or of the wrong type, makes the file refused with
// a ScenarioError naming the file and the place, so a typo never passes silently.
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
  enum class Kind { Tap, Type, Screen, Advance, See, Delete, TapImage, Gone, Toggle, Unseen };
  Kind kind = Kind::Tap;
  std::string text{};   // Tap, Type, See, Gone, Delete, Toggle, Unseen: the text; Screen: the screen's type name; TapImage: the image's origin
  double seconds = 0;   // Advance
};

struct Scenario {
  std::string name{};  // the file's stem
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

// Reads and checks a scenario; throws ScenarioError.
Scenario parseScenario(const platform::Json& file, const std::string& origin);
Scenario loadScenario(const std::filesystem::path& path);
// testing/scenarios/<name>.json of this source tree.
std::filesystem::path scenarioPath(std::string_view name);
// The names of every scenario file, sorted.
std::vector<std::string> scenarioNames();

}  // namespace qvtest
