// What the flow's payment screens share beyond the frame: the offers, the bar with its
// back button, moving content, and the end of a result polling that went silent.
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/screens/qv_base_view_controller.hpp"
#include "plugin/views/qv_navigation_bar.hpp"
#include "plugin/views/qv_texts.hpp"

namespace {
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

void QVBaseViewController::comunicateToQVMPPollingEndedWithoutReport() {
  comunicateToQVMPDidFailWithErrorType(2008, unknownOutcomeText());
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
  _navigationBar = QVNavigationBar::make({0, QVUtils::viewControllerBoundsOriginY(), QVUtils::displayWidth(), 44}, title,
                                         qvtext::text(10006), self<QVBaseViewController>(),
                                         &QVBaseViewController::backAction, true);
  view()->addSubview(_navigationBar);
}
