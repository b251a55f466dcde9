/*
 * Runs one protocol exchange at a time with the payment server. A post method records the command
 * in currentCMD_, builds the ciphered request through the RequestCodec singleton and hands it to
 * the QVHttpsConnect transport. The transport calls back with bytes or a failure. The callbacks
 * decipher and parse the reply, then use later to defer the matching handler to a later main-loop
 * turn. Successful payment commands (pre-command and request) start outcome polling: a query
 * re-posted every kRequeryDelay seconds inside a kQueryWindow-second window. Results go to the
 * session model singleton and, as one event or error type, to the weakly held delegate. Objects
 * must come from create(), because init needs the shared owner.
 */
#include "plugin/protocol/qv_mp_service.hpp"

#include "platform/foundation/deploy_mode.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/sandbox.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_json_service.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/protocol/request_codec.hpp"

using platform::Json;

namespace {

// Looked up each time it is called, so the text follows the table cached at that moment.
std::string localized(int id) { return QVLocale::instance()->getStringById(id); }

// What the transport reads from the session model at each post.
QVHttpsSession sessionFacts() {
  // An absent mode goes as the empty text, and the network error text is taken in the current
  // language each time the transport calls this.
  auto data = QVDataContainer::instance();
  return QVHttpsSession{.mode = data->mMode.value_or(""),
                        .server = data->mServer,
                        .sessionId = data->mSessionId,
                        .validUrlIndex = data->validUrlIndex,
                        .networkErrorText = localized(12002)};
}

// When the reply has no "params" member, a reference to a function-level static empty object is
// returned, so the caller's reference stays valid after return.
const Json& replyParams(const Json& reply) {
  static const Json empty = Json::object();
  const Json* params = platform::objectMember(reply, "params");
  return params ? *params : empty;
}

}  // namespace

// The constructor is protected, and init runs only once the shared_ptr owns the object.
// shared_from_this inside a constructor would find no owner and fail.
std::shared_ptr<QVMPService> QVMPService::create() {
  std::shared_ptr<QVMPService> service(new QVMPService());
  service->init();
  return service;
}

void QVMPService::init() {
  _httpConnection = QVHttpsConnect::create(sessionFacts);
  // Hands the transport this object as its delegate, so transport callbacks land in
  // httpsRecvDataFinished and httpsConnectFailed.
  _httpConnection->delegate = std::static_pointer_cast<QVHttpsConnectDelegate>(shared_from_this());
}

// By now weak_from_this has expired, so handlers already queued through later do nothing.
QVMPService::~QVMPService() { endSession(); }

// ended_ is set first. postHttpsRequest and every deferred handler check it, so from here on
// nothing is sent or reported, even by a timer that has already fired.
void QVMPService::endSession() {
  ended_ = true;
  stopQueryTimer();
  if (requeryTimer_) requeryTimer_->invalidate();
  if (_httpConnection) _httpConnection->cancelConnection();
}

// True while any of three things is pending: the transport's request, the query window, or a
// scheduled re-query.
bool QVMPService::busy() const {
  return (_httpConnection && !_httpConnection->isFinished()) || (_queryTimer && _queryTimer->isValid()) ||
         (requeryTimer_ && requeryTimer_->isValid());
}

// Requests.

std::string QVMPService::initFragment(const std::string& tn, const std::string& uid, const std::string& locale,
                                      const std::string& terminalVersion, const std::string& terminalResolution,
                                      const std::string& osName, const std::string& osVersion,
                                      const std::string& deviceMode, const std::string& terminalType,
                                      const std::string& systemType, const std::string& timeZone,
                                      const std::string& networkMode) {
  // The "serverHost" value is the base64 of the configured server, or of the production base when
  // none is set. appId, package and the call stack are added only when present. imsi, tel and
  // baseband_version always go as empty texts.
  auto data = QVDataContainer::instance();
  ParamsFragment fragment;
  fragment.add("tn", tn)
      .add("user", uid)
      .add("uid", QVUtils::readUserIdFromFile("UserId").value_or(""))
      .add("locale", locale)
      .add("terminal_version", terminalVersion)
      .add("terminal_resolution", terminalResolution)
      .add("os_name", osName)
      .add("os_version", osVersion)
      .add("device_model", deviceMode)
      .add("terminal_type", terminalType)
      .add("root", systemType)
      .add("time_zone", timeZone)
      .add("network_mode", networkMode)
      .add("serverHost", platform::base64Encode(data->mServer.value_or(QVServiceURL::productionBase())));
  if (data->mAppId) fragment.add("appId", *data->mAppId);
  if (const auto& package = platform::AppSandbox::current().bundleIdentifier()) fragment.add("package", *package);
  fragment.add("imsi", "").add("tel", "").add("baseband_version", "");
  if (data->callStack) fragment.add("calll_stack", *data->callStack);
  return std::string(fragment.text().view());
}

void QVMPService::postInitRequestWithTn(const std::string& tn, const std::string& uid, const std::string& locale,
                                        const std::string& terminalVersion, const std::string& terminalResolution,
                                        const std::string& osName, const std::string& osVersion,
                                        const std::string& deviceMode, const std::string& terminalType,
                                        const std::string& systemType, const std::string& timeZone,
                                        const std::string& networkMode) {
  // The command must be recorded before posting, because parseQVMPResponse chooses the reply
  // handler by currentCMD_. If buildInit fails, the empty text is posted.
  currentCMD_ = kCmdInit;
  const std::string fragment = initFragment(tn, uid, locale, terminalVersion, terminalResolution, osName, osVersion,
                                            deviceMode, terminalType, systemType, timeZone, networkMode);
  postHttpsRequest(RequestCodec::instance()->buildInit(fragment).value_or(""));
}

void QVMPService::postSmsRequestWithFlag(const std::string&, std::string_view params) {
  currentCMD_ = kCmdSms;
  postHttpsRequest(RequestCodec::instance()->buildRequest("sms", params).value_or(""));
}

void QVMPService::postQueryRequest(std::string_view fragment) {
  currentCMD_ = kCmdQuery;
  postHttpsRequest(RequestCodec::instance()->buildRequest("query", fragment).value_or(""));
}

// A new attempt starts: the host must only ever get the data of the outcome it is told,
// never a failed attempt's.
void QVMPService::forgetLastOutcome() { QVDataContainer::instance()->reserved.reset(); }

// Both this method and postRequestWithCmd clear the last result data before posting. A success
// reply to either does not report at once; it starts outcome polling through
// startQueryWithResponse.
void QVMPService::postPreCmd(const std::string& cmd, std::string_view elements) {
  forgetLastOutcome();
  currentCMD_ = kCmdPreCmd;
  postHttpsRequest(RequestCodec::instance()->buildRequest(cmd, elements).value_or(""));
}

void QVMPService::postRequestWithCmd(const std::string& cmd, std::string_view elements) {
  forgetLastOutcome();
  currentCMD_ = kCmdRequest;
  postHttpsRequest(RequestCodec::instance()->buildRequest(cmd, elements).value_or(""));
}

// A success reply to kCmdTemp reaches the default branch of parseQVMPResponse, which returns false
// and reports nothing unless a subclass overrides it.
void QVMPService::postTempRequestWithCmd(const std::string& cmd, std::string_view elements) {
  currentCMD_ = kCmdTemp;
  postHttpsRequest(RequestCodec::instance()->buildRequest(cmd, elements).value_or(""));
}

// After endSession the hex is dropped without notice.
void QVMPService::postHttpsRequest(const std::string& hex) {
  if (!ended_) _httpConnection->postMessage(hex);
}

// Replies.

void QVMPService::later(std::function<void(QVMPService&)> handler) {
  platform::RunLoop::main().post([weak = weak_from_this(), handler = std::move(handler)] {
    if (auto self = weak.lock(); self && !self->ended_) handler(*self);
  });
}

// The body is rejected as unusable when it is not valid UTF-8, cannot be deciphered, does not
// parse, or is not a JSON object. A parsed non-object first goes through QVJsonService::wipeTexts.
// An accepted reply is kept in a shared holder, so the deferred handler still has it after this
// function returns.
void QVMPService::httpsRecvDataFinished(const platform::net::Bytes& data) {
  const std::string body(data.begin(), data.end());
  auto text = platform::isValidUtf8(body) ? RequestCodec::instance()->decryptResponse(body) : std::nullopt;
  if (!text) {
    later([](QVMPService& self) { self.handleResponseFormatError(); });
    return;
  }
  auto parsed = QVJsonService::instance()->parseJsonString(text->view());
  if (!parsed || !parsed->is_object()) {
    if (parsed) QVJsonService::wipeTexts(*parsed);
    later([](QVMPService& self) { self.handleResponseFormatError(); });
    return;
  }
  const auto kept = std::make_shared<QVWipedReply>(std::move(*parsed));
  const Json* reply = &kept->value();
  if (QVUtils::succeed(platform::stringMember(*reply, "resp"))) {
    later([kept](QVMPService& self) { self.parseQVMPResponse(kept->value()); });
    return;
  }
  // A refusal becomes an error object with the server's "resp" as code and "msg" as message, plus
  // "reopen_flag" when the reply's params carry one.
  Json error = {{"code", platform::stringOr(*reply, "resp")}, {"message", platform::stringOr(*reply, "msg")}};
  if (auto reopen = platform::stringMember(replyParams(*reply), "reopen_flag")) error["reopen_flag"] = *reopen;
  later([error = std::move(error)](QVMPService& self) { self.handleResponseError(error); });
}

void QVMPService::httpsConnectFailed(const std::string& reason) {
  later([reason](QVMPService& self) { self.handleNetworkError(reason); });
}

void QVMPService::handleResponseFormatError() { reportError(kErrorUnusableReply, std::nullopt); }

// The transport's reason "401" maps to kErrorUnauthorized; any other reason maps to kErrorNetwork.
void QVMPService::handleNetworkError(const std::string& reason) {
  reportError(reason == "401" ? kErrorUnauthorized : kErrorNetwork, std::nullopt);
}

// The refused-for-good code is checked before the reopen flag, so a reply carrying both reports
// kErrorRefusedForGood. Only a reopen_flag of exactly "0" asks for a reopen; an absent flag or any
// other value gives kErrorRefused.
void QVMPService::handleResponseError(const Json& error) {
  const std::string message = platform::stringOr(error, "message");
  if (platform::stringOr(error, "code") == kRespRefusedForGood) {
    reportError(kErrorRefusedForGood, message);
  } else if (platform::stringMember(error, "reopen_flag") == "0") {
    reportError(kErrorReopenNeeded, message);
  } else {
    reportError(kErrorRefused, message);
  }
}

bool QVMPService::parseQVMPResponse(const Json& reply) {
  switch (currentCMD_) {
    case kCmdInit: parseInitResponse(reply); return true;
    case kCmdSms: parseSmsResponse(reply); return true;
    case kCmdQuery: parseQueryResponse(reply); return true;
    case kCmdPreCmd:
    case kCmdRequest: startQueryWithResponse(reply); return true;
    default: return false;
  }
}

// The session model takes the reply first. A "secret" in params becomes the codec's session key
// for later requests, and then one of the three init events is reported.
void QVMPService::parseInitResponse(const Json& reply) {
  QVDataContainer::instance()->parseInitResponse(reply);
  const Json& params = replyParams(reply);
  if (auto secret = platform::stringMember(params, "secret")) RequestCodec::instance()->setSessionKey(*secret);
  const Json* upgrade = platform::objectMember(params, "upgrade_info");
  const std::string type = upgrade ? platform::stringOr(*upgrade, "type") : std::string();
  // An unknown or absent upgrade type would leave the start screen waiting for ever;
  // it counts as "no upgrade".
  if (type == kUpgradeTypeOffered) {
    reportEvent(kEventUpgradeOffered);
  } else if (type == kUpgradeTypeRequired) {
    reportEvent(kEventUpgradeRequired);
  } else {
    reportEvent(kEventInitDone);
  }
}

void QVMPService::parseSmsResponse(const Json&) { reportEvent(kEventSmsSent); }

// The reply's params become the query fragment and are saved in queryRequest_, so every re-query
// sends the same text. The window starts after the first query is posted.
void QVMPService::startQueryWithResponse(const Json& reply) {
  queryRequest_ = dictionaryToJson(replyParams(reply));
  postQueryRequest(queryRequest_);
  startQueryTimer();
}

// "reserved" is stored before anything else, so the host gets it whatever the outcome. The reopen
// flag is checked before the status and wins over it.
void QVMPService::parseQueryResponse(const Json& reply) {
  auto data = QVDataContainer::instance();
  const Json& params = replyParams(reply);
  if (auto reserved = platform::stringMember(params, "reserved")) data->reserved = reserved;
  if (platform::stringMember(params, "reopen_flag") == "0") {
    stopQueryTimer();
    reportError(kErrorReopenNeeded, platform::stringOr(params, "fail_msg"));
    return;
  }
  const std::string status = platform::stringOr(params, "status");
  if (status == kQueryStatusSucceeded) {
    stopQueryTimer();
    data->parseQueryResponse(reply);
    reportEvent(kEventPaymentSucceeded);
  } else if (status == kQueryStatusPending) {
    // While the window is open, a pending status schedules another query kRequeryDelay seconds
    // later. With the 60-second window and the 1-second delay, that is about one query per second
    // plus round-trip time. The timeout is reported only by the first pending reply after the
    // window closes, never by the window timer itself.
    if (!_queryTimeout) {
      requeryTimer_ = platform::RunLoop::main().scheduleWeak<QVMPService>(
          kRequeryDelay, false, shared_from_this(), [](QVMPService& self) { self.startQuery(); });
    } else {
      reportError(kErrorOutcomeTimeout, data->timeoutMsg ? *data->timeoutMsg : localized(12013));
    }
  } else if (status == kQueryStatusFailed) {
    stopQueryTimer();
    reportError(kErrorPaymentFailed, platform::stringOr(params, "fail_msg"));
  } else if (auto d = delegate.lock()) {
    // Any other status ("02" among them) ends the polling without a report.
    d->comunicateToQVMPPollingEndedWithoutReport();
  }
}

// Goes through postQueryRequest, so currentCMD_ is again kCmdQuery when the reply comes.
void QVMPService::startQuery() { postQueryRequest(queryRequest_); }

// The timeout flag is cleared and any earlier window cancelled, so only one window is ever
// running.
void QVMPService::startQueryTimer() {
  _queryTimeout = false;
  stopQueryTimer();
  _queryTimer =
      platform::RunLoop::main().scheduleWeak<QVMPService>(kQueryWindow, false, shared_from_this(),
                                                          [](QVMPService& self) { self.stopQueryTimerWhenTimeout(); });
}

void QVMPService::stopQueryTimer() {
  if (_queryTimer) _queryTimer->invalidate();
  _queryTimer.reset();
}

// Only marks the window as closed; parseQueryResponse reports the timeout on the next pending
// reply.
void QVMPService::stopQueryTimerWhenTimeout() {
  stopQueryTimer();
  _queryTimeout = true;
}

// A non-object gives the empty text. String values go as they stand; any other value goes as its
// JSON text, for example the number 5 as "5" and true as "true".
std::string QVMPService::dictionaryToJson(const Json& dictionary) {
  ParamsFragment fragment;
  if (!dictionary.is_object()) return "";
  for (const auto& [name, value] : dictionary.items()) {
    fragment.add(name, value.is_string() ? value.get_ref<const std::string&>() : value.dump());
  }
  return std::string(fragment.text().view());
}

// Reports.

void QVMPService::reportEvent(long event) {
  if (auto d = delegate.lock()) d->comunicateToQVMPDidSucceedWithEvent(event);
}

void QVMPService::reportEvent(long event, const Json& data) {
  if (auto d = delegate.lock()) d->comunicateToQVMPDidSucceedWithEvent(event, data);
}

void QVMPService::reportError(long errorType, const std::optional<std::string>& error) {
  if (auto d = delegate.lock()) d->comunicateToQVMPDidFailWithErrorType(errorType, error);
}

// Session-wide operations.

void QVMPService::releaseCommon() { RequestCodec::release(); }

int QVMPService::keySetFor(const std::string& mode, bool validUrlIndex) {
  return platform::DeployMode(mode).pluginKeySet(validUrlIndex);
}

void QVMPService::nowTestMode(const std::string& mode) { nowTestMode(mode, false); }

// keyType is passed on as the valid-url-index choice of keySetFor.
void QVMPService::nowTestMode(const std::string& mode, bool keyType) {
  RequestCodec::instance()->selectKeySet(keySetFor(mode, keyType));
}

// An absent text stays absent and nothing is enciphered.
std::optional<std::string> QVMPService::encryptString(const std::optional<std::string>& text) const {
  if (!text) return std::nullopt;
  return _cryptUtil.encrypt(*text);
}

// Both an absent hex and a failed decipher give an absent result.
std::optional<std::string> QVMPService::decryptString(const std::optional<std::string>& hex) const {
  if (!hex) return std::nullopt;
  auto text = _cryptUtil.decrypt(*hex);
  if (!text) return std::nullopt;
  return std::string(text->view());
}

// An absent pay mode, or an encipher that gives no result, stores the plain "1".
void QVMPService::storageUserDefaultPayMode(const std::optional<std::string>& payMode) const {
  QVUtils::writeUserIdToFile(encryptString(payMode).value_or("1"), "UserDefaultPayMode");
}

// Falls back to "1" when the file gives no text or the text does not decipher.
std::string QVMPService::userDefaultPayMode() const {
  return decryptString(QVUtils::readUserIdFromFile("UserDefaultPayMode")).value_or("1");
}
