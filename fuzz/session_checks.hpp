#pragma once
// What the session fuzz entry checks over a whole session beside the payer check, from
// what the server answered and what the payer did: one payment, one pay command, and none
// once the server has reported the payment taken; a pay command only after the payer ticked
// every box marked "required" that was on screen; a change of phone for the card being paid
// with; the host's result data from the outcome it reports, and no "cancel" for a payment
// the server took. It reads the server's answers as the entry makes them while the session
// runs, and the payer's actions as the entry does them.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "testing/payment_server/payment_server.hpp"

namespace qvfuzz {

class PayLog {
 public:
  // Notes the server's answer to a request of `command` with these params (from the
  // server's thread).
  void answered(const std::string& command, const qvtest::PaymentStep& answer,
                const platform::Json& params = platform::Json::object());
  // Notes an action of the payer's: whether it left unticked a box marked "required" that
  // the payer could reach, and whether every request sent before it had been answered
  // (else a request noted after it may still be one an earlier action caused).
  void payerActed(bool requiredBoxUnticked, bool settled);

  // A pay command ("pay", or a named one as "paylimited") after one the server took
  // (a whole reply with "resp" "00"), with no end of that payment in between (a query
  // that reports it failed, "03", or asks to start again, "reopen_flag" "0", in a whole
  // reply or a refusal); or any pay command after a query reported the payment taken
  // ("status" "00"): the fault, or "".
  std::string secondPay() const;
  // A pay command whose cause, the payer's last action before it, left a box marked
  // "required" unticked: the fault, or "". Where requests were on their way at that
  // action, every action since the last one that had none must have left one so.
  std::string payWithoutRequiredBoxes() const;
  // A change of phone ("modifyphone") whose "card" is not the typed card number ("pan")
  // that the last choice of a card (a rules request the server took) named: the fault, or
  // "". After a bound card's choice ("card") it is not judged: the screens may have kept
  // the card before it, with no sign of that here.
  std::string changeForAnotherCard() const;
  // The host's results ({"code", "data"}): "cancel" after a query reported the payment
  // taken; data other than "" or the "reserved" of a query answered since the last pay
  // command (the outcome's own attempt). The fault, or "".
  std::string resultFault(const std::vector<platform::Json>& results) const;

 private:
  struct Answer {
    std::string command;
    bool taken = false;
    std::string status;  // a query's "status"
    bool reopen = false;
    bool paidOutcome = false;  // a query reply that reports the payment taken
    std::string card;          // "card:<id>" or "pan:<number>" the request named, or ""
    std::string reserved;      // a query reply's "reserved" text
    bool hasReserved = false;
  };
  struct Action {
    std::size_t answersBefore;
    bool requiredBoxUnticked;
    bool settled;
  };
  mutable std::mutex mutex_;
  std::vector<Answer> answers_;
  std::vector<Action> actions_;
};

}  // namespace qvfuzz
