#pragma once
// The payment control's dispatcher, the host's only entry: it fetches the signed list of
// payment configurations for a payment, races the verified answer against a local
// decision 0.8 s after the start, walks the winning list (payment app first, or a page)
// and brings the outcome back to the host as a result URL.
//
// Threads and payments. Everything runs on the main thread except the walk, which runs
// on the global background queue and blocks there while one launch attempt is open.
// Each startPay begins a new payment generation. Work scheduled for a payment (the
// delayed local decision, a verified answer's dispatch, the walk and its pending page)
// carries its generation and does nothing once a newer payment started. The walk never
// reads the shared payment record: it gets a snapshot of the payment at dispatch time
// and reaches the main thread only through posted work that checks the generation.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "paycontrol/qv_build.hpp"
#include "paycontrol/qv_web_controller.hpp"
#include "paycontrol/support/qv_codec_util.hpp"
#include "paycontrol/support/qv_network_operation.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#if QV_PAYCONTROL_DEMO
#include "paycontrol/qv_plugin_entry.hpp"
#include "platform/ui/alert.hpp"
#endif

namespace paycontrol {

// The host's result block: the code and the JSON value the result URL carried.
using QVPaymentResultBlock =
    std::function<void(const std::optional<std::string>& code, const std::optional<platform::Json>& data)>;

// Direct-app discovery's blocks: the abbreviations of the installed payment apps (maybe
// none), or a failure code and message.
using QVPaymentDirectAppSucc = std::function<void(const std::vector<std::string>& apps)>;
using QVPaymentDirectAppFail = std::function<void(const std::string& code, const std::string& message)>;

// How the web cashier page reports to the dispatcher.
class QVWebPayDelegate {
 public:
  virtual ~QVWebPayDelegate() = default;
  virtual bool onSDKPay(QVWebController& page) = 0;
  virtual void onWebPayResult(const platform::Json& result) = 0;
  virtual void onPayCancel(QVWebController& page) = 0;
  // The page's container went away, however it was closed (optional).
  virtual void onPageClosed(QVWebController& /*page*/) {}
};

inline constexpr const char* QVURLScheme = "qvpaysdk://qvpay";
inline constexpr const char* QVResultURLScheme = "qvpayresult";
// The download-help pages (their hosts are deployment settings).
std::string QVWalletDownLoadUrl();
std::string QVWalletDownLoadCNUrl();

// Raised by direct construction: the dispatcher is a singleton.
class QVSingletonException : public std::logic_error {
 public:
  QVSingletonException();
  static constexpr const char* kName = "这个是个单例";
  static constexpr const char* kReason = "应该这样调用 [QVPaymentControl defaultControl]";
  const char* name() const { return kName; }
  const char* reason() const { return kReason; }
};

// A payment as the walk sees it, taken when the list is dispatched.
struct PaymentSnapshot {
  std::uint64_t generation = 0;
  std::string tn;
  std::string schemeURL;
  std::string mode;
  std::optional<std::string> appServer;
};

class QVPaymentControl : public QVWebPayDelegate,
#if QV_PAYCONTROL_DEMO
                         public QVPayPluginDelegate,
                         public platform::AlertViewDelegate,
#endif
                         public std::enable_shared_from_this<QVPaymentControl> {
  struct PrivateTag {};

 public:
  static std::shared_ptr<QVPaymentControl> defaultControl();
  // Forgets the instance (tests start clean).
  static void destory();

  // Refused: throws QVSingletonException.
  QVPaymentControl();
  explicit QVPaymentControl(PrivateTag);  // initPrivate

  bool startPay(const std::optional<std::string>& tn, const std::optional<std::string>& fromScheme,
                const std::optional<std::string>& mode, std::weak_ptr<platform::ViewController> viewController);

  void handlePaymentResult(const std::string& url, QVPaymentResultBlock completeBlock);

  bool onSDKPay(QVWebController& page) override;
  void onWebPayResult(const platform::Json& result) override;
  void onPayCancel(QVWebController& page) override;
  bool openPluginFromViewController(const std::shared_ptr<platform::ViewController>& controller);

 private:
  enum class Launch { Opened, Failed, Superseded };

  friend class QVPaymentControlTestPeer;
  // The internal steps (QVPaymentControlTestPeer reaches them for tests).
  platform::Json localPaymentConfigs();
  // The built-in list (resource 10002), which serves when no verified cache does.
  static platform::Json defaultPaymentConfigs();
  void fetchRemotePaymentConfigs();
  void dispatchWithConfigs(const platform::Json& configs, std::uint64_t generation);
  // The configuration request's answer body: verified, dispatched and cached, or dropped.
  void handleConfigAnswer(const QVNetworkOperation::Bytes& body);
  static std::optional<std::string> localCacheKey();
  static std::filesystem::path paymentConfigPath();
  // Ascending by the integer value of "sort", stable.
  static platform::Json sortedBySort(const platform::Json& list);
  static std::int64_t sortValue(const platform::Json& item);
  // The configuration request in flight, if any.
  const std::shared_ptr<QVNetworkOperation>& configOperation() const { return configOperation_; }
  std::uint64_t generation() const { return generation_.load(); }

  // The build flavour's part of the shared steps, in qv_payment_control_full.cpp or
  // qv_payment_control_demo.cpp, whichever the build links.
  // A payment starts: the flavour takes its view controller and drops the last one's.
  void startFlavourPayment(const std::optional<std::string>& tn,
                           const std::weak_ptr<platform::ViewController>& viewController);
  // Walks the sorted list for `payment`.
  void walkConfigs(platform::Json list, PaymentSnapshot payment);
  // A result URL the flavour hands on itself (to the page awaiting a bank app's answer);
  // true when it took the URL.
  bool takesResultURL(const std::string& url, QVPaymentResultBlock& completeBlock);
  // A page's result the flavour hands to the host itself; true when it did.
  bool takesPageResult(const std::optional<std::string>& code);
  // The page's payment ended: a bank-app answer kept for it goes.
  void endBankAppRelay();

  bool isCurrent(std::uint64_t generation) const { return generation_.load() == generation; }
  // "qvpay?paydata=...&s=...": the payment's payload enciphered under a fresh launch key,
  // and the scrambled key; absent when enciphering fails.
  static std::optional<std::string> launchQuery(const PaymentSnapshot& payment);
  // The RSA encipherment of the tn's hex under the key set of `mode`; the empty text for
  // an empty tn, absent when the encipherment fails.
  std::optional<std::string> encipheredTn(const std::string& tn, const std::string& mode);
  void writeCache(const platform::Json& answer, const std::string& tn, const std::string& mode);

  void openWapPage(const std::string& url, const PaymentSnapshot& payment);
  void presentPage(const std::shared_ptr<QVWebController>& page);
  void openResultURL(const std::string& code, const std::optional<std::string>& dataText);

  QVCodecUtil codecUtil;
  bool configHandled = false;
  std::function<void()> nextBlock;  // main thread only
  std::shared_ptr<QVNetworkOperation> configOperation_;
  std::atomic<std::uint64_t> generation_{0};

#if QV_PAYCONTROL_DEMO
  // The demo build's own part (qv_payment_control_demo.cpp).
 public:
  // Whether an "app" configuration of the local list has a package whose "schema" the
  // application can open; asks no server.
  bool isPaymentAppInstalled();
  // Opens the payment app by its URL scheme with the payment's enciphered payload.
  void launchPaymentAppWithSchema(const std::string& schema);
  // The plugin's result: clears the gate and opens the host's result URL.
  void QVPayPluginResult(const platform::Json& result) override;
  // The install prompt's buttons: 0 "取消" runs the pending step, 1 "确定" opens the
  // download address.
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  bool alertShowed() const { return alertShowed_; }
  const std::string& downloadURL() const { return downloadURL_; }

 private:
  // The walk on the main thread; the prompt it raised, if any, decides the pending step.
  void walkOnMainThread(const platform::Json& configs, const PaymentSnapshot& payment);
  void showInstallPrompt(const std::string& message);

  bool alertShowed_ = false;  // an install prompt is on screen
  std::string downloadURL_;   // the address of the install prompt
  std::shared_ptr<platform::AlertView> installPrompt_;
  // The payment's view controller, kept for as long as the payment record names it.
  std::shared_ptr<platform::ViewController> viewController_;
#else
  // The full build's own part (qv_payment_control_full.cpp; discovery in qv_discovery.cpp).
 public:
  void onPageClosed(QVWebController& page) override;
  bool isHandleBankPayResult() const;
  void handleBankAppResult(const std::string& url, QVWebController& page);

  // Scan and direct-app discovery (qv_discovery.cpp). An empty mode means "00".
  bool isPaymentAppInstalled(const std::optional<std::string>& mode, const std::optional<std::string>& merchantInfo);
  void getDirectApps(const std::optional<std::string>& mode, const std::optional<std::string>& merchantInfo,
                     QVPaymentDirectAppSucc succBlock, QVPaymentDirectAppFail failBlock);

 private:
  std::shared_ptr<QVWebController> wcdWebVC() const { return wcdWebVC_.lock(); }
  // The local lists are those a run of `mode` may take: a cache written for a mode of the
  // same trust (cacheServesMode), checked under `mode`'s own key.
  platform::Json getAppScanLocalConfig(const std::string& mode);
  std::optional<platform::Json> getDirectAppLocalConfig(const std::string& mode);
  static std::vector<std::string> getDirectAppsFrom(const platform::Json& list);
  static std::filesystem::path scanConfigPath();
  static std::filesystem::path directAppConfigPath();
  const std::shared_ptr<QVNetworkOperation>& directAppMerchantOperation() const { return directAppMerchantOperation_; }
  const std::shared_ptr<QVNetworkOperation>& directAppDefaultOperation() const { return directAppDefaultOperation_; }
  // A fetched scan file of `mode`: cached with its mode when it verifies, else dropped.
  void handleScanConfigResult(const QVNetworkOperation::Bytes& body, const std::string& mode);
  // A fetched direct-app file of `mode`, delivered to the current run as its requests do.
  void handleDirectAppAnswer(const QVNetworkOperation::Bytes& body, const std::string& mode);

  // The walk runs on the background queue and holds the dispatcher weakly.
  static void walk(const std::weak_ptr<QVPaymentControl>& weak, const platform::Json& configs,
                   PaymentSnapshot payment);
  static Launch startAppWithUniversalLink(const std::weak_ptr<QVPaymentControl>& weak,
                                          const std::optional<std::string>& universal,
                                          const std::optional<std::string>& schema, const PaymentSnapshot& payment);
  void sendCallingAppWithSchema(const std::optional<std::string>& schema,
                                const std::optional<std::string>& universalLink, const PaymentSnapshot& payment);
  void openWcdPage(const std::string& url, const PaymentSnapshot& payment);
  void openDownloadPage(const std::string& url);
  void releaseCompletionBlock();

  // Discovery. A run is one getDirectApps call with its blocks.
  struct DirectAppRun;
  using RunRef = std::shared_ptr<DirectAppRun>;
  // The list of an answer whose signature verifies under the key set of `mode`.
  std::optional<platform::Json> verifiedDiscoveryList(const platform::Json& answer, const std::string& mode);
  std::optional<platform::Json> cachedDiscoveryList(const std::filesystem::path& path, const std::string& mode);
  void getAppScanRemoteConfig(const std::string& mode, const std::optional<std::string>& merchantInfo);
  void regetAppScanRemoteConfigWithMode(const std::string& mode);
  void clearPreGetDirectApp();
  void getDirctAppTimeOut(const RunRef& run);
  void getDirectAppRemoteConfig(const std::string& mode, const std::optional<std::string>& merchantInfo,
                                const RunRef& run);
  void regetDirectAppRemoteConfigWithMode(const std::string& mode, const RunRef& run);
  void getDirectAppInnerErrorWithFailBlock(const RunRef& run);
  void handleDirectAppConfigResult(const QVNetworkOperation::Bytes& body, const std::string& mode, const RunRef& run);

  std::weak_ptr<QVWebController> wcdWebVC_;
  // The host's block, kept only while the bank-app payment of `completionPage_` is out.
  QVPaymentResultBlock completionBlock;
  std::weak_ptr<QVWebController> completionPage_;
  std::weak_ptr<platform::Timer> directAppTimer;  // the run loop keeps it
  std::shared_ptr<QVNetworkOperation> directAppMerchantOperation_;
  std::shared_ptr<QVNetworkOperation> directAppDefaultOperation_;
  RunRef directAppRun_;
#endif
};

// Opens a URL as the kit does: from system 10.0 on with empty options and no
// completion, below with the plain open.
void openURLPlainly(const std::string& url);

}  // namespace paycontrol
