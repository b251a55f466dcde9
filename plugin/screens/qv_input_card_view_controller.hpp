#pragma once
// The card input screen: the payer types the number of a card that is not bound yet. In
// card-pay mode Next asks the server for that card's rules; in account mode for the
// rules to bind it to the logged-in account. The answer opens the confirmation screen,
// or the service activation screen when the service must be activated first, after the
// server's pending message box when there is one.
#include "plugin/screens/qv_base_view_controller.hpp"

class QVNewBankCardCell;
class QVUnderLineButton;

class QVInputCardViewController : public QVBaseViewController {
 public:
  static std::shared_ptr<QVInputCardViewController> initForAccount(bool forAccount);

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void addNavigationBar() override;
  void addSubViews() override;
  void nextAction(platform::Control& sender) override;
  void pullListAnimationDidStart(double change) override;
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;
  void showSupportedBank();
  void pushViewControllerToEntrustViewController();
  void pushViewControllerToPayingViewController();

  bool isForAccount() const { return _isForAccount; }
  const std::shared_ptr<QVNewBankCardCell>& bankCardBlock() const { return mBankCell; }
  const std::shared_ptr<QVUnderLineButton>& supportBanksLink() const { return _supportBanks; }
  const std::shared_ptr<QVNavigationBar>& navigationBar() const { return _navigationBar; }

 private:
  std::shared_ptr<QVNewBankCardCell> mBankCell;
  std::shared_ptr<QVUnderLineButton> _supportBanks;
  bool _isForAccount = false;
};
