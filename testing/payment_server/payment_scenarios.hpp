#pragma once
// Scenario steps that make the plugin's client report a chosen error type, and replies
// that carry the server's message boxes, so a screen test can be driven through every
// failure and box the protocol knows without spelling the wire form out each time.
#include <string>

#include "testing/payment_server/payment_server.hpp"

namespace qvtest {

// The error types a single reply can produce: 2000 (an undecipherable body), 2001 (an
// error reply), 2002 (a refused session), 2003 (a server failure), 2004 (the session
// ended by the server) and 2011 (the server asks to reopen). The message rides on the
// replies that carry one (2001, 2004, 2011).
PaymentStep errorStep(const std::string& command, long errorType, const std::string& message = "server message");

// A message box as the server words it; an empty label leaves that button out.
platform::Json messageBox(const std::string& title, const std::string& text, const std::string& okLabel,
                          const std::string& okAction, const std::string& cancelLabel = "",
                          const std::string& cancelAction = "");

// A successful rules-type reply ("rules", "follow rules", "open rules" or a temporary
// command) with these boxes under their reply keys; absent ones stay out.
struct RulesBoxes {
  std::optional<platform::Json> open{};     // "openByCounterMsgBox"
  std::optional<platform::Json> expired{};  // "cardExpireMsgBox"
  std::optional<platform::Json> restrict{}; // "restrictPayMsgBox"
};
platform::Json rulesReply(const RulesBoxes& boxes = {});

// The result polling after a pre-command or pay command. commandStep answers the command
// with params that every following query must echo; queryStep answers `times` queries
// with a status: "00" done (with the extra params the result screen reads), "01" still
// pending (held long enough, error 2008), "03" failed (error 2007, its "fail_msg"), or a
// status the client does not know ("02": polling ends without a word).
PaymentStep commandStep(const std::string& command, const platform::Json& params = {{"order", "O-1"}});
PaymentStep queryStep(const std::string& status, const platform::Json& extra = platform::Json::object(), int times = 1);
PaymentStep queryFailedStep(const std::string& failMessage);

// A successful init reply with these params; the session id "S1" unless they name one.
platform::Json initReply(platform::Json params = platform::Json::object());

}  // namespace qvtest
