// The dispatcher's path choice: the walk over the ordered list, the payment-app launch
// with its enciphered payload and report, and the page openings.
#include <memory>

#include "paycontrol/qv_payment_control.hpp"
#include "paycontrol/qv_text.hpp"
#include "paycontrol/support/qv_env.hpp"
#include "paycontrol/support/qv_payment_data.hpp"
#include "platform/app/application.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/dispatch.hpp"

namespace paycontrol {

using platform::Json;

namespace {

[[maybe_unused]] std::string stringOrEmpty(const Json& object, const char* key) { return platform::stringOr(object, key); }

}  // namespace

std::optional<std::string> QVPaymentControl::launchQuery(const PaymentSnapshot& payment) {
  auto key = QVCodecUtil::newSessionKey();
  auto scrambled = key ? QVCodecUtil::scrambleSessionKey(*key) : std::nullopt;
  Json payload = {{"tn", payment.tn}, {"scheme", payment.schemeURL}, {"mode", payment.mode}};
  if (payment.appServer) payload["server"] = *payment.appServer;
  auto paydata = key ? QVCodecUtil::tripleDESEncrypt(platform::toJsonText(payload), *key) : std::nullopt;
  if (!paydata || !scrambled) return std::nullopt;
  return "qvpay?paydata=" + *paydata + "&s=" + *scrambled;
}

#if !QV_PAYCONTROL_DEMO
void QVPaymentControl::walk(const std::weak_ptr<QVPaymentControl>& weak, const Json& configs, PaymentSnapshot payment) {
  std::function<void()> pending;
  for (const Json& config : configs) {
    if (!config.is_object()) continue;
    const std::string type = stringOrEmpty(config, "type");
    if (type == "app") {
      payment.appServer = platform::stringMember(config, "app_server");
      // The shared record is written on the main thread, and only for the running payment.
      platform::dispatch::mainAsync([weak, generation = payment.generation, server = payment.appServer] {
        auto self = weak.lock();
        if (self && self->isCurrent(generation)) QVPaymentData::sharedData()->setAppServer(server);
      });
      const Json* packages = platform::arrayMember(config, "package_info");
      for (const Json& package : sortedBySort(packages ? *packages : Json::array())) {
        if (!package.is_object()) continue;
        switch (startAppWithUniversalLink(weak, platform::stringMember(package, "universal"),
                                          platform::stringMember(package, "schema"), payment)) {
          case Launch::Opened:
          case Launch::Superseded:
            return;
          case Launch::Failed:
            break;
        }
      }
    } else if (type == "link") {
      std::string url = stringOrEmpty(config, "url");
      if (isEmpty(url)) {
        url = platform::Device::systemVersionNumber() >= 10.1 ? QVWalletDownLoadCNUrl() : QVWalletDownLoadUrl();
      }
      pending = [weak, url] {
        if (auto self = weak.lock()) self->openDownloadPage(url);
      };
      break;
    } else if (type == "wap" || type == "wcd") {
      const bool wcd = type == "wcd";
      pending = [weak, url = stringOrEmpty(config, "url"), payment, wcd] {
        auto self = weak.lock();
        if (!self) return;
        wcd ? self->openWcdPage(url, payment) : self->openWapPage(url, payment);
      };
      break;
    }
  }
  if (!pending) return;
  platform::dispatch::mainAsync([weak, generation = payment.generation, pending = std::move(pending)] {
    auto self = weak.lock();
    if (!self || !self->isCurrent(generation)) return;
    self->nextBlock = pending;
    auto step = std::move(self->nextBlock);
    self->nextBlock = nullptr;
    step();
  });
}

QVPaymentControl::Launch QVPaymentControl::startAppWithUniversalLink(const std::weak_ptr<QVPaymentControl>& weak,
                                                                     const std::optional<std::string>& universal,
                                                                     const std::optional<std::string>& schema,
                                                                     const PaymentSnapshot& payment) {
  auto launch = launchQuery(payment);
  if (!launch) return Launch::Failed;
  const std::string query = *launch;
  const std::string universalURL = universal.value_or("") + query;
  const std::string schemeURL = schema.value_or("") + query;

  struct Attempt {
    platform::dispatch::Semaphore done;
    Launch outcome = Launch::Failed;
  };
  auto attempt = std::make_shared<Attempt>();
  auto finish = [attempt](Launch outcome) {
    attempt->outcome = outcome;
    attempt->done.signal();
  };
  platform::dispatch::mainAsync([=] {
    auto self = weak.lock();
    if (!self || !self->isCurrent(payment.generation)) return finish(Launch::Superseded);
    auto& application = platform::Application::shared();
    auto openScheme = [=, &application](const std::shared_ptr<QVPaymentControl>& control) {
      if (isEmpty(schema)) return finish(Launch::Failed);
      application.openURL(schemeURL, {}, [=](bool success) {
        if (success) control->sendCallingAppWithSchema(schema, std::nullopt, payment);
        finish(success ? Launch::Opened : Launch::Failed);
      });
    };
    if (platform::Device::systemVersionNumber() < 10.0) {
      const bool success = !isEmpty(schema) && application.openURL(schemeURL);
      if (success) self->sendCallingAppWithSchema(schema, std::nullopt, payment);
      return finish(success ? Launch::Opened : Launch::Failed);
    }
    if (isEmpty(universal)) return openScheme(self);
    application.openURL(universalURL, {.universalLinksOnly = true}, [=](bool success) {
      if (success) {
        self->sendCallingAppWithSchema(std::nullopt, universal, payment);
        return finish(Launch::Opened);
      }
      openScheme(self);
    });
  });
  attempt->done.wait();
  return attempt->outcome;
}

void QVPaymentControl::sendCallingAppWithSchema(const std::optional<std::string>& schema,
                                                const std::optional<std::string>& universalLink,
                                                const PaymentSnapshot& payment) {
  auto encTn = encipheredTn(payment.tn, payment.mode);
  auto url = QVEnv::callAppBaseURL(payment.mode);
  if (!encTn || !url) return;
  // The report's outcome does not matter; the connection keeps the operation alive.
  QVNetworkOperation::sendCallApp(*url, *encTn, schema, universalLink)
      ->setCompletionBlockWithSuccess([](QVNetworkOperation&, const QVNetworkOperation::Bytes&) {},
                                      [](QVNetworkOperation&, const platform::net::UrlError&) {});
}

#endif

void QVPaymentControl::openWapPage(const std::string& url, const PaymentSnapshot& payment) {
  // A page that cannot open for the payment fails it, as the payment app fails an order
  // it cannot pay: the host hears of every payment it starts.
  auto encTn = isEmpty(url) || isEmpty(payment.tn) ? std::nullopt : encipheredTn(payment.tn, payment.mode);
  if (!encTn) return openResultURL("fail", std::nullopt);
  auto page = QVWebController::make();
  page->startPage = url + "?s=" + *encTn;
  QVWebController::fl2 = true;
  presentPage(page);
}

#if !QV_PAYCONTROL_DEMO
void QVPaymentControl::openWcdPage(const std::string& url, const PaymentSnapshot& payment) {
  if (isEmpty(url) || isEmpty(payment.tn) || isEmpty(payment.schemeURL)) return;
  const Json content = {{"tn", payment.tn},
                        {"os", "ios"},
                        {"ms", QVCodecUtil::urlEncodeString(payment.schemeURL + "://" + QVResultURLScheme)}};
  codecUtil.selectServerKeyForMode(payment.mode);
  auto enciphered = codecUtil.rsaEncryptString(QVCodecUtil::hexEncodeString(platform::toJsonText(content)));
  if (!enciphered) return;
  auto page = QVWebController::make();
  page->startPage = url + "?s=" + *enciphered;
  page->isWCDPage = true;
  QVWebController::fl2 = true;
  wcdWebVC_ = page;
  presentPage(page);
}

void QVPaymentControl::openDownloadPage(const std::string& url) {
  if (isEmpty(url)) return;
  QVWebController::fl2 = true;
  auto page = QVWebController::make();
  page->startPage = url;
  page->isDownloadPage = true;
  presentPage(page);
}

#endif

void QVPaymentControl::presentPage(const std::shared_ptr<QVWebController>& page) {
  page->delegate = std::static_pointer_cast<QVWebPayDelegate>(shared_from_this());
  auto container = QVNavigationController::make(page);
  if (kBuild.presentsPageFullScreen) container->modalPresentationStyle = platform::ModalPresentationStyle::FullScreen;
  if (auto host = QVPaymentData::sharedData()->viewController().lock()) host->presentViewController(container, true);
}

}  // namespace paycontrol
