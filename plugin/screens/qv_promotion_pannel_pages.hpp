#pragma once
// The pages of the promotion panel, one per tab: the option list ("discount", "point"
// and "upoint" groups), the coupon page ("coupon" groups: type a code, have it verified,
// use it) and the log-in page (points that need a logged-in account). They know nothing
// of their owners and speak only through notifications:
//   "NotificationListViewCoupon"  object: the chosen option (Json)
//   "NotificationVerifyCoupon"    object: {"button_action", "name", "value"} (Json)
//   "NotificationCouponErr"       no object
//   "NotificationLogin"           no object
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/json.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_controller.hpp"
#include "plugin/views/qv_base_cell.hpp"

class QVCouponCell;

namespace qvpromotion {
inline constexpr const char* kListViewCoupon = "NotificationListViewCoupon";
inline constexpr const char* kVerifyCoupon = "NotificationVerifyCoupon";
inline constexpr const char* kCouponErr = "NotificationCouponErr";
inline constexpr const char* kLogin = "NotificationLogin";
// The panel's own look: its grey page background.
platform::Color pageBackground();
// The use and log-in buttons share the Next button's backgrounds.
void styleActionButton(platform::Button& button);
}  // namespace qvpromotion

class QVPromotionListViewController : public platform::TableViewController {
 public:
  static constexpr double kMarkDelay = 0.5;
  static std::shared_ptr<QVPromotionListViewController> initWithFrame(const platform::Rect& frame);

  void viewDidLoad() override;
  void tableReload();
  int numberOfRows(platform::TableView&, int) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView&, const platform::IndexPath& path) override;

  platform::Json myDataSource = platform::Json::array();
  // The marked row, -1 for none.
  std::int64_t selectedIndex = -1;

 private:
  // 0 not choosable, 1 chosen, 2 choosable.
  std::int64_t stateOfRow(std::int64_t row) const;
  platform::Rect _myFrame;
};

class QVPromotionCouponView : public platform::View, public QVTextFieldDelegate {
 public:
  static std::shared_ptr<QVPromotionCouponView> initWithFrame(const platform::Rect& frame, const platform::Json& content);
  explicit QVPromotionCouponView(const platform::Rect& frame) : View(frame) {}

  void addSubviews();
  void addUseButtonWithTitle(const std::string& title);
  void verifyAction();
  // A verified coupon; nothing happens for none.
  void refreshViewWithData(const platform::Json& entry);
  void changeCoupon();
  void useCouponAction();
  void textFieldChangeType(long) override {}

  platform::Json myCouponDic;
  const std::shared_ptr<platform::Button>& verifyButton() const { return verifyButton_; }
  const std::shared_ptr<platform::Button>& useButton() const { return useButton_; }
  const std::shared_ptr<QVCouponCell>& couponCell() const { return myCouponCell; }
  const std::shared_ptr<platform::Label>& couponTipLabel() const { return couponTipLabel_; }

 private:
  void verifyTapped(platform::Control&);
  void useTapped(platform::Control&) { useCouponAction(); }
  void showTip(const std::string& text);
  std::string hintLine() const;

  platform::Json myContentDic;
  std::shared_ptr<platform::Button> verifyButton_, useButton_;
  std::shared_ptr<QVCouponCell> myCouponCell;
  std::shared_ptr<platform::Label> couponTipLabel_;
  bool verified_ = false;
};

class QVPromotionLoginView : public platform::View {
 public:
  static std::shared_ptr<QVPromotionLoginView> initWithFrame(const platform::Rect& frame, const platform::Json& content);
  explicit QVPromotionLoginView(const platform::Rect& frame) : View(frame) {}
  void loginAcition();
  const std::shared_ptr<platform::Label>& tipLabel() const { return tipLabel_; }
  const std::shared_ptr<platform::Button>& loginButton() const { return loginButton_; }

 private:
  void loginTapped(platform::Control&) { loginAcition(); }
  platform::Json myContentDic;
  std::shared_ptr<platform::Label> tipLabel_;
  std::shared_ptr<platform::Button> loginButton_;
};
