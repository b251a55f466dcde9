#pragma once
// The plugin's session model: the host's launch parameters, the resource bundle and its
// configuration, what the server's replies carried, and the state that screens and cells
// share. One object per plugin session; `destory` at the exit empties it for the next.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/geometry.hpp"
#include "platform/foundation/json.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_pay_plugin_delegate.hpp"
#include "plugin/protocol/qv_text.hpp"

class QVNavController;
class QVPointCell;

// The settings file as one session knows it (plugin/protocol/qv_session_storage.cpp).
struct QVSessionSettings;

class QVDataContainer {
 public:
  // A text that is a secret (a card number): its storage is wiped whenever it is
  // replaced, cleared or released.
  using SecretText = std::optional<crypto::SecureString>;
  // An array or an object of a reply; a member of another type is never stored.
  using Value = std::optional<platform::Json>;

  static std::shared_ptr<QVDataContainer> instance();
  // The live session model, or none: for code that must not start a new one.
  static std::shared_ptr<QVDataContainer> existing();
  static void destory();

  // Loads "PluginResources.bundle" of the host's resources and its "Config.plist":
  // both or neither.
  void initResourceBundle();
  // Sends {"code": result, "data": reserved or ""} to the host's delegate, if it is alive.
  void didFinishedWithResult(const std::string& result);
  // The same report taken aside: it holds the delegate (weakly) and the reserved text, so
  // it can be given after this session is gone, to a host that may open the next one
  // from inside it.
  std::function<void()> resultReport(const std::string& result) const;
  void makeUserInfoClean();
  // The configuration's "StandardPluginLoading" is "no" in any letter case: the plugin
  // shows over the host without a splash.
  bool standardPluginLoadingIsNo() const;

  // Reply parsers: each takes the whole reply and copies the listed members of its
  // "params"; a member that is absent or of an unexpected type clears its field.
  void parseInitResponse(const platform::Json& reply);
  void parseRulsResponse(const platform::Json& reply);
  void parseFollowRulesResponse(const platform::Json& reply);
  void parseOpenRulesResponse(const platform::Json& reply);
  void parseLoginRulesResponse(const platform::Json& reply);
  void parseUserInfoResponse(const platform::Json& reply);
  void parseQueryResponse(const platform::Json& reply);
  void parseBingoPromotionResponse(const platform::Json& reply);
  void parseInstalmentChange(const platform::Json& reply);
  // Takes the params object itself.
  void parseTempAlertWithResponse(const platform::Json& params);

  // Launch parameters and host state.
  Text mTN;
  Text mMode;
  Text mServer;
  std::weak_ptr<QVPayPluginDelegate> mDelegate;
  Text mAppId;
  bool validUrlIndex = false;
  Text callStack;
  Text latitude;
  Text longitude;
  // The host's presenting controller and what the open changed on its window; the exit
  // puts them back.
  std::weak_ptr<platform::ViewController> rootViewController;
  platform::ModalPresentationStyle rootViewControllerPresentationStyle = platform::ModalPresentationStyle::FullScreen;
  std::optional<platform::Color> windowColor;
  std::weak_ptr<QVNavController> navigationController;
  platform::Orientation defaultOrientation = platform::Orientation::Unknown;

  // Configuration.
  Text resourceBundle;  // the bundle's folder
  Value BundleConfig;   // the dictionary of its Config.plist

  // Protocol state.
  Text mSessionId;
  Text reserved;
  Text timeoutMsg;

  // Init reply.
  Value mOrderInfoArray;
  Value mRiskInfo;
  Value mBindCardArray;
  Value mUpdateInfo;
  Text mBankUrl;
  Value mInputInfoItem;
  Text mUser_id;
  Value mAccount_info;
  Value mOtherCard_info;
  Text orderViewTitle;
  Value orderViewAction;
  Text ADString;
  Value findPwdUrl;
  Value RegUrl;
  Text warningInfo;
  Text limitPayMethod;
  Text merID;

  // Rules, follow-rules and message boxes.
  Value mPayElementArray;
  Value mEntrustElementArray;
  Text preCmd;
  Text mFailContinue;
  Text viewControllerTitle;
  Value actionButton;
  Value serviceCheckBox;
  Value bindCardCheckBox;
  SecretText mMessageBlock;
  Value promotion;
  Value instalment;
  Value areaCodes;
  Text promotionChangeInfo;
  Value tempAlertBox;
  Value openAlertBox;
  Value expiredAlertBox;

  // User info.
  Value mUserInfo;
  Value mUserCards;
  Value mUserRules;
  Value UserBindUrl;
  Value UserServiceUrl;
  Text userEmptyInfo;
  Text addCardTip;

  // Query result and lucky draw.
  Value mPayResultArray;
  Text mTemporaryFlag;
  Text mTemporaryInfo;
  Text successInfo;
  Text paySuccessMessage;
  Text promotionMessage;
  Text instalmentMessage;
  Text luckRrawFlag;
  Value luckPromotions;

  // Instalment change.
  Value updatedInstalment;
  Text instalmentEmptyInfo;

  // Shared screen state.
  long payType = 0;
  Text qvPayPrefix;
  Text mFirstPayFlag;
  Text mCardId;
  SecretText mEntrustedCard;  // the new card's number as the payer typed it
  Text defaultPayMode;
  std::shared_ptr<QVPointCell> pointCell;
  double maxCanUsePoint = 0;
  platform::Size toRotationSize;
  Text quorvelFlag;

  // Card-reader branch: never enabled, so the rest stays empty.
  bool shouldSupportMedium = false;
  Text mediumViewClassName;
  Text mediumMode;
  Text mediumTypes;
  Text noMediumMessage;
  Value pomiroInfo;

  // The settings file, read once per session (QVUtils::readUserIdFromFile and
  // writeUserIdToFile keep it): a change a host makes between sessions is seen by the
  // next one.
  std::shared_ptr<QVSessionSettings> settings;
};
