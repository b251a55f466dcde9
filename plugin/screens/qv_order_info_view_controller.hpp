#pragma once
// The order and pay-method screen, the first one the payer works with: the pull-down
// order panel and, below it, one pay area: the account login form, the chosen bound card,
// the new-card entry, a card number the merchant gave, or nothing ("001"). Next sends the
// rules request for card pay or getuserinfo for account login and goes on with the
// server's answer; the chooser switches to a copy of this screen for the other way to
// pay; bound cards can be changed and unbound in the card list.
//
// The root copy (made by the start screen) takes the start screen's place at the root on
// its first appearance, and its Cancel asks before ending the plugin with "cancel";
// a copy made by the chooser goes back with Back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_list_view.hpp"
#include "plugin/views/qv_pay_channel_view.hpp"

class QVDefaultCardView;
class QVNewBankCardCell;
class QVUnderLineButton;

class QVOrderInfoViewController : public QVBaseViewController,
                                  public QVPayChannelViewDelegate,
                                  public QVPayChannelViewDataSource,
                                  public QVListViewDelegate {
 public:
  enum class Area { None, Login, BoundCard, NewCard, MerchantCard };

  static std::shared_ptr<QVOrderInfoViewController> initWithType(long type, bool isRoot);

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void addNavigationBar() override;
  void makeDatas();
  void addSubViews() override;
  void addSubViewsWithAccount();
  void addSubViewsWithCommCards();
  void addSubViewsWithNewCard();
  void addSubViewsWithMerchantCard();
  // The bound-card row at y in the view; returns its height.
  double addCommCardView(double y, const platform::ViewRef& onView);
  bool didHasMerchantPan() const;
  void refreshCommCard();
  void removeSubViews();

  void pushViewControllerToPayingViewController();
  void pushViewControllerToEntrustViewController();
  void pushViewToUserInfoViewController();
  void pushViewToInputViewController();
  void pushViewToDirectPay();
  void pushViewToAccountPay() override;

  void nextAction(platform::Control& sender) override;
  void cancelAction(platform::Control& sender);
  void buttonOKClicked() override;
  void buttonCancelClicked() override;
  void comunicateToQVMPDidSucceedWithEvent(long event) override;
  using QVBaseViewController::comunicateToQVMPDidSucceedWithEvent;
  void comunicateToQVMPDidFailWithErrorType(long errorType, const Text& error) override;
  void pullListAnimationDidStart(double offset) override;

  // The chooser.
  void didChoosedChannelAtIndex(std::int64_t index) override;
  std::int64_t numberOfSectionsInPayChannelView() override;
  std::string titleOfSectionsAtIndex(std::int64_t index) override;
  void didPayChannelViewFinishedLayout(QVPayChannelView& view) override;

  // The bound-card list.
  void listView(QVListView& list, std::int64_t index) override;
  void listViewDidDeletedAtIndex(std::int64_t index) override;
  void showBindCardsList();
  void showFindPwd();
  void showReg();
  void showSupportedBank();

  void willRotateToInterfaceOrientation(platform::Orientation orientation, double duration) override;

  // What the payer sees, for tests.
  long payMode() const { return payMode_; }
  bool isRoot() const { return _isRootViewController; }
  Area area() const { return area_; }
  const platform::ViewRef& subView() const { return mSubView; }
  const std::shared_ptr<QVPayChannelView>& payChannelView() const { return payChannelView_; }
  const std::shared_ptr<QVDefaultCardView>& commCardView() const { return commCardView_; }
  const std::shared_ptr<QVNewBankCardCell>& newCardCell() const { return newCardCell_; }
  const std::vector<std::shared_ptr<QVUnderLineButton>>& links() const { return links_; }
  std::shared_ptr<QVListView> cardList() const { return cardList_.lock(); }
  const std::vector<std::string>& payChannels() const { return _payChannels; }
  const std::vector<std::string>& bindCardDescriptions() const { return _bindCardDescriptions; }
  std::int64_t commCardIndex() const { return _commCardIndex; }
  double subviewOriginY() const { return _subviewOriginY; }

 private:
  // A fresh, empty pay-area container at the area's top; it grows with what the area
  // puts in it, and the scroll content with it.
  void placeSubView();
  void growSubView(double by);
  // The card-entry block of a new or merchant card, its card number the only field.
  void addCardEntry(Area area, const platform::Json& rows);
  // A link dictionary {"label", "href"} of the session opened as a page inside the plugin.
  void openLinkPage(const QVDataContainer::Value& link, const std::string& event);
  void addPayChannelView();
  void addNextButton(double y, bool enabled);
  // A link that runs the screen's operation on tap.
  std::shared_ptr<QVUnderLineButton> addLink(const platform::Rect& frame, const std::string& title, bool bold,
                                             void (QVOrderInfoViewController::*action)());
  void pushNext(const platform::ViewControllerRef& next);
  void storeLoginName() const;
  void fillStoredLoginName();
  std::optional<std::string> cardId(std::int64_t index) const;

  bool mExitPlugin = false;
  bool mNewCard = false;
  std::int64_t _shouldDeletedCardId = -1;
  double _subviewOriginY = 0;
  double _scrollViewHeight = 0;
  platform::ViewRef mSubView;
  std::shared_ptr<QVPayChannelView> payChannelView_;
  std::shared_ptr<QVDefaultCardView> commCardView_;
  std::shared_ptr<QVNewBankCardCell> newCardCell_;
  std::weak_ptr<QVListView> cardList_;
  std::vector<std::shared_ptr<QVUnderLineButton>> links_;
  bool _supportAccountPayMode = false;
  std::int64_t _commCardIndex = 0;
  std::vector<std::string> _payChannels;
  bool _isRootViewController = false;
  platform::Json _loginRules;
  std::vector<std::string> _bindCardDescriptions;
  long payMode_ = kPayTypeCard;
  Area area_ = Area::None;
};
