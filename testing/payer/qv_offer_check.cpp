/*
 * Checks that a pay request commits to the offers the payer last saw. `look` replaces the list of
 * visible offers on each call, but adds to `known_`, the options gathered from every source so
 * far, without ever clearing it. Hidden views still contribute options to that list. `replied`
 * grows the set of commands that count as a pay, and `paid` compares a pay's params with the
 * latest look against the known options, returning the first mismatch as text.
 */
#include "testing/payer/qv_offer_check.hpp"

#include <algorithm>

#include "platform/ui/label.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/screens/qv_promotion_pannel_pages.hpp"
#include "plugin/screens/qv_promotion_pannel_view_controller.hpp"
#include "plugin/views/qv_promotion_view.hpp"

namespace qvtest {
namespace {

using platform::Json;

// Trims only spaces, not other whitespace; all spaces, or empty, gives "".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A missing or non-string member reads as "".
std::string textOf(const Json& object, const char* key) {
  const Json* value = platform::member(object, key);
  return value && value->is_string() ? value->get<std::string>() : "";
}

Json optionsOf(const Json& object) {
  const Json* options = platform::member(object, "options");
  return options ? *options : Json();
}

// On screen as the payer sees it: in the window, neither it nor a view holding it hidden
// or clear.
bool onShow(const platform::View& view) {
  if (!view.window()) return false;
  for (const platform::View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() <= 0) return false;
  return true;
}

}  // namespace

// Each action is added once; a reply without params, or a button without an action, adds nothing.
void OfferCheck::replied(const Json& reply) {
  const Json* params = platform::objectMember(reply, "params");
  if (!params) return;
  for (const char* button : {"rules_button", "followrules_button", "openrules_button"}) {
    const Json* named = platform::objectMember(*params, button);
    const std::string action = named ? textOf(*named, "action") : "";
    if (!action.empty() && std::find(payCommands_.begin(), payCommands_.end(), action) == payCommands_.end())
      payCommands_.push_back(action);
  }
}

bool OfferCheck::isPay(const std::string& command) const {
  return std::find(payCommands_.begin(), payCommands_.end(), command) != payCommands_.end();
}

// Duplicates are found by whole-object equality, and non-object entries are skipped, so a changed
// option is kept beside its old form.
void OfferCheck::learn(const Json& options) {
  if (!options.is_array()) return;
  for (const auto& option : options)
    if (option.is_object() && std::find(known_.begin(), known_.end(), option) == known_.end()) known_.push_back(option);
}

// Each amount is the trimmed join of rel_label and rel_value, e.g. "" and "5.00 " give "5.00"; one
// value and label may yield several.
std::vector<std::string> OfferCheck::amountsOf(const std::string& value, const std::string& label) const {
  std::vector<std::string> amounts;
  for (const auto& option : known_)
    if (textOf(option, "value") == value && textOf(option, "label") == label)
      amounts.push_back(trimmed(textOf(option, "rel_label") + textOf(option, "rel_value")));
  return amounts;
}

// Options are learnt before the visibility test, so an offer off screen still teaches what it was
// given.
void OfferCheck::look(const platform::ViewRef& window) {
  offers_.clear();
  if (const auto& plans = QVDataContainer::instance()->updatedInstalment) learn(optionsOf(*plans));
  for (const auto& view : platform::uitest::findAll<QVPromotionView>(window)) {
    const Json& content = view->promotionContent();
    learn(optionsOf(content));
    if (const Json* items = platform::member(content, "items"); items && items->is_array())
      for (const auto& item : *items) learn(optionsOf(item));
    if (auto pannel = std::dynamic_pointer_cast<QVPromotionPannelViewController>(view->myPannel()); pannel && pannel->myContentView()) {
      for (const auto& [type, list] : pannel->myContentView()->myListControllers()) learn(list->myDataSource);
      if (const auto& coupon = pannel->myContentView()->couponView()) learn(Json::array({coupon->myCouponDic}));
    }
    if (!onShow(*view)) continue;
    Offer offer;
    offer.type = view->promotionViewType();
    offer.name = textOf(content, "name");
    // Switched on and open: the switch alone, over a closed view, shows no option chosen.
    offer.chosen = view->checkBox()->selected() && view->frame().height() > QVPromotionView::kHideHeight;
    offer.row = view->optionRow()->textLabel()->text();
    // An amount is noted only for a chosen offer whose amount label itself is on show; otherwise
    // it stays "".
    if (const auto& amount = view->amountLabel(); amount && offer.chosen && onShow(*amount)) offer.amount = trimmed(amount->displayedText());
    offers_.push_back(std::move(offer));
  }
}

// Offers without a name are skipped, and the first mismatch found is returned; "" means every
// named offer agrees.
std::string OfferCheck::paid(const Json& params) const {
  for (const auto& offer : offers_) {
    if (offer.name.empty()) continue;
    const Json* named = platform::member(params, offer.name.c_str());
    const bool promotion = offer.type == QVPromotionView::kPromotion;
    const std::string what = promotion ? "promotion option" : "instalment plan";
    if (!named) {
      if (promotion && offer.chosen && !offer.amount.empty())
        return "the amount on show is \"" + offer.amount + "\", but the pay names no promotion option";
      if (offer.chosen && !offer.row.empty()) return "the payer sees the " + what + " \"" + offer.row + "\" chosen, but the pay names none";
      continue;
    }
    // A non-string member is compared as its JSON text, so 3 reads "3".
    const std::string value = named->is_string() ? named->get<std::string>() : named->dump();
    if (!offer.chosen) return "the pay names the " + what + " \"" + value + "\", but the payer sees none chosen";
    // The options the screens were given with that value under the label on show; the
    // server may have sent one twice, with other amounts.
    const auto amounts = amountsOf(value, offer.row);
    if (amounts.empty()) return "the pay names the " + what + " \"" + value + "\", but the payer sees \"" + offer.row + "\" chosen";
    // Only promotions are checked by amount; for an instalment plan, finding the value under the
    // row's label is enough.
    if (promotion && std::find(amounts.begin(), amounts.end(), offer.amount) == amounts.end())
      return "the amount on show is \"" + offer.amount + "\", but the promotion option the pay names shows \"" + amounts.front() + "\"";
  }
  return "";
}

}  // namespace qvtest
