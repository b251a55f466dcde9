#include "fuzz/session_checks.hpp"

#include <algorithm>

namespace qvfuzz {
namespace {

bool isPay(const std::string& command) { return command.rfind("pay", 0) == 0; }

// What a request names its card by: a bound card's id ("card") or a typed number ("pan").
std::string cardNamed(const platform::Json& params) {
  for (const char* key : {"card", "pan"}) {
    if (const auto value = platform::stringMember(params, key); value && !value->empty()) return std::string(key) + ":" + *value;
  }
  return "";
}

}  // namespace

void PayLog::answered(const std::string& command, const qvtest::PaymentStep& answer, const platform::Json& params) {
  Answer noted;
  noted.command = command;
  noted.card = cardNamed(params);
  // A held reply goes out whole once it is let go.
  if (answer.fault == qvtest::PaymentFault::None || answer.fault == qvtest::PaymentFault::HoldBack) {
    const std::string resp = platform::stringOr(answer.reply, "resp");
    noted.taken = resp == "00";
    if (const platform::Json* replyParams = platform::objectMember(answer.reply, "params")) {
      if (noted.taken) noted.status = platform::stringOr(*replyParams, "status");
      // A refusal asks to start again as a whole reply does (both are 2011 to the screens),
      // unless it ends the session ("21").
      noted.reopen = resp != "21" && platform::stringOr(*replyParams, "reopen_flag") == "0";
      if (command == "query") {
        noted.paidOutcome = noted.taken && noted.status == "00" && !noted.reopen;
        if (const auto reserved = platform::stringMember(*replyParams, "reserved")) {
          noted.reserved = *reserved;
          noted.hasReserved = true;
        }
      }
    }
  }
  std::lock_guard lock(mutex_);
  // A query tells of what the command before it started: only after a pay command is its
  // success the payment's. After a pre-command or an activation ("entrust") it is theirs,
  // and the screens then send the pay command themselves.
  const auto started = std::find_if(answers_.rbegin(), answers_.rend(), [](const Answer& a) { return a.command != "query"; });
  noted.paidOutcome = noted.paidOutcome && started != answers_.rend() && isPay(started->command);
  answers_.push_back(std::move(noted));
}

void PayLog::payerActed(bool requiredBoxUnticked, bool settled) {
  std::lock_guard lock(mutex_);
  actions_.push_back({answers_.size(), requiredBoxUnticked, settled});
}

std::string PayLog::secondPay() const {
  std::lock_guard lock(mutex_);
  bool paid = false;
  bool outcomePaid = false;
  for (const auto& answer : answers_) {
    if (isPay(answer.command)) {
      if (outcomePaid) return "a pay command after the server reported the payment taken";
      if (paid) return "a second pay command for a payment the server took";
      paid = answer.taken;
    } else if (answer.command == "query" && ((answer.taken && answer.status == "03") || answer.reopen)) {
      paid = false;
    }
    outcomePaid = outcomePaid || answer.paidOutcome;
  }
  return "";
}

std::string PayLog::payWithoutRequiredBoxes() const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < answers_.size(); ++i) {
    if (!isPay(answers_[i].command)) continue;
    // The actions that may have caused it: the last one before it, and back to the last
    // one taken with nothing on its way.
    auto last = std::find_if(actions_.rbegin(), actions_.rend(), [&](const Action& a) { return a.answersBefore <= i; });
    if (last == actions_.rend()) continue;  // sent before the payer did anything
    bool everyOneLeftABox = true;
    for (auto it = last; it != actions_.rend(); ++it) {
      everyOneLeftABox = everyOneLeftABox && it->requiredBoxUnticked;
      if (it->settled || !everyOneLeftABox) break;
    }
    if (everyOneLeftABox) return "a pay command while a box marked required was left unticked";
  }
  return "";
}

std::string PayLog::changeForAnotherCard() const {
  std::lock_guard lock(mutex_);
  std::string chosen;
  for (const auto& answer : answers_) {
    if (answer.command == "rules" && answer.taken && !answer.card.empty()) chosen = answer.card;
    // A bound card's choice the screens refused unseen (a reply they could not read) keeps
    // the card before it, so only the change after a typed number's choice is judged.
    if (answer.command != "modifyphone" || chosen.rfind("pan:", 0) != 0) continue;
    const std::string number = chosen.substr(4);
    const auto named = answer.card.substr(std::min(answer.card.find(':') + 1, answer.card.size()));
    if (named != number)
      return "a change of phone names " + (answer.card.empty() ? "no card" : answer.card) + ", not the card paid with (" + chosen + ")";
  }
  return "";
}

std::string PayLog::resultFault(const std::vector<platform::Json>& results) const {
  std::lock_guard lock(mutex_);
  const bool outcomePaid = std::any_of(answers_.begin(), answers_.end(), [](const Answer& a) { return a.paidOutcome; });
  // The outcome's attempt: its queries since the last pay command.
  std::vector<std::string> ownData{""};
  for (const auto& answer : answers_) {
    if (isPay(answer.command)) ownData = {""};
    if (answer.hasReserved) ownData.push_back(answer.reserved);
  }
  for (const auto& result : results) {
    const std::string code = platform::stringOr(result, "code");
    if (code == "cancel" && outcomePaid) return "the host got \"cancel\" for a payment the server reported taken";
    const platform::Json* data = platform::member(result, "data");
    const std::string text = data && data->is_string() ? data->get<std::string>() : "";
    if (std::find(ownData.begin(), ownData.end(), text) == ownData.end())
      return "the host's result \"" + code + "\" carries data \"" + text + "\", not its own attempt's";
  }
  return "";
}

}  // namespace qvfuzz
