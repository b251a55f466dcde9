#include "fuzz/session_checks.hpp"

namespace qvfuzz {

void PayLog::answered(const std::string& command, const qvtest::PaymentStep& answer) {
  Answer noted;
  noted.command = command;
  if (answer.fault == qvtest::PaymentFault::None) {
    const std::string resp = platform::stringOr(answer.reply, "resp");
    noted.taken = resp == "00";
    if (const platform::Json* params = platform::objectMember(answer.reply, "params")) {
      if (noted.taken) noted.status = platform::stringOr(*params, "status");
      // A refusal asks to start again as a whole reply does (both are 2011 to the screens),
      // unless it ends the session ("21").
      noted.reopen = resp != "21" && platform::stringOr(*params, "reopen_flag") == "0";
    }
  }
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(noted));
}

std::string PayLog::secondPay() const {
  std::lock_guard lock(mutex_);
  bool paid = false;
  for (const auto& answer : answers_) {
    if (answer.command.rfind("pay", 0) == 0) {
      if (paid) return "a second pay command for a payment the server took";
      paid = answer.taken;
    } else if (answer.command == "query" && ((answer.taken && answer.status == "03") || answer.reopen)) {
      paid = false;
    }
  }
  return "";
}

}  // namespace qvfuzz
