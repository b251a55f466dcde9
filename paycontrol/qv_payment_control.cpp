// The dispatcher's entry: the singleton, the start of a payment, the configuration
// request and its verification, the cache and the race between the two sources.
#include "paycontrol/qv_payment_control.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>

#include "paycontrol/qv_config_answer.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "paycontrol/support/qv_resource_util.hpp"
#include "platform/foundation/dispatch.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/sandbox.hpp"

namespace paycontrol {

using platform::Json;

namespace {

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<QVPaymentControl>& instanceSlot() {
  static std::shared_ptr<QVPaymentControl> instance;
  return instance;
}

}  // namespace

QVSingletonException::QVSingletonException() : std::logic_error(std::string(kName) + ": " + kReason) {}

std::string QVWalletDownLoadUrl() { return platform::stringOr(platform::deploySection("paycontrol"), "walletDownLoadUrl"); }
std::string QVWalletDownLoadCNUrl() {
  return platform::stringOr(platform::deploySection("paycontrol"), "walletDownLoadCNUrl");
}

std::shared_ptr<QVPaymentControl> QVPaymentControl::defaultControl() {
  std::lock_guard lock(instanceMutex());
  auto& slot = instanceSlot();
  if (!slot) slot = std::make_shared<QVPaymentControl>(PrivateTag{});
  return slot;
}

void QVPaymentControl::destory() {
  std::lock_guard lock(instanceMutex());
  instanceSlot().reset();
}

QVPaymentControl::QVPaymentControl() { throw QVSingletonException(); }
QVPaymentControl::QVPaymentControl(PrivateTag) {}

bool QVPaymentControl::startPay(const std::optional<std::string>& tn, const std::optional<std::string>& fromScheme,
                                const std::optional<std::string>& mode,
                                std::weak_ptr<platform::ViewController> viewController) {
  auto data = QVPaymentData::sharedData();
  auto stored = [](const std::optional<std::string>& value) {
    return kBuild.storesAbsentAsEmpty ? std::optional<std::string>(value.value_or("")) : value;
  };
  data->setSchemeURL(stored(fromScheme));
  data->setTn(stored(tn));
  data->setMode(stored(mode));
  startFlavourPayment(tn, viewController);
  data->setViewController(std::move(viewController));
  codecUtil.selectServerKeyForMode(mode.value_or(""));

  configHandled = false;
  QVWebController::fl2 = false;
  nextBlock = nullptr;
  const std::uint64_t generation = ++generation_;

  fetchRemotePaymentConfigs();
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  platform::RunLoop::main().after(kBuild.localDecisionDelay, [weak, generation] {
    auto self = weak.lock();
    if (!self || !self->isCurrent(generation)) return;
    self->dispatchWithConfigs(self->localPaymentConfigs(), generation);
  });
  return true;
}

std::optional<std::string> QVPaymentControl::encipheredTn(const std::string& tn, const std::string& mode) {
  if (isEmpty(tn)) return std::string();
  codecUtil.selectServerKeyForMode(mode);
  return codecUtil.rsaEncryptString(QVCodecUtil::hexEncodeString(tn));
}

void QVPaymentControl::fetchRemotePaymentConfigs() {
  // An earlier payment's request runs on by itself; its answer is judged by this payment.
  configOperation_ = nullptr;
  auto data = QVPaymentData::sharedData();
  const std::string mode = data->mode().value_or("");
  // Without the enciphered tn the request would carry garbage: it is a failed request,
  // and the local decision follows.
  auto encTn = encipheredTn(data->tn().value_or(""), mode);
  auto url = QVEnv::baseURL(mode);
  if (!encTn || !url) return;
  configOperation_ = QVNetworkOperation::getConfig(*url, *encTn);
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  configOperation_->setCompletionBlockWithSuccess(
      [weak](QVNetworkOperation&, const QVNetworkOperation::Bytes& body) {
        if (auto self = weak.lock()) self->handleConfigAnswer(body);
      },
      [](QVNetworkOperation&, const platform::net::UrlError&) {});
}

void QVPaymentControl::handleConfigAnswer(const QVNetworkOperation::Bytes& body) {
  const std::string text(body.begin(), body.end());
  if (text.empty()) return;
  auto answer = platform::parseJson(text);
  if (!answer || !answer->is_object()) return;
  auto decoded = QVCodecUtil::base64DecodeString(platform::stringMember(*answer, "configs"));
  auto list = decodedConfigList(decoded);
  if (!list) return;

  // An answer is judged by the payment running when it arrives.
  auto data = QVPaymentData::sharedData();
  const std::string tn = data->tn().value_or("");
  const std::string mode = data->mode().value_or("");
  const auto sign = platform::stringMember(*answer, "sign");
  if (isEmpty(sign) || isEmpty(platform::stringMember(*answer, "configs")) || isEmpty(mode)) return;
  codecUtil.selectServerKeyForMode(mode);
  if (codecUtil.verifySignature(*sign, signedContent(*answer, *decoded, tn)) != "1") return;

  const std::uint64_t generation = generation_.load();
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  platform::dispatch::mainAsync([weak, list = *list, generation] {
    if (auto self = weak.lock()) self->dispatchWithConfigs(list, generation);
  });
  if (!isEmpty(tn)) writeCache(*answer, tn, mode);
}

// Only what the signature covers is kept: a member the server added unsigned would come
// back from the cache unchecked.
void QVPaymentControl::writeCache(const Json& answer, const std::string& tn, const std::string& mode) {
  std::vector<const char*> signedMembers{"configs", "sign"};
  if (kBuild.signsCenterRules) signedMembers.push_back("centerRulesConf");
  Json cached = Json::object();
  for (const char* name : signedMembers) {
    if (const Json* value = platform::member(answer, name)) cached[name] = *value;
  }
  cached["tn"] = tn;
  cached["mode"] = mode;
  writeConfigCache(paymentConfigPath(), cached);
}

Json QVPaymentControl::defaultPaymentConfigs() {
  auto bytes = QVResourceUtil::resourceNamed(10002);
  auto list = bytes ? platform::parseJson(std::string(bytes->begin(), bytes->end())) : std::nullopt;
  return list.value_or(Json::array());
}

Json QVPaymentControl::localPaymentConfigs() {
  auto cached = readConfigCache(paymentConfigPath());
  if (!cached) return defaultPaymentConfigs();
  auto decoded = QVCodecUtil::base64DecodeString(platform::stringMember(*cached, "configs"));
  auto list = decodedConfigList(decoded);
  const auto sign = platform::stringMember(*cached, "sign");
  // An absent tn or mode reads as the empty text, which the check below refuses.
  const std::string storedTn = platform::stringOr(*cached, "tn");
  const std::string storedMode = platform::stringOr(*cached, "mode");
  if (!list || isEmpty(storedTn) || isEmpty(sign) || isEmpty(storedMode) ||
      isEmpty(platform::stringMember(*cached, "configs"))) {
    return defaultPaymentConfigs();
  }
  // A cache steers only a payment of the same trust as the one that wrote it, and is
  // checked under that payment's own key: a list signed for another set, or fetched from
  // a development endpoint, never serves, just as a missing cache does not.
  const std::string mode = QVPaymentData::sharedData()->mode().value_or("");
  if (!cacheServesMode(storedMode, mode)) return defaultPaymentConfigs();
  codecUtil.selectServerKeyForMode(mode);
  const bool verified = codecUtil.verifySignature(*sign, signedContent(*cached, *decoded, storedTn)) == "1";
  return verified ? *list : defaultPaymentConfigs();
}

std::optional<std::string> QVPaymentControl::localCacheKey() { return paycontrol::localCacheKey(); }

std::filesystem::path QVPaymentControl::paymentConfigPath() {
  return configCachePath("qvpay2.db");
}

std::int64_t QVPaymentControl::sortValue(const Json& item) {
  const Json* sort = platform::member(item, "sort");
  if (!sort) return 0;
  // Numbers past the range saturate as texts do (leadingInteger), so a huge sort is
  // tried last and a huge negative one first.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (sort->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(sort->get<std::uint64_t>(), kMax));
  if (sort->is_number_integer()) return sort->get<std::int64_t>();
  if (sort->is_number()) {
    const double value = sort->get<double>();
    constexpr double kBound = 0x1p63;  // the first double past kMax
    if (value >= kBound) return kMax;
    if (value <= -kBound) return -kMax;
    return static_cast<std::int64_t>(value);
  }
  if (!sort->is_string()) return 0;
  return leadingInteger(sort->get_ref<const std::string&>());
}

Json QVPaymentControl::sortedBySort(const Json& list) {
  if (!list.is_array()) return Json::array();
  std::vector<Json> items(list.begin(), list.end());
  std::stable_sort(items.begin(), items.end(),
                   [](const Json& a, const Json& b) { return sortValue(a) < sortValue(b); });
  return Json(std::move(items));
}

void QVPaymentControl::dispatchWithConfigs(const Json& configs, std::uint64_t generation) {
  if (!isCurrent(generation) || configHandled) return;
  configHandled = true;
  auto data = QVPaymentData::sharedData();
  PaymentSnapshot payment{generation, data->tn().value_or(""), data->schemeURL().value_or(""),
                          data->mode().value_or(""), data->appServer()};
  walkConfigs(sortedBySort(configs), std::move(payment));
}

}  // namespace paycontrol
