// The result screen: the highlight markup of the success text, the lucky-draw offers
// fetched on every appearance, the older band with its order panel, and the exit.
#include "platform/foundation/analytics.hpp"
#include "plugin/screens/qv_card_flow_test_support.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"

namespace screentest {
namespace {

// One markup case: the server message, the text expected on screen, and the coloured range
// expected after the base range, or none when no span should be coloured.
struct Markup {
  std::string message, shown;
  std::optional<platform::AttributedString::Attributes> highlight;
};

TEST(SuccessTextMarkup, OneWellFormedSpanIsShownInItsColourAndAnythingElseAsItStands) {
  // The base colour passed in; every result must carry it as its first range, over the whole shown
  // text.
  const auto label = platform::Color::rgb(51, 51, 51);
  const auto red = platform::Color::rgb(255, 0, 0);
  using A = platform::AttributedString::Attributes;
  // Worked ranges: in "Paid <FF0000#12.00> now" the prefix "Paid " is 5 units, so the span starts
  // at 5 and "12.00" is 5 long. "支付" is 2 units, so that span starts at 2. A span without '#',
  // with a second '#', or with '>' before '<' stays as written. "<F0#12.00>" loses its markup but
  // gets no coloured range.
  const Markup cases[] = {
      {"Paid in full", "Paid in full", std::nullopt},
      {"Paid <FF0000#12.00> now", "Paid 12.00 now", A{.location = 5, .length = 5, .color = red, .font = std::nullopt}},
      // Ranges count UTF-16 units.
      {"支付<FF6600#12.00>元", "支付12.00元", A{.location = 2, .length = 5, .color = platform::Color::rgb(255, 102, 0), .font = std::nullopt}},
      {"Paid <FF0000 12.00> now", "Paid <FF0000 12.00> now", std::nullopt},
      {"Paid <FF0000#12#00> now", "Paid <FF0000#12#00> now", std::nullopt},
      {"a > b < c", "a > b < c", std::nullopt},
      {"Paid <F0#12.00> now", "Paid 12.00 now", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto styled = QVSucceedViewController::atrributedStringFromInfo(c.message, label);
    EXPECT_EQ(styled.text, c.shown);
    // Asserted before indexing, so a styled string with no ranges fails here instead of reading
    // past the end.
    ASSERT_FALSE(styled.ranges.empty());
    EXPECT_EQ(styled.ranges[0].location, 0u);
    EXPECT_EQ(styled.ranges[0].length, platform::utf16Length(c.shown));
    EXPECT_EQ(styled.ranges[0].color, label);
    // The count is asserted before ranges[1] is read, so a missing highlight stops this case
    // instead of indexing out of range.
    ASSERT_EQ(styled.ranges.size(), c.highlight ? 2u : 1u);
    if (!c.highlight) continue;
    EXPECT_EQ(styled.ranges[1].location, c.highlight->location);
    EXPECT_EQ(styled.ranges[1].length, c.highlight->length);
    EXPECT_EQ(styled.ranges[1].color, c.highlight->color);
  }
}

// The spinner counts as shown only while the indicator exists and still sits in a superview;
// removing it from its parent is enough to hide it.
class ResultScreen : public CardFlow {
 protected:
  bool spinnerShown(const QVSucceedViewController& screen) const { return screen.indicator() && screen.indicator()->superview(); }
};

// Two lucky-draw replies are queued, one per appearance: the first with offers, the second with an
// empty options list.
TEST_F(ResultScreen, FetchesTheLuckyDrawOnEveryAppearanceAndOpensAnOffersPage) {
  // The second option has a url but no label.
  const Json offers = {{"label", "Lucky draw"},
                       {"options", Json::array({{{"label", "Spin"}, {"url", "http://127.0.0.1:1/spin"}}, {{"url", "http://127.0.0.1:1/other"}}})}};
  play({{.command = "bingopromotion", .reply = ok({{"luck_draw", offers}})},
        {.command = "bingopromotion", .reply = ok({{"luck_draw", {{"options", Json::array()}}}})}});
  auto data = QVDataContainer::instance();
  data->paySuccessMessage = "Paid <FF0000#12.00> now";
  data->promotionMessage = "Saved 1.00";
  data->luckRrawFlag = "0";
  data->mTemporaryFlag = "0";
  data->mTemporaryInfo = "Held by the bank until tomorrow";
  // This pay mode must come back from the service as the default for the next payment.
  data->defaultPayMode = "2";
  auto result = openScreen(QVSucceedViewController::make());
  EXPECT_EQ(result->service()->userDefaultPayMode(), "2") << "the pay mode is not kept for the next payment";
  ASSERT_TRUE(result->tempPayInfoLabel());
  EXPECT_EQ(result->tempPayInfoLabel()->text(), "Held by the bank until tomorrow");
  EXPECT_TRUE(result->successLabel()->attributedText());
  // A null left button means the result screen offers no way back.
  EXPECT_EQ(result->navigationBar()->leftButton(), nullptr) << "a way back from the result";

  // The offer table is built only after the asynchronous fetch answers, so the test polls for it.
  ASSERT_TRUE(waitFor([&] { return result->tableView() != nullptr; })) << "no offers";
  EXPECT_FALSE(spinnerShown(*result));
  EXPECT_EQ(result->tableView()->frame().height(), 110);
  // The scroll content must end exactly 12 below the offer table.
  EXPECT_EQ(result->scrollView()->contentSize().height, result->tableView()->frame().maxY() + 12);
  result->tableView()->layoutIfNeeded();
  // Section 0, row 0 is the first option, so its cell shows that option's label.
  auto row = result->tableView()->cellForRow({0, 0});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->textLabel().text(), "Spin");

  // The analytics records are cleared so that only the events caused by the tap are searched.
  platform::AnalyticsClient::shared().reset();
  ASSERT_TRUE(platform::uitest::tap(row));
  // Tapping an offer pushes a web page on the option's url and records an event with the row
  // position as a string and the option label.
  auto page = waitForTop<QVWebViewController>();
  ASSERT_TRUE(page) << "no offer page";
  EXPECT_EQ(page->webViewUrl.absoluteString(), "http://127.0.0.1:1/spin");
  const auto records = platform::AnalyticsClient::shared().records();
  EXPECT_TRUE(std::find(records.begin(), records.end(),
                        platform::AnalyticsRecord{platform::AnalyticsRecord::Kind::Event, "pay_success_click_activity",
                                                  Json{{"pos", "0"}, {"name", "Spin"}}}) != records.end());

  // Back on the result screen: rebuilt, fetched again, and this time nothing to offer.
  nav->popViewController(true);
  // Showing the screen again rebuilds it, so the table from the first fetch is gone at once,
  // before the new reply arrives.
  ASSERT_TRUE(onShow(result));
  EXPECT_EQ(result->tableView(), nullptr);
  // Both the reply and the spinner's removal must be done; an empty options list then leaves no
  // table at all.
  ASSERT_TRUE(waitFor([&] { return server->finished() && !spinnerShown(*result); }));
  EXPECT_EQ(result->tableView(), nullptr);
  // Exactly two fetches, one for each appearance, and no fault was raised.
  EXPECT_EQ(flowCommands(), (std::vector<std::string>{"bingopromotion", "bingopromotion"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// The older band is chosen here by setting successInfo instead of paySuccessMessage. It shows a
// title label only, with no success label and no temporary-pay label even though mTemporaryFlag is
// "1".
TEST_F(ResultScreen, TheOlderBandShowsTheOpenOrderPanelAndAFailedDrawLeavesTheScreenUsable) {
  auto failedDraw = qvtest::errorStep("bingopromotion", kErrorNetwork);
  failedDraw.delaySeconds = 0.5;  // the spinner must still be up when the screen is checked
  play({failedDraw});
  auto data = QVDataContainer::instance();
  data->successInfo = "Payment done";
  data->luckRrawFlag = "0";
  data->mTemporaryFlag = "1";
  data->mTemporaryInfo = "not shown";
  auto result = openScreen(QVSucceedViewController::make());
  ASSERT_TRUE(result->successTitleLabel());
  EXPECT_EQ(result->successTitleLabel()->text(), "Payment done");
  EXPECT_EQ(result->successLabel(), nullptr);
  EXPECT_EQ(result->tempPayInfoLabel(), nullptr);
  // The order panel exists but does not take touches.
  ASSERT_TRUE(result->pullList);
  EXPECT_FALSE(result->pullList->isUserInteractionEnabled());
  EXPECT_TRUE(spinnerShown(*result));
  ASSERT_TRUE(waitFor([&] { return !spinnerShown(*result); }));
  EXPECT_EQ(result->alertView(), nullptr) << "a failed draw is the payer's concern";

  // Next ends the plugin, and the host receives code "success" with the fixture's data.
  ASSERT_TRUE(tapNext(*result));
  ASSERT_TRUE(waitFor([&] { return !recorder->results.empty(); }));
  EXPECT_EQ(recorder->results, std::vector<Json>{Json({{"code", "success"}, {"data", "reserved-1"}})});
}

}  // namespace
}  // namespace screentest
