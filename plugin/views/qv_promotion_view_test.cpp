/*
 * Drives QVPromotionView through construction, its switch, list and panel choices and refreshed
 * plans, then checks what the option row, the amount line and optionParams show. OfferScreen is
 * the delegate and records the calls that arrive, each height offset and the animation duration in
 * force at that offset. Offers are built as JSON: an instalment offer lists its plans under
 * "options", and a promotion offer lists items whose "options" are picked by "default_item_idx".
 * Each view is made through the fixture, so the recording delegate is attached before construction
 * and sees every change.
 */
#include "plugin/views/qv_promotion_view.hpp"

#include <gtest/gtest.h>

#include "platform/ui/animation.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_payment_elements_view.hpp"

namespace {
using platform::Json;

// Only the calls a test checks are overridden; the others keep the empty defaults.
struct OfferScreen : QVPromotionViewDelegate {
  std::vector<std::string> calls;
  std::vector<double> offsets;
  // The duration of the animation the screen's own moves would join.
  std::vector<double> durations;
  void promotionAndInstalmentCooperate(QVPromotionView&) override { calls.push_back("cooperate"); }
  void promotionViewWillChangeFrameWithOffset(QVPromotionView&, double offset) override {
    offsets.push_back(offset);
    // Read while the view calls in, so it shows whether the offset arrives inside the view's own
    // animation; the tests expect 0.25 here.
    durations.push_back(platform::Animations::inheritedAnimationDuration());
  }
  void promotionRealPayAmountChange() override { calls.push_back("amount"); }
};

// "available" is left out unless it is given, and optionAvailable reads its absence as sendable.
Json plan(const std::string& label, const std::string& value, std::optional<std::string> available = std::nullopt) {
  Json p = {{"label", label}, {"value", value}};
  if (available) p["available"] = *available;
  return p;
}

// The field name is "instal", so a chosen plan comes back from optionParams as "instal":"<value>".
Json instalment(const std::string& checked, Json options) {
  return {{"label", "分期"}, {"name", "instal"}, {"checked", checked}, {"options", std::move(options)}};
}

class PromotionViewTest : public cellstest::CellFixture {
 protected:
  std::shared_ptr<OfferScreen> offerScreen = std::make_shared<OfferScreen>();
  // Instalment views get a left margin of 12 and promotions none; the view replaces the zero
  // height with its own (45 off, 88 on without an amount line, as the first test shows).
  std::shared_ptr<QVPromotionView> make(const Json& content, unsigned type) {
    return QVPromotionView::make({0, 10, 375, 0}, content, type == QVPromotionView::kInstalment ? 12 : 0, type, offerScreen);
  }
};

TEST_F(PromotionViewTest, InstalmentOnAndOffGivesTheChosenPlan) {
  const Json plans = Json::array({plan("3期", "3"), plan("6期", "6", "1"), plan("12期", "say \"12\"", "0")});
  const struct {
    std::string checked;
    double height;
    bool on;
  } starts[] = {{"0", 88, true}, {"1", 45, false}, {"", 45, false}};
  for (const auto& s : starts) {
    auto view = make(instalment(s.checked, plans), QVPromotionView::kInstalment);
    EXPECT_EQ(view->frame().height(), s.height) << s.checked;  // no amount line without rel texts
    EXPECT_EQ(view->didSelected(), s.on);
    EXPECT_EQ(view->checkBox()->selected(), s.on);
    // The value is JSON-quoted after the name, and an offer that is off sends nothing at all.
    EXPECT_EQ(view->optionParams(), s.on ? R"("instal":"3")" : "");
  }
  auto view = make(instalment("1", plans), QVPromotionView::kInstalment);
  // Tapping the image turns the offer on and asks the screen, once, to reconcile it with the other
  // offer.
  view->checkBox()->tapAction();
  EXPECT_TRUE(view->didSelected());
  EXPECT_EQ(offerScreen->calls, std::vector<std::string>{"cooperate"});
  EXPECT_EQ(view->optionParams(), R"("instal":"3")");
  QVListView list({0, 0, 10, 10}, {}, {});
  view->listView(list, 1);  // a plan the pay may not send is not taken
  EXPECT_EQ(view->optionRow()->textLabel()->text(), "3期");
  EXPECT_EQ(view->selectIndex(), 0);
  EXPECT_EQ(view->optionParams(), R"("instal":"3")");
  EXPECT_TRUE(view->isAvailable());
  // Plan 2's "available" is "0", which reads as sendable, so it is taken, and its quote marks come
  // back escaped.
  view->listView(list, 2);
  EXPECT_EQ(view->optionParams(), R"("instal":"say \"12\"")");
  view->listView(list, 7);  // no such plan: the choice stays
  EXPECT_EQ(view->selectIndex(), 2);
  // Switching off again empties the fragment.
  view->checkBox()->tapAction();
  EXPECT_EQ(view->optionParams(), "");
}

TEST_F(PromotionViewTest, RefreshedPlansDecideTheChoice) {
  auto view = make(instalment("0", Json::array({plan("3期", "3"), plan("6期", "6")})), QVPromotionView::kInstalment);
  QVListView list({0, 0, 10, 10}, {}, {});
  view->listView(list, 1);
  // The earlier choice of index 1 is not kept; the choice is worked out again on the new list.
  view->refreshInstalmentList({{"options", Json::array({plan("24期", "24", "1"), plan("36期", "36")})}});
  EXPECT_EQ(view->promotionLabels(), (std::vector<std::string>{"24期", "36期"}));
  // The refreshed first plan may not be sent: the first one that may shows chosen.
  EXPECT_EQ(view->optionRow()->textLabel()->text(), "36期");
  EXPECT_EQ(view->selectIndex(), 1);
  EXPECT_EQ(view->optionParams(), R"("instal":"36")");
  // Index 0 is now "24期", marked "1", so the choice stays on "36期".
  view->listView(list, 0);
  EXPECT_EQ(view->optionParams(), R"("instal":"36")");
  view->refreshInstalmentList({{"options", Json::array({plan("9期", "9")})}});
  view->listView(list, 1);  // the old list had an index 1, the new one has not
  EXPECT_EQ(view->optionParams(), R"("instal":"9")");
  // No plan on show, none sent (never an empty one).
  for (const Json& none : {Json{{"options", "none"}}, Json{{"options", Json::array()}}, Json{{"options", Json::array({plan("6期", "6", "1")})}}}) {
    // A non-array "options", an empty array and a list with only unsendable plans each leave the
    // row blank and the fragment empty.
    view->refreshInstalmentList(none);
    EXPECT_EQ(view->optionRow()->textLabel()->text(), "") << none.dump();
    EXPECT_EQ(view->optionParams(), "") << none.dump();
  }
}

TEST_F(PromotionViewTest, OpeningAndClosingMovesByTheOnHeight) {
  // The single plan has rel texts, so the view gets an amount line and its on height rises above
  // 88.
  Json content = instalment("1", Json::array({Json{{"label", "3期"}, {"value", "3"}, {"rel_label", "每期"}, {"rel_value", "33.00"}}}));
  auto view = make(content, QVPromotionView::kInstalment);
  const double total = view->totalHeight();
  EXPECT_GT(total, 88);
  view->animationWithStatus(true);
  view->animationWithStatus(false);
  view->animationWithStatus(true);
  // Each opening reports totalHeight minus 45, and each closing reports the same amount negated.
  EXPECT_EQ(offerScreen->offsets, (std::vector<double>{total - 45, 45 - total, total - 45}));
  EXPECT_EQ(offerScreen->durations, (std::vector<double>{0.25, 0.25, 0.25})) << "the screen's moves are not animated";
  // After on, off and on, the frame ends at the full on height.
  EXPECT_EQ(view->frame().height(), total);
}

TEST_F(PromotionViewTest, AnOptionIsSentUnlessItsAvailableSaysOtherwise) {
  struct Case {
    Json available;  // null: absent
    bool sent;
  } cases[] = {{nullptr, true}, {"0", true}, {0, true}, {0.0, true}, {false, true},
               {"1", false},    {1, false},  {1.0, false}, {true, false}, {"yes", false}, {"00", false}};
  for (const auto& c : cases) {
    Json option = plan("3期", "3");
    if (!c.available.is_null()) option["available"] = c.available;
    // The offer starts on with this option alone, so optionParams shows directly whether it was
    // chosen by default.
    auto view = make(instalment("0", Json::array({option})), QVPromotionView::kInstalment);
    EXPECT_EQ(view->optionParams(), c.sent ? R"("instal":"3")" : "") << option.dump();
  }
}

TEST_F(PromotionViewTest, TheAmountLineStylesTheValueInTheServersColour) {
  Json styled = {{"label", "减10元"}, {"value", "p10"}, {"rel_label", "实付："}, {"rel_value", "90.00元"}, {"rel_value_style", "FF6600"}};
  Json content = {{"label", "优惠"}, {"name", "promo"}, {"checked", "0"}, {"default_item_idx", 0},
                  {"items", Json::array({Json{{"options", Json::array({styled})}}})}};
  auto view = make(content, QVPromotionView::kPromotion);
  // Reads the amount label's attributed runs, resolving unset attributes against the label's own
  // font and colour; with no attributed text there are no runs.
  const auto runs = [&] {
    const auto& attributed = view->amountLabel()->attributedText();
    return attributed ? attributed->runs(view->amountLabel()->font(), view->amountLabel()->textColor())
                      : std::vector<platform::AttributedString::Run>{};
  };
  auto shown = runs();
  // Two runs: rel_label in regular 16 grey 51,51,51, and rel_value in bold 16 in the colour
  // "rel_value_style" gives as six hex digits, so FF6600 becomes 255,102,0.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "实付：");
  EXPECT_EQ(shown[0].color, platform::Color::rgb(51, 51, 51));
  EXPECT_EQ(shown[0].font, platform::Font::systemFont(16));
  EXPECT_EQ(shown[1].text, "90.00元");
  EXPECT_EQ(shown[1].color, platform::Color::rgb(255, 102, 0));
  EXPECT_EQ(shown[1].font, platform::Font::boldSystemFont(16));
  EXPECT_EQ(view->amountLabel()->lineBreakMode(), platform::LineBreakMode::WordWrapping);

  // A choice from the panel styles its own value, and one without a colour is plain.
  Json coupon = styled;
  coupon["rel_value"] = "85.00元";
  coupon["rel_value_style"] = "0A0B0C";
  // The panel choice brings its own colour: 0A0B0C becomes 10,11,12.
  view->panelViewWithCoupon(coupon);
  shown = runs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "85.00元");
  EXPECT_EQ(shown[1].color, platform::Color::rgb(10, 11, 12));
  coupon.erase("rel_value_style");
  // Without a style the label drops the attributed text and shows rel_label and rel_value joined
  // as plain text.
  view->panelViewWithCoupon(coupon);
  EXPECT_FALSE(view->amountLabel()->attributedText());
  EXPECT_EQ(view->amountLabel()->text(), "实付：85.00元");
}

TEST_F(PromotionViewTest, TheSwitchRowsLinkIsInTheBarColourAndDarkWhilePressed) {
  Json content = instalment("1", Json::array({plan("3期", "3")}));
  // A "url" object adds a link button to the switch row, titled by its "label".
  content["url"] = {{"href", "https://pay.test/rules"}, {"label", "分期说明"}};
  auto view = make(content, QVPromotionView::kInstalment);
  // The link is found by its title text among the view's subviews.
  auto link = std::dynamic_pointer_cast<platform::Button>(platform::uitest::findByText(view, "分期说明"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->titleLabel().font(), platform::Font::systemFont(16));
  EXPECT_EQ(link->titleColorForState(platform::Normal), QVUtils::navBarColor());
  EXPECT_EQ(link->titleColorForState(platform::Highlighted), platform::Color::rgb(51, 51, 51));
}

TEST_F(PromotionViewTest, PromotionChoicesTellAmountChangesOnce) {
  Json content = {{"label", "优惠"}, {"name", "promo"}, {"checked", "0"}, {"default_item_idx", 0},
                  {"items", Json::array({Json{{"options", Json::array({plan("减5元", "p5")})}}})}};
  auto view = make(content, QVPromotionView::kPromotion);
  // The promotion starts on with the only option of item 0.
  EXPECT_EQ(view->optionParams(), R"("promo":"p5")");
  // An option without rel texts leaves the amount line as a single space.
  EXPECT_EQ(view->amountLabel()->text(), " ");
  Json a = {{"label", "减10元"}, {"value", "p10"}, {"rel_value", "90"}};
  Json b = {{"label", "券"}, {"value", "c1"}, {"rel_value", "90"}};
  view->panelViewWithCoupon(a);
  view->panelViewWithCoupon(a);
  view->panelViewWithCoupon(b);
  // a sets the amount to "90" and is told once; a again, and then b with the same rel_value,
  // change no amount and are not told, although b is taken.
  EXPECT_EQ(offerScreen->calls, std::vector<std::string>{"amount"});
  EXPECT_EQ(view->optionParams(), R"("promo":"c1")");

  Json outside = content;
  // An item index past the end of the items list leaves no option to show.
  outside["default_item_idx"] = 4;
  auto empty = make(outside, QVPromotionView::kPromotion);
  EXPECT_EQ(empty->optionParams(), "") << "no option on show, none sent";
}

TEST_F(PromotionViewTest, TheOptionOnShowFromTheStartIsTheFirstThatMayBeSent) {
  auto offer = [](Json options) {
    return Json{{"label", "优惠"}, {"name", "promo"}, {"checked", "0"}, {"default_item_idx", 0},
                {"items", Json::array({Json{{"options", std::move(options)}}})}};
  };
  auto priced = [](const std::string& label, const std::string& value, const std::string& pay, Json available) {
    Json option = {{"label", label}, {"value", value}, {"rel_label", "Pay "}, {"rel_value", pay}};
    if (!available.is_null()) option["available"] = available;
    return option;
  };
  // "1" and "2" both read as not 0, so the third option, with no "available", is the first that
  // may be sent; it starts chosen, with its rel_label and rel_value joined in the amount line.
  auto view = make(offer(Json::array({priced("Sold out", "D0", "80.00", "1"), priced("Few left", "D2", "85.00", "2"),
                                      priced("5 off", "D5", "95.00", nullptr)})),
                   QVPromotionView::kPromotion);
  EXPECT_EQ(view->optionRow()->textLabel()->text(), "5 off");
  EXPECT_EQ(view->amountLabel()->text(), "Pay 95.00");
  EXPECT_EQ(view->optionParams(), R"("promo":"D5")");

  // When no option may be sent, the row is empty and the amount line holds the blank space.
  auto none = make(offer(Json::array({priced("Sold out", "D0", "80.00", "1")})), QVPromotionView::kPromotion);
  EXPECT_EQ(none->optionRow()->textLabel()->text(), "");
  EXPECT_EQ(none->amountLabel()->text(), " ") << "an amount for an option the pay does not send";
  EXPECT_EQ(none->optionParams(), "");
}

TEST_F(PromotionViewTest, AnOptionWithoutAmountShowsNoneAndOneThatMayNotBeSentIsNotTaken) {
  Json content = {{"label", "优惠"}, {"name", "promo"}, {"checked", "0"}, {"default_item_idx", 0},
                  {"items", Json::array({Json{{"options", Json::array({plan("减5元", "p5")})}}})}};
  auto view = make(content, QVPromotionView::kPromotion);
  view->panelViewWithCoupon({{"label", "5 off"}, {"value", "D5"}, {"rel_label", "Pay "}, {"rel_value", "95.00"}});
  EXPECT_EQ(view->amountLabel()->text(), "Pay 95.00");
  // A panel choice without rel texts resets the amount line to the blank space.
  view->panelViewWithCoupon({{"label", "Member price"}, {"value", "DM"}});
  EXPECT_EQ(view->optionRow()->textLabel()->text(), "Member price");
  EXPECT_EQ(view->amountLabel()->text(), " ") << "the earlier option's amount stayed on show";
  EXPECT_EQ(view->optionParams(), R"("promo":"DM")");
  // An "available" of "2" makes the choice unsendable, so the row, the amount and the fragment all
  // keep the earlier choice.
  view->panelViewWithCoupon({{"label", "Used up"}, {"value", "C0"}, {"available", "2"}, {"rel_label", "Pay "}, {"rel_value", "70.00"}});
  EXPECT_EQ(view->optionRow()->textLabel()->text(), "Member price");
  EXPECT_EQ(view->amountLabel()->text(), " ");
  EXPECT_EQ(view->optionParams(), R"("promo":"DM")");
}

TEST_F(PromotionViewTest, FormPlacesTheInstalmentViewUnderTheCardNumber) {
  auto view = make(instalment("0", Json::array({plan("3期", "3")})), QVPromotionView::kInstalment);
  // The form gets the instalment view after a card-number element and makes the view its subview.
  auto form = QVPaymentElementsView::make({0, 0, 375, 0}, Json::array({Json{{"type", "pan"}, {"name", "card"}}}), nullptr, view);
  EXPECT_EQ(view->superview(), form);
  // The form is one point plus the card element's height plus the view's on height of 88.
  EXPECT_EQ(form->frame().height(), 1 + form->elementArray()[0]->frame().height() + 88);
}

}  // namespace
