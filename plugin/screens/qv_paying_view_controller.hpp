#pragma once
// The payment confirmation screen: the order panel, the offers, the server's payment
// form with its SMS code and secure PIN, the agreement and remember-card boxes, and Next
// titled by the server. Next sends the server's pre-command first when the rules named
// one, then the pay command with the whole payment fragment; the protocol client polls
// the outcome, and success leads to the result screen. It also asks the payer on a
// failed pre-command (Retry or Skip), ends the plugin once the payment's outcome is
// unknown (its time-out, or its reply or outcome query lost) rather than pay twice,
// offers to reopen the service, changes the bound phone and asks for instalment plans.
//
// It takes the session's pay action, pre-command and offers over when it loads and
// clears them there, so a later screen never sees them. On show it leaves no earlier
// confirmation, activation or account-pay screen below itself.
#include "platform/foundation/notification_center.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_input_cells.hpp"

class QVPayingViewController : public QVBaseViewController, public QVTelephoneCellDelegate {
 public:
  static constexpr int kRememberCardBoxTag = 10002;

  static std::shared_ptr<QVPayingViewController> make();
  ~QVPayingViewController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void addNavigationBar() override;
  void addSubViews() override;
  double addPayElements(double y);
  void nextAction(platform::Control& sender) override;
  void postPreCmd(const std::string& cmd);
  void postCommonCmd(const std::string& cmd);

  void checkBox(QVCheckBoxView& box) override;
  void modifyAction() override;
  void promotionAndInstalmentCooperate(QVPromotionView& sender) override;
  void promotionViewWillChangeFrameWithOffset(QVPromotionView& view, double offset) override;
  void promotionRealPayAmountChange() override;
  void pullListAnimationDidStart(double change) override;

  void pushViewToSuccessViewContriller();
  void pushViewControllerToEntrustViewController();
  void pushViewControllerToPayingViewController();
  void buttonCancelClicked() override;
  void buttonOKClicked() override;
  void startReopen();
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  bool screenHandlesErrorType(long type) const override {
    return type == kErrorPaymentFailed || type == kErrorOutcomeTimeout || type == kErrorReopenNeeded;
  }
  // "NotificationLogin" of the promotion panel: back to the order screen's account login.
  void loginAction();

  bool mNewCard = false;
  const std::shared_ptr<QVCheckBoxView>& rememberCardBox() const { return _checkBox; }
  const std::shared_ptr<QVCheckBoxView>& licenseBox() const { return _licenseBox; }
  const std::shared_ptr<QVNavigationBar>& navigationBar() const { return _navigationBar; }

 private:
  void initActions();
  // The bound card this screen pays with, or none for a new card.
  static std::optional<std::string> paidCardId();
  void initLocalDatas();
  void switchInstalmentOff();
  void showStayToast(const std::optional<std::string>& text);
  // The form, the boxes, Next and what moves with them shift by the offset.
  void moveBelow(double offset, bool withForm);

  std::shared_ptr<QVCheckBoxView> _checkBox;
  std::shared_ptr<QVCheckBoxView> _licenseBox;
  platform::Json _payActionButton = platform::Json::object();
  std::optional<std::string> _preCMD;
  bool _canContinuePayWithQueryError = false;
  bool _didEntrustSuccess = false;
  bool _preCmdProcess = false;
  bool _needReopen = false;
  platform::Observation loginObserver_;
};
