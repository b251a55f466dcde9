#pragma once
// The base of every payment screen of the plugin: the common frame (status band, bar
// slot, scrolling content, warning and advert bars, order summary), the screen's own
// protocol client, the answer to a server message box's action and the exit of the
// plugin. It owns the screen's parts, each a plain class of its own:
//   overlay_  QVScreenOverlay  the alert, the loading card, server message boxes
//   replies_  QVScreenReplies  error types, lost outcomes, the back-swipe hold
//   form_     QVScreenForm     the fields, enabling Next, the keyboard
//   offers_   QVScreenOffers   the promotion and instalment views
// The base's operations of a part's concern forward to it, and the kit's fields of that
// concern are the part's storage (a screen writes form_.mBtnNext, offers_._promotion).
//
// The one rule no screen may break: no failure leaves the payer without a way on. A
// failure a screen does not claim (screenHandlesErrorType) that the reply table would
// otherwise leave silent shows its text (or "System Error") in place of whatever overlay
// or splash is up, and its OK leads on as every OK of that screen does.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_mp_service.hpp"
#include "plugin/protocol/qv_text.hpp"
#include "plugin/screens/qv_screen_form.hpp"
#include "plugin/screens/qv_screen_offers.hpp"
#include "plugin/screens/qv_screen_overlay.hpp"
#include "plugin/screens/qv_screen_replies.hpp"
#include "plugin/views/qv_alert_view_ex.hpp"
#include "plugin/views/qv_base_cell.hpp"
#include "plugin/views/qv_check_box_view.hpp"
#include "plugin/views/qv_nav_controller.hpp"
#include "plugin/views/qv_payment_elements_view.hpp"
#include "plugin/views/qv_promotion_view.hpp"
#include "plugin/views/qv_pull_list_view.hpp"

class QVMPServiceConsumption;
class QVADBar;
class QVNavigationBar;

class QVBaseViewController : public platform::ViewController,
                             public QVAlertViewExDelegate,
                             public QVPaymentElementsViewDelegate,
                             public QVPullListViewDelegate,
                             public QVMPServiceDelegate,
                             public platform::ScrollViewDelegate,
                             public QVNavScreen,
                             public QVCheckBoxDelegate,
                             public QVPromotionViewDelegate {
 public:
  // A screen's default next step after a server message box; empty when the screen has
  // none, and the step is then skipped.
  using Step = std::function<void()>;

  // Tags the form gives its secure fields, the points field and the agreement box.
  static constexpr int kSecureFieldTag = QVScreenForm::kSecureFieldTag;
  static constexpr int kPointsFieldTag = QVScreenForm::kPointsFieldTag;
  static constexpr int kAgreementBoxTag = QVScreenForm::kAgreementBoxTag;
  static constexpr double kFieldCheckDelay = QVScreenForm::kFieldCheckDelay;
  // The kit's text for the agreement's title: the title of the agreement box's link and of
  // its page, and the key of the link's analytics event.
  static constexpr int kTextUserAgreement = 11007;

  QVBaseViewController();
  ~QVBaseViewController() override;

  // Frame.
  platform::Color createBackgroundColor() const;
  virtual void resetStatusBar();
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  platform::StatusBarStyle preferredStatusBarStyle() const override { return platform::StatusBarStyle::LightContent; }
  void addContentScrollView();
  virtual void addAdBar();
  void initQVMPService();
  virtual void addSubViews() {}
  double addOrderViewWithStyle(int style);
  virtual void addNavigationBar() {}
  void backAction(platform::Control&);

  // Overlay.
  void showAlertViewWithTitle(const Text& title, const Text& msg, const Text& btnCancel, const Text& btnOK) {
    overlay_.showAlertViewWithTitle(title, msg, btnCancel, btnOK);
  }
  void showAlertViewWithMessage(const Text& msg) { overlay_.showAlertViewWithMessage(msg); }
  void showAlertWithAlertBox(const std::optional<platform::Json>& box, QVAlertActionBlock actionBlock) {
    overlay_.showAlertWithAlertBox(box, std::move(actionBlock));
  }
  virtual void showLoadingAlertView() { overlay_.showLoadingAlertView(); }
  void dismissAlertView() { overlay_.dismissAlertView(); }
  void buttonCancelClicked() override;
  void buttonOKClicked() override;

  // Server message boxes.
  std::optional<platform::Json> alertBox() const { return QVScreenOverlay::alertBox(); }
  void cleanAlertBox() { QVScreenOverlay::cleanAlertBox(); }
  void handleAlertBoxWithDefaultAction(Step defaultStep);
  void handleAlertBoxWithCancelAction(const Step& defaultStep, const Text& actionStr);
  // A screen's default step after a rules-type reply: through the pending server message
  // box when there is one, else at once.
  template <class Screen>
  void takeDefaultStep(void (Screen::*step)()) {
    std::weak_ptr<Screen> weak = self<Screen>();
    Step next = [weak, step] {
      if (auto screen = weak.lock()) (screen.get()->*step)();
    };
    if (alertBox()) handleAlertBoxWithDefaultAction(next);
    else next();
  }

  // Next button and the fields.
  void addBtnNextWithTitle(const std::string& title, const platform::Rect& frame, bool enabled, const platform::ViewRef& onView);
  virtual void nextAction(platform::Control&);
  // The form's SMS button: checks the SMS fields, then asks the server for a code.
  void smsCodeAction(platform::Control& sender) override;
  void postSmsMessage();
  // kEventSmsSent: the code is on its way; the SMS button counts down.
  void smsCodeSucceed();
  // The form's checks (and for payments the agreement box, tag 10001 in the content):
  // show the first complaint and answer false. Only a required box blocks.
  bool checkSmsParams() { return form_.checkSmsParams(); }
  bool checkPaymentParams() { return form_.checkPaymentParams(); }
  crypto::SecureString smsParams() const { return form_.smsParams(); }
  // The form's payment fragment; "" without a form.
  virtual crypto::SecureString paymentParams() const { return form_.paymentParams(); }
  std::optional<std::string> walletPayData() const { return form_.walletPayData(); }
  // Empties the form's secret cells and re-evaluates Next.
  void cleanSecretParams() { form_.cleanSecretParams(); }
  // The points cell grew or shrank by the value: what lies below it moves with it.
  void observeValueForKeyPath(const std::string& keyPath, QVPointCell& cell, double value) override {
    form_.observeValueForKeyPath(keyPath, cell, value);
  }
  // A link of a check box: opens the page inside the plugin.
  void checkBoxHref(const std::string& url, const std::string& title) override;
  // The server's check box (the agreement box, kAgreementBoxTag, or another), tagged and
  // laid on `parent` at `frame`, its taps reported to this screen.
  std::shared_ptr<QVCheckBoxView> addCheckBox(const platform::Json& content, const platform::Rect& frame, int tag, platform::View& parent);
  // Analytics of a tap on a check box: under a flow prefix (the activation's) the event is
  // the prefix and `name`; otherwise the pay kind's prefix and `payName`, with whether the
  // box is now ticked.
  static void trackCheckBoxTap(const QVCheckBoxView& box, const std::string& name, const std::string& payName);
  bool canEnableNextButton() const { return form_.canEnableNextButton(); }
  void initTextFieldArray() { form_.initTextFieldArray(); }
  void textFieldChangeType(long type) override { form_.textFieldChangeType(type); }
  void textFieldWillChange(QVBaseCell&) override { resignFocus(); }
  void textFieldDidBeginEditing(platform::TextField& field) override { form_.textFieldDidBeginEditing(field); }
  bool textFieldShouldEndEditing(platform::TextField& field) override { return form_.textFieldShouldEndEditing(field); }
  bool textFieldShouldClear(platform::TextField& field) override { return form_.textFieldShouldClear(field); }
  bool shouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                              const std::string& replacement) override {
    return form_.shouldChangeCharacters(field, range, replacement);
  }
  void checkTextFieldClear(const std::shared_ptr<platform::TextField>& field) { form_.checkTextFieldClear(field); }

  // Keyboard (forwarded by the navigation controller).
  bool keyBoardWillChangeFrame(const platform::Notification& notification) override {
    return form_.keyBoardWillChangeFrame(notification);
  }
  bool keyboareWillHide(const platform::Notification& notification) override {
    return form_.keyboareWillHide(notification, contentFrame());
  }

  // Scrolling, order area and rotation.
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void pullListAnimationDidStart(double) override {}
  platform::ViewRef pullListView() override;
  void viewWillTransitionToSize(platform::Size size, platform::TransitionCoordinator& coordinator) override;
  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  // Protocol client reports.
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void comunicateToQVMPDidSucceedWithEvent(long event, const platform::Json& data) override;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  // Screens that poll for a result answer true for the types they end themselves
  // (the payment failed, its outcome timed out, the service must be reopened); the base
  // then stays silent for them.
  virtual bool screenHandlesErrorType(long) const { return false; }

  // The promotion panel of an offer on this screen; the panel ends the plugin through
  // this screen, since it is on no navigation stack of its own.
  std::shared_ptr<QVPromotionPannel> makePromotionPannel(const platform::Json& content) override;

  // Ends the plugin with "success", "fail" or "cancel".
  void exitWithResult(const std::string& result);
  // Closed by the host on this screen: "fail" while a payment's outcome is not known (its
  // command or outcome query under way, or lost), as the way on from a lost outcome is.
  std::optional<std::string> resultWhenClosed() const override;
  void sessionClosed() override;

  // Read by the screens and by tests.
  bool clientMustBeTerminated() const { return overlay_.mClientMustBeTerminated; }
  const std::shared_ptr<QVAlertViewEx>& alertView() const { return overlay_.mAlertView; }
  const std::shared_ptr<QVMPServiceConsumption>& service() const { return _QVMPService; }
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return mScrollView; }
  const std::shared_ptr<platform::Button>& btnNext() const { return form_.mBtnNext; }
  const std::shared_ptr<QVADBar>& adBar() const { return _adBar; }
  const std::shared_ptr<QVADBar>& warningBar() const { return _warningBar; }
  const platform::ViewRef& barBackgroundView() const { return _barBackgroundView; }
  const std::shared_ptr<platform::TextField>& focusTextField() const { return form_.mFocusTextField; }
  const std::shared_ptr<QVPaymentElementsView>& paymentElementsView() const { return form_._paymentElementsView; }
  // The form's cells and field in focus, read by tests.
  const QVScreenForm& form() const { return form_; }

  std::shared_ptr<QVPullListView> pullList;

  // The promotion (type 0) and instalment (type 1) offers, made from _promotion and
  // _instalment, which the screen fills first; each answers the offer's height.
  double makePromotionViewAtY(double y) { return offers_.makePromotionViewAtY(y); }
  double makeInstalmentViewAtY(double y) { return offers_.makeInstalmentViewAtY(y); }
  void promotionViewWillChange(QVPromotionView&) override { resignFocus(); }
  void promotionViewOpenUrl(const std::string& url, const std::string& title) override { checkBoxHref(url, title); }
  // The instalment plans' reply, the switch turned off, the panel's requests ended
  // (QVScreenOffers).
  void instalmentReplied() { offers_.instalmentReplied(); }
  void switchInstalmentOff() { offers_.switchInstalmentOff(); }
  void stopOfferRequests() { offers_.stopOfferRequests(); }
  const std::shared_ptr<QVPromotionView>& promotionView() const { return offers_._promotionView; }
  const std::shared_ptr<QVPromotionView>& instalmentView() const { return offers_._instalmentView; }
  // The order screen's switch to the account login, asked for by a later screen once it
  // has returned the stack to the order screen; other screens have none.
  virtual void pushViewToAccountPay() {}
  // A polling that ends without a word leaves the outcome as unknown as a time-out does,
  // so the screen hears it as one instead of waiting behind its overlay for ever.
  void comunicateToQVMPPollingEndedWithoutReport() override;

 protected:
  template <class T>
  std::shared_ptr<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
  std::weak_ptr<QVBaseViewController> weakSelf() { return self<QVBaseViewController>(); }
  void resignFocus() { form_.resignFocus(); }
  void setBackSwipe(bool enabled) { replies_.setBackSwipe(enabled); }
  // The pay command and its paid outcome hold the back swipe off (QVScreenReplies); a
  // failure report lets it go again.
  void postPayCommand(const std::string& cmd, std::string_view elements) { replies_.postPayCommand(cmd, elements); }
  void payCommandPaid() { replies_.payCommandPaid(); }
  // The screen's scroll-view frame for the current display.
  static platform::Rect contentFrame();
  // The bar of the flow's form screens: the title, and a back button that pops.
  void addBackNavigationBar(const Text& title);
  // Moves the views (those present) down by the offset, and the content's end with them.
  void shiftViews(std::initializer_list<platform::ViewRef> views, double offset);

  // Lost outcomes and unnamed commands (QVScreenReplies).
  bool paymentOutcomeLost(long errorType) const { return replies_.paymentOutcomeLost(errorType); }
  bool endOnLostOutcome(long errorType, const Text& error) { return replies_.endOnLostOutcome(errorType, error); }
  bool refuseUnnamedCommand(const std::string& cmd) { return replies_.refuseUnnamedCommand(cmd); }
  static std::string unknownOutcomeText() { return QVScreenReplies::unknownOutcomeText(); }

  std::shared_ptr<platform::ScrollView> mScrollView;
  double mYOffset = 0;
  std::shared_ptr<QVNavigationBar> _navigationBar;
  platform::Rect _scrollViewFrame;
  platform::ViewRef _statusBarBackgroundView;
  std::shared_ptr<QVMPServiceConsumption> _QVMPService;
  std::shared_ptr<QVADBar> _adBar;
  std::shared_ptr<QVADBar> _warningBar;
  platform::ViewRef _barBackgroundView;
  platform::Rect _barBackgroundViewFrame;

  // The parts, after the fields they read.
  QVScreenOverlay overlay_;
  QVScreenReplies replies_;
  QVScreenForm form_;
  QVScreenOffers offers_;

 private:
};
