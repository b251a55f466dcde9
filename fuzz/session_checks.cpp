#include "fuzz/session_checks.hpp"

namespace qvfuzz {

void PayLog::answered(const std::string& command, const qvtest::PaymentStep& answer) {
  Answer noted;
  noted.command = command;
  if (answer.fault == qvtest::PaymentFault::None && platform::stringOr(answer.reply, "resp") == "00") {
    noted.taken = true;
    if (const platform::Json* params = platform::objectMember(answer.reply, "params")) {
      noted.status = platform::stringOr(*params, "status");
      noted.reopen = platform::stringOr(*params, "reopen_flag") == "0";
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
    } else if (answer.command == "query" && answer.taken && (answer.status == "03" || answer.reopen)) {
      paid = false;
    }
  }
  return "";
}

}  // namespace qvfuzz
