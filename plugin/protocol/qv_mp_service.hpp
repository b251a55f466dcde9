#pragma once
// The plugin's client of the payment server: sends a command, deciphers and checks the
// reply, stores what it carries in the session model, polls for the outcome of payment
// commands, and reports one event or one error type to its delegate on a later turn.
// One request in flight per service object; destroying it cancels the request, the
// query window and a pending re-query, so nothing is sent or reported afterwards.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/proguard_util.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_https_connect.hpp"

// Command ids (currentCMD).
enum QVMPCommand : long {
  kCmdInit = 1000,
  kCmdSms = 1001,
  kCmdQuery = 1002,
  kCmdPreCmd = 1003,
  kCmdRequest = 1004,
  kCmdTemp = 1005,
  kCmdBingoPromotion = 1006,
  kCmdReopen = 1007,
  kCmdBindCardRules = 1008,
  kCmdPromotionScore = 1009,
  kCmdPromotionCoupon = 1010,
  kCmdInstalment = 1011,
  kCmdUnbindCard = 1034,
  kCmdRules = 1035,
  kCmdFollowRules = 1036,
  kCmdOpenRules = 1037,
  kCmdGetLoginRules = 1038,
  kCmdGetUserInfo = 1039,
  kCmdModifyPhone = 1041,
};

// What a reply brought, reported to the delegate's comunicateToQVMPDidSucceedWithEvent.
// 3010-3013 are never reported.
enum QVMPEvent : long {
  kEventUpgradeOffered = 3000,
  kEventUpgradeRequired = 3001,
  kEventInitDone = 3002,
  kEventSmsSent = 3003,
  // The payment or the pre-command went through (query status "00").
  kEventPaymentSucceeded = 3004,
  kEventCardUnbound = 3005,
  kEventRules = 3006,
  kEventLoginRules = 3007,
  // Rules whose payment needs the service activated first.
  kEventRulesNeedActivation = 3008,
  kEventFollowRules = 3009,
  kEventOpenRules = 3014,
  kEventLuckyDraw = 3015,
  kEventUserInfo = 3016,
  // The points and coupon answers come with the whole reply as data.
  kEventPoints = 3017,
  kEventCoupon = 3018,
  kEventInstalmentChanged = 3019,
};

// Why a request failed, reported to comunicateToQVMPDidFailWithErrorType.
enum QVMPErrorType : long {
  // Not decipherable, not JSON or not an object.
  kErrorUnusableReply = 2000,
  // The server said no ("resp" neither "00" nor "21"), in its own words.
  kErrorRefused = 2001,
  // HTTP 401: the session is gone.
  kErrorUnauthorized = 2002,
  // Any other HTTP status, no connection, a refused server trust or no reply in time.
  kErrorNetwork = 2003,
  // "resp" "21": refused for good; the plugin ends after the message.
  kErrorRefusedForGood = 2004,
  // Never reported; the screens pass over 2005 and show 2006 as a system error.
  kErrorIgnored = 2005,
  kErrorSystem = 2006,
  // The outcome query said the payment failed (status "03").
  kErrorPaymentFailed = 2007,
  // The outcome was still pending when the query window closed.
  kErrorOutcomeTimeout = 2008,
  // The server asks for the service to be reopened ("reopen_flag" "0").
  kErrorReopenNeeded = 2011,
};

class QVMPServiceDelegate {
 public:
  virtual ~QVMPServiceDelegate() = default;
  virtual void comunicateToQVMPDidSucceedWithEvent(long event) = 0;
  // The whole reply as data (points and coupon answers).
  virtual void comunicateToQVMPDidSucceedWithEvent(long event, const platform::Json& data) = 0;
  virtual void comunicateToQVMPDidFailWithErrorType(long errorType, const std::optional<std::string>& error) = 0;
  // Optional: the result polling ended on a status that reports nothing, so a screen
  // still waiting on it can end the wait.
  virtual void comunicateToQVMPPollingEndedWithoutReport() {}
};

class QVMPService : public QVHttpsConnectDelegate, public std::enable_shared_from_this<QVMPService> {
 public:
  static constexpr double kQueryWindow = 60.0;
  static constexpr double kRequeryDelay = 1.0;

  // Creates the transport from the session model as it is now.
  static std::shared_ptr<QVMPService> create();
  ~QVMPService() override;

  long currentCMD() const { return currentCMD_; }
  // A request in flight, or the outcome polling of a payment command under way.
  bool busy() const;
  // The session this service served has ended: the request in flight, the query window and
  // a pending re-query stop, and nothing is sent or reported afterwards.
  void endSession();
  std::weak_ptr<QVMPServiceDelegate> delegate;
  const std::string& queryRequest() const { return queryRequest_; }

  void postInitRequestWithTn(const std::string& tn, const std::string& uid, const std::string& locale,
                             const std::string& terminalVersion, const std::string& terminalResolution,
                             const std::string& osName, const std::string& osVersion, const std::string& deviceMode,
                             const std::string& terminalType, const std::string& systemType,
                             const std::string& timeZone, const std::string& networkMode);
  void postSmsRequestWithFlag(const std::string& flag, std::string_view params);
  void postQueryRequest(std::string_view fragment);
  void postPreCmd(const std::string& cmd, std::string_view elements);
  void postRequestWithCmd(const std::string& cmd, std::string_view elements);
  void postTempRequestWithCmd(const std::string& cmd, std::string_view elements);
  void postHttpsRequest(const std::string& hex);

  // The init fragment of those twelve texts, in the order the server reads it.
  static std::string initFragment(const std::string& tn, const std::string& uid, const std::string& locale,
                                  const std::string& terminalVersion, const std::string& terminalResolution,
                                  const std::string& osName, const std::string& osVersion,
                                  const std::string& deviceMode, const std::string& terminalType,
                                  const std::string& systemType, const std::string& timeZone,
                                  const std::string& networkMode);
  // A params fragment of the object's members in their order; a member that is not a
  // text goes as its JSON text.
  static std::string dictionaryToJson(const platform::Json& dictionary);

  // The plugin's exit: destroys the request codec and with it the session key.
  static void releaseCommon();
  // KeySet choice by mode (and whether the launch options carried a valid url index):
  // DeployMode::pluginKeySet.
  static int keySetFor(const std::string& mode, bool validUrlIndex);
  static void nowTestMode(const std::string& mode);
  static void nowTestMode(const std::string& mode, bool keyType);

  std::optional<std::string> encryptString(const std::optional<std::string>& text) const;
  std::optional<std::string> decryptString(const std::optional<std::string>& hex) const;
  void storageUserDefaultPayMode(const std::optional<std::string>& payMode) const;
  std::string userDefaultPayMode() const;

  // Transport callbacks.
  void httpsRecvDataFinished(const platform::net::Bytes& data) override;
  void httpsConnectFailed(const std::string& reason) override;

 protected:
  QVMPService() = default;
  // Creates the transport and becomes its delegate (needs the object's shared owner).
  void init();
  // Success dispatch by currentCMD; true when handled.
  virtual bool parseQVMPResponse(const platform::Json& reply);
  void parseInitResponse(const platform::Json& reply);
  void parseSmsResponse(const platform::Json& reply);
  void parseQueryResponse(const platform::Json& reply);
  void startQueryWithResponse(const platform::Json& reply);
  void handleResponseError(const platform::Json& error);
  void handleResponseFormatError();
  void handleNetworkError(const std::string& reason);
  void startQuery();
  void startQueryTimer();
  void stopQueryTimer();
  void stopQueryTimerWhenTimeout();

  void setCurrentCMD(long command) { currentCMD_ = command; }
  void reportEvent(long event);
  void reportEvent(long event, const platform::Json& data);
  void reportError(long errorType, const std::optional<std::string>& error);
  // Runs the handler on a later turn of the main run loop, unless this object is gone.
  void later(std::function<void(QVMPService&)> handler);

 private:
  // Drops the result data ("reserved") an earlier attempt's outcome left.
  static void forgetLastOutcome();
  long currentCMD_ = 0;
  std::shared_ptr<QVHttpsConnect> _httpConnection;
  crypto::QVPProguardUtil _cryptUtil{0};
  platform::TimerRef _queryTimer;
  platform::TimerRef requeryTimer_;
  bool _queryTimeout = false;
  bool ended_ = false;
  std::string queryRequest_;
};
