#pragma once
// Runs a scenario file as the payer would: the sandbox payment server plays its steps,
// the plugin is opened over a host in a window on the manual clock, and the payer's
// actions are done by taps (through hit testing) and keypad typing. After every action
// the payer check must hold. The outcome holds what a test compares with the file's
// expectations: the screens reached, the commands the server saw and the host's result.
//
// Setup members read here:
//   "start": "plugin"       the host opens the plugin through its entry for the tn
//                           "TN0001", as the payment control's demo build does
//   "bundle": {...}         with "plugin": the texts of the plugin bundle's Config.plist
//   "start": "card-input"   the card input screen opens as the plugin's first screen, on
//                           a session filled by the file's first step (init), as the
//                           start and order screens leave it
//   "session": {"payType": 101, "mCardId": "C-1"}   with "card-input": session fields
//   "wallet": {"answer": {"status": "00"}, "delay": 1}   the host checks wallet passwords:
//                           it answers with the notification "WalletDidVerifyPWDNotification"
//                           carrying "answer", "delay" seconds (default 0) after it is
//                           asked; without "answer" it never answers. Without "wallet"
//                           the host has no wallet check.
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "testing/payment_server/scenario_file.hpp"

namespace platform {
class View;
class ViewController;
class Window;
}  // namespace platform

namespace qvtest {

struct ScenarioOutcome {
  std::string fault;                  // "" when every action found its target and the payer check held
  std::vector<std::string> screens;   // the plugin's top screen each time it changed
  std::vector<std::string> requests;  // every command the server saw
  std::vector<std::string> refused;   // "<command>: <why>" for each request the server refused
  std::vector<std::string> opened;    // every address opened during the run, but in the host's own schemes
  std::vector<platform::Json> results;
  std::size_t closeResults = 0;       // results the host got for the runner's own close, not in `results`
  std::size_t walletAsked = 0;        // how often the host was asked to check a wallet password
};

// Whether the view shows the text, or is an empty field whose placeholder it is: what a
// payer reads a view by.
bool showsText(const platform::View& view, const std::string& text);
// Whether the view is a button or an image view showing the image of that origin.
bool showsImage(const platform::View& view, const std::string& origin);
// Types into the field with the focus as the payer does: key by key on the plugin's keypad
// when the field has it ('<' deletes, '!' is the done key), else on the system keyboard.
// Empty, or why it could not.
std::string typeAsPayer(const std::string& text);

// A host may open the plugin its own way for "plugin" files (a ScenarioStart): the run
// then looks at the host's window and results and does the same payer actions and checks.
//
// What a host's own start hands the run once the plugin is opening: the window the payer
// looks at, the controller the plugin is presented over, and every result the host has
// got so far, each as {"code": ..., "data": ...}.
struct ScenarioHost {
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> presenter;
  std::function<std::vector<platform::Json>()> results;
};

// Opens the plugin as the host does, once the server plays the file and the bundle's
// configuration is written; the server is reached under `serverHost`. Fills `host` and
// returns "", or why the plugin could not be opened.
using ScenarioStart =
    std::function<std::string(const Scenario& scenario, PaymentServer& server, const std::string& serverHost, ScenarioHost& host)>;

// The tn the file's init asks for ("match" "tn"), else the one the runner opens with.
std::string scenarioTn(const Scenario& scenario);

// Runs the scenario against the server (which it replays from the start), reached under
// that host name: a name under the sandbox domain for a server on the sandbox certificate.
ScenarioOutcome runScenario(const Scenario& scenario, PaymentServer& server, const std::string& serverHost = kPaymentServerHost);
// The same, with the plugin opened by the host's own start (files whose "start" is "plugin").
ScenarioOutcome runScenario(const Scenario& scenario, PaymentServer& server, const ScenarioStart& start,
                            const std::string& serverHost = kPaymentServerHost);

}  // namespace qvtest
