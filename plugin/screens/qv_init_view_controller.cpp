// The start screen: splash or overlay, the init request, the upgrade notice, the
// analytics session and the routing to the order and account-pay screens.
#include "plugin/screens/qv_init_view_controller.hpp"

#include "platform/app/application.hpp"
#include "platform/foundation/analytics.hpp"
#include "platform/foundation/deploy_mode.hpp"
#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/user_defaults.hpp"
#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_order_info_view_controller.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_user_info_view_controller.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_views.hpp"

namespace {

using qvtext::nonEmpty;
using qvtext::text;
// True only when the user default "QVPayPluginClient" holds exactly "YES"; an absent or any other
// value gives false. The result picks "1" or "2" in the init request and the channel name given to
// analytics.
bool clientHost() {
  return platform::UserDefaults::standard().string("QVPayPluginClient") == std::optional<std::string>("YES");
}

// Maps reachability to the init request's network field; every state other than WiFi and WWAN,
// including no reachability, is sent as "noNet".
std::string networkMode() {
  switch (platform::Device::profile().reachability) {
    case platform::Reachability::WiFi: return "wifi";
    case platform::Reachability::WWAN: return "mobile";
    default: return "noNet";
  }
}

}  // namespace

// On devices that QVUtils counts as iOS 7 style, content is not laid out under the bars.
void QVInitViewController::resetStatusBar() {
  if (QVUtils::iOS7Device()) edgesForExtendedLayout = platform::RectEdge::None;
}

// With standardPluginLoadingIsNo only a loading overlay is shown and the scroll view is made clear
// so the host shows through; otherwise the splash is built. Init is posted last, after whichever
// of the two exists.
void QVInitViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(platform::Color::clear());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  mNeedUpgrade = false;
  if (QVDataContainer::instance()->standardPluginLoadingIsNo()) {
    mScrollView->setBackgroundColor(platform::Color::clear());
    showLoadingAlertView();
  } else {
    addSubViews();
  }
  postInitMessage();
}

void QVInitViewController::showLoadingAlertView() {
  // Shown once, on a screen that has no other overlay yet, and the stack has no screen
  // to swipe back to.
  overlay_.mAlertView = QVAlertViewEx::make({0, 0, QVUtils::displayWidth(), QVUtils::displayHeight()});
  view()->addSubview(overlay_.mAlertView);
  // The overlay covers the whole display, and its loading text is message 13015.
  overlay_.mAlertView->showLoadingViewWithMessage(text(13015), self<QVBaseViewController>());
}

// The gradient layer takes the target's frame at call time and does not follow later resizes, so
// layoutSplash resizes it. Inserting it at index 0 keeps it below the target's other sublayers.
void QVInitViewController::setBgColors(const platform::ViewRef& target) {
  _backGroundLayer = platform::GradientLayer::make();
  _backGroundLayer->frame = target->frame();
  _backGroundLayer->colors = {platform::Color::rgb(25, 132, 193), platform::Color::rgb(16, 88, 157)};
  _backGroundLayer->removeAllAnimations();
  target->layer().insertSublayer(_backGroundLayer, 0);
}

void QVInitViewController::addSubViews() {
  const double width = QVUtils::displayWidth(), height = QVUtils::displayHeight();
  _backGroundView = platform::View::make({0, 0, width, height});
  setBgColors(_backGroundView);
  view()->addSubview(_backGroundView);

  _logoView = platform::ImageView::make(QVImageManager::instance()->imageNamed(20008));
  view()->addSubview(_logoView);
  _loadingView = QVViews::loadingImageViewWithOriginalPoint({(width - 22) / 2, 0});
  view()->addSubview(_loadingView);

  // Both labels get identical centred white styling on a clear background.
  for (auto* label : {&_version, &_copyRight}) {
    *label = platform::Label::make();
    (*label)->setTextAlignment(platform::TextAlignment::Center);
    (*label)->setTextColor(platform::Color::whiteColor());
    (*label)->setBackgroundColor(platform::Color::clear());
    view()->addSubview(*label);
  }
  _version->setText(kPluginVersion);
  _copyRight->setText(text(13001));
  layoutSplash(width, height, QVUtils::displayCenter());
}

// Returns early when the splash was never built (overlay mode), so rotation does nothing there.
// Example with a 320x480 display, centre (160,240) and a 100x50 logo: the logo frame is
// (110,130,100,50). The spinner is first placed 12 points below the logo, but setCenter then moves
// it to (160, 240 − status bar height), so only its 22x22 size survives from setFrame. The labels
// sit at y 392 and 424.
void QVInitViewController::layoutSplash(double width, double height, platform::Point centre) {
  if (!_backGroundView) return;
  _backGroundView->setFrame({0, 0, width, height});
  if (_backGroundLayer) _backGroundLayer->frame = _backGroundView->frame();
  platform::Size logo{};
  if (auto image = _logoView->image()) logo = QVUtils::iPadDevice() ? image->size() : realSize(*image);
  _logoView->setFrame({(width - logo.width) / 2, centre.y - 60 - logo.height, logo.width, logo.height});
  _loadingView->setFrame({(width - 22) / 2, _logoView->frame().maxY() + 12, 22, 22});
  _loadingView->setCenter({centre.x, centre.y - QVUtils::statusBarHeight()});
  _version->setFrame({0, height - 88, width, 44});
  _copyRight->setFrame({0, height - 56, width, 44});
}

// Sends nothing without a service. The uid comes from the current UID, or else from the "UserId"
// file, and a missing tn or uid is sent as an empty string. The time zone is described at the main
// loop's current wall time.
void QVInitViewController::postInitMessage() {
  if (!_QVMPService) return;
  auto data = QVDataContainer::instance();
  std::optional<std::string> uid = QVUtils::currentUID();
  if (!uid) uid = QVUtils::readUserIdFromFile("UserId");
  const auto& device = platform::Device::profile();
  _QVMPService->postInitRequestWithTn(
      data->mTN.value_or(""), uid.value_or(""), QVUtils::currentLang(), kPluginVersion, QVUtils::currentScreen(),
      device.systemName, device.systemVersion, platform::Device::localizedModel(), clientHost() ? "1" : "2",
      QVUtils::systemType(), platform::timeZoneDescription(platform::RunLoop::main().wallNow(), device.timeZone),
      networkMode());
}

// The analytics key comes from the deploy section's "productionAppKey" only when the deploy mode
// (empty when mMode is unset) takes the production key; otherwise "otherAppKey" is used. The
// session is tagged with merID, or an empty string.
void QVInitViewController::startAnalyticsSession() const {
  auto& analytics = platform::AnalyticsClient::shared();
  analytics.setLogEnabled(false);
  analytics.setCrashReportEnabled(true);
  analytics.setAppVersion(kPluginVersion, clientHost() ? "QVPayPluginClient" : "QVPayPluginCheckeCode");
  auto data = QVDataContainer::instance();
  const auto& keys = platform::deploySection("analytics");
  const bool production = platform::DeployMode(data->mMode.value_or("")).takesProductionAnalyticsKey();
  const char* which = production ? "productionAppKey" : "otherAppKey";
  analytics.startSession(platform::stringOr(keys, which), data->merID.value_or(""));
}

void QVInitViewController::comunicateToQVMPDidSucceedWithEvent(long event) {
  auto data = QVDataContainer::instance();
  switch (event) {
    // Both upgrade events set mNeedUpgrade, but only the required one also sets mForceUpGrade. A
    // missing mUpdateInfo is read as an empty object. No routing happens here: the way on waits
    // for the alert's buttons.
    case kEventUpgradeOffered:
    case kEventUpgradeRequired: {
      mNeedUpgrade = true;
      if (event == kEventUpgradeRequired) mForceUpGrade = true;
      const platform::Json none = platform::Json::object();
      const platform::Json& info = data->mUpdateInfo ? *data->mUpdateInfo : none;
      mUpgradeUrl = platform::stringMember(info, "url");
      showAlertViewWithTitle(text(11008), platform::stringMember(info, "desc"), text(10004), text(10014));
      return;
    }
    // The analytics session starts only when tracking is on. A known user id fetches the account
    // first and keeps the overlay until kEventUserInfo. Without one, the order screen is pushed,
    // deferred by one run-loop turn when limitPayMethod is "01".
    case kEventInitDone: {
      if (QVQuorvelManager::isTrack()) startAnalyticsSession();
      if (data->mTN) QVQuorvelManager::trackEvent("tn", {{"tn", *data->mTN}});
      if (data->merID) QVQuorvelManager::trackEvent("merch_id", {{"merchid", *data->merID}});
      QVQuorvelManager::trackEvent("package_version", {{"version", kPluginVersion}});
      if (data->mOrderInfoArray) QVQuorvelManager::trackEvent("basic_info", {{"info", *data->mOrderInfoArray}});
      mNeedUpgrade = false;
      if (nonEmpty(data->mUser_id)) {
        _QVMPService->postGetUserInfoRequestWithParams(ParamsFragment().add("user_id", *data->mUser_id).text());
        return;
      }
      dismissAlertView();
      if (data->limitPayMethod == std::optional<std::string>("01")) {
        nextTurn(&QVInitViewController::pushViewControllerToOrderViewController);
      } else {
        pushViewControllerToOrderViewController();
      }
      return;
    }
    // The account-pay screen opens kUserInfoDelay (0.6 s) later. The weak capture drops the step
    // if this screen has been released in the meantime.
    case kEventUserInfo: {
      dismissAlertView();
      if (nonEmpty(data->mUser_id)) QVQuorvelManager::trackEvent("_login", {{"sysid", *data->mUser_id}});
      std::weak_ptr<QVInitViewController> weak = self<QVInitViewController>();
      platform::RunLoop::main().after(kUserInfoDelay, [weak] {
        if (auto screen = weak.lock()) screen->pushViewToUserInfoViewController();
      });
      return;
    }
    default: return;
  }
}

// Precedence: limitPayMethod "01" gives account pay; otherwise a known user id gives card pay even
// when the service's default pay mode is "2"; otherwise a default of "2" gives account pay;
// anything else gives card pay.
std::shared_ptr<QVOrderInfoViewController> QVInitViewController::makeOrderScreen() const {
  auto data = QVDataContainer::instance();
  long type = kPayTypeCard;
  if (data->limitPayMethod == std::optional<std::string>("01")) {
    type = kPayTypeAccount;
  } else if (nonEmpty(data->mUser_id)) {
    type = kPayTypeCard;
  } else if (_QVMPService && _QVMPService->userDefaultPayMode() == "2") {
    type = kPayTypeAccount;
  }
  return qvscreens::makeOrderInfoViewController(type, true);
}

// The push is animated only when there is no user id.
void QVInitViewController::pushViewControllerToOrderViewController() {
  auto nav = navigationController();
  if (!nav) return;
  nav->pushViewController(makeOrderScreen(), !nonEmpty(QVDataContainer::instance()->mUser_id));
}

void QVInitViewController::pushViewToUserInfoViewController() {
  auto nav = navigationController();
  if (!nav) return;
  // The order screen goes under the account-pay screen without ever appearing, so it
  // would not take the start screen's place at the root: the stack is set instead, and
  // Back from account pay still leads to the order screen.
  nav->setViewControllers({makeOrderScreen(), qvscreens::makeUserInfoViewController()}, true);
}

// Posts the member call to the main run loop. The weak reference skips it if the screen is gone by
// then.
void QVInitViewController::nextTurn(void (QVInitViewController::*step)()) {
  std::weak_ptr<QVInitViewController> weak = self<QVInitViewController>();
  platform::RunLoop::main().post([weak, step] {
    if (auto screen = weak.lock()) ((*screen).*step)();
  });
}

// On the upgrade alert, OK opens a non-empty upgrade URL and exits with "cancel". On any other
// alert shown here, OK exits with "fail".
void QVInitViewController::buttonOKClicked() {
  dismissAlertView();
  if (mNeedUpgrade) {
    mNeedUpgrade = false;
    if (nonEmpty(mUpgradeUrl)) platform::Application::shared().openURL(*mUpgradeUrl);
    exitWithResult("cancel");
    return;
  }
  exitWithResult("fail");
}

// Cancel only closes an alert that is not about an upgrade. A forced upgrade exits, while an
// optional one clears the flag and goes on to the order screen on the next turn, the only route
// onward after an upgrade event.
void QVInitViewController::buttonCancelClicked() {
  dismissAlertView();
  if (!mNeedUpgrade) return;
  if (mForceUpGrade) {
    exitWithResult("cancel");
    return;
  }
  mNeedUpgrade = false;
  nextTurn(&QVInitViewController::pushViewControllerToOrderViewController);
}

// Re-lays the splash for the rotated size inside an animation that matches the rotation's
// duration.
void QVInitViewController::willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) {
  QVBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
  platform::Animations::beginAnimations("init");
  platform::Animations::setAnimationDuration(duration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  layoutSplash(QVUtils::rotatedWidth(), QVUtils::rotatedHeight(), QVUtils::rotatedDisplayCenter());
  platform::Animations::commitAnimations();
}

std::shared_ptr<QVInitViewController> qvscreens::makeInitViewController() { return std::make_shared<QVInitViewController>(); }
