// The full build's own part of the dispatcher: the walk on the background queue with the
// payment-app launch by universal link or scheme, the "wcd" and download pages, and the
// relay of a bank app's results to the web cashier page that asked for them. Linked into
// paycontrol only; qv_payment_control_demo.cpp is the demo build's part.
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

std::string stringOrEmpty(const Json& object, const char* key) { return platform::stringOr(object, key); }

}  // namespace

void QVPaymentControl::startFlavourPayment(const std::optional<std::string>&,
                                           const std::weak_ptr<platform::ViewController>&) {
  releaseCompletionBlock();
}

// Queues the walk on a global queue and keeps only a weak pointer to the control. The walk must
// stay off the main thread: startAppWithUniversalLink blocks its caller until a step it posted to
// the main queue signals. Run on the main thread, that wait would never end.
void QVPaymentControl::walkConfigs(Json list, PaymentSnapshot payment) {
  std::weak_ptr<QVPaymentControl> weak = weak_from_this();
  platform::dispatch::globalAsync(
      [weak, list = std::move(list), payment = std::move(payment)]() mutable { walk(weak, list, std::move(payment)); });
}

// Configs are tried in list order, and entries that are not objects or have an unknown type are
// passed over. An "app" entry tries each package in "sort" order and ends the walk at the first
// Opened or Superseded. If every package fails, the walk goes on to the next config. A "link",
// "wap" or "wcd" entry picks the step to run and stops the walk there.
void QVPaymentControl::walk(const std::weak_ptr<QVPaymentControl>& weak, const Json& configs, PaymentSnapshot payment) {
  std::function<void()> pending;
  for (const Json& config : configs) {
    if (!config.is_object()) continue;
    const std::string type = stringOrEmpty(config, "type");
    if (type == "app") {
      // The local copy of the snapshot carries this entry's server into every launch attempt
      // below, even before the main thread has stored it.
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
          // Superseded means the control is gone or a newer payment has started. The walk then
          // ends without running any step.
          case Launch::Superseded: return;
          // A failed attempt falls through to the next package, and after the last one to the next
          // config.
          case Launch::Failed: break;
        }
      }
    } else if (type == "link") {
      std::string url = stringOrEmpty(config, "url");
      if (isEmpty(url)) {
        // Only an entry without a url gets a built-in download address, chosen by the system
        // version.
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
  // An empty list, or one whose app entries all failed, ends here and nothing is shown.
  if (!pending) return;
  // Whether the payment is still current is checked when the step runs on the main thread, not
  // when it was chosen. A payment started while this block waited in the queue makes it a no-op.
  platform::dispatch::mainAsync([weak, generation = payment.generation, pending = std::move(pending)] {
    auto self = weak.lock();
    if (!self || !self->isCurrent(generation)) return;
    // Passing the step through nextBlock replaces any step kept there. The step is taken out
    // before it runs, so nextBlock is empty during and after the call.
    self->nextBlock = pending;
    auto step = std::move(self->nextBlock);
    self->nextBlock = nullptr;
    step();
  });
}

// Called on the walk's background thread. It posts the attempt to the main thread and blocks until
// one of the paths there calls finish, which makes each path's outcome the return value. A path
// that never called finish would hang the walk.
QVPaymentControl::Launch QVPaymentControl::startAppWithUniversalLink(const std::weak_ptr<QVPaymentControl>& weak,
                                                                     const std::optional<std::string>& universal,
                                                                     const std::optional<std::string>& schema,
                                                                     const PaymentSnapshot& payment) {
  auto launch = launchQuery(payment);
  // With no launch query the attempt fails without reaching the main thread, and the walk tries
  // the next package.
  if (!launch) return Launch::Failed;
  const std::string query = *launch;
  // Both URLs are built even when their prefix is absent, but each is opened only after its
  // optional has been checked for emptiness.
  const std::string universalURL = universal.value_or("") + query;
  const std::string schemeURL = schema.value_or("") + query;

  struct Attempt {
    platform::dispatch::Semaphore done;
    Launch outcome = Launch::Failed;
  };
  // The semaphore and outcome live in shared state, so the copies captured by each nested callback
  // reach the same objects the waiting thread reads.
  auto attempt = std::make_shared<Attempt>();
  auto finish = [attempt](Launch outcome) {
    attempt->outcome = outcome;
    attempt->done.signal();
  };
  platform::dispatch::mainAsync([=] {
    auto self = weak.lock();
    if (!self || !self->isCurrent(payment.generation)) return finish(Launch::Superseded);
    auto& application = platform::Application::shared();
    // The scheme fallback fails at once without a scheme. Otherwise it opens the scheme URL
    // asynchronously and reports the call only when the open succeeded.
    auto openScheme = [=, &application](const std::shared_ptr<QVPaymentControl>& control) {
      if (isEmpty(schema)) return finish(Launch::Failed);
      application.openURL(schemeURL, {}, [=](bool success) {
        if (success) control->sendCallingAppWithSchema(schema, std::nullopt, payment);
        finish(success ? Launch::Opened : Launch::Failed);
      });
    };
    // Before 10.0 only the scheme is tried, through the synchronous open that returns its result
    // directly.
    if (platform::Device::systemVersionNumber() < 10.0) {
      const bool success = !isEmpty(schema) && application.openURL(schemeURL);
      if (success) self->sendCallingAppWithSchema(schema, std::nullopt, payment);
      return finish(success ? Launch::Opened : Launch::Failed);
    }
    if (isEmpty(universal)) return openScheme(self);
    // With universalLinksOnly the open succeeds only when an installed app claims the link. A
    // failure falls back to the scheme, so one package may cost two opens.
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

// Reports the launch that succeeded: the scheme for a scheme open, or the universal link with the
// scheme left empty. It sends nothing when the tn cannot be enciphered or the mode has no call-app
// address.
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

void QVPaymentControl::openWcdPage(const std::string& url, const PaymentSnapshot& payment) {
  // A page is opened only when the page address, tn and scheme URL are all present.
  if (isEmpty(url) || isEmpty(payment.tn) || isEmpty(payment.schemeURL)) return;
  const Json content = {{"tn", payment.tn},
                        {"os", "ios"},
                        {"ms", QVCodecUtil::urlEncodeString(payment.schemeURL + "://" + QVResultURLScheme)}};
  // The server key follows the payment's mode. The JSON payload is hex-encoded and then
  // RSA-enciphered. If that fails, as a long tn can make it, no page opens.
  codecUtil.selectServerKeyForMode(payment.mode);
  auto enciphered = codecUtil.rsaEncryptString(QVCodecUtil::hexEncodeString(platform::toJsonText(content)));
  if (!enciphered) return;
  auto page = QVWebController::make();
  page->startPage = url + "?s=" + *enciphered;
  page->isWCDPage = true;
  QVWebController::fl2 = true;
  // The page is kept weakly: the relay checks below find it only while it is still alive.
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

// The relay is active only while the "wcd" page lives and holds a bank app's answer.
bool QVPaymentControl::isHandleBankPayResult() const {
  auto page = wcdWebVC_.lock();
  return page && page->holdsBankAppAnswer();
}

// Returning true means the control took the URL. The host's block is kept with the page it belongs
// to until takesPageResult answers it.
bool QVPaymentControl::takesResultURL(const std::string& url, QVPaymentResultBlock& completeBlock) {
  if (isHandleBankPayResult()) {
    auto page = wcdWebVC_.lock();
    completionBlock = std::move(completeBlock);
    completionPage_ = page;
    handleBankAppResult(url, *page);
    return true;
  }
  // The relay ended with the document that asked for it (the page navigated): the bank
  // app's URL is then the payment's one outcome, given to the host here.
  if (auto page = wcdWebVC_.lock(); page && page->bankAppDocumentGone()) {
    // The ended relay is torn down before the caller, given false, passes the URL to the host as
    // the payment's outcome.
    QVWebController::fl2 = false;
    releaseCompletionBlock();
    page->bankAppResultReachedHost();
  }
  return false;
}

// Reads code and data from the URL's query: a later pair with the same key wins, and a missing key
// or an unreadable query leaves the value empty. For example, "?code=x&data=y" answers
// {"code":"0","msg":"success","value":{"code":"x","data":"y"}}.
void QVPaymentControl::handleBankAppResult(const std::string& url, QVWebController& page) {
  std::string code;
  std::string data;
  for (const auto& pair : queryPairs(url).value_or(std::vector<QueryPair>{})) {
    if (pair.key == "code") code = pair.value;
    if (pair.key == "data") data = pair.value;
  }
  const Json answer = {{"code", "0"}, {"msg", "success"}, {"value", {{"code", code}, {"data", data}}}};
  // A copy: the page may replace its callback while answering.
  BridgeResponseCallback callback = page.payResultCallback;
  if (callback) callback(platform::toJsonText(answer));
}

// The kept block is taken out and released before any check, so it never outlives this call.
bool QVPaymentControl::takesPageResult(const std::optional<std::string>& code) {
  // The page's result ends its relay: the kept block goes either way, and only the page
  // it was kept for may use it.
  auto block = std::move(completionBlock);
  // The expired check is needed because two expired pointers both lock to null and would otherwise
  // compare equal.
  const bool ownPage = !completionPage_.expired() && completionPage_.lock() == wcdWebVC_.lock();
  releaseCompletionBlock();
  if (isHandleBankPayResult() && block && ownPage) {
    block(code, std::nullopt);
    return true;
  }
  return false;
}

void QVPaymentControl::endBankAppRelay() { releaseCompletionBlock(); }

// Releases the kept block when the page it was kept for has gone or is the one closing. A close of
// any other page leaves it in place.
void QVPaymentControl::onPageClosed(QVWebController& page) {
  if (completionPage_.expired() || completionPage_.lock().get() == &page) releaseCompletionBlock();
}

void QVPaymentControl::releaseCompletionBlock() {
  completionBlock = nullptr;
  completionPage_.reset();
}

// This build has no plugin: the page stays on show, is told so ("没有SDK") and may offer
// the payer another way; its outcome still reaches the host.
bool QVPaymentControl::onSDKPay(QVWebController&) {
  // In this build the call always answers false.
  return openPluginFromViewController(QVPaymentData::sharedData()->viewController().lock());
}

bool QVPaymentControl::openPluginFromViewController(const std::shared_ptr<platform::ViewController>&) { return false; }

}  // namespace paycontrol
