// Scan and direct-app discovery: which of the operator's payment apps a merchant can use,
// from signed configuration files per merchant (with a common fallback file) and the
// last verified one kept in a cache file.
//
// Key sets. The server-key holder is shared with any payment in progress, so every
// check here selects the set of its own mode right before it verifies and puts the
// previous selection back afterwards.
//
// Direct-app runs. One run at a time: a new call cancels the previous run's timer and
// requests. A run whose host has not been told anything yet is told ("03") once before
// the new run starts, so no caller waits for ever.
#include <utility>

#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_resource_util.hpp"
#include "paycontrol/support/server_key_holder.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/dispatch.hpp"

namespace paycontrol {

using platform::Json;

namespace {

constexpr double kDirectAppTimeout = 5.0;
constexpr int kNotFound = 404;
constexpr const char* kNetworkError[] = {"02", "network error"};
constexpr const char* kUnknownError[] = {"03", "unknown error"};

std::string discoveryMode(const std::optional<std::string>& mode) { return isEmpty(mode) ? "00" : *mode; }

// "%@/%@.json" on the base address of the mode's scan or direct-app files. A mode without
// a base address gives no valid address, and the request fails at once.
std::string configFileURL(std::string_view mode, bool directApp, const std::string& name) {
  auto base = directApp ? QVEnv::directAppBaseURL(mode) : QVEnv::scanBaseURL(mode);
  return base.value_or("") + "/" + name + ".json";
}
std::string merchantFileName(const std::string& merchantInfo) { return QVCodecUtil::hexEncodeString(merchantInfo); }
// The file of every mode for a merchant without a file of its own.
constexpr const char* kFallbackFileName = "conf_mode_04";

// Selects the key set of a mode for one check and restores the previous selection.
class KeySetScope {
 public:
  KeySetScope(QVCodecUtil& codec, std::string_view mode) : previous_(ServerKeyHolder::instance().keySet()) {
    codec.selectServerKeyForMode(mode);
  }
  ~KeySetScope() {
    if (ServerKeyHolder::instance().keySet() != previous_) ServerKeyHolder::instance().selectKeySet(previous_);
  }
  KeySetScope(const KeySetScope&) = delete;
  KeySetScope& operator=(const KeySetScope&) = delete;

 private:
  std::int32_t previous_;
};

// A fetched file as an answer object: text that is not blank and parses as an object.
std::optional<Json> answerObject(const QVNetworkOperation::Bytes& body) {
  const std::string text(body.begin(), body.end());
  if (isEmpty(text)) return std::nullopt;
  auto answer = platform::parseJson(text);
  if (!answer || !answer->is_object()) return std::nullopt;
  return answer;
}

Json withMode(const Json& answer, const std::string& mode) {
  Json cached = answer;
  cached["mode"] = mode;
  return cached;
}

}  // namespace

struct QVPaymentControl::DirectAppRun {
  QVPaymentDirectAppSucc succBlock;
  QVPaymentDirectAppFail failBlock;
  bool answered = false;  // a block has been scheduled for the host

  void succeed(std::vector<std::string> apps) {
    answered = true;
    if (succBlock) platform::dispatch::mainAsync([block = succBlock, apps = std::move(apps)] { block(apps); });
  }
  void fail(const char* const (&error)[2]) {
    answered = true;
    if (failBlock) {
      platform::dispatch::mainAsync(
          [block = failBlock, code = std::string(error[0]), message = std::string(error[1])] { block(code, message); });
    }
  }
};

std::filesystem::path QVPaymentControl::scanConfigPath() { return configCachePath("scan-qvpay2.db"); }
std::filesystem::path QVPaymentControl::directAppConfigPath() { return configCachePath("directApp-qvpay2.db"); }

std::optional<Json> QVPaymentControl::verifiedDiscoveryList(const Json& answer, const std::string& mode) {
  const auto rawConfigs = platform::stringMember(answer, "configs");
  const auto decoded = QVCodecUtil::base64DecodeString(rawConfigs);
  auto list = decodedConfigList(decoded);
  const auto sign = platform::stringMember(answer, "sign");
  if (!list || isEmpty(sign) || isEmpty(rawConfigs) || isEmpty(mode)) return std::nullopt;
  KeySetScope keys(codecUtil, mode);
  if (codecUtil.verifySignature(*sign, signedContent(answer, *decoded, "")) != "1") return std::nullopt;
  return list;
}

// A cache of another trust never serves, and one that does is checked under the running
// mode's own key, as the payment cache is.
std::optional<Json> QVPaymentControl::cachedDiscoveryList(const std::filesystem::path& path, const std::string& mode) {
  auto cached = readConfigCache(path);
  if (!cached || !cacheServesMode(platform::stringOr(*cached, "mode"), mode)) return std::nullopt;
  return verifiedDiscoveryList(*cached, mode);
}

Json QVPaymentControl::getAppScanLocalConfig(const std::string& mode) {
  if (auto list = cachedDiscoveryList(scanConfigPath(), mode)) return *list;
  auto bytes = QVResourceUtil::resourceNamed(10004);
  auto list = bytes ? platform::parseJson(std::string(bytes->begin(), bytes->end())) : std::nullopt;
  return list.value_or(Json::array());
}

std::optional<Json> QVPaymentControl::getDirectAppLocalConfig(const std::string& mode) {
  return cachedDiscoveryList(directAppConfigPath(), mode);
}

std::vector<std::string> QVPaymentControl::getDirectAppsFrom(const Json& list) {
  std::vector<std::string> apps;
  forEachOpenablePackage(list, [&](const Json& package) {
    if (auto abbreviation = platform::stringMember(package, "appEnAbbr")) apps.push_back(*abbreviation);
    return true;
  });
  return apps;
}

// ---- Scan ----

bool QVPaymentControl::isPaymentAppInstalled(const std::optional<std::string>& mode,
                                             const std::optional<std::string>& merchantInfo) {
  const Json list = getAppScanLocalConfig(discoveryMode(mode));
  getAppScanRemoteConfig(discoveryMode(mode), merchantInfo);
  bool installed = false;
  forEachOpenablePackage(list, [&](const Json&) {
    installed = true;
    return false;
  });
  return installed;
}

void QVPaymentControl::getAppScanRemoteConfig(const std::string& mode, const std::optional<std::string>& merchantInfo) {
  if (isEmpty(merchantInfo)) return regetAppScanRemoteConfigWithMode(mode);
  // Nobody keeps the operation: the refresh cannot be cancelled and runs to its end.
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  QVNetworkOperation::getScanConfig(configFileURL(mode, false, merchantFileName(*merchantInfo)))
      ->setCompletionBlockWithSuccess(
          [weak, mode](QVNetworkOperation&, const QVNetworkOperation::Bytes& body) {
            if (auto self = weak.lock()) self->handleScanConfigResult(body, mode);
          },
          [weak, mode](QVNetworkOperation&, const platform::net::UrlError& error) {
            auto self = weak.lock();
            if (self && error.numericCode() == kNotFound) self->regetAppScanRemoteConfigWithMode(mode);
          });
}

void QVPaymentControl::regetAppScanRemoteConfigWithMode(const std::string& mode) {
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  QVNetworkOperation::getScanConfig(configFileURL(mode, false, kFallbackFileName))
      ->setCompletionBlockWithSuccess(
          [weak, mode](QVNetworkOperation&, const QVNetworkOperation::Bytes& body) {
            if (auto self = weak.lock()) self->handleScanConfigResult(body, mode);
          },
          [](QVNetworkOperation&, const platform::net::UrlError&) {});
}

void QVPaymentControl::handleScanConfigResult(const QVNetworkOperation::Bytes& body, const std::string& mode) {
  auto answer = answerObject(body);
  if (answer && verifiedDiscoveryList(*answer, mode)) writeConfigCache(scanConfigPath(), withMode(*answer, mode));
}

// ---- Direct apps ----

void QVPaymentControl::getDirectApps(const std::optional<std::string>& mode,
                                     const std::optional<std::string>& merchantInfo, QVPaymentDirectAppSucc succBlock,
                                     QVPaymentDirectAppFail failBlock) {
  if (directAppRun_ && !directAppRun_->answered) directAppRun_->fail(kUnknownError);
  clearPreGetDirectApp();
  auto run = std::make_shared<DirectAppRun>(DirectAppRun{std::move(succBlock), std::move(failBlock)});
  directAppRun_ = run;

  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  directAppTimer = platform::RunLoop::main().after(kDirectAppTimeout, [weak, run] {
    if (auto self = weak.lock()) self->getDirctAppTimeOut(run);
  });

  if (auto list = getDirectAppLocalConfig(discoveryMode(mode))) {
    clearPreGetDirectApp();
    run->succeed(getDirectAppsFrom(*list));
  }
  getDirectAppRemoteConfig(discoveryMode(mode), merchantInfo, run);
}

void QVPaymentControl::getDirctAppTimeOut(const RunRef& run) {
  if (run != directAppRun_) return;
  run->fail(kNetworkError);
  clearPreGetDirectApp();
}

void QVPaymentControl::clearPreGetDirectApp() {
  if (auto timer = directAppTimer.lock()) timer->invalidate();
  directAppTimer.reset();
  for (auto* operation : {&directAppMerchantOperation_, &directAppDefaultOperation_}) {
    if (*operation && (*operation)->connection()) (*operation)->connection()->cancel();
    operation->reset();
  }
}

void QVPaymentControl::getDirectAppRemoteConfig(const std::string& mode, const std::optional<std::string>& merchantInfo,
                                                const RunRef& run) {
  if (isEmpty(merchantInfo)) return regetDirectAppRemoteConfigWithMode(mode, run);
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  directAppMerchantOperation_ = QVNetworkOperation::getScanConfig(configFileURL(mode, true, merchantFileName(*merchantInfo)));
  directAppMerchantOperation_->setCompletionBlockWithSuccess(
      [weak, mode, run](QVNetworkOperation&, const QVNetworkOperation::Bytes& body) {
        auto self = weak.lock();
        if (self && run == self->directAppRun_) self->handleDirectAppConfigResult(body, mode, run);
      },
      [weak, mode, run](QVNetworkOperation&, const platform::net::UrlError& error) {
        auto self = weak.lock();
        if (!self || run != self->directAppRun_) return;
        if (error.numericCode() == kNotFound) return self->regetDirectAppRemoteConfigWithMode(mode, run);
        self->clearPreGetDirectApp();
        run->fail(kNetworkError);
      });
}

void QVPaymentControl::regetDirectAppRemoteConfigWithMode(const std::string& mode, const RunRef& run) {
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  directAppDefaultOperation_ = QVNetworkOperation::getScanConfig(configFileURL(mode, true, kFallbackFileName));
  directAppDefaultOperation_->setCompletionBlockWithSuccess(
      [weak, mode, run](QVNetworkOperation&, const QVNetworkOperation::Bytes& body) {
        auto self = weak.lock();
        if (self && run == self->directAppRun_) self->handleDirectAppConfigResult(body, mode, run);
      },
      [weak, run](QVNetworkOperation&, const platform::net::UrlError&) {
        auto self = weak.lock();
        if (!self || run != self->directAppRun_) return;
        self->clearPreGetDirectApp();
        run->fail(kNetworkError);
      });
}

void QVPaymentControl::getDirectAppInnerErrorWithFailBlock(const RunRef& run) {
  clearPreGetDirectApp();
  run->fail(kUnknownError);
}

void QVPaymentControl::handleDirectAppAnswer(const QVNetworkOperation::Bytes& body, const std::string& mode) {
  if (directAppRun_) handleDirectAppConfigResult(body, mode, directAppRun_);
}

void QVPaymentControl::handleDirectAppConfigResult(const QVNetworkOperation::Bytes& body, const std::string& mode,
                                                   const RunRef& run) {
  auto answer = answerObject(body);
  auto list = answer ? verifiedDiscoveryList(*answer, mode) : std::nullopt;
  if (!list) return getDirectAppInnerErrorWithFailBlock(run);
  const bool hadLocalList = getDirectAppLocalConfig(mode).has_value();
  writeConfigCache(directAppConfigPath(), withMode(*answer, mode));
  if (hadLocalList) return;  // the host was answered from the local list
  clearPreGetDirectApp();
  // The verified list itself: a host without a cache key still gets its answer.
  run->succeed(getDirectAppsFrom(*list));
}

}  // namespace paycontrol
