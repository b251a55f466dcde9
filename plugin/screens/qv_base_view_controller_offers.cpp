// What the flow's payment screens share beyond the frame: the offers, the bar with its
// back button, moving content, and the end of a result polling that went silent.
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_look.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_toast.hpp"

namespace {
using qvlook::kBarHeight;
std::shared_ptr<QVPromotionView> makeOffer(std::shared_ptr<QVPromotionView>& field, const std::optional<platform::Json>& content,
                                           double y, double leftMargin, unsigned type, const std::shared_ptr<QVBaseViewController>& screen,
                                           platform::ScrollView& scrollView) {
  if (field) field->removeFromSuperview();
  field = QVPromotionView::make({0, y, scrollView.frame().width(), 0}, content.value_or(platform::Json::object()), leftMargin, type,
                                std::static_pointer_cast<QVPromotionViewDelegate>(screen));
  return field;
}
}  // namespace

double QVBaseViewController::makePromotionViewAtY(double y) {
  auto view = makeOffer(_promotionView, _promotion, y, 0, QVPromotionView::kPromotion, self<QVBaseViewController>(), *mScrollView);
  mScrollView->addSubview(view);
  return view->frame().height();
}

double QVBaseViewController::makeInstalmentViewAtY(double y) {
  // The form places the instalment view under its card-number cell.
  auto view = makeOffer(_instalmentView, _instalment, y, 12, QVPromotionView::kInstalment, self<QVBaseViewController>(), *mScrollView);
  return view->frame().height();
}

void QVBaseViewController::instalmentReplied() {
  if (!_instalmentView) return;
  auto data = QVDataContainer::instance();
  const platform::Json plans = data->updatedInstalment.value_or(platform::Json::object());
  if (!qvtext::nonEmpty(data->instalmentEmptyInfo) && firstAvailableOption(qvtext::member(plans, "options")) >= 0) {
    _instalmentView->animationWithStatus(_instalmentView->didSelected());
    _instalmentView->refreshInstalmentList(plans);
    return;
  }
  // No plan the pay could send: the switch goes back off rather than stand on over an
  // empty row, and the pay carries no plan.
  if (qvtext::nonEmpty(data->instalmentEmptyInfo)) QVToast::initWithStayMessage(data->instalmentEmptyInfo, view())->show();
  switchInstalmentOff();
}

void QVBaseViewController::switchInstalmentOff() {
  if (!_instalmentView) return;
  _instalmentView->checkBox()->setSelected(false);
  _instalmentView->setDidSelected(false);
}

void QVBaseViewController::stopOfferRequests() {
  if (_promotionView && _promotionView->myPannel()) _promotionView->myPannel()->stopRequests();
}

void QVBaseViewController::comunicateToQVMPPollingEndedWithoutReport() {
  comunicateToQVMPDidFailWithErrorType(kErrorOutcomeTimeout, unknownOutcomeText());
}

void QVBaseViewController::shiftViews(std::initializer_list<platform::ViewRef> views, double offset) {
  for (const auto& v : views) {
    if (!v) continue;
    platform::Rect f = v->frame();
    f.origin.y += offset;
    v->setFrame(f);
  }
  auto content = mScrollView->contentSize();
  content.height += offset;
  mScrollView->setContentSize(content);
}

void QVBaseViewController::addBackNavigationBar(const Text& title) {
  _navigationBar =
      QVNavigationBar::make({0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), kBarHeight}, title,
                            qvtext::text(10006), self<QVBaseViewController>(), &QVBaseViewController::backAction, true);
  view()->addSubview(_navigationBar);
}
