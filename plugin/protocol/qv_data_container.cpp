/*
 * Holds the payment session model as one process-wide shared instance and fills its fields from
 * server replies. instance() builds the model on demand and loads its resource bundle; destory
 * drops it so the next instance() starts afresh; existing() returns it without building one. Each
 * parse method takes the reply's "params" object and runs copyMembers over a table from reply keys
 * to member pointers, so every listed field is overwritten and a missing or wrongly typed key
 * clears what an earlier reply left. Results reach the host's delegate through resultReport.
 */
#include "plugin/protocol/qv_data_container.hpp"

#include <cctype>

#include "plugin/protocol/qv_utils.hpp"

using platform::Json;

namespace {

// Never destroyed: a screen that outlives main (held by a pending toast or timer) may still
// ask for the session model while the program's statics are torn down.
std::shared_ptr<QVDataContainer>& sharedContainer() {
  // The pointer itself is allocated once and never deleted; only the model it holds is replaced or
  // reset.
  static auto* container = new std::shared_ptr<QVDataContainer>();
  return *container;
}

// Replies are read through typed accessors: a member of the wrong type is as good as
// absent, so no reader ever meets a text where it expects an array.
enum class Kind { Text, Secret, Array, Object };
using C = QVDataContainer;

// One table row. The constructor overload picked by the field's type sets the kind; arrays and
// objects share the Value field type, so those rows name their kind explicitly.
struct Copy {
  std::string_view key;
  Kind kind;
  Text C::*text = nullptr;
  C::Value C::*value = nullptr;
  C::SecretText C::*secret = nullptr;
  constexpr Copy(std::string_view k, Text C::*field) : key(k), kind(Kind::Text), text(field) {}
  constexpr Copy(std::string_view k, C::SecretText C::*field) : key(k), kind(Kind::Secret), secret(field) {}
  constexpr Copy(std::string_view k, Kind containerKind, C::Value C::*field)
      : key(k), kind(containerKind), value(field) {}
};

// Every listed member replaces its field, absent members included.
void copyMembers(C& container, const Json& params, std::initializer_list<Copy> copies) {
  for (const auto& copy : copies) {
    if (copy.kind == Kind::Text) {
      // A missing or non-text member leaves the field empty.
      container.*copy.text = platform::stringMember(params, copy.key);
      continue;
    }
    if (copy.kind == Kind::Secret) {
      const Json* member = platform::member(params, copy.key);
      auto& field = container.*copy.secret;
      // The field is emptied first and refilled only from a JSON string, so a number under the key
      // also clears it.
      field.reset();
      if (member && member->is_string()) field.emplace(member->get_ref<const std::string&>());
      continue;
    }
    // Array rows accept only arrays and object rows only objects; a match is copied into the
    // field, anything else clears it.
    const Json* member = copy.kind == Kind::Array ? platform::arrayMember(params, copy.key)
                                                  : platform::objectMember(params, copy.key);
    container.*copy.value = member ? C::Value(*member) : std::nullopt;
  }
}

// Short names that keep the tables below on few lines.
constexpr auto A = Kind::Array;
constexpr auto O = Kind::Object;

// The reply's "params", or an empty object when it has none (every field then clears).
const Json& paramsOf(const Json& reply) {
  // A static empty object, so the returned reference stays valid after the call.
  static const Json empty = Json::object();
  const Json* params = platform::objectMember(reply, "params");
  return params ? *params : empty;
}

}  // namespace

std::shared_ptr<QVDataContainer> QVDataContainer::instance() {
  auto& container = sharedContainer();
  // True on the first call and after destory.
  if (!container) {
    container = std::make_shared<QVDataContainer>();
    // The bundle is read only when the model is made, so a configuration written later is seen
    // only after destory.
    container->initResourceBundle();
  }
  return container;
}

// May return null, and never creates a model.
std::shared_ptr<QVDataContainer> QVDataContainer::existing() { return sharedContainer(); }

void QVDataContainer::destory() { sharedContainer().reset(); }

void QVDataContainer::didFinishedWithResult(const std::string& result) { resultReport(result)(); }

std::function<void()> QVDataContainer::resultReport(const std::string& result) const {
  // The delegate and the report are captured when the closure is made; run later, it reports
  // nothing if the host is gone. For "cancel" with no reserved value the report is
  // {"code":"cancel","data":""}.
  return [delegate = mDelegate, report = Json{{"code", result}, {"data", reserved.value_or("")}}] {
    if (const auto host = delegate.lock()) host->QVPayPluginResult(report);
  };
}

// True only for exactly two characters n and o in any case, as in "NO", "No" or "nO"; a missing
// configuration, a non-object, "N" or "NOPE" all give false.
bool QVDataContainer::standardPluginLoadingIsNo() const {
  if (!BundleConfig || !BundleConfig->is_object()) return false;
  const auto loading = platform::stringMember(*BundleConfig, "StandardPluginLoading");
  if (!loading || loading->size() != 2) return false;
  return std::tolower(static_cast<unsigned char>((*loading)[0])) == 'n' &&
         std::tolower(static_cast<unsigned char>((*loading)[1])) == 'o';
}

// Clears just the two user URLs; the rest of the user info stays.
void QVDataContainer::makeUserInfoClean() {
  UserBindUrl.reset();
  UserServiceUrl.reset();
}

// Session-wide fields from the init reply, including the order, bound cards and session id.
void QVDataContainer::parseInitResponse(const Json& reply) {
  const Json& params = paramsOf(reply);
  copyMembers(*this, params,
              {{"order", A, &C::mOrderInfoArray},       {"risk_info", O, &C::mRiskInfo},
               {"sid", &C::mSessionId},                 {"cards", A, &C::mBindCardArray},
               {"upgrade_info", O, &C::mUpdateInfo},    {"bank_url", &C::mBankUrl},
               {"input_info", A, &C::mInputInfoItem},   {"user_id", &C::mUser_id},
               {"account_info", O, &C::mAccount_info},  {"other_card_info", O, &C::mOtherCard_info},
               {"title", &C::orderViewTitle},           {"init_button", O, &C::orderViewAction},
               {"ad", &C::ADString},                    {"find_pwd_url", O, &C::findPwdUrl},
               {"reg_url", O, &C::RegUrl},              {"pay_tip", &C::warningInfo},
               {"sup_pay_method", &C::limitPayMethod},  {"mer_id", &C::merID}});
  // The user id is remembered across sessions, and only when the reply has one.
  if (const auto uid = platform::stringMember(params, "uid")) QVUtils::writeUserIdToFile(*uid, "UserId");
}

// After the rule fields, the temporary alert boxes are read from the same params.
void QVDataContainer::parseRulsResponse(const Json& reply) {
  const Json& params = paramsOf(reply);
  copyMembers(*this, params,
              {{"rules", A, &C::mPayElementArray},       {"entrust_rules", A, &C::mEntrustElementArray},
               {"pre_cmd", &C::preCmd},                  {"fail_continue", &C::mFailContinue},
               {"title", &C::viewControllerTitle},       {"rules_button", O, &C::actionButton},
               {"service_checkbox", O, &C::serviceCheckBox}, {"bind_card_checkbox", O, &C::bindCardCheckBox},
               {"timeout_msg", &C::timeoutMsg},          {"pan", &C::mMessageBlock},
               {"promotion", O, &C::promotion},          {"instalment", O, &C::instalment},
               {"available_area_codes", A, &C::areaCodes}, {"promotion_change_info", &C::promotionChangeInfo}});
  parseTempAlertWithResponse(params);
}

// Shares most fields with the rules reply but reads its button from "followrules_button"; fields
// it does not list, such as the entrust rules, keep their earlier values.
void QVDataContainer::parseFollowRulesResponse(const Json& reply) {
  const Json& params = paramsOf(reply);
  copyMembers(*this, params,
              {{"rules", A, &C::mPayElementArray},       {"title", &C::viewControllerTitle},
               {"followrules_button", O, &C::actionButton}, {"service_checkbox", O, &C::serviceCheckBox},
               {"bind_card_checkbox", O, &C::bindCardCheckBox}, {"timeout_msg", &C::timeoutMsg},
               {"pan", &C::mMessageBlock},               {"promotion", O, &C::promotion},
               {"instalment", O, &C::instalment}});
  parseTempAlertWithResponse(params);
}

// The open-rules reply fills the same action button from "openrules_button".
void QVDataContainer::parseOpenRulesResponse(const Json& reply) {
  const Json& params = paramsOf(reply);
  copyMembers(*this, params,
              {{"service_checkbox", O, &C::serviceCheckBox}, {"bind_card_checkbox", O, &C::bindCardCheckBox},
               {"timeout_msg", &C::timeoutMsg},          {"title", &C::viewControllerTitle},
               {"openrules_button", O, &C::actionButton}, {"pan", &C::mMessageBlock}});
  parseTempAlertWithResponse(params);
}

// Only the two checkboxes change; every other field keeps its value.
void QVDataContainer::parseLoginRulesResponse(const Json& reply) {
  copyMembers(*this, paramsOf(reply),
              {{"service_checkbox", O, &C::serviceCheckBox}, {"bind_card_checkbox", O, &C::bindCardCheckBox}});
}

// Here the user id comes from "userId", while the init reply uses "user_id"; both write mUser_id.
void QVDataContainer::parseUserInfoResponse(const Json& reply) {
  copyMembers(*this, paramsOf(reply),
              {{"user_info", A, &C::mUserInfo},          {"user_cards", A, &C::mUserCards},
               {"rules", A, &C::mUserRules},             {"bind_url", O, &C::UserBindUrl},
               {"service_url", O, &C::UserServiceUrl},   {"pan", &C::mMessageBlock},
               {"empty_info", &C::userEmptyInfo},        {"userId", &C::mUser_id},
               {"promotion", O, &C::promotion},          {"instalment", O, &C::instalment},
               {"add_card_tip", &C::addCardTip},         {"available_area_codes", A, &C::areaCodes},
               {"promotion_change_info", &C::promotionChangeInfo}});
}

// Fields of the payment result query.
void QVDataContainer::parseQueryResponse(const Json& reply) {
  copyMembers(*this, paramsOf(reply),
              {{"result", A, &C::mPayResultArray},       {"temporary_pay_flag", &C::mTemporaryFlag},
               {"temporary_pay_info", &C::mTemporaryInfo}, {"title", &C::viewControllerTitle},
               {"succ_info", &C::successInfo},           {"pay_msg", &C::paySuccessMessage},
               {"promotion_msg", &C::promotionMessage},  {"instalment_msg", &C::instalmentMessage},
               {"luck_draw_flag", &C::luckRrawFlag}});
}

// Only the lucky-draw promotions change.
void QVDataContainer::parseBingoPromotionResponse(const Json& reply) {
  copyMembers(*this, paramsOf(reply), {{"luck_draw", O, &C::luckPromotions}});
}

// The updated instalment goes to its own field, so the instalment from earlier replies stays as it
// was.
void QVDataContainer::parseInstalmentChange(const Json& reply) {
  copyMembers(*this, paramsOf(reply),
              {{"instalment", O, &C::updatedInstalment}, {"instalment_empty_info", &C::instalmentEmptyInfo}});
}

// Takes params already unwrapped from the reply, unlike the parse methods, and is called only
// after their own copies.
void QVDataContainer::parseTempAlertWithResponse(const Json& params) {
  copyMembers(*this, params,
              {{"restrictPayMsgBox", O, &C::tempAlertBox},
               {"openByCounterMsgBox", O, &C::openAlertBox},
               {"cardExpireMsgBox", O, &C::expiredAlertBox}});
}
