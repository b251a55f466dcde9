// The offers on a bare screen with a scroll view: where each offer lies, that a new one
// takes the place of the one before, and the instalment switch going off.
#include "plugin/screens/qv_screen_offers.hpp"

#include "platform/ui/testing/ui_test_helpers.hpp"
#include "plugin/screens/qv_screen_test_support.hpp"
#include "plugin/views/qv_toast.hpp"

namespace screentest {
namespace {

using platform::Json;

struct Offered : platform::ViewController, QVPromotionViewDelegate {
  std::shared_ptr<platform::ScrollView> scroll = platform::ScrollView::make({0, 64, 375, 603});
  QVScreenOffers offers{*this, scroll};
};

class ScreenOffers : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Device::profile().preferredLanguages = {"en"};
    platform::RunLoop::main().useManualClock();
    screen->view()->addSubview(screen->scroll);
  }
  std::shared_ptr<Offered> screen = std::make_shared<Offered>();
};

TEST_F(ScreenOffers, ThePromotionLiesInTheContentAndANewOneTakesThePlaceOfTheOld) {
  screen->offers._promotion = Json{{"label", "Offers"}};
  const double height = screen->offers.makePromotionViewAtY(100);
  const auto first = screen->offers._promotionView;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->superview(), screen->scroll);
  EXPECT_EQ(first->frame().y(), 100);
  EXPECT_EQ(first->frame().width(), 375);
  EXPECT_EQ(height, first->frame().height());
  EXPECT_EQ(first->delegate.lock(), std::dynamic_pointer_cast<QVPromotionViewDelegate>(screen));

  screen->offers.makePromotionViewAtY(140);
  ASSERT_TRUE(screen->offers._promotionView);
  EXPECT_NE(screen->offers._promotionView, first);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(platform::uitest::findAll<QVPromotionView>(screen->scroll).size(), 1u);
  EXPECT_EQ(screen->offers._promotionView->frame().y(), 140);
}

TEST_F(ScreenOffers, TheInstalmentViewIsLeftToTheFormAndWithoutPlansItsSwitchGoesOff) {
  screen->offers._instalment = Json{{"label", "Instalments"}};
  const double height = screen->offers.makeInstalmentViewAtY(60);
  const auto& view = screen->offers._instalmentView;
  ASSERT_TRUE(view);
  EXPECT_EQ(view->superview(), nullptr) << "the form lays it under its card-number cell";
  EXPECT_EQ(height, view->frame().height());

  // The server's words for no plan: shown, and the switch goes back off.
  view->checkBox()->setSelected(true);
  view->setDidSelected(true);
  QVDataContainer::instance()->instalmentEmptyInfo = "No plan for this card";
  screen->offers.instalmentReplied();
  EXPECT_FALSE(view->checkBox()->selected());
  EXPECT_FALSE(view->didSelected());
  EXPECT_EQ(platform::uitest::findAll<QVToast>(screen->view()).size(), 1u);
  EXPECT_TRUE(platform::uitest::findByText(screen->view(), "No plan for this card"));
  // It stays for its time and then goes, holding nothing after it.
  platform::RunLoop::main().advance(5);
  EXPECT_TRUE(platform::uitest::findAll<QVToast>(screen->view()).empty());
}

}  // namespace
}  // namespace screentest
