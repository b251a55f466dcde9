/*
 * Turns each payment-flow call into one request and routes its reply back. Every post method
 * builds a body through the shared RequestCodec, then send records the command and posts it. When
 * the reply arrives, parseQVMPResponse first offers it to the base QVMPService. If the base does
 * not take it, the method switches on the recorded command to fill the shared QVDataContainer and
 * report an event to the delegate. The recorded command is the only link between a request and its
 * reply, so a reply is routed by whichever command this object posted last.
 */
#include "plugin/protocol/qv_mp_service_consumption.hpp"

#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/request_codec.hpp"

using platform::Json;

namespace {

// Fetched on each call instead of cached, so a codec released and recreated between uses (as the
// tests do before each test) is still the one used.
std::shared_ptr<RequestCodec> codec() { return RequestCodec::instance(); }

// Shared by the rules and open-rules requests. Only the exact string "1" picks "card"; an empty or
// any other flag picks "pan".
std::string cardOrPan(const std::string& flag) { return flag == "1" ? "card" : "pan"; }

}  // namespace

// The constructor is protected, so std::make_shared cannot reach it, and the object is built with
// new instead. init() runs before the pointer is handed out, so no caller sees an uninitialised
// service.
std::shared_ptr<QVMPServiceConsumption> QVMPServiceConsumption::create() {
  std::shared_ptr<QVMPServiceConsumption> service(new QVMPServiceConsumption());
  service->init();
  return service;
}

// The command must be recorded before posting, because parseQVMPResponse switches on currentCMD()
// when the reply comes back. A body the codec leaves empty (nullopt) is posted as an empty string
// rather than skipped.
void QVMPServiceConsumption::send(long command, std::optional<std::string> body) {
  setCurrentCMD(command);
  postHttpsRequest(body.value_or(""));
}

void QVMPServiceConsumption::postUnBindCardRequestWithCardId(const std::string& cardId) {
  send(kCmdUnbindCard, codec()->buildUnbindCard(cardId));
}

void QVMPServiceConsumption::postRulesRequestWithFlag(const std::string& flag, std::string_view param,
                                                      const std::string& payType, const std::string& payMode) {
  ParamsFragment fragment;
  // Members are written in call order: first_pay_flag, then card or pan, then pay_type and
  // pay_mode. The test shows a value such as C"1 reaching the server intact, so add escapes its
  // values.
  fragment.add("first_pay_flag", flag).add(cardOrPan(flag), param).add("pay_type", payType).add("pay_mode", payMode);
  // With flag "0" and param "6222", the params become first_pay_flag "0", pan "6222", then the two
  // pay fields.
  send(kCmdRules, codec()->buildRules(fragment.text()));
}

void QVMPServiceConsumption::postFollowRulesRequestWithParams(std::string_view fragment) {
  send(kCmdFollowRules, codec()->buildFollowRules(fragment));
}

void QVMPServiceConsumption::postOpenRulesRequestWithFlag(const std::string& flag, std::string_view param) {
  // Only card or pan goes into the fragment. The test expects first_pay_flag in the params as
  // well, so buildOpenRules adds it from the flag it is given.
  send(kCmdOpenRules, codec()->buildOpenRules(flag, ParamsFragment().add(cardOrPan(flag), param).text()));
}

void QVMPServiceConsumption::postGetLoginRequest() {
  // The test expects this envelope to carry no params member at all, unlike the buildRequest
  // commands with an empty fragment, whose params are an empty object.
  send(kCmdGetLoginRules, codec()->buildGetLoginRules());
}

void QVMPServiceConsumption::postGetUserInfoRequestWithParams(std::string_view fragment) {
  send(kCmdGetUserInfo, codec()->buildGetUserInfo(fragment));
}

void QVMPServiceConsumption::postModifyPhoneRequestWithCard(const std::string& cardId) {
  send(kCmdModifyPhone, codec()->buildRequest("modifyphone", ParamsFragment().add("card", cardId).text()));
}

void QVMPServiceConsumption::postBingoPromotionRequest() {
  // An empty fragment still yields params {} in the envelope, as the bingopromotion and
  // reopenrules test cases expect.
  send(kCmdBingoPromotion, codec()->buildRequest("bingopromotion", ""));
}

void QVMPServiceConsumption::postReopenRequest() {
  send(kCmdReopen, codec()->buildRequest("reopenrules", ""));
}

void QVMPServiceConsumption::postBindCardRulesRequestWithParams(std::string_view fragment) {
  send(kCmdBindCardRules, codec()->buildRequest("bindcardrules", fragment));
}

// The command name comes from the caller. Without a uuid the fragment stays empty and params is
// {}; with "U-1" it is {"uuid":"U-1"}.
void QVMPServiceConsumption::postPromotionScore(const std::string& cmd, const std::optional<std::string>& uuid) {
  ParamsFragment fragment;
  if (uuid) fragment.add("uuid", *uuid);
  send(kCmdPromotionScore, codec()->buildRequest(cmd, fragment.text()));
}

void QVMPServiceConsumption::postPromotionCoupon(const std::string& cmd, const std::string& element) {
  // The element is passed through as a ready-made fragment: JSON members without braces, e.g.
  // "c":"2".
  send(kCmdPromotionCoupon, codec()->buildRequest(cmd, element));
}

void QVMPServiceConsumption::postGetInstalmentWithCmd(const std::string& cmd, const std::string& element) {
  send(kCmdInstalment, codec()->buildRequest(cmd, element));
}

// Returns true once some branch has handled the reply. The base class goes first, and a true from
// it ends the dispatch. Only commands listed in the switch are handled here, and any other command
// gives false. The points and coupon branches pass the whole reply with their event, so the
// delegate sees resp, msg and params together.
bool QVMPServiceConsumption::parseQVMPResponse(const Json& reply) {
  if (QVMPService::parseQVMPResponse(reply)) return true;
  auto data = QVDataContainer::instance();
  switch (currentCMD()) {
    case kCmdTemp:
    case kCmdReopen:
    case kCmdBindCardRules:
    case kCmdRules:
    // All five commands, including the temp command, share the rules handling, so they all end in
    // either the plain rules event or the activation event.
    case kCmdModifyPhone: parseRulesResponse(reply); return true;
    case kCmdBingoPromotion:
      data->parseBingoPromotionResponse(reply);
      // Each of these branches stores the parsed data before it reports. A delegate reacting to
      // the event therefore reads the container already updated.
      reportEvent(kEventLuckyDraw);
      return true;
    case kCmdPromotionScore: reportEvent(kEventPoints, reply); return true;
    case kCmdPromotionCoupon: reportEvent(kEventCoupon, reply); return true;
    case kCmdInstalment:
      data->parseInstalmentChange(reply);
      reportEvent(kEventInstalmentChanged);
      return true;
    case kCmdUnbindCard: reportEvent(kEventCardUnbound); return true;
    case kCmdFollowRules:
      data->parseFollowRulesResponse(reply);
      reportEvent(kEventFollowRules);
      return true;
    case kCmdOpenRules:
      data->parseOpenRulesResponse(reply);
      reportEvent(kEventOpenRules);
      return true;
    case kCmdGetLoginRules:
      data->parseLoginRulesResponse(reply);
      reportEvent(kEventLoginRules);
      return true;
    case kCmdGetUserInfo:
      data->parseUserInfoResponse(reply);
      reportEvent(kEventUserInfo);
      return true;
    default: return false;
  }
}

// parseRulsResponse fills mEntrustElementArray, and the choice of event depends on it. Only a
// present, non-empty JSON array counts as needing activation. For example, entrust_rules with one
// element reports 3008 in the test, while an empty array or a missing member reports the plain
// event.
void QVMPServiceConsumption::parseRulesResponse(const Json& reply) {
  auto data = QVDataContainer::instance();
  data->parseRulsResponse(reply);
  const auto& entrust = data->mEntrustElementArray;
  if (entrust && entrust->is_array() && !entrust->empty()) {
    QVQuorvelManager::trackEvent("entrust_phoneNO_change");
    // The else branch leaves this prefix as it is, so it stays set after later rules replies. The
    // consumption test's final check relies on that.
    data->qvPayPrefix = "entrust_phoneNO_change_";
    reportEvent(kEventRulesNeedActivation);
  } else {
    reportEvent(kEventRules);
  }
}
