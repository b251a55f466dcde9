#pragma once
// The screen of a logged-in account (account pay): the account's data as a read-only
// form, the promotion and instalment offers, and either the bound cards with the chosen
// card's payment form, or a new-card entry to bind a first card, or only a message.
//
// With a bound card Next sends the pay command at once (pay mode "2", "bind" "yes").
// A form with a wallet password first hands the wallet pay data to the host
// (WalletPayResult) and waits for its answer, the notification
// "WalletDidVerifyPWDNotification" ("status" "00", or "error"). The wait always ends:
// a host without WalletPayResult, an answer with neither, or no answer within
// kWalletAnswerLimit shows a message instead of leaving the payer behind the overlay,
// and an answer after that is ignored, so the payment is never sent late.
//
// Choosing another bound card is a two-step state: the requested card becomes the
// shown one only when its rules arrive.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_list_view.hpp"

class QVDefaultCardView;
class QVNewBankCardCell;

class QVUserInfoViewController : public QVBaseViewController, public QVListViewDelegate, public QVTelephoneCellDelegate {
 public:
  static constexpr const char* kWalletNotification = "WalletDidVerifyPWDNotification";
  static constexpr double kWalletAnswerLimit = 60;
  static constexpr double kPromotionToastDelay = 0.5;

  ~QVUserInfoViewController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void addNavigationBar() override;
  void addSubViews() override;
  void initLocalDatas();
  void releaseLocalDatas();
  double addUserInfosViewWithOriginY(double y);
  double addCardListViewWithOriginY(double y);
  double addCardRules(const platform::Json& rules, double y);
  double makeInputAtY(double y);
  double showNoCardInfoAtY(double y);
  double addIndicatorViewWithOriginY(double y);
  // The offers lie in this screen's main view, not in the scroll view as elsewhere.
  double makePromotionViewAtY(double y);
  double makeInstalmentViewAtY(double y);
  void refreshCardRulesView();
  void resetFrameOfView(const platform::ViewRef& view, double yOffset);

  void nextAction(platform::Control& sender) override;
  crypto::SecureString getPayElement();
  void postCommonCmd(const std::string& cmd);
  void walletDidVerifyPWD(const platform::Notification& notification);

  void showBindCardsList();
  void listView(QVListView& list, std::int64_t index) override;
  void modifyAction() override;

  void pushViewToInputViewController();
  void pushViewControllerToPayingViewController();
  void pushViewControllerToEntrustViewController();
  void pushViewToSuccessViewContriller();
  void pushViewToBindUrlViewContriller();
  void showSupportedBank();

  void promotionAndInstalmentCooperate(QVPromotionView& sender) override;
  void promotionViewWillChangeFrameWithOffset(QVPromotionView& view, double offset) override;
  void promotionRealPayAmountChange() override;
  void pullListAnimationDidStart(double change) override;
  void observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) override;

  void cancelAction(platform::Control&);
  void buttonOKClicked() override;
  void buttonCancelClicked() override;

  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  bool screenHandlesErrorType(long type) const override {
    return type == kErrorPaymentFailed || type == kErrorOutcomeTimeout;
  }
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  // Read by tests.
  std::int64_t selectedCardIndex() const { return _selectedCardIndex; }
  std::int64_t indexBeforeSelected() const { return _indexBeforeSelected; }
  bool noBindCards() const { return _noBindCards; }
  bool handlingModifyPhone() const { return _handleModifyPhone; }
  bool awaitingWallet() const { return walletObservation_ != nullptr; }
  const std::vector<std::string>& bindCardDescriptions() const { return _bindCardDescriptions; }
  const std::shared_ptr<QVDefaultCardView>& defaultCardView() const { return _defaultCardView; }
  const std::shared_ptr<QVListView>& cardListView() const { return _cardListView; }
  const std::shared_ptr<QVNewBankCardCell>& cardInputCell() const { return _cardInputCell; }
  const std::shared_ptr<QVPaymentElementsView>& userInfoView() const { return _userInfoView; }
  const platform::ViewRef& indicatorView() const { return _indicatorView; }
  const platform::ViewRef& mainView() const { return _mainView; }
  const std::shared_ptr<QVNavigationBar>& navigationBar() const { return _navigationBar; }

 private:
  void noteCardPaidWith();
  void cardRowTapped(platform::Control&) { showBindCardsList(); }
  void bankLinkTapped(platform::Control&) { showSupportedBank(); }
  void endWalletWait();
  void walletFailed(const std::string& message);
  void growMain(double offset);
  void stayToast(const std::string& message);
  bool limitedToAccount() const;

  std::shared_ptr<QVPaymentElementsView> _userInfoView;
  platform::ViewRef _indicatorView;
  platform::ViewRef _mainView;
  bool _noBindCards = false;
  bool mExitPlugin = false;
  bool _handleModifyPhone = false;
  std::int64_t _selectedCardIndex = 0;
  std::int64_t _indexBeforeSelected = 0;
  std::shared_ptr<QVDefaultCardView> _defaultCardView;
  std::shared_ptr<QVListView> _cardListView;
  std::shared_ptr<QVNewBankCardCell> _cardInputCell;
  std::vector<std::string> _bindCardDescriptions;
  platform::ViewRef bankLink_;
  platform::Observation walletObservation_;
  platform::TimerRef walletTimer_;
};
