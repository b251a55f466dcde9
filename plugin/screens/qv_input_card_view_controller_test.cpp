// The card input screen: the supported-banks link, numbers the card rules refuse, the
// account mode's bind request, and a server box shown before the activation screen.
#include "plugin/screens/qv_card_flow_test_support.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_under_line_button.hpp"

namespace screentest {
namespace {

// Builds the init payload for the card input screen: a single row made by element with "pan" as
// both arguments, plus the supported-banks address; an empty bankUrl covers the case with no link.
Json cardBlock(const std::string& bankUrl) {
  return {{"input_info", Json::array({element("pan", "pan")})}, {"bank_url", bankUrl}};
}

class CardInput : public CardFlow {
 protected:
  // Opens the screen in the given mode, taps the card cell's text field, types the number and then
  // "!" on the cell's own keypad, and taps Next; each caller checks what follows.
  std::shared_ptr<QVInputCardViewController> enter(bool forAccount, const std::string& number) {
    auto input = openScreen(QVInputCardViewController::initForAccount(forAccount));
    auto cell = input->bankCardBlock()->bankCell;
    EXPECT_TRUE(platform::uitest::tap(cell->textField()));
    cellstest::pressKeys(cell->keyboard(), number + "!");
    EXPECT_TRUE(tapNext(*input));
    return input;
  }
};

TEST_F(CardInput, TheSupportedBanksLinkStandsOnlyWithAnAddressAndMovesNothing) {
  // Two passes, one with a loopback address and one with an empty string, so both sides of the
  // link check run in one test.
  for (const std::string url : {"https://127.0.0.1:1/banks", ""}) {
    SCOPED_TRACE(url.empty() ? "no address" : "address");
    // Clearing mBankUrl first means only what play loads for this pass decides whether the link
    // appears.
    QVDataContainer::instance()->mBankUrl = std::nullopt;
    play({}, std::nullopt, cardBlock(url));
    auto input = openScreen(QVInputCardViewController::initForAccount(false));
    const auto block = input->bankCardBlock()->frame();
    // In both passes Next sits exactly 30 below the card block, so the link takes no vertical
    // room.
    EXPECT_EQ(input->btnNext()->frame().y(), block.maxY() + 30);
    if (url.empty()) {
      EXPECT_EQ(input->supportBanksLink(), nullptr);
    } else {
      ASSERT_TRUE(input->supportBanksLink());
      const auto link = input->supportBanksLink()->frame();
      EXPECT_EQ(link.y(), block.y());
      // The link shares the block's top and ends 12 from the display's right edge.
      EXPECT_EQ(link.maxX(), QVUtils::displayWidth() - 12) << "the link is not right-aligned";
    }
    // Waiting until nothing is presented lets the next pass's openScreen start clean.
    host->dismissViewController(false, nullptr);
    ASSERT_TRUE(waitFor([&] { return !host->presentedViewController(); }));
  }
}

TEST_F(CardInput, ANumberTheCardRulesRefuseIsAnsweredAtOnceWithoutARequest) {
  play({}, std::nullopt, cardBlock(""));
  // This number differs only in its last digit from the 4111111111111111 that other cases accept.
  auto input = enter(false, "4111111111111112");
  ASSERT_TRUE(alertUp(*input));
  EXPECT_EQ(shownText(*input), "Bank Card Error");
  // Exactly one alert view, so the refusal is not shown twice.
  EXPECT_EQ(platform::uitest::findAll<QVAlertViewEx>(input->view()).size(), 1u);
  // Nothing reaches the server and no flow command is recorded.
  EXPECT_TRUE(nothingMoreSent());
  EXPECT_EQ(flowCommands(), std::vector<std::string>{});
}

// Card-entry rows without a card-number row (none at all, or only explanatory rows), in
// both modes: Next answers with the card message, nothing is sent, and Back still goes back.
TEST_F(CardInput, WithoutACardNumberRowNextSaysSoAndThePayerCanGoBack) {
  // Each case pairs a trace name with the init payload and the screen's mode.
  struct Case {
    const char* name;
    Json init;
    bool forAccount;
  };
  // The only row here has type "string", so there is still no card-number row.
  const Json onlyText = {{"input_info", Json::array({{{"type", "string"}, {"label", "Note"}, {"value", "Cards of Demo Bank only"}}})}};
  const std::vector<Case> cases{{"no rows, card pay", Json::object(), false},
                                {"no rows, account", Json::object(), true},
                                {"only a text row, card pay", onlyText, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the rows makes a case whose payload has none really start without any.
    QVDataContainer::instance()->mInputInfoItem.reset();
    play({}, std::nullopt, c.init);
    // A plain root goes under the input screen so that Back has a screen to return to.
    auto root = openScreen(platform::ViewController::make());
    auto input = QVInputCardViewController::initForAccount(c.forAccount);
    nav->pushViewController(input, false);
    ASSERT_TRUE(onShow(input));
    // With no card-number row the block has no bank cell.
    EXPECT_FALSE(input->bankCardBlock()->bankCell);
    // The count of requests seen so far, compared again after Next and Back.
    const auto before = server->seen().size();
    ASSERT_TRUE(tapNext(*input)) << "Next cannot be tapped";
    ASSERT_TRUE(alertUp(*input));
    EXPECT_EQ(shownText(*input), "Bank Card Error");
    ASSERT_TRUE(tapOK(*input));
    EXPECT_EQ(input->alertView(), nullptr);
    ASSERT_TRUE(platform::uitest::tap(input->navigationBar()->leftButton()));
    EXPECT_TRUE(waitFor([&] { return nav->topViewController() == root; })) << "Back did not go back";
    EXPECT_TRUE(nothingMoreSent());
    EXPECT_EQ(server->seen().size(), before) << "a request went out";
    host->dismissViewController(false, nullptr);
    ASSERT_TRUE(waitFor([&] { return !host->presentedViewController(); }));
  }
}

TEST_F(CardInput, AccountModeAsksForTheBindRulesWithTheNumbersOwnPair) {
  // The scripted server answers bindcardrules only when the params are exactly {"pan": number},
  // and replies with a pin rule and a "Pay" button.
  play({{.command = "bindcardrules",
         .matcher = [](const Json& p) { return p == Json({{"pan", "4111111111111111"}}); },
         .reply = ok({{"rules", Json::array({element("pwd", "pin")})}, {"rules_button", {{"label", "Pay"}, {"action", "pay"}}}})}},
       std::nullopt, cardBlock(""));
  auto input = enter(true, "4111111111111111");
  // In account mode the bar shows string 17011.
  EXPECT_EQ(input->navigationBar()->barTitle()->text(), QVLocale::instance()->getStringById(17011));
  auto paying = waitForTop<QVPayingViewController>();
  ASSERT_TRUE(paying) << "no confirmation screen";
  EXPECT_TRUE(paying->mNewCard);
  // Account mode leaves the card-pay fields mEntrustedCard and mFirstPayFlag unset.
  EXPECT_FALSE(QVDataContainer::instance()->mEntrustedCard) << "account mode wrote the card-pay fields";
  EXPECT_FALSE(QVDataContainer::instance()->mFirstPayFlag);
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(CardInput, APendingBoxComesBeforeTheActivationScreen) {
  // Entrust rules together with a cardExpireMsgBox: the answer calls for activation and also
  // carries a box to show first.
  Json rules = {{"entrust_rules", Json::array({element("mobile", "phone")})},
                {"rules_button", {{"label", "Activate"}, {"action", "entrust"}}},
                {"cardExpireMsgBox", qvtest::messageBox("Card expires soon", "Renew it at your bank", "Go on", "")}};
  play({{.command = "rules", .reply = ok(rules)}}, std::nullopt, cardBlock(""));
  auto input = enter(false, "4111111111111111");
  ASSERT_TRUE(waitForAlert(*input));
  EXPECT_EQ(input->alertView()->titleLabel()->text(), "Card expires soon");
  // While the box is up, the input screen is still on top.
  EXPECT_EQ(top<QVInputCardViewController>(), input) << "the activation screen opened before the box";
  ASSERT_TRUE(tapOK(*input));
  // Only OK on the box leads on to the activation screen, whose Next carries the rules_button
  // label.
  auto entrust = waitForTop<QVEntrustViewController>();
  ASSERT_TRUE(entrust) << "the box's empty action did not open the activation screen";
  EXPECT_EQ(entrust->btnNext()->currentTitle(), "Activate");
}

}  // namespace
}  // namespace screentest
