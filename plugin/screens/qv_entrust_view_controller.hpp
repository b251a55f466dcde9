#pragma once
// The service activation screen: before the card can pay, the server's activation form
// (and its agreement box) is filled and the server-named activation command is sent as a
// pre-command; once its polling reports success the follow-up rules are fetched and the
// confirmation screen opens. A failed activation that the server lets the payer skip
// asks Retry or Skip. Analytics events carry the prefix "entrust_" while it is shown.
#include "plugin/screens/qv_base_view_controller.hpp"

class QVEntrustViewController : public QVBaseViewController {
 public:
  static std::shared_ptr<QVEntrustViewController> make();
  ~QVEntrustViewController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void addNavigationBar() override;
  void addSubViews() override;
  // The form and the agreement box from y; answers the y below them.
  double addEntrustElements(double y);
  void nextAction(platform::Control& sender) override;
  void checkBox(QVCheckBoxView& box) override;
  void buttonOKClicked() override;
  void buttonCancelClicked() override;
  void pullListAnimationDidStart(double change) override;
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  // kErrorReopenNeeded is not claimed: the base ends the overlay with the server's text.
  bool screenHandlesErrorType(long type) const override {
    return type == kErrorPaymentFailed || type == kErrorOutcomeTimeout;
  }
  void pushViewControllerToPayingViewController();
  // Rules that ask for another activation: a new activation screen, which takes this
  // one off the stack once it is shown.
  void pushViewControllerToEntrustViewController();

  const std::shared_ptr<QVCheckBoxView>& licenseBox() const { return _licenseBox; }
  const std::shared_ptr<QVNavigationBar>& navigationBar() const { return _navigationBar; }

 private:
  void initActions();
  void releaseActions();
  void postFollowRules();

  bool _canGetFollowRules = false;
  std::shared_ptr<QVCheckBoxView> _licenseBox;
  platform::Json _entrustActionButton = platform::Json::object();
};
