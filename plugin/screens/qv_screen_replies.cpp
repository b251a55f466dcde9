// The reply table, the analytics of a failure and the back-swipe hold.
#include "plugin/screens/qv_screen_replies.hpp"

#include "platform/foundation/log.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
using qvtext::text;
}  // namespace

QVScreenReplies::QVScreenReplies(platform::ViewController& screen, QVScreenOverlay& overlay,
                                 const std::shared_ptr<QVMPServiceConsumption>& client)
    : screen_(screen), overlay_(overlay), client_(client) {}

void QVScreenReplies::setBackSwipe(bool enabled) {
  if (!QVUtils::iOS7Device()) return;
  if (auto nav = screen_.navigationController())
    nav->interactivePopGestureRecognizer()->setEnabled(enabled && !backSwipeHeld_);
}

void QVScreenReplies::postPayCommand(const std::string& cmd, std::string_view elements) {
  backSwipeHeld_ = true;
  setBackSwipe(false);
  client_->postRequestWithCmd(cmd, elements);
}

void QVScreenReplies::payCommandPaid() {
  backSwipeHeld_ = true;
  setBackSwipe(false);
  if (screen_.isViewLoaded()) screen_.view()->setUserInteractionEnabled(false);
}

void QVScreenReplies::trackFailure(const std::string& message) const {
  const long command = client_ ? client_->currentCMD() : 0;
  const std::string kind = payKindPrefix(QVDataContainer::instance()->payType);
  std::string event;
  switch (command) {
    case kCmdRules:
    case kCmdBindCardRules: event = kind + "cardNO_fail"; break;
    case kCmdGetUserInfo: event = "login_fail"; break;
    case kCmdRequest:
    case kCmdSms: event = kind + "fail"; break;
    default: return;
  }
  QVQuorvelManager::trackEvent(event, platform::Json{{"errorDesc", message}});
}

void QVScreenReplies::failureArrived(const Text& error) {
  backSwipeHeld_ = false;
  if (error) trackFailure(*error);
}

void QVScreenReplies::showFailure(long errorType, const Text& error, const Claimed& claimed) {
  switch (errorType) {
    case kErrorUnusableReply:
    case kErrorSystem: overlay_.showAlertViewWithMessage(text(12003)); return;
    case kErrorRefused: overlay_.showAlertViewWithMessage(error.value_or("")); return;
    case kErrorUnauthorized:
      overlay_.mClientMustBeTerminated = true;
      overlay_.showAlertViewWithMessage(text(12008));
      return;
    case kErrorNetwork: overlay_.showAlertViewWithMessage(text(12002)); return;
    case kErrorRefusedForGood:
      overlay_.mClientMustBeTerminated = true;
      overlay_.showAlertViewWithMessage(error.value_or(""));
      return;
    case kErrorIgnored: return;
    default: break;
  }
  // The polling screens end these themselves; on any other screen a silent table would
  // leave the payer behind the overlay, or on the start screen's splash, with no way on.
  if (claimed && claimed(errorType)) return;
  platform::logInfo("screen", "unclaimed error type " + std::to_string(errorType) + " is shown as a message");
  overlay_.showAlertViewWithMessage(error && !error->empty() ? *error : text(12003));
}

bool QVScreenReplies::endOnLostOutcome(long errorType, const Text& error) {
  if (!paymentOutcomeLost(errorType)) return false;
  if (error) trackFailure(*error);
  overlay_.mClientMustBeTerminated = true;
  overlay_.showAlertViewWithMessage(unknownOutcomeText());
  return true;
}

std::string QVScreenReplies::unknownOutcomeText() {
  const auto& timeout = QVDataContainer::instance()->timeoutMsg;
  return timeout ? *timeout : text(12013);
}

bool QVScreenReplies::refuseUnnamedCommand(const std::string& cmd) {
  if (!cmd.empty()) return false;
  overlay_.dismissAlertView();
  overlay_.showAlertViewWithMessage(text(12003));
  return true;
}

bool QVScreenReplies::paymentOutcomeLost(long errorType) const {
  if (!client_) return false;
  switch (client_->currentCMD()) {
    // The pay command: a refusal in the server's words leaves nothing paid, but a reply
    // lost, failed or garbled on the way says nothing about what the server did.
    case kCmdRequest: return errorType == kErrorUnusableReply || errorType == kErrorNetwork;
    // Its outcome query: the server took the payment, and no failure here tells its end.
    case kCmdQuery: return errorType == kErrorUnusableReply || errorType == kErrorRefused || errorType == kErrorNetwork;
    default: return false;
  }
}
