#pragma once
// One offer of the payment screens: the promotion (type 0) or payment in instalments
// (type 1). A switch row turns it on or off; while on, an option row shows the chosen
// option (tapping it opens the instalment plans or the promotion panel) and an amount
// line shows what the option does to the amount. The view gives the chosen option's
// request fragment and tells its delegate, the screen, of every change.
//
// The screen holds the view and is held weakly. The payment form places the instalment
// view under the card number through QVInstalmentViewBase.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_instalment_view.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_list_view.hpp"

class QVPromotionView;

// Whether the option may be sent: "available" absent, the text "0", or a number or flag
// that reads as 0. The one reading of "available" everywhere: an option that may not be
// sent is neither offered to choose, nor chosen by default, nor taken as a coupon, so what
// the screen shows chosen (and its amount) is what the pay commits to. None is no option.
bool optionAvailable(const platform::Json& option);
// The index of the first option of the list that may be sent; -1 for none.
std::int64_t firstAvailableOption(const platform::Json& options);

// Where the promotion panel reports the option the payer chose.
class QVPromotionPannelViewDelegate {
 public:
  virtual ~QVPromotionPannelViewDelegate() = default;
  virtual void panelViewWithCoupon(const platform::Json& option) = 0;
};

// The promotion panel as the offer holds it. The panel is a screen, made by the screen
// that shows the offer; the offer keeps it for later taps, so the panel keeps its tab,
// lists and coupon state.
class QVPromotionPannel {
 public:
  virtual ~QVPromotionPannel() = default;
  // The panel's whole-screen view, laid over the screen's view before showPannel.
  virtual platform::ViewRef pannelView() = 0;
  virtual void showPannel() = 0;
  // Ends the panel's requests in flight and its timers (a pay is going out).
  virtual void stopRequests() = 0;
  std::weak_ptr<QVPromotionPannelViewDelegate> myController;
};

class QVPromotionViewDelegate {
 public:
  virtual ~QVPromotionViewDelegate() = default;
  virtual void promotionAndInstalmentCooperate(QVPromotionView& /*view*/) {}
  virtual void promotionViewWillChangeFrameWithOffset(QVPromotionView& /*view*/, double /*offset*/) {}
  virtual void promotionViewWillChange(QVPromotionView& /*view*/) {}
  virtual void promotionViewOpenUrl(const std::string& /*url*/, const std::string& /*title*/) {}
  virtual void promotionRealPayAmountChange() {}
  // The panel for the offer's content, made on the first tap of the option row; none
  // when the screen offers no panel.
  virtual std::shared_ptr<QVPromotionPannel> makePromotionPannel(const platform::Json& /*content*/) { return nullptr; }
};

// The switch row: a title and an on/off image; only the image reacts to a tap.
class QVToggleView : public platform::View {
 public:
  using ActionBlock = std::function<void(bool)>;
  using LinkBlock = std::function<void()>;
  static std::shared_ptr<QVToggleView> make(platform::Point origin, const std::string& title, const std::optional<platform::Json>& urlDic,
                                            ActionBlock action, LinkBlock link);
  void tapAction();
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  void installmentDesAction();
  const std::shared_ptr<platform::ImageView>& switchImage() const { return _imageView_CheckBox; }
  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }

 private:
  void showState();
  void tapped(platform::GestureRecognizer&) { tapAction(); }
  void linkTapped(platform::Control&) { installmentDesAction(); }
  std::shared_ptr<platform::ImageView> _imageView_CheckBox;
  std::shared_ptr<platform::Label> titleLabel_;
  bool _selected = false;
  ActionBlock _actionBlcok;
  LinkBlock _linkBlock;
};

class QVPromotionView : public QVInstalmentViewBase, public QVListViewDelegate, public QVPromotionPannelViewDelegate {
 public:
  static constexpr unsigned kPromotion = 0;
  static constexpr unsigned kInstalment = 1;
  static constexpr double kHideHeight = 45;

  static std::shared_ptr<QVPromotionView> make(const platform::Rect& frame, const platform::Json& promotion, double leftMargin, unsigned type,
                                               const std::shared_ptr<QVPromotionViewDelegate>& delegate = nullptr);
  explicit QVPromotionView(const platform::Rect& frame) : QVInstalmentViewBase(frame) {}

  std::string optionParams() override;
  bool didSelected() const override { return didSelected_; }
  void setDidSelected(bool on) { didSelected_ = on; }
  bool isAvailable() const { return isAvailable_; }
  void animationWithStatus(bool on) override;
  void refreshInstalmentList(const platform::Json& reply) override;
  void listView(QVListView& list, std::int64_t index) override;
  void panelViewWithCoupon(const platform::Json& option) override;
  void showPromotionListView();

  std::weak_ptr<QVPromotionViewDelegate> delegate;
  const std::shared_ptr<QVToggleView>& checkBox() const { return checkBox_; }
  const std::shared_ptr<QVDefaultCardView>& optionRow() const { return _promotionView; }
  const std::shared_ptr<platform::Label>& amountLabel() const { return _promotionAmountLabel; }
  const std::vector<std::string>& promotionLabels() const { return _promotionLabels; }
  std::int64_t selectIndex() const { return _selectIndex; }
  const platform::Json& promotionContent() const { return promotionContent_; }
  unsigned promotionViewType() const { return promotionViewType_; }
  double totalHeight() const { return _totalHeight; }
  const std::shared_ptr<QVPromotionPannel>& myPannel() const { return myPannel_; }

 private:
  void build(const platform::Json& promotion, double leftMargin, unsigned type);
  void optionTapped(platform::Control&) { showPromotionListView(); }
  void switchChanged(bool on);
  void checkAvailable(const platform::Json& option);
  std::string eventPrefix() const;

  std::shared_ptr<QVDefaultCardView> _promotionView;
  std::shared_ptr<platform::Label> _promotionAmountLabel;
  std::int64_t _selectIndex = 0;
  std::vector<std::string> _promotionLabels;
  double _hideHeight = kHideHeight, _totalHeight = 0, _leftMargin = 0;
  platform::ViewRef amountLabelBg;
  std::shared_ptr<QVLineView> bottomLine;
  std::string selectValue;
  platform::Json selectOption;
  platform::Json selectCouponDic;
  // The plans the chosen index refers to: the construction's, then each refreshed list.
  platform::Json plans_ = platform::Json::array();
  bool didSelected_ = false, isAvailable_ = false;
  platform::Json promotionContent_;
  std::shared_ptr<QVToggleView> checkBox_;
  unsigned promotionViewType_ = kPromotion;
  std::shared_ptr<QVPromotionPannel> myPannel_;
};
