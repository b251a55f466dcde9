#pragma once
// The promotion panel: a bottom sheet over the payment screen with one tab and one page
// per promotion group of the offer ("discount" lists, "point" and "upoint" points,
// "coupon" codes). The payer picks an option, has the points the order may use looked
// up, or has a coupon code verified and uses it; the chosen option goes back to the
// offer (myController) and the sheet closes.
//
// The panel is a screen on no navigation stack: the offer's screen lays the panel's
// view over its own and keeps the panel (through the offer) for later taps. It has a
// screen's overlay, reply table and protocol client (the parts QVBaseViewController
// owns) but none of a screen's frame. Coupon
// requests go through the panel's own client; points requests, re-asked every 10 s
// while the server answers "01", through a second client of their own, so a re-ask
// never meets a coupon request in flight on one client. A failure that ends the plugin
// ends it through the screen below (hostScreen), and a reply removes only its own
// overlay, never another request's message.
//
// The panel asks only while its sheet is up: closing it (and a pay going out) ends its
// requests in flight and the re-ask, so that nothing of the panel can fail a payment the
// server is taking. Points asked for but not yet known are asked for again when the
// sheet shows the points tab once more.
//
// Groups of a type the panel does not know get neither a tab nor a page, so every tab
// stays over its own page.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/protocol/qv_mp_service.hpp"
#include "plugin/screens/qv_screen_overlay.hpp"
#include "plugin/screens/qv_screen_replies.hpp"
#include "plugin/views/qv_alert_view_ex.hpp"
#include "plugin/views/qv_promotion_view.hpp"

class QVBaseViewController;
class QVLineView;
class QVMPServiceConsumption;
class QVPromotionListViewController;
class QVPromotionCouponView;

class QVPromotionTabBarViewDelegate {
 public:
  virtual ~QVPromotionTabBarViewDelegate() = default;
  virtual void promotionTabBarSelect(std::size_t /*index*/) {}
};

// The tab strip: one bold title per tab, the chosen one green with a line under it.
class QVPromotionTabBarViewController : public platform::ViewController {
 public:
  static constexpr double kHeight = 44;
  static std::shared_ptr<QVPromotionTabBarViewController> initWithButtonNames(std::vector<std::string> names);

  void loadView() override;
  void viewDidLoad() override;
  void addbutionsStyle1();
  // An index beyond the tabs does nothing.
  void selectButtonAtIndex(std::size_t index);
  void deselectButtons();
  void buttonAction(platform::Control& sender);
  std::size_t selectIndex() const { return _selectIndex; }
  std::weak_ptr<QVPromotionTabBarViewDelegate> myDelegate;

  const std::vector<std::shared_ptr<platform::Button>>& tabButtonArray() const { return tabButtonArray_; }
  const std::shared_ptr<QVLineView>& cursorline() const { return cursorline_; }

 private:
  std::vector<std::shared_ptr<platform::Button>> tabButtonArray_;
  std::shared_ptr<QVLineView> cursorline_;
  std::vector<std::string> tabNameArr;
  std::size_t _selectIndex = 0;
};

// The pages side by side, moved by the tabs only.
class QVPromotionContentView : public platform::ScrollView {
 public:
  static std::shared_ptr<QVPromotionContentView> initWithFrame(const platform::Rect& frame, const platform::Json& groups);
  explicit QVPromotionContentView(const platform::Rect& frame) : ScrollView(frame) {}

  void addSubviews();
  void refreshScoreListWithData(const platform::Json& options);
  void refreshCouponViewWithData(const platform::Json& entry);
  void deselectAllListView();
  void selectListViewDefaultCell(const std::string& type);
  void showScoreMessage(const std::string& text);
  void hideScoreMessage();
  void showWalletMessage(const std::string& text, std::size_t page);

  const std::map<std::string, std::shared_ptr<QVPromotionListViewController>>& myListControllers() const { return myListControllers_; }
  const std::shared_ptr<QVPromotionCouponView>& couponView() const { return couponView_; }
  // The score message while shown.
  const std::shared_ptr<platform::Label>& scoreLabel() const { return _myLabel; }

 private:
  std::shared_ptr<platform::Label> messageLabel(const platform::Rect& strip, const std::string& text);
  std::map<std::string, std::shared_ptr<QVPromotionListViewController>> myListControllers_;
  platform::Json myContentDics;
  std::shared_ptr<QVPromotionCouponView> couponView_;
  platform::ViewRef loadingView;
  std::shared_ptr<platform::Label> _myLabel;
};

class QVPromotionPannelViewController : public platform::ViewController,
                                        public QVAlertViewExDelegate,
                                        public QVMPServiceDelegate,
                                        public QVPromotionPannel,
                                        public QVPromotionTabBarViewDelegate {
 public:
  static constexpr double kSlide = 0.5;
  static constexpr double kScoreRequery = 10;
  static constexpr int kMaxScoreReplies = 6;

  QVPromotionPannelViewController();
  ~QVPromotionPannelViewController() override;
  void initWithContent(const platform::Json& content);

  void viewDidLoad() override;
  // The panel's client for its coupon requests, made when the session has a tn.
  void initQVMPService();
  platform::ViewRef pannelView() override { return view(); }
  void showPannel() override;
  void stopRequests() override;
  void closeAction();
  void promotionTabBarSelect(std::size_t index) override;
  void getScore(const std::string& cmd, const std::optional<std::string>& uuid);
  void getCoupon(const std::string& cmd, const std::string& element);
  void panelViewSelectCoupon(const platform::Notification& notification);
  void couponViewVerify(const platform::Notification& notification);
  void couponFormatErr(const platform::Notification& notification);

  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  void comunicateToQVMPDidSucceedWithEvent(long event, const platform::Json& data) override;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  void comunicateToQVMPPollingEndedWithoutReport() override;
  void buttonOKClicked() override;
  void buttonCancelClicked() override;

  // The overlay (QVScreenOverlay).
  void showAlertViewWithMessage(const Text& msg) { overlay_.showAlertViewWithMessage(msg); }
  void showLoadingAlertView() { overlay_.showLoadingAlertView(); }
  void dismissAlertView() { overlay_.dismissAlertView(); }
  // The points client's reports.
  void scoreDidSucceed(const platform::Json& reply);
  void scoreDidFail(long errorType, const Text& error);

  // The screen whose view the panel lies over.
  std::weak_ptr<QVBaseViewController> hostScreen;

  double pannelHeight() const { return pannelHeight_; }
  int scoreRequestCount() const { return scoreRequestCount_; }
  const std::optional<std::string>& uuid() const { return uuid_; }
  const std::shared_ptr<QVPromotionTabBarViewController>& myTabBar() const { return myTabBar_; }
  const std::shared_ptr<QVPromotionContentView>& myContentView() const { return myContentView_; }
  const platform::ViewRef& maskView() const { return maskView_; }
  const platform::ViewRef& sheet() const { return pannelView_; }
  const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<QVMPServiceConsumption>& scoreService() const { return scoreService_; }
  bool clientMustBeTerminated() const { return overlay_.mClientMustBeTerminated; }
  const std::shared_ptr<QVAlertViewEx>& alertView() const { return overlay_.mAlertView; }
  const std::shared_ptr<QVMPServiceConsumption>& service() const { return _QVMPService; }

 private:
  struct ScoreReports;
  std::shared_ptr<QVPromotionPannelViewController> self() {
    return std::static_pointer_cast<QVPromotionPannelViewController>(shared_from_this());
  }
  void closeTapped(platform::Control&) { closeAction(); }
  void maskTapped(platform::GestureRecognizer&) { closeAction(); }
  const platform::Json* firstGroupOfType(const std::string& type) const;
  std::optional<std::size_t> groupIndex(std::int64_t itemIndex) const;
  void placeSheet(double sheetTop, double maskAlpha);
  // The height of the screen the panel lies over, which it fills: less than the display's
  // when the plugin is presented as a page sheet.
  double coveredHeight();
  void scrollToPage(std::size_t page);
  // Removes the panel's view once the sheet is closed and no message is up.
  void leaveIfClosed();
  void dismissCouponLoading();
  void makeScoreService();
  // The points tab at that index asks for the points, once until they are known.
  void askScore(std::size_t index);

  std::shared_ptr<platform::Button> closeButton_;
  platform::ViewRef maskView_;
  std::shared_ptr<platform::TapGestureRecognizer> maskGesture;
  platform::ViewRef pannelView_;
  platform::Json myContentDic;
  // The offer's groups of a known type, in order, and their places in "items".
  platform::Json groups_ = platform::Json::array();
  std::vector<std::int64_t> itemIndexes_;
  bool firstGetPoints = true;
  bool firstOpenPannel = true;
  double pannelHeight_ = 420;
  int scoreRequestCount_ = 0;
  std::shared_ptr<QVPromotionTabBarViewController> myTabBar_;
  std::shared_ptr<QVPromotionContentView> myContentView_;
  std::optional<std::string> uuid_;
  std::shared_ptr<QVMPServiceConsumption> scoreService_;
  std::shared_ptr<ScoreReports> scoreReports_;
  platform::TimerRef scoreTimer_;
  // A points request is in flight or its re-ask is due.
  bool scoreAsking_ = false;
  std::vector<platform::Observation> observations_;
  // The sheet is shown or sliding in (not closed or closing).
  bool sheetShown_ = false;
  std::weak_ptr<QVAlertViewEx> couponLoading_;

  std::shared_ptr<QVMPServiceConsumption> _QVMPService;
  // The parts, after the client they read. The panel is on no stack: no back swipe.
  QVScreenOverlay overlay_{*this, nullptr};
  QVScreenReplies replies_{*this, overlay_, _QVMPService};
};
