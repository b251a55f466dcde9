// The confirmation screen's layout, its Next, its boxes and offers, and its exits to the
// screens after it.
#include "plugin/screens/qv_paying_view_controller.hpp"

#include <algorithm>

#include "platform/foundation/device.hpp"
#include "platform/foundation/run_loop.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"
#include "plugin/protocol/qv_mp_service_consumption.hpp"
#include "plugin/protocol/qv_mp_values.hpp"
#include "plugin/protocol/qv_quorvel_manager.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/protocol/request_codec.hpp"
#include "plugin/screens/qv_screens.hpp"
#include "plugin/screens/qv_succeed_view_controller.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_toast.hpp"

namespace {
using qvlook::kInset;
using qvlook::kRowHeight;
// Seconds between switching the instalment off on a promotion change and showing the notice. The
// test sees none at once and one after 0.5 s.
constexpr double kPromotionToastDelay = 0.5;
}  // namespace

std::shared_ptr<QVPayingViewController> QVPayingViewController::make() { return std::make_shared<QVPayingViewController>(); }

QVPayingViewController::~QVPayingViewController() = default;

void QVPayingViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  // The observer holds only a weak reference. A notification after the screen is gone finds
  // nothing to lock and does nothing.
  std::weak_ptr<QVPayingViewController> weak = self<QVPayingViewController>();
  auto& center = platform::NotificationCenter::defaultCenter();
  loginObserver_ = center.addObserver("NotificationLogin", [weak](const platform::Notification&) {
    if (auto screen = weak.lock()) screen->loginAction();
  });
  // Both init steps must run before `addSubViews`, which reads the action button, `_preCMD` and
  // the offers they take from the container.
  initActions();
  initLocalDatas();
  addSubViews();
}

// Moves the action button and pre-command out of the shared container and resets them there. Each
// is taken once, by the first screen to load after they were set.
void QVPayingViewController::initActions() {
  auto data = QVDataContainer::instance();
  if (data->actionButton) {
    _payActionButton = *data->actionButton;
    data->actionButton.reset();
  }
  if (data->preCmd) {
    _preCMD = data->preCmd;
    data->preCmd.reset();
  }
}

// Takes the promotion and instalment offers out of the container the same way, leaving it empty of
// them.
void QVPayingViewController::initLocalDatas() {
  auto data = QVDataContainer::instance();
  if (data->promotion) {
    offers_._promotion = data->promotion;
    data->promotion.reset();
  }
  if (data->instalment) {
    offers_._instalment = data->instalment;
    data->instalment.reset();
  }
}

void QVPayingViewController::viewDidAppear(bool animated) {
  QVBaseViewController::viewDidAppear(animated);
  if (auto nav = navigationController()) {
    // Drops earlier paying, entrust and user-info screens but keeps this one. For example, [order,
    // paying, entrust, this] becomes [order, this]; the stack is reset only when something was
    // dropped.
    std::vector<platform::ViewControllerRef> kept;
    const auto self = shared_from_this();
    for (const auto& screen : nav->viewControllers()) {
      const std::string type = screen->typeName();
      const bool finished = type == "QVPayingViewController" || type == "QVEntrustViewController" || type == "QVUserInfoViewController";
      if (screen == self || !finished) kept.push_back(screen);
    }
    if (kept.size() != nav->viewControllers().size()) nav->setViewControllers(kept, false);
  }
  QVQuorvelManager::trackPageBegin("bankpay_View");
}

void QVPayingViewController::viewDidDisappear(bool animated) {
  QVQuorvelManager::trackPageEnd("bankpay_View");
  // The next confirmation screen, after a phone change, still reports under the prefix.
  // Gone with its stack after the session's end, the screen starts no new session model.
  auto data = QVDataContainer::existing();
  if (data && (!service() || service()->currentCMD() != kCmdModifyPhone)) data->qvPayPrefix.reset();
  QVBaseViewController::viewDidDisappear(animated);
}

void QVPayingViewController::addNavigationBar() {
  addBackNavigationBar(QVDataContainer::instance()->viewControllerTitle);
}

void QVPayingViewController::addSubViews() {
  // Stacks views down the scroll view: order view, then 15 points, then the promotion with 12
  // points below it. The instalment view is built at the current y but does not advance it: it is
  // handed to the payment elements view and sits inside the form.
  double y = addOrderViewWithStyle(1) + 15;
  if (offers_._promotion) y += makePromotionViewAtY(y) + 12;
  if (offers_._instalment) makeInstalmentViewAtY(y);
  y = addPayElements(y);
  const double width = QVUtils::displayWidth();
  addBtnNextWithTitle(platform::stringOr(_payActionButton, "label"), {kInset, y, width - 2 * kInset, kRowHeight}, true,
                      mScrollView);
  // Next starts enabled only when `canEnableNextButton` allows it. The content height leaves 74
  // points below Next.
  form_.mBtnNext->setEnabled(canEnableNextButton());
  mScrollView->setContentSize({width, y + 74});
}

double QVPayingViewController::addPayElements(double y) {
  auto data = QVDataContainer::instance();
  const double width = QVUtils::displayWidth();
  form_._paymentElementsView =
      QVPaymentElementsView::make({0, y, width, 0}, data->mPayElementArray.value_or(platform::Json::array()),
                                  self<QVBaseViewController>(), offers_._instalmentView);
  mScrollView->addSubview(form_._paymentElementsView);
  initTextFieldArray();
  y = form_._paymentElementsView->frame().maxY() + 12;
  // Adds a box only when the container provides it, and moves y past it. For example, a form
  // ending at 300 puts the box at 312 and y at 364. A missing box leaves the member null, and
  // later code checks for that.
  auto addBox = [&](const std::optional<platform::Json>& content, int tag) -> std::shared_ptr<QVCheckBoxView> {
    if (!content) return nullptr;
    auto box = addCheckBox(*content, {12, y, width - 24, 40}, tag, *mScrollView);
    y = box->frame().maxY() + 12;
    return box;
  };
  _licenseBox = addBox(data->serviceCheckBox, kAgreementBoxTag);
  _checkBox = addBox(data->bindCardCheckBox, kRememberCardBoxTag);
  // The phone is changed for a bound card, by its id; a new card has none yet, so its
  // form offers no Change.
  if (!paidCardId()) {
    for (const auto& cell : form_._paymentElementsView->elementArray())
      if (auto phone = std::dynamic_pointer_cast<QVTelephoneCell>(cell); phone && phone->resetPhoneBtn()) phone->resetPhoneBtn()->setHidden(true);
  }
  return y;
}

void QVPayingViewController::nextAction(platform::Control& sender) {
  QVBaseViewController::nextAction(sender);
  QVQuorvelManager::trackEvent(QVBaseCell::payKindPrefix() + "apply");
  // Stops before showing the overlay when the params fail their check or there is no service.
  if (!checkPaymentParams() || !service()) return;
  showLoadingAlertView();
  const std::string action = platform::stringOr(_payActionButton, "action");
  // The pre-command is sent first unless entrust already succeeded or there is none. Otherwise the
  // pay action goes out at once.
  if (_didEntrustSuccess || !_preCMD) {
    postCommonCmd(action);
  } else {
    postPreCmd(*_preCMD);
  }
}

void QVPayingViewController::postPreCmd(const std::string& cmd) {
  if (refuseUnnamedCommand(cmd)) return;
  // Marks that the reply now awaited belongs to the pre-command; `postCommonCmd` clears the flag.
  _preCmdProcess = true;
  stopOfferRequests();
  service()->postPreCmd(cmd, paymentParams());
}

void QVPayingViewController::postCommonCmd(const std::string& cmd) {
  if (refuseUnnamedCommand(cmd)) return;
  _preCmdProcess = false;
  ParamsFragment fragment;
  // Fragment order is `pay_type`, `pay_mode`, payment params, then the remember box, promotion and
  // instalment params. The form tests check this exact order.
  fragment.add("pay_type", "1").add("pay_mode", "1").append(paymentParams());
  if (_checkBox) fragment.append(_checkBox->checkBoxParams());
  if (offers_._promotionView) fragment.append(offers_._promotionView->optionParams());
  if (offers_._instalmentView) fragment.append(offers_._instalmentView->optionParams());
  stopOfferRequests();
  postPayCommand(cmd, fragment.text());
}

void QVPayingViewController::checkBox(QVCheckBoxView& box) {
  // Only tracks which box was tapped; the agreement box is told apart from the remember box by
  // identity.
  const bool remember = &box == _checkBox.get();
  if (remember) {
    trackCheckBoxTap(box, "remember_bankNO", "remember_bankNO");
  } else if (&box == _licenseBox.get()) {
    trackCheckBoxTap(box, "user_protocol", "agree_user_protocol");
  }
}

// An empty card id gives no value. That hides the phone's Change button and makes `modifyAction`
// do nothing.
std::optional<std::string> QVPayingViewController::paidCardId() { return qvtext::unlessEmpty(QVDataContainer::instance()->mCardId); }

void QVPayingViewController::modifyAction() {
  resignFocus();
  const auto card = paidCardId();
  if (!service() || !card) return;
  showLoadingAlertView();
  service()->postModifyPhoneRequestWithCard(*card);
}

// Offers.

void QVPayingViewController::promotionAndInstalmentCooperate(QVPromotionView& sender) {
  // Any sender other than the instalment view, or the instalment being switched off, only animates
  // to its new state.
  if (&sender != offers_._instalmentView.get() || !sender.didSelected()) {
    sender.animationWithStatus(sender.didSelected());
    return;
  }
  // Switching the instalment on while online asks for this card's plans, sending the promotion's
  // params. The reply, not this call, settles the state.
  if (platform::Device::profile().reachability != platform::Reachability::None && service()) {
    showLoadingAlertView();
    const std::string promotion = offers_._promotionView ? offers_._promotionView->optionParams() : "";
    service()->postGetInstalmentWithCmd("instalment", promotion);
    return;
  }
  // Offline: animates, then taps the switch back off so `didSelected` ends false, and shows the
  // offline notice.
  sender.animationWithStatus(sender.didSelected());
  sender.checkBox()->tapAction();
  showStayToast("网络连接异常，请连接网络重试！");
}

void QVPayingViewController::showStayToast(const std::optional<std::string>& message) {
  QVToast::initWithStayMessage(message, view())->show();
}

void QVPayingViewController::switchInstalmentOff() {
  if (offers_._instalmentView && offers_._instalmentView->didSelected())
    offers_._instalmentView->checkBox()->tapAction();
}

void QVPayingViewController::moveBelow(double offset, bool withForm) {
  // The form is left out when the instalment view changed size, because
  // `promotionViewWillChangeFrameWithOffset` has already moved the views inside it and grown it.
  shiftViews({withForm ? platform::ViewRef(form_._paymentElementsView) : nullptr, _licenseBox, _checkBox,
              form_.mBtnNext},
             offset);
}

void QVPayingViewController::promotionViewWillChangeFrameWithOffset(QVPromotionView& view, double offset) {
  resignFocus();
  const bool promotion = &view == offers_._promotionView.get();
  // Moves only the form's subviews after the instalment view by the offset, then grows the form's
  // height by the same amount.
  if (&view == offers_._instalmentView.get() && form_._paymentElementsView) {
    bool following = false;
    for (const auto& child : form_._paymentElementsView->subviews()) {
      if (following) {
        platform::Rect f = child->frame();
        f.origin.y += offset;
        child->setFrame(f);
      }
      following = following || child.get() == &view;
    }
    platform::Rect form = form_._paymentElementsView->frame();
    form.size.height += offset;
    form_._paymentElementsView->setFrame(form);
  }
  moveBelow(offset, promotion);
  // A promotion change turns a selected instalment off and shows the change notice after
  // `kPromotionToastDelay`, through a weak reference in case the screen is gone by then.
  if (promotion && offers_._instalmentView && offers_._instalmentView->didSelected()) {
    switchInstalmentOff();
    std::weak_ptr<QVPayingViewController> weak = self<QVPayingViewController>();
    platform::RunLoop::main().after(kPromotionToastDelay, [weak] {
      if (auto screen = weak.lock()) screen->showStayToast(QVDataContainer::instance()->promotionChangeInfo);
    });
  }
}

// On a new amount from the promotion, a selected instalment is switched off and the notice shows
// at once.
void QVPayingViewController::promotionRealPayAmountChange() {
  if (!offers_._instalmentView || !offers_._instalmentView->didSelected()) return;
  switchInstalmentOff();
  showStayToast(QVDataContainer::instance()->promotionChangeInfo);
}

void QVPayingViewController::pullListAnimationDidStart(double change) {
  resignFocus();
  // A pull-list moves the promotion view as well as the form, both boxes and Next.
  shiftViews({offers_._promotionView, form_._paymentElementsView, _licenseBox, _checkBox, form_.mBtnNext}, change);
}

// The screens after this one.

void QVPayingViewController::pushViewToSuccessViewContriller() {
  QVQuorvelManager::trackEvent(QVBaseCell::payKindPrefix() + "succeed");
  dismissAlertView();
  if (auto nav = navigationController()) nav->pushViewController(qvscreens::makeSucceedViewController(), true);
}

void QVPayingViewController::pushViewControllerToEntrustViewController() {
  resignFocus();
  if (auto nav = navigationController()) nav->pushViewController(qvscreens::makeEntrustViewController(), true);
}

void QVPayingViewController::pushViewControllerToPayingViewController() {
  resignFocus();
  auto next = make();
  // The pushed screen is marked for a new card.
  next->mNewCard = true;
  if (auto nav = navigationController()) nav->pushViewController(next, true);
}

void QVPayingViewController::loginAction() {
  auto nav = navigationController();
  if (!nav) return;
  auto stack = nav->viewControllers();
  if (stack.empty()) return;
  // The order screen is the last `QVOrderInfoViewController` in the stack, or the first screen if
  // there is none.
  platform::ViewControllerRef order = stack.front();
  for (const auto& screen : stack)
    if (screen->typeName() == "QVOrderInfoViewController") order = screen;
  std::vector<platform::ViewControllerRef> kept;
  for (const auto& screen : stack)
    if (screen->typeName() != "QVInitViewController") kept.push_back(screen);
  // Init screens are removed before popping, so the root that remains is not one of them.
  nav->setViewControllers(kept, false);
  // Account pay pops to the root with animation and stops there.
  if (QVDataContainer::instance()->payType == kPayTypeAccount) {
    nav->popToRootViewController(true);
    return;
  }
  nav->popToRootViewController(false);
  const auto stackNow = nav->viewControllers();
  // Card pay pops without animation, then asks the order screen to switch to account pay, but only
  // if that screen is still in the stack.
  if (std::find(stackNow.begin(), stackNow.end(), order) == stackNow.end()) return;
  if (auto screen = std::dynamic_pointer_cast<QVBaseViewController>(order)) screen->pushViewToAccountPay();
}

// Builds a paying screen with `mNewCard` set before it is shown.
std::shared_ptr<platform::ViewController> qvscreens::makePayingViewController(bool newCard) {
  auto screen = QVPayingViewController::make();
  screen->mNewCard = newCard;
  return screen;
}
