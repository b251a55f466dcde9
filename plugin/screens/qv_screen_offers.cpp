// The promotion and instalment offers of a screen.
#include "plugin/screens/qv_screen_offers.hpp"

#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_toast.hpp"

// Keeps a reference to the screen's own scroll-view pointer, not a copy of it, so a scroll view
// the screen sets later is the one used, and the screen must outlive these offers.
QVScreenOffers::QVScreenOffers(platform::ViewController& screen,
                               const std::shared_ptr<platform::ScrollView>& scrollView)
    : screen_(screen), scrollView_(scrollView) {}

// Takes the caller's member by reference: the old view leaves its superview, and the new one, as
// wide as the scroll view and starting at zero height at `y`, is written back into that member.
// Missing content becomes an empty JSON object. If the screen is not a QVPromotionViewDelegate,
// the cast gives the view a null delegate.
std::shared_ptr<QVPromotionView> QVScreenOffers::makeOffer(std::shared_ptr<QVPromotionView>& field,
                                                           const std::optional<platform::Json>& content, double y,
                                                           double leftMargin, unsigned type) {
  if (field) field->removeFromSuperview();
  field = QVPromotionView::make({0, y, scrollView_->frame().width(), 0}, content.value_or(platform::Json::object()),
                                leftMargin, type,
                                std::dynamic_pointer_cast<QVPromotionViewDelegate>(screen_.shared_from_this()));
  return field;
}

double QVScreenOffers::makePromotionViewAtY(double y) {
  // Left margin 0, and it is added to the scroll view here, unlike the instalment view.
  auto view = makeOffer(_promotionView, _promotion, y, 0, QVPromotionView::kPromotion);
  scrollView_->addSubview(view);
  return view->frame().height();
}

double QVScreenOffers::makeInstalmentViewAtY(double y) {
  // Left margin 12, and it is not added to any view: the form places it.
  return makeOffer(_instalmentView, _instalment, y, 12, QVPromotionView::kInstalment)->frame().height();
}

void QVScreenOffers::instalmentReplied() {
  if (!_instalmentView) return;
  auto data = QVDataContainer::instance();
  const platform::Json plans = data->updatedInstalment.value_or(platform::Json::object());
  // Plans open only when the server gave no empty-plan words and firstAvailableOption finds an
  // index (not negative) in the plans' "options". Otherwise the code falls through to the switch
  // going off.
  if (!qvtext::nonEmpty(data->instalmentEmptyInfo) && firstAvailableOption(qvtext::member(plans, "options")) >= 0) {
    _instalmentView->animationWithStatus(_instalmentView->didSelected());
    _instalmentView->refreshInstalmentList(plans);
    return;
  }
  // No plan the pay could send: the switch goes back off rather than stand on over an
  // empty row, and the pay carries no plan.
  if (qvtext::nonEmpty(data->instalmentEmptyInfo))
    QVToast::initWithStayMessage(data->instalmentEmptyInfo, screen_.view())->show();
  // Runs after any toast, so the words stay up while the switch resets.
  switchInstalmentOff();
}

void QVScreenOffers::switchInstalmentOff() {
  if (!_instalmentView) return;
  // Both the box's look and the view's selected flag are cleared, so neither is left on.
  _instalmentView->checkBox()->setSelected(false);
  _instalmentView->setDidSelected(false);
}

void QVScreenOffers::stopOfferRequests() {
  // Does nothing unless both the promotion view and its panel exist.
  if (_promotionView && _promotionView->myPannel()) _promotionView->myPannel()->stopRequests();
}
