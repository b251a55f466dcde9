/*
 * Builds the scripted server steps and replies that the scenario header declares. Each reply is an
 * object with "resp", "msg" and "params", and "00" marks success. `errorStep` turns an error type
 * into either a transport fault or an error reply with a resp code, and the other helpers wrap
 * successful params in that shape.
 */
#include "testing/payment_server/payment_scenarios.hpp"

#include <stdexcept>

namespace qvtest {

using platform::Json;

PaymentStep errorStep(const std::string& command, long errorType, const std::string& message) {
  PaymentStep step{.command = command};
  switch (errorType) {
    case 2000: step.fault = PaymentFault::NonJsonBody; break;
    case 2001: step.reply = {{"resp", "01"}, {"msg", message}, {"params", Json::object()}}; break;
    case 2002: step.fault = PaymentFault::Status401; break;
    case 2003: step.fault = PaymentFault::Status500; break;
    case 2004: step.reply = {{"resp", "21"}, {"msg", message}, {"params", Json::object()}}; break;
    case 2011: step.reply = {{"resp", "05"}, {"msg", message}, {"params", {{"reopen_flag", "0"}}}}; break;
    // Other types cannot come from a single reply, so asking for one throws instead of building a
    // step that would test nothing.
    default: throw std::invalid_argument("no single reply gives error type " + std::to_string(errorType));
  }
  return step;
}

Json messageBox(const std::string& title, const std::string& text, const std::string& okLabel, const std::string& okAction,
                const std::string& cancelLabel, const std::string& cancelAction) {
  Json box = {{"title", title}, {"text", text}};
  // An action is written only together with its label, so a button with an empty label is left out
  // along with its action.
  if (!okLabel.empty()) box["func"] = {{"label", okLabel}, {"action", okAction}};
  if (!cancelLabel.empty()) box["cancel"] = {{"label", cancelLabel}, {"action", cancelAction}};
  return box;
}

Json rulesReply(const RulesBoxes& boxes) {
  Json params = Json::object();
  if (boxes.open) params["openByCounterMsgBox"] = *boxes.open;
  if (boxes.expired) params["cardExpireMsgBox"] = *boxes.expired;
  if (boxes.restrict) params["restrictPayMsgBox"] = *boxes.restrict;
  return {{"resp", "00"}, {"msg", ""}, {"params", params}};
}

PaymentStep commandStep(const std::string& command, const Json& params) {
  return {.command = command, .reply = {{"resp", "00"}, {"msg", ""}, {"params", params}}};
}

PaymentStep queryStep(const std::string& status, const Json& extra, int times) {
  Json params = extra;
  // The status is set after the extra params are copied, so any "status" in `extra` is
  // overwritten.
  params["status"] = status;
  return {.command = "query", .reply = {{"resp", "00"}, {"msg", ""}, {"params", params}}, .times = times};
}

PaymentStep queryFailedStep(const std::string& failMessage) { return queryStep("03", {{"fail_msg", failMessage}}); }


Json initReply(Json params) {
  // A caller-supplied "sid" is kept; otherwise the session id is "S1".
  if (!params.contains("sid")) params["sid"] = "S1";
  return {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}};
}

}  // namespace qvtest
