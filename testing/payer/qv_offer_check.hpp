#pragma once
// What a pay commits to against what the payer saw of the offers when tapping Pay: the
// amount on show is the amount text of the promotion option the pay names, or no option's
// amount at all (the order's amount stands) when it names none; and the pay names a
// promotion option and an instalment plan exactly when the payer sees one chosen, that is
// with the offer switched on and open and its row showing that option. The payer check looks at the
// window each time the payer can act and hands this check every pay the server was sent.
//
//   qvtest::OfferCheck offers;
//   offers.look(window);                 // the payer can act: what the offers show now
//   offers.replied(reply);               // each reply the server sent: the pay commands it names
//   ... the payer taps Pay, the server is sent the pay ...
//   if (offers.isPay(command)) EXPECT_EQ(offers.paid(params), "");  // "" when the pay names what the last look showed
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "platform/ui/view.hpp"

namespace qvtest {

class OfferCheck {
 public:
  // Notes what the window shows of the offers now, and every option and plan the screens
  // were given so far (the offers' own, the panel's lists and coupon, refreshed plans).
  void look(const platform::ViewRef& window);
  // What is wrong with a pay that names these params, against the last look; "".
  std::string paid(const platform::Json& params) const;
  // Notes the pay commands a reply of the server names: the action of its pay button
  // ("rules_button", "followrules_button", "openrules_button"), which the confirmation
  // screen's Next sends.
  void replied(const platform::Json& reply);
  // Whether a request of that command is a pay: the account screen's "pay", or a pay
  // command a reply named. Other requests carry pay fragments too (a change of card on
  // the account screen sends "rules" with "pay_type"), and commit to no offer.
  bool isPay(const std::string& command) const;

 private:
  struct Offer {
    unsigned type = 0;  // QVPromotionView's: 0 promotion, 1 instalment
    std::string name;   // the member the pay names its option by
    bool chosen = false;
    std::string row;     // the option row's text
    std::string amount;  // the amount line's text, trimmed; "" when none shows
  };
  void learn(const platform::Json& options);
  // The amount texts (trimmed) of the options given with that value and label.
  std::vector<std::string> amountsOf(const std::string& value, const std::string& label) const;

  std::vector<Offer> offers_;
  std::vector<platform::Json> known_;
  std::vector<std::string> payCommands_{"pay"};
};

}  // namespace qvtest
