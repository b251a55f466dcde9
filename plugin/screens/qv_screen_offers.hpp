#pragma once
// A screen's offers: the promotion view (type 0) and the instalment view (type 1), made
// from the offer contents the screen fills first (_promotion, _instalment), and what the
// instalment switch does when the plans that fit the chosen promotion come back.
//
// The offers live inside their screen beside its scroll view, which they read through a
// reference the screen gives them, and are never copied; the screen is their views'
// delegate (a QVPromotionViewDelegate).
#include <memory>
#include <optional>

#include "platform/foundation/json.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "plugin/views/qv_promotion_view.hpp"

class QVScreenOffers {
 public:
  // `screen` must be a QVPromotionViewDelegate.
  QVScreenOffers(platform::ViewController& screen, const std::shared_ptr<platform::ScrollView>& scrollView);
  QVScreenOffers(const QVScreenOffers&) = delete;
  QVScreenOffers& operator=(const QVScreenOffers&) = delete;

  // Each makes its offer afresh (the one before leaves the content) and answers its
  // height; the promotion view lies in the content at `y`, the instalment view is laid
  // by the form under its card-number cell.
  double makePromotionViewAtY(double y);
  double makeInstalmentViewAtY(double y);
  // kEventInstalmentChanged: the instalment plans that fit the chosen promotion open
  // under the switch; with the server's words for none, or without a plan the pay could
  // send, the switch goes back off (the words shown).
  void instalmentReplied();
  // The instalment switch off, its view closed, as when the plans could not be had.
  void switchInstalmentOff();
  // A pay going out ends the promotion panel's own requests and timers: while the pay is
  // in flight only its own outcome may end the session.
  void stopOfferRequests();

  std::optional<platform::Json> _promotion;
  std::optional<platform::Json> _instalment;
  std::shared_ptr<QVPromotionView> _promotionView;
  std::shared_ptr<QVPromotionView> _instalmentView;

 private:
  std::shared_ptr<QVPromotionView> makeOffer(std::shared_ptr<QVPromotionView>& field,
                                             const std::optional<platform::Json>& content, double y, double leftMargin,
                                             unsigned type);

  platform::ViewController& screen_;
  const std::shared_ptr<platform::ScrollView>& scrollView_;
};
