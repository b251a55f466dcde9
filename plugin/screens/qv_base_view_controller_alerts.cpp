// The overlay's buttons, the screen's answer to a server message box and the exit of
// the plugin.
#include <utility>

#include "platform/foundation/run_loop.hpp"
#include "platform/storage/user_defaults.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_plugin_session.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvtext::text;
}  // namespace

void QVBaseViewController::buttonCancelClicked() { dismissAlertView(); }

void QVBaseViewController::buttonOKClicked() {
  dismissAlertView();
  if (overlay_.mClientMustBeTerminated) exitWithResult("fail");
}

void QVBaseViewController::handleAlertBoxWithDefaultAction(Step defaultStep) {
  auto weak = weakSelf();
  showAlertWithAlertBox(alertBox(), [weak, defaultStep](const Text& action) {
    if (auto screen = weak.lock()) screen->handleAlertBoxWithCancelAction(defaultStep, action);
  });
  cleanAlertBox();
}

void QVBaseViewController::handleAlertBoxWithCancelAction(const Step& defaultStep, const Text& actionStr) {
  const Text action = actionStr;  // the box that carried the text goes with the overlay
  dismissAlertView();
  if (action == "init") {
    if (auto nav = navigationController()) nav->popToRootViewController(true);
  } else if (action && !action->empty()) {
    // Without a client nothing would ever answer, and the payer would wait for ever.
    if (!_QVMPService) return;
    showLoadingAlertView();
    _QVMPService->postTempRequestWithCmd(*action, paymentParams());
  } else if (defaultStep) {
    auto weak = weakSelf();
    platform::RunLoop::main().post([weak, defaultStep] {
      if (weak.lock()) defaultStep();
    });
  }
}

// Exit.

void QVBaseViewController::exitWithResult(const std::string& result) {
  auto stack = navigationController();
  // One exit per session: a stack that is already leaving, or one whose session the host
  // ended, has given its result.
  const auto plugin = std::dynamic_pointer_cast<QVNavController>(stack);
  if (QVPluginSession::phase() == QVPluginSession::Phase::Leaving || (plugin && plugin->sessionEnded())) return;
  const bool clientHost = platform::UserDefaults::standard().string("QVPayPluginClient") == std::optional<std::string>("YES");
  QVPluginSession::leaving();
  platform::ViewControllerRef dismissing = stack ? platform::ViewControllerRef(stack) : shared_from_this();
  // The leaving stack takes no more taps: a Next tapped while it slides away would send
  // a request after the result is decided.
  if (dismissing->isViewLoaded()) dismissing->view()->setUserInteractionEnabled(false);
  // The screen goes with its stack; it is kept until the host has heard the result.
  auto keep = shared_from_this();
  dismissing->dismissViewController(!clientHost, [keep, result] {
    // The session is released before the host hears the result: a host that opens the
    // next payment from its callback must get a fresh model, codec and key, not ones
    // this teardown would wipe under it.
    QVPluginSession::tearDown(result)();
  });
}

std::optional<std::string> QVBaseViewController::resultWhenClosed() const {
  if (overlay_.mClientMustBeTerminated) return "fail";
  if (!_QVMPService || !_QVMPService->busy()) return std::nullopt;
  const long command = _QVMPService->currentCMD();
  if (command == kCmdRequest || command == kCmdQuery) return "fail";
  return std::nullopt;
}

void QVBaseViewController::sessionClosed() {
  if (_QVMPService) _QVMPService->endSession();
}
