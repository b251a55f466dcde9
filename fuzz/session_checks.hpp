#pragma once
// What the session fuzz entry checks over a whole session beside the payer check: one
// payment, one pay command. It reads what the sandbox server answered each request, as
// the entry's replies are made while the session runs.
#include <mutex>
#include <string>
#include <vector>

#include "testing/payment_server/payment_server.hpp"

namespace qvfuzz {

class PayLog {
 public:
  // Notes the server's answer to a request of `command` (from the server's thread).
  void answered(const std::string& command, const qvtest::PaymentStep& answer);
  // A pay command ("pay", or a named one as "paylimited") after one the server took
  // (a whole reply with "resp" "00"), with no end of that payment in between (a query
  // that reports it failed, "03", or asks to start again, "reopen_flag" "0", in a whole
  // reply or a refusal): the fault, or "".
  std::string secondPay() const;

 private:
  struct Answer {
    std::string command;
    bool taken = false;
    std::string status;  // a query's "status"
    bool reopen = false;
  };
  mutable std::mutex mutex_;
  std::vector<Answer> answers_;
};

}  // namespace qvfuzz
