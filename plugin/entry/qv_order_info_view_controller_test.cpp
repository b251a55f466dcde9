// The order screen as the payer meets it after init: the pay area the init reply gives,
// each way of paying chosen by tap, the bound-card list with its unbinding, and Cancel.
#include "plugin/entry/qv_flow_test_support.hpp"

#include <algorithm>

#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_table_view_cell.hpp"
#include "plugin/views/qv_under_line_button.hpp"

namespace flowtest {
namespace {

using Area = QVOrderInfoViewController::Area;
using platform::uitest::tap;

// Two bound cards, each an array of id, bank and masked number; the screen shows the bank and the
// number joined by a blank, and the unbinding test removes them by id, C1 first and then C2.
const Json kCards = Json::array({Json::array({"C1", "ICBC", "****1234"}), Json::array({"C2", "BOC", "****5678"})});
// The card-entry inputs: one editable pan field and one note that only shows a value, so the
// new-card form ends up with the bank cell as its only text field.
const Json kCardEntry = Json::array({{{"type", "pan"}, {"name", "pan"}, {"label", "Card"}, {"placeholder", "Card number"}},
                                     {{"type", "string"}, {"label", "Note"}, {"value", "Debit cards only"}}});
// A pan field that already carries a value and is marked readonly; in the table below it gives the
// MerchantCard area even when bound cards and an account are also given.
const Json kMerchantCard = Json::array(
    {{{"type", "pan"}, {"name", "pan"}, {"label", "Card"}, {"value", "6222020200112233445"}, {"readonly", "true"}}});
// Giving account_info is what offers the login way to pay in the cases below.
const Json kAccount = {{"label", "Tavrion account"}};

// An init reply's params for the order screen, with the extra members.
Json orderInit(Json extra = Json::object()) {
  // The base every test starts from: the bar's title, the Next label, the card-entry inputs and
  // one order row for the order panel.
  Json params = {{"title", "Order 42"},
                 {"init_button", {{"label", "Next"}}},
                 {"input_info", kCardEntry},
                 {"order", Json::array({{{"label", "Amount"}, {"value", "12.00"}}})}};
  // Members of extra replace base members with the same key, so passing input_info swaps the card
  // entry for the merchant card; an extra that is not an object is ignored and the base comes back
  // as is.
  if (extra.is_object()) params.update(extra);
  return params;
}

// A success envelope, resp "00" with an empty msg, that wraps the given params; the getuserinfo
// and unbindcard steps answer with it.
Json okReply(Json params = Json::object()) { return {{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}}; }

// Taps a card field and types the digits on its keypad.
void typeCard(QVBankNumCell& cell, const std::string& digits) {
  // The tap must make the field first responder before keys go to its keypad; asserting both stops
  // the digits from going nowhere unnoticed.
  ASSERT_TRUE(tap(cell.textField()));
  ASSERT_TRUE(cell.textField()->isFirstResponder());
  cellstest::pressKeys(cell.keyboard(), digits);
}

// One row of the pay-area table: the init extras, the pay mode stored before opening, and what the
// screen is expected to show.
struct AreaCase {
  const char* name;
  Json extra;
  // The stored default pay mode; when both ways are offered, "1" ends in card pay (101) and "2" in
  // account pay (100).
  std::optional<std::string> storedMode;
  Area area;
  long payMode;
  // Titles of the other way to pay that the chooser offers: PayAccount from card pay, PayDirectly
  // from account pay.
  std::vector<std::string> channels;
  bool chooser;
  std::optional<bool> nextEnabled;  // none: no Next button
};

// Each case opens a fresh session, checks the area, pay mode, chooser and Next, then finishes it
// so that the next case's open is not turned away by a session still on show.
TEST_F(FlowSession, TheInitReplyDecidesThePayAreaAndTheChooser) {
  // The cases show that sup_pay_method "01" leaves account pay only and "001" leaves only the
  // order panel, and that a stored "2" with no account still gives pay mode 100 but a new-card
  // area.
  const AreaCase cases[] = {
      {"card pay, no bound card", {}, "1", Area::NewCard, 101, {}, false, false},
      {"card pay, bound cards", {{"cards", kCards}}, "1", Area::BoundCard, 101, {}, false, true},
      {"account only", {{"account_info", kAccount}, {"sup_pay_method", "01"}}, "1", Area::Login, 100, {}, false, false},
      {"both, card pay", {{"account_info", kAccount}, {"cards", kCards}}, "1", Area::BoundCard, 101, {"PayAccount"}, true, true},
      {"both, account pay", {{"account_info", kAccount}}, "2", Area::Login, 100, {"PayDirectly"}, true, false},
      {"account pay without an account", {}, "2", Area::NewCard, 100, {}, false, false},
      // The merchant's card has no chooser, whatever the titles.
      {"merchant card wins", {{"account_info", kAccount}, {"cards", kCards}, {"input_info", kMerchantCard}}, "2",
       Area::MerchantCard, 100, {"PayDirectly"}, false, true},
      {"order only", {{"cards", kCards}, {"sup_pay_method", "001"}}, "1", Area::None, 101, {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is stored before the screen opens, since the pay mode and the chooser expected in
    // each case follow from it.
    if (c.storedMode) QVMPServiceConsumption::create()->storageUserDefaultPayMode(c.storedMode);
    openOnOrderScreen(orderInit(c.extra));
    auto screen = order();
    EXPECT_EQ(screen->area(), c.area);
    EXPECT_EQ(screen->payMode(), c.payMode);
    EXPECT_EQ(screen->payChannels(), c.channels);
    EXPECT_EQ(screen->payChannelView() != nullptr, c.chooser);
    // Next sits 12 in from each side of the 375-wide screen, so its width is 375 - 24 = 351.
    if (c.nextEnabled) {
      ASSERT_TRUE(screen->btnNext());
      EXPECT_EQ(screen->btnNext()->isEnabled(), *c.nextEnabled);
      EXPECT_EQ(screen->btnNext()->currentTitle(), "Next");
      EXPECT_EQ(screen->btnNext()->frame().x(), 12);
      EXPECT_EQ(screen->btnNext()->frame().width(), 375 - 24);
      // The area sits 15 below the order panel, and the content ends with it (chooser included).
      EXPECT_EQ(screen->subView()->frame().y(), screen->pullList->frame().maxY() + 15);
      EXPECT_EQ(screen->scrollView()->contentSize().height, screen->subView()->frame().maxY());
      if (auto chooser = screen->payChannelView()) {
        // The chooser sits at the bottom of the area, so its bottom edge equals the area's height.
        EXPECT_EQ(chooser->frame().maxY(), screen->subView()->frame().height());
      }
    } else {
      // Without a Next button there is no area view either, as in the order-only case.
      EXPECT_FALSE(screen->btnNext());
      EXPECT_FALSE(screen->subView());
    }
    EXPECT_TRUE(platform::uitest::findByText(screen->view(), "Order 42")) << "the bar's title";
    // Ends the session so the next case opens a new one.
    finish(screen);
  }
}

TEST_F(FlowSession, ABoundCardIsChosenInTheListAndPaidWithItsIdThenTheConfirmationFollows) {
  // The rules step matches only these exact params: first_pay_flag 1 and the card id C2 instead of
  // a pan, so paying with any other card fails the match.
  openOnOrderScreen(orderInit({{"cards", kCards}, {"other_card_info", {{"label", "Use another card"}}}}),
                    {{.command = "rules",
                      .matcher = [](const Json& p) {
                        return p == Json{{"first_pay_flag", "1"}, {"card", "C2"}, {"pay_type", "1"}, {"pay_mode", "1"}};
                      },
                      .reply = qvtest::rulesReply()}});
  auto screen = order();
  // Before any choice, the first bound card is shown.
  EXPECT_EQ(screen->commCardView()->textLabel()->text(), "ICBC ****1234");
  ASSERT_TRUE(tap(screen->commCardView()));
  auto list = screen->cardList();
  ASSERT_TRUE(list);
  // Waits up to one second for the list's table to hold both cards.
  ASSERT_TRUE(waitFor([&] { return list->tableView() && list->tableView()->numberOfRows(0) == 2; }, 1));
  EXPECT_EQ(list->headerTitle, "exchange card");
  EXPECT_EQ(list->footerTitle, "Use another card");
  // Row 0 is marked because it is the card shown now.
  EXPECT_EQ(list->selectedIndex, 0);
  // Lets the list's opening animation run before the row is tapped.
  RunLoop::main().advance(0.5);
  // Row 1 is the second card, whose id is C2.
  ASSERT_TRUE(tap(list->tableView()->cellForRow({0, 1})));
  EXPECT_EQ(screen->commCardView()->textLabel()->text(), "BOC ****5678");
  // Choosing a card records an event whose pos is the chosen row.
  EXPECT_EQ(platform::AnalyticsClient::shared().records().back(),
            (platform::AnalyticsRecord{platform::AnalyticsRecord::Kind::Event, "bankpay_choose_bankcard", {{"pos", "1"}}}));
  // After a choice the list takes itself out of the view tree.
  ASSERT_TRUE(waitFor([&] { return !list->superview(); }, 1));

  ASSERT_TRUE(tap(screen->btnNext()));
  // Next puts up a loading alert while the rules request is out.
  ASSERT_TRUE(screen->alertView() && screen->alertView()->loadingStyle());
  auto data = QVDataContainer::instance();
  // These values are already set when Next is tapped, before any reply: "1" for card pay, flag "1"
  // for a bound card, and the chosen id.
  EXPECT_EQ(data->defaultPayMode, "1");
  EXPECT_EQ(data->mFirstPayFlag, "1");
  EXPECT_EQ(data->mCardId, "C2");
  EXPECT_TRUE(hasEvent("bankpay_choose_bankcard_next"));
  ASSERT_TRUE(waitFor([&] { return screen->alertView() == nullptr; }));
  // On a failed match this prints the last envelope the server saw.
  EXPECT_TRUE(server->finished()) << server->seen().back().envelope->dump();
  EXPECT_EQ(data->payType, 101) << "set for the confirmation screen";
  ASSERT_TRUE(waitFor([&] { return nav->topViewController()->typeName() == "QVPayingViewController"; }));
}

// The flow has two steps: a number that fails the check is stopped on the device, then a corrected
// one goes out in a single rules request.
TEST_F(FlowSession, ANewCardIsCheckedBeforeTheRulesRequestAndSentWithoutBlanks) {
  openOnOrderScreen(orderInit({{"bank_url", "https://bank.sandbox.qvpay.test/list"}}),
                    {{.command = "rules",
                      .matcher = [](const Json& p) {
                        return p == Json{{"first_pay_flag", "0"}, {"pan", "4111111111111111"}, {"pay_type", "1"}, {"pay_mode", "1"}};
                      },
                      .reply = qvtest::rulesReply()}});
  auto screen = order();
  auto cell = screen->newCardCell()->bankCell;
  ASSERT_TRUE(cell);
  EXPECT_EQ(screen->form().mTextFieldsArray, std::vector<platform::ViewRef>{cell});
  ASSERT_EQ(screen->links().size(), 1u);
  EXPECT_EQ(screen->links()[0]->title(), "Supported Banks");
  // The Supported Banks link is right-aligned 12 in from the edge, so its right edge is at 363.
  EXPECT_EQ(screen->links()[0]->frame().maxX(), 375 - 12);
  // Next stays disabled while the card field is empty.
  EXPECT_FALSE(screen->btnNext()->isEnabled());

  typeCard(*cell, "4111111111111112");  // fails the Luhn check
  // A full number enables Next even though it is wrong; the number is only checked when Next is
  // tapped.
  EXPECT_TRUE(screen->btnNext()->isEnabled());
  ASSERT_TRUE(tap(screen->btnNext()));
  ASSERT_TRUE(alertShown(screen));
  EXPECT_EQ(alertMessage(screen), "Bank Card Error");
  ASSERT_TRUE(tap(screen->alertView()->okButton()));
  screentest::untilServerQuiet(*server, 0.5);
  // Only the request seen before Next is there, so the bad number never reached the server.
  EXPECT_EQ(server->seen().size(), 1u) << "nothing sent for an invalid number";
  // No result has been reported, so the plugin is still running.
  EXPECT_TRUE(recorder->results.empty());

  // The first delete only steps back over the blank after a full group.
  typeCard(*cell, "<<1");
  ASSERT_TRUE(tap(screen->btnNext()));
  auto data = QVDataContainer::instance();
  // The stored number holds the digits only, without the blanks the field shows.
  EXPECT_EQ(data->mEntrustedCard, "4111111111111111");
  EXPECT_EQ(data->mFirstPayFlag, "0");
  EXPECT_EQ(data->defaultPayMode, "1");
  EXPECT_TRUE(hasEvent("bankpay_input_cardNO_next"));
  ASSERT_TRUE(waitFor([&] { return server->finished() && screen->alertView() == nullptr; }));
}

TEST_F(FlowSession, AMerchantCardIsSentAsGivenWithFlagZero) {
  // Bound cards are given as well, yet the merchant card's number is the one sent.
  openOnOrderScreen(orderInit({{"input_info", kMerchantCard}, {"cards", kCards}}),
                    {{.command = "rules",
                      .matcher = [](const Json& p) {
                        // The pan is the merchant card's given value, with flag 0 as for a new
                        // card.
                        return p == Json{{"first_pay_flag", "0"}, {"pan", "6222020200112233445"}, {"pay_type", "1"}, {"pay_mode", "1"}};
                      },
                      .reply = qvtest::rulesReply()}});
  auto screen = order();
  ASSERT_EQ(screen->area(), Area::MerchantCard);
  ASSERT_TRUE(tap(screen->btnNext()));
  EXPECT_EQ(QVDataContainer::instance()->mFirstPayFlag, "0");
  ASSERT_TRUE(waitFor([&] { return server->finished() && screen->alertView() == nullptr; }));
}

TEST_F(FlowSession, TheLoginFormChecksItsFieldsLogsInAndRemembersTheNameForTheNextSession) {
  // find_pwd_url gives the screen its single link, placed under Next.
  const Json init = orderInit({{"account_info", kAccount}, {"sup_pay_method", "01"}, {"find_pwd_url", {{"label", "Forgot?"}, {"href", "https://pay.sandbox.qvpay.test/pwd"}}}});
  openOnOrderScreen(init, {{.command = "getuserinfo",
                            .matcher = [](const Json& p) { return p == Json{{"user_name", "alice"}, {"password", "pw-1"}}; },
                            .reply = okReply({{"userId", "U-9"}})}});
  auto screen = order();
  ASSERT_EQ(screen->area(), Area::Login);
  ASSERT_EQ(screen->links().size(), 1u);
  EXPECT_DOUBLE_EQ(screen->links()[0]->frame().x(), 12);
  // The link sits 56 below the top of Next, at the same left inset of 12.
  EXPECT_EQ(screen->links()[0]->frame().y(), screen->btnNext()->frame().y() + 56);
  ASSERT_EQ(screen->form().mTextFieldsArray.size(), 2u);
  // The first field is a user-name cell, the second a plain base cell for the password.
  auto name = std::dynamic_pointer_cast<QVUserNameCell>(screen->form().mTextFieldsArray[0]);
  auto password = std::dynamic_pointer_cast<QVBaseCell>(screen->form().mTextFieldsArray[1]);
  ASSERT_TRUE(name && password);
  EXPECT_EQ(name->text(), "");

  ASSERT_TRUE(tap(name->textField()));
  ASSERT_TRUE(platform::uitest::typeText("al ice"));  // a blank breaks the name's pattern
  ASSERT_TRUE(tap(password->textField()));
  ASSERT_TRUE(platform::uitest::typeText("pw-1"));
  ASSERT_TRUE(tap(screen->btnNext()));
  ASSERT_TRUE(alertShown(screen));
  // The alert names the login name as the field at fault.
  EXPECT_NE(alertMessage(screen).find("login name"), std::string::npos) << alertMessage(screen);
  ASSERT_TRUE(tap(screen->alertView()->okButton()));
  screentest::untilServerQuiet(*server);
  EXPECT_EQ(server->seen().size(), 1u) << "nothing sent for an invalid login name";

  // The bad name is cleared directly, because typing would only add to it.
  name->setText("");
  ASSERT_TRUE(tap(name->textField()));
  ASSERT_TRUE(platform::uitest::typeText("alice"));
  ASSERT_TRUE(tap(screen->btnNext()));
  // "2" for account pay is set as soon as Next is tapped.
  EXPECT_EQ(QVDataContainer::instance()->defaultPayMode, "2");
  ASSERT_TRUE(waitFor([&] { return hasEvent("login"); }));
  EXPECT_TRUE(server->finished());
  EXPECT_EQ(QVDataContainer::instance()->payType, 100);
  ASSERT_TRUE(waitFor([&] { return nav->topViewController()->typeName() == "QVUserInfoViewController"; }));
  // The login name is kept in a file under the UserAccount key.
  const auto stored = QVUtils::readUserIdFromFile("UserAccount");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("alice"), std::string::npos) << "kept enciphered";
  finish(screen);

  // The next session fills the name in.
  openOnOrderScreen(init);
  auto again = std::dynamic_pointer_cast<QVUserNameCell>(order()->form().mTextFieldsArray[0]);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), "alice");
}

// Once the login has gone to the server the password no longer waits in its field,
// nor in the field's storage; the name stays for the payer.
TEST_F(FlowSession, TheLoginPasswordLeavesItsFieldOnceSent) {
  const Json init = orderInit({{"account_info", kAccount}, {"sup_pay_method", "01"}});
  // A long secret makes the zero check below cover many bytes.
  const std::string secret = "a-long-login-password-1";
  openOnOrderScreen(init, {{.command = "getuserinfo",
                            .matcher = [secret](const Json& p) { return p == Json{{"user_name", "alice"}, {"password", secret}}; },
                            .reply = okReply({{"userId", "U-9"}})}});
  auto screen = order();
  ASSERT_EQ(screen->area(), Area::Login);
  auto name = std::dynamic_pointer_cast<QVBaseCell>(screen->form().mTextFieldsArray[0]);
  auto password = std::dynamic_pointer_cast<QVBaseCell>(screen->form().mTextFieldsArray[1]);
  ASSERT_TRUE(name && password);
  ASSERT_TRUE(tap(name->textField()));
  ASSERT_TRUE(platform::uitest::typeText("alice"));
  ASSERT_TRUE(tap(password->textField()));
  ASSERT_TRUE(platform::uitest::typeText(secret));
  // Keeps the address of the field's buffer, so the check after sending can show that the same
  // storage was overwritten rather than only replaced.
  const char* storage = password->textField()->text().data();
  ASSERT_TRUE(tap(screen->btnNext()));
  EXPECT_EQ(password->textField()->text(), "");
  // The buffer is unchanged, so the text was cleared in place.
  ASSERT_EQ(password->textField()->text().data(), storage);
  // Every byte the password took up is now zero; on failure the message prints what remains.
  EXPECT_TRUE(std::all_of(storage, storage + secret.size(), [](char c) { return c == 0; })) << std::string(storage, secret.size());
  EXPECT_EQ(name->textField()->text(), "alice");
  // The server's matcher still wants the password exactly as typed, so it was read before being
  // wiped.
  ASSERT_TRUE(waitFor([&] { return server->finished(); })) << "the login did not arrive as typed";
  ASSERT_TRUE(waitFor([&] { return nav->topViewController()->typeName() == "QVUserInfoViewController"; }));
}

TEST_F(FlowSession, AStoredLoginNameThatCannotBeDecipheredLeavesTheFieldEmpty) {
  // A stored value that is not hex cannot be deciphered.
  QVUtils::writeUserIdToFile("NOT-HEX", "UserAccount");
  openOnOrderScreen(orderInit({{"account_info", kAccount}, {"sup_pay_method", "01"}}));
  auto name = std::dynamic_pointer_cast<QVUserNameCell>(order()->form().mTextFieldsArray.at(0));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), "");
}

TEST_F(FlowSession, TheChooserOpensACopyForTheOtherWayToPayThatGoesBack) {
  // One round for each stored mode, so the switch is tried in both directions.
  for (const char* stored : {"1", "2"}) {
    SCOPED_TRACE(stored);
    // Clears the records so that hasEvent only sees this round's events.
    platform::AnalyticsClient::shared().reset();
    QVMPServiceConsumption::create()->storageUserDefaultPayMode(std::string(stored));
    openOnOrderScreen(orderInit({{"account_info", kAccount}, {"cards", kCards}}));
    auto root = order();
    const long other = root->payMode() == 101 ? 100 : 101;
    ASSERT_TRUE(root->payChannelView());
    auto rows = platform::uitest::findAll<platform::Button>(root->payChannelView());
    ASSERT_FALSE(rows.empty());
    // The first button of the chooser opens a copy of the screen for the other way to pay.
    ASSERT_TRUE(tap(rows.front()));
    // Waits until a different order screen is on top and has fully appeared.
    ASSERT_TRUE(waitFor([&] { return order() != root && order() && order()->appearance() == platform::ViewController::Appearance::Appeared; }));
    auto copy = order();
    EXPECT_EQ(copy->payMode(), other);
    EXPECT_FALSE(copy->isRoot());
    EXPECT_FALSE(copy->payChannelView()) << "only the root copy offers the switch";
    // The shared pay type follows the copy's mode.
    EXPECT_EQ(QVDataContainer::instance()->payType, other);
    EXPECT_TRUE(hasEvent(other == 100 ? "open_loginpay" : "open_bankpay"));
    auto bar = platform::uitest::findFirst<QVNavigationBar>(copy->view());
    ASSERT_TRUE(bar && bar->leftButton());
    ASSERT_TRUE(tap(bar->leftButton()));
    // The copy's back button returns to the root without asking, unlike the root's Cancel.
    ASSERT_TRUE(waitFor([&] { return order() == root && root->appearance() == platform::ViewController::Appearance::Appeared; }));
    finish(root);
  }
}

TEST_F(FlowSession, UnbindingACardRebuildsTheRowAndTheLastOneTurnsTheAreaIntoCardEntry) {
  // The steps go in order: unbinding C1 succeeds, the next unbind is refused, and unbinding C2
  // succeeds; after the first one only C2 is left, so row 0 is always that card.
  openOnOrderScreen(orderInit({{"cards", kCards}, {"other_card_info", {{"label", "Use another card"}}}}),
                    {{.command = "unbindcard",
                      .matcher =
                          [](const Json& p) {
                            return p == Json{{"card", "C1"}};
                          },
                      .reply = okReply()},
                     qvtest::errorStep("unbindcard", kErrorRefused, "Card is in use"),
                     {.command = "unbindcard",
                      .matcher =
                          [](const Json& p) {
                            return p == Json{{"card", "C2"}};
                          },
                      .reply = okReply()}});
  auto screen = order();
  // Opens the list, enters editing, deletes the given row and expects the loading alert of the
  // unbind request.
  auto deleteRow = [&](int row) {
    ASSERT_TRUE(tap(screen->commCardView()));
    auto list = screen->cardList();
    ASSERT_TRUE(list);
    // Waits until the edit button exists and the list has stopped animating in.
    ASSERT_TRUE(waitFor([&] { return list->editButton() && list->animationDidStop(); }, 1));
    ASSERT_TRUE(tap(list->editButton()));
    // Gives the table time to show its editing controls.
    RunLoop::main().advance(0.3);
    auto cell = list->tableView()->cellForRow({0, row});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(tap(cell->editingControl()));
    ASSERT_TRUE(tap(cell->deleteConfirmationButton()));
    ASSERT_TRUE(screen->alertView() && screen->alertView()->loadingStyle());
  };
  auto closeList = [&] {
    if (auto list = screen->cardList()) {
      // The dim background is tapped to close the list; if there is no list, it is already closed.
      ASSERT_TRUE(tap(list->backgroundView())) << "the dim layer takes no tap";
    }
    ASSERT_TRUE(waitFor([&] { return !screen->cardList() || !screen->cardList()->superview(); }, 1));
  };

  deleteRow(0);
  // The unbind reply drops the card from the screen's descriptions.
  ASSERT_TRUE(waitFor([&] { return screen->bindCardDescriptions().size() == 1; }));
  EXPECT_EQ(screen->commCardView()->textLabel()->text(), "BOC ****5678");
  EXPECT_EQ(QVDataContainer::instance()->mBindCardArray, Json::array({Json::array({"C2", "BOC", "****5678"})}));
  // The open list is rebuilt with the remaining card.
  EXPECT_EQ(screen->cardList()->contentList, std::vector<std::string>{"BOC ****5678"});
  EXPECT_EQ(screen->alertView(), nullptr);
  closeList();

  deleteRow(0);  // refused by the server
  ASSERT_TRUE(alertShown(screen));
  EXPECT_EQ(alertMessage(screen), "Card is in use");
  ASSERT_TRUE(tap(screen->alertView()->okButton()));
  // After the refusal the card is still there and the area stays BoundCard.
  EXPECT_EQ(screen->bindCardDescriptions().size(), 1u);
  EXPECT_EQ(screen->area(), Area::BoundCard);
  EXPECT_TRUE(recorder->results.empty()) << "a refused unbind does not end the plugin";
  closeList();

  // Unbinding the last card turns the area into card entry.
  deleteRow(0);
  ASSERT_TRUE(waitFor([&] { return screen->area() == Area::NewCard; }));
  EXPECT_TRUE(server->finished());
  // The other-card option is cleared along with the last card.
  EXPECT_FALSE(QVDataContainer::instance()->mOtherCard_info);
  EXPECT_EQ(QVDataContainer::instance()->mBindCardArray, Json::array());
  EXPECT_FALSE(screen->commCardView());
  ASSERT_TRUE(screen->newCardCell() && screen->newCardCell()->bankCell);
  EXPECT_EQ(screen->form().mTextFieldsArray, std::vector<platform::ViewRef>{screen->newCardCell()->bankCell});
  // Next is disabled, as on any empty new-card form.
  EXPECT_FALSE(screen->btnNext()->isEnabled());
  EXPECT_EQ(screen->scrollView()->contentSize().height, screen->subView()->frame().maxY());
  ASSERT_TRUE(waitFor([&] { return !screen->cardList(); }, 1)) << "the emptied list closes";
}

TEST_F(FlowSession, ARulesAnswerWithAPendingBoxShowsTheBoxBeforeGoingOn) {
  // The rules reply carries a message box to show before the flow goes on.
  openOnOrderScreen(orderInit({{"cards", kCards}}),
                    {{.command = "rules",
                      .reply = qvtest::rulesReply({.open = qvtest::messageBox("Counter", "Opened at the counter", "Go", "")})}});
  auto screen = order();
  ASSERT_TRUE(tap(screen->btnNext()));
  ASSERT_TRUE(alertShown(screen));
  EXPECT_EQ(screen->alertView()->titleLabel()->text(), "Counter");
  // The pay type is still 0 while the box waits for the payer.
  EXPECT_EQ(QVDataContainer::instance()->payType, 0) << "the step waits for the box";
  ASSERT_TRUE(tap(screen->alertView()->okButton()));
  // Once Go is tapped, the step finishes and the pay type becomes 101.
  ASSERT_TRUE(waitFor([&] { return QVDataContainer::instance()->payType == 101; }));
}

TEST_F(FlowSession, TheRootCopysCancelAsksFirstAndItsOKEndsThePluginWithCancel) {
  openOnOrderScreen(orderInit({{"cards", kCards}}));
  auto screen = order();
  auto bar = platform::uitest::findFirst<QVNavigationBar>(screen->view());
  ASSERT_TRUE(bar && bar->leftButton());
  ASSERT_TRUE(tap(bar->leftButton()));
  ASSERT_TRUE(alertShown(screen));
  EXPECT_EQ(alertMessage(screen), "The Transaction Is In Progress, Quit Now?");
  // Choosing Cancel in the alert keeps the session: no result is reported and the stack stays
  // presented.
  ASSERT_TRUE(tap(screen->alertView()->cancelButton()));
  // Runs the loop for a second so that any late closing would show up.
  RunLoop::main().advance(1);
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_EQ(host->presentedViewController(), nav);

  ASSERT_TRUE(tap(bar->leftButton()));
  ASSERT_TRUE(alertShown(screen));
  ASSERT_TRUE(tap(screen->alertView()->okButton()));
  ASSERT_TRUE(waitFor([&] { return ended(); }));
  // Choosing OK ends the plugin with the result code cancel.
  EXPECT_EQ(resultCode(), "cancel");
}

}  // namespace
}  // namespace flowtest
