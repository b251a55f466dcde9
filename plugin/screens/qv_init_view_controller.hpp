#pragma once
// The plugin's first screen: a splash (or, with "StandardPluginLoading" "no", a bare
// loading overlay over the host) while the session's init runs; then the server's upgrade
// notice, the analytics session and the way on: the order screen, or, for a payer the
// server already knows, the user's account and the account-pay screen above the order
// screen. Made by the plugin entry as the root of the plugin's stack; the order screen
// takes its place at the root.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"

class QVOrderInfoViewController;

class QVInitViewController : public QVBaseViewController {
 public:
  // The plugin's version: sent with init, shown on the splash, told to analytics.
  static constexpr const char* kPluginVersion = "3.3.10";
  // After the user's account arrives the account-pay screen waits this long.
  static constexpr double kUserInfoDelay = 0.6;

  void viewDidLoad() override;
  void resetStatusBar() override;
  void showLoadingAlertView() override;
  void addSubViews() override;
  void buttonOKClicked() override;
  void buttonCancelClicked() override;
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  using QVBaseViewController::comunicateToQVMPDidSucceedWithEvent;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  // Paints the splash gradient into the view.
  void setBgColors(const platform::ViewRef& view);
  void postInitMessage();
  void pushViewControllerToOrderViewController();
  void pushViewToUserInfoViewController();

  const std::optional<std::string>& upgradeUrl() const { return mUpgradeUrl; }
  void setUpgradeUrl(std::optional<std::string> url) { mUpgradeUrl = std::move(url); }

  // What the payer sees, for tests.
  bool needUpgrade() const { return mNeedUpgrade; }
  bool forceUpgrade() const { return mForceUpGrade; }
  const std::shared_ptr<platform::ImageView>& logoView() const { return _logoView; }
  const std::shared_ptr<platform::Label>& versionLabel() const { return _version; }
  const std::shared_ptr<platform::Label>& copyRightLabel() const { return _copyRight; }
  const platform::ViewRef& backGroundView() const { return _backGroundView; }
  const std::shared_ptr<platform::GradientLayer>& backGroundLayer() const { return _backGroundLayer; }
  const std::shared_ptr<platform::ImageView>& loadingView() const { return _loadingView; }

 private:
  // The order screen the routing rules give.
  std::shared_ptr<QVOrderInfoViewController> makeOrderScreen() const;
  void startAnalyticsSession() const;
  void layoutSplash(double width, double height, platform::Point centre);
  // Runs on the next turn of the main run loop, while the screen lives.
  void nextTurn(void (QVInitViewController::*step)());

  bool mNeedUpgrade = false;
  bool mForceUpGrade = false;
  std::optional<std::string> mUpgradeUrl;
  std::shared_ptr<platform::ImageView> _logoView;
  std::shared_ptr<platform::Label> _version;
  std::shared_ptr<platform::Label> _copyRight;
  platform::ViewRef _backGroundView;
  std::shared_ptr<platform::GradientLayer> _backGroundLayer;
  std::shared_ptr<platform::ImageView> _loadingView;
};
