// The account-pay screen against scripted sandbox runs, driven by taps: paying with a
// bound card, switching cards, the change of phone, binding a first card, an account
// with nothing to pay with, the exit confirmation and the agreement's link.
#include "plugin/screens/qv_account_test_support.hpp"
#include "plugin/screens/qv_entrust_view_controller.hpp"
#include "plugin/screens/qv_input_card_view_controller.hpp"
#include "plugin/screens/qv_paying_view_controller.hpp"
#include "plugin/screens/qv_succeed_view_controller.hpp"
#include "plugin/screens/qv_web_view_controller.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_new_bank_card_cell.hpp"
#include "plugin/views/qv_table_view_cell.hpp"
#include "plugin/views/qv_texts.hpp"
#include "plugin/views/qv_under_line_button.hpp"

namespace screentest {
namespace {

using platform::Json;
using platform::uitest::tap;

// Wraps a rules array in a server reply, as the rules and bind replies carry it.
Json rulesOf(Json rules) { return reply({{"rules", std::move(rules)}}); }

// The screen on top of the stack once it is on show, as the type expected.
template <class Screen>
std::shared_ptr<Screen> onTop(const std::shared_ptr<QVNavController>& nav) {
  std::shared_ptr<Screen> top;
  // Polls until the top screen has the expected type and has appeared, so a screen still animating
  // in is not returned.
  runUntil([&] {
    top = std::dynamic_pointer_cast<Screen>(nav->topViewController());
    return top && top->appearance() == platform::ViewController::Appearance::Appeared;
  });
  // The last cast is returned, which is null when the top never had that type.
  return top;
}

TEST_F(AccountSession, ABoundCardPaysInPayModeTwoWithBindYesAndSucceedsAfterTheQuery) {
  login(boundCardsUserInfo());
  openAccount();
  auto data = QVDataContainer::instance();
  // The bound-cards login sets the first-pay flag to "1", which the rules requests later carry.
  EXPECT_EQ(data->mFirstPayFlag, "1");
  EXPECT_EQ(account->navigationBar()->barTitle()->text(), "FastPay");
  EXPECT_TRUE(account->navigationBar()->shouldBack()) << "without a pay-method limit the bar goes back";
  ASSERT_TRUE(account->defaultCardView());
  EXPECT_EQ(account->defaultCardView()->textLabel()->text(), "Bank A **** 1111");
  EXPECT_EQ(account->btnNext()->currentTitle(), "Start Pay");
  ASSERT_TRUE(account->btnNext()->isEnabled());

  // Seeded so the test can check that a successful payment clears it.
  data->mMessageBlock.emplace("6222");
  // The pay reply's order is what the query asks about; the query's status "00" ends in success.
  server->play({{.command = "pay", .reply = reply({{"order", "O-1"}})},
                {.command = "query", .reply = reply({{"status", "00"}, {"reserved", "R-9"}})}});
  ASSERT_TRUE(tapNext());
  // The loading overlay is up while the pay is in flight.
  ASSERT_TRUE(account->alertView() && account->alertView()->loadingStyle());
  ASSERT_TRUE(runUntil([&] { return server->finished() && !account->alertView(); }));
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  // The three fixed pairs and the form's token T1 are the whole pay request.
  EXPECT_EQ(params(requests[0]), Json({{"pay_type", "1"}, {"pay_mode", "2"}, {"bind", "yes"}, {"token", "T1"}}));
  // The query carries only the order returned by the pay reply.
  EXPECT_EQ(params(requests[1]), Json({{"order", "O-1"}}));
  EXPECT_FALSE(data->mMessageBlock) << "the card number for the PIN block outlives the payment";
  EXPECT_TRUE(tracked("loginpay_apply"));
  EXPECT_TRUE(tracked("loginpay_succeed"));
  EXPECT_TRUE(onTop<QVSucceedViewController>(nav)) << "no result screen after the payment";
}

TEST_F(AccountSession, ACardFormThatGivesNothingStillPaysWithAFragmentTheServerAccepts) {
  Json info = boundCardsUserInfo();
  // With an empty rules array the form adds nothing, so only the fixed pairs remain.
  info["rules"] = Json::array();
  login(info);
  openAccount();
  server->play({{.command = "pay", .reply = reply({{"order", "O-1"}})},
                {.command = "query", .reply = reply({{"status", "00"}, {"reserved", "R-9"}})}});
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(runUntil([&] { return server->finished() && !account->alertView(); }));
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  // An empty fault means the server accepted the request's encoding.
  EXPECT_TRUE(requests[0].fault.empty()) << requests[0].fault;
  EXPECT_EQ(params(requests[0]), Json({{"pay_type", "1"}, {"pay_mode", "2"}, {"bind", "yes"}}));
  EXPECT_TRUE(onTop<QVSucceedViewController>(nav)) << "no result screen after the payment";
}

TEST_F(AccountSession, AFailedPaymentShowsTheReasonAndKeepsThePluginOpen) {
  login(boundCardsUserInfo());
  openAccount();
  server->play({{.command = "pay", .reply = reply({{"order", "O-1"}})},
                {.command = "query", .reply = reply({{"status", "03"}, {"fail_msg", "Declined by bank"}})}});
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(accountAlertShown());
  EXPECT_EQ(accountAlertText(), "Declined by bank");
  // A refusal does not mark the session to end, so OK leaves the plugin open.
  EXPECT_FALSE(account->clientMustBeTerminated());
  ASSERT_TRUE(tap(account->alertView()->okButton()));
  settle();
  EXPECT_TRUE(recorder->results.empty());
}

// A payment whose outcome is lost on the way is never offered again: the message's OK ends
// the plugin with "fail". A refusal in the server's own words leaves the payer free to retry.
struct PayFailure {
  // Names the instance in the test output.
  const char* name;
  // The scripted server answers for the pay and its query.
  std::vector<qvtest::PaymentStep> steps;
  // Whether OK on the message must end the plugin, rather than leave the payer free to retry.
  bool ends;
};

class PayFailures : public AccountSession, public ::testing::WithParamInterface<PayFailure> {};

TEST_P(PayFailures, APaymentWhoseOutcomeIsLostIsNeverSentTwice) {
  const auto& c = GetParam();
  login(boundCardsUserInfo());
  openAccount();
  server->play(c.steps);
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(accountAlertShown());
  if (c.ends) {
    // The outcome is unknown, and the message says so as the time-out does: no retry.
    EXPECT_NE(accountAlertText(), "Network Error, Please Retry.");
    // A lost outcome shows the session's time-out message, or the kit's default when the session
    // has none, never the retry message.
    EXPECT_EQ(accountAlertText(), QVDataContainer::instance()->timeoutMsg.value_or("Entrustment Timeout"));
  }
  // Requests are counted before OK, so a second pay after it would show.
  const std::size_t before = sent().size();
  ASSERT_TRUE(tap(account->alertView()->okButton()));
  if (!c.ends) {
    settle();
    EXPECT_TRUE(recorder->results.empty());
    // After a refusal, Next is enabled again.
    EXPECT_TRUE(tapNext()) << "a refused payment can be tried again";
    return;
  }
  // Next is tapped anyway, to prove that no second pay leaves.
  tapNext();
  settle();
  EXPECT_EQ(sent().size(), before) << "the payment was sent again";
  // The plugin must end with a result, not leave the payer on the screen.
  ASSERT_TRUE(runUntil([&] { return !recorder->results.empty(); })) << "the payer is left on a screen that cannot pay";
  EXPECT_EQ(recorder->results.front().value("code", ""), "fail");
}

// A dropped query, a query answered with status 500 and a dropped pay all lose the outcome. Only a
// refusal with kErrorRefused lets the payer retry.
INSTANTIATE_TEST_SUITE_P(
    OfThePayment, PayFailures,
    ::testing::Values(
        PayFailure{"queryDropped",
                   {{.command = "pay", .reply = reply({{"order", "O-1"}})},
                    {.command = "query", .fault = qvtest::PaymentFault::DropConnection}},
                   true},
        PayFailure{"queryStatus500",
                   {{.command = "pay", .reply = reply({{"order", "O-1"}})},
                    {.command = "query", .fault = qvtest::PaymentFault::Status500}},
                   true},
        PayFailure{"payDropped", {{.command = "pay", .fault = qvtest::PaymentFault::DropConnection}}, true},
        PayFailure{"payRefused", {qvtest::errorStep("pay", kErrorRefused, "Card refused")}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ChooseCard : public AccountSession {
 protected:
  // Every test here starts on the account screen with the bound-cards login.
  void SetUp() override {
    AccountSession::SetUp();
    login(boundCardsUserInfo());
    openAccount();
  }
  // Opens the card list from the card row and taps a row (or the footer).
  void choose(std::int64_t row) {
    ASSERT_TRUE(tap(account->defaultCardView()));
    auto list = account->cardListView();
    ASSERT_TRUE(list);
    // Rows are tapped only after the list's animation stops.
    ASSERT_TRUE(runUntil([&] { return list->animationDidStop(); }));
    EXPECT_EQ(list->headerTitle, "exchange card");
    EXPECT_EQ(list->selectedIndex, account->selectedCardIndex());
    // A row equal to the number of entries taps the footer, the add-card row.
    if (row == static_cast<std::int64_t>(list->contentList.size())) {
      ASSERT_TRUE(tap(list->footerView()));
    } else {
      auto cell = list->tableView()->cellForRow({0, static_cast<int>(row)});
      ASSERT_TRUE(cell);
      ASSERT_TRUE(tap(cell));
    }
    // A list that stays attached would cover the screen for the steps that follow.
    ASSERT_TRUE(runUntil([&] { return !list->superview(); })) << "the list stays over the screen";
  }
};

TEST_F(ChooseCard, TheChosenCardsRulesReplaceTheFormOnlyWhenTheyArrive) {
  // HoldBack keeps the rules reply until releaseHeld, so the pending state can be seen. The query
  // answers status "01" up to 100 times, keeping the payment pending.
  server->play({{.command = "rules",
                 .reply = reply({{"rules", Json::array({{{"type", "hidden"}, {"name", "token"}, {"value", "T2"}}})}}),
                 .fault = qvtest::PaymentFault::HoldBack},
                {.command = "pay", .reply = reply({{"order", "O-2"}})},
                {.command = "query", .reply = reply({{"status", "01"}}), .times = 100}});
  choose(1);
  ASSERT_TRUE(account->alertView() && account->alertView()->loadingStyle());
  // Until the rules arrive, only the pending index moves: 0 is still shown and 1 waits.
  EXPECT_EQ(account->selectedCardIndex(), 0) << "the shown card changes before its rules arrived";
  EXPECT_EQ(account->indexBeforeSelected(), 1);
  server->releaseHeld();
  ASSERT_TRUE(runUntil([&] { return account->selectedCardIndex() == 1; }));
  // The rules request for row 1 names card C2 with the first-pay flag and the fixed pay kind.
  EXPECT_EQ(params(sent().at(0)), Json({{"first_pay_flag", "1"}, {"card", "C2"}, {"pay_type", "1"}, {"pay_mode", "2"}}));
  EXPECT_EQ(account->defaultCardView()->textLabel()->text(), "Bank B **** 2222");
  EXPECT_EQ(account->btnNext()->currentTitle(), "Start Pay");
  EXPECT_EQ(account->alertView(), nullptr);
  EXPECT_TRUE(tracked("loginpay_choose_bankcard"));

  // The new form pays.
  ASSERT_TRUE(tapNext());
  // Three requests: the rules, the pay and at least one query.
  ASSERT_TRUE(runUntil([&] { return sent().size() >= 3; })) << "the payment's query";
  // The pay carries the token from the new card's rules, not T1.
  EXPECT_EQ(params(sent().at(1)).value("token", ""), "T2");
}

TEST_F(ChooseCard, AFailedRulesRequestLeavesTheShownCardAndChoosingItAgainStillAsks) {
  // The first rules request is refused; the second, for card 0, succeeds with an empty form.
  server->play({qvtest::errorStep("rules", kErrorRefused, "Card frozen"),
                {.command = "rules", .reply = rulesOf(Json::array())}});
  choose(1);
  ASSERT_TRUE(accountAlertShown());
  EXPECT_EQ(accountAlertText(), "Card frozen");
  // The refusal leaves both the index and the card row as they were.
  EXPECT_EQ(account->selectedCardIndex(), 0);
  EXPECT_EQ(account->defaultCardView()->textLabel()->text(), "Bank A **** 1111");
  ASSERT_TRUE(tap(account->alertView()->okButton()));

  auto before = account->defaultCardView();
  choose(0);
  ASSERT_TRUE(runUntil([&] { return server->finished() && !account->alertView(); }));
  // Choosing the shown card again still asks the server with card C1.
  EXPECT_EQ(params(sent().at(1)).value("card", ""), "C1");
  EXPECT_NE(account->defaultCardView(), before) << "the card part is rebuilt for the same card";
}

TEST_F(ChooseCard, TheListsFooterBindsAnotherCardOnTheCardInputScreen) {
  EXPECT_EQ(account->cardListView(), nullptr);
  // With two bound cards, row 2 is the footer.
  choose(2);
  auto input = onTop<QVInputCardViewController>(nav);
  ASSERT_TRUE(input) << "the footer opened no card input";
  EXPECT_TRUE(input->isForAccount());
  // Opening the card input sends nothing.
  EXPECT_TRUE(sent().empty());
}

TEST_F(ChooseCard, RulesThatNeedTheServiceActivatedOpenItAfterThePendingBox) {
  // The reply has no rules but carries entrust rules and a box to show first.
  Json params = {{"rules", Json::array()},
                 {"entrust_rules", Json::array({{{"type", "sms"}, {"name", "code"}}})},
                 {"openByCounterMsgBox", qvtest::messageBox("Notice", "Activate first", "OK", "")}};
  server->play({{.command = "rules", .reply = reply(params)}});
  choose(1);
  ASSERT_TRUE(accountAlertShown());
  EXPECT_EQ(account->alertView()->titleLabel()->text(), "Notice");
  // The card part keeps the old card while activation is pending.
  EXPECT_EQ(account->selectedCardIndex(), 0) << "activation first: the card part stays";
  ASSERT_TRUE(tap(account->alertView()->okButton()));
  EXPECT_TRUE(onTop<QVEntrustViewController>(nav)) << "no activation screen after the box";
}

TEST_F(AccountSession, AChangeOfPhoneAsksWithTheShownCardAndItsFailureLetsTheNextRulesRefreshTheCard) {
  Json info = boundCardsUserInfo();
  // A mobile rule with a button label makes the form show the change-phone button.
  info["rules"] = Json::array({{{"type", "mobile"}, {"name", "phone"}, {"value", "13800138000"}, {"button_label", "Change"}}});
  login(info);
  openAccount();
  auto phone = platform::uitest::findFirst<QVTelephoneCell>(account->paymentElementsView());
  ASSERT_TRUE(phone && phone->resetPhoneBtn());
  // The change of phone fails with a network error; a rules reply for the next card choice is
  // scripted after it.
  server->play(
      {qvtest::errorStep("modifyphone", kErrorNetwork),
       {.command = "rules", .reply = rulesOf(Json::array({{{"type", "hidden"}, {"name", "t"}, {"value", "v"}}}))}});
  ASSERT_TRUE(tap(phone->resetPhoneBtn()));
  EXPECT_TRUE(account->handlingModifyPhone());
  ASSERT_TRUE(accountAlertShown());
  // The change of phone names only the card shown, C1.
  EXPECT_EQ(params(sent().at(0)), Json({{"card", "C1"}}));
  // The failure clears the flag, so the next rules reply is treated as a card choice.
  EXPECT_FALSE(account->handlingModifyPhone()) << "a failed change of phone still marks one as under way";
  ASSERT_TRUE(tap(account->alertView()->okButton()));

  // The next card's rules refresh the card part instead of leaving for confirmation.
  ASSERT_TRUE(tap(account->defaultCardView()));
  ASSERT_TRUE(runUntil([&] { return account->cardListView()->animationDidStop(); }));
  ASSERT_TRUE(tap(account->cardListView()->tableView()->cellForRow({0, 1})));
  // Card 1's rules are committed, which shows they refreshed the card part and did not open
  // confirmation.
  ASSERT_TRUE(runUntil([&] { return account->selectedCardIndex() == 1; }));
  EXPECT_EQ(params(sent().at(1)), Json({{"first_pay_flag", "1"}, {"card", "C2"}, {"pay_type", "1"}, {"pay_mode", "2"}}));
}

TEST_F(AccountSession, TheRulesAfterAChangedPhoneGoToConfirmationWithoutRefreshingTheCard) {
  Json info = boundCardsUserInfo();
  info["rules"] = Json::array({{{"type", "mobile"}, {"name", "phone"}, {"value", "13800138000"}, {"button_label", "Change"}}});
  login(info);
  openAccount();
  auto phone = platform::uitest::findFirst<QVTelephoneCell>(account->paymentElementsView());
  ASSERT_TRUE(phone);
  auto shownForm = account->paymentElementsView();
  // The change of phone's reply carries the confirmation's form, an sms code.
  server->play({{.command = "modifyphone", .reply = rulesOf(Json::array({{{"type", "sms"}, {"name", "code"}}}))}});
  ASSERT_TRUE(tap(phone->resetPhoneBtn()));
  ASSERT_TRUE(runUntil([&] { return !account->alertView(); }));
  EXPECT_FALSE(account->handlingModifyPhone());
  // The form shown on the account screen is the same object, so the reply did not rebuild it.
  EXPECT_EQ(account->paymentElementsView(), shownForm) << "the phone change refreshed the card in place";
  const auto& rules = QVDataContainer::instance()->mPayElementArray;
  ASSERT_TRUE(rules);
  // The confirmation screen reads the new form from the session.
  EXPECT_EQ(rules->at(0).value("type", ""), "sms") << "the confirmation screen reads its form from the session";
  auto paying = onTop<QVPayingViewController>(nav);
  ASSERT_TRUE(paying) << "no confirmation screen after the change of phone";
  // The confirmation screen is opened in its new-card mode.
  EXPECT_TRUE(paying->mNewCard);
}

TEST_F(AccountSession, AFirstCardIsCheckedBeforeItsNumberIsSentForBinding) {
  Json info = boundCardsUserInfo();
  // Without user_cards and with an add-card tip, the screen binds a first card.
  info.erase("user_cards");
  info["add_card_tip"] = "Bind a card";
  login(info);
  openAccount();
  EXPECT_TRUE(account->noBindCards());
  EXPECT_FALSE(account->defaultCardView());
  ASSERT_TRUE(account->cardInputCell() && account->cardInputCell()->bankCell);
  auto cell = account->cardInputCell()->bankCell;
  EXPECT_EQ(account->btnNext()->currentTitle(), "Bind a card");
  // Next stays disabled until a card number is typed.
  EXPECT_FALSE(account->btnNext()->isEnabled()) << "Next before a card number";
  EXPECT_TRUE(platform::uitest::findByText(account->mainView(), "Supported Banks")) << "the supported-banks link";

  ASSERT_TRUE(tap(cell->textField()));
  cellstest::pressKeys(cell->keyboard(), "6222020200112233445!");
  ASSERT_TRUE(account->btnNext()->isEnabled());
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(account->alertView());
  // The typed number is rejected as illegal, so no bind request leaves.
  EXPECT_EQ(accountAlertText(), "Bank Card Error");
  ASSERT_TRUE(tap(account->alertView()->okButton()));
  settle();
  EXPECT_TRUE(sent().empty()) << "an illegal card number was sent";

  server->play({{.command = "bindcardrules", .reply = rulesOf(Json::array({{{"type", "sms"}, {"name", "code"}}}))}});
  ASSERT_TRUE(tap(cell->textField()));
  // The second key run turns the number's last digit from 5 to 6, as the sent pan shows.
  cellstest::pressKeys(cell->keyboard(), "<6!");
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(runUntil([&] { return server->finished() && !account->alertView(); }));
  // The bind request carries only the card number as pan.
  EXPECT_EQ(params(sent().at(0)), Json({{"pan", "6222020200112233446"}}));
  EXPECT_TRUE(tracked("bankpay_input_cardNO_next"));
  auto paying = onTop<QVPayingViewController>(nav);
  ASSERT_TRUE(paying) << "no confirmation screen for the card to bind";
  EXPECT_TRUE(paying->mNewCard);
}

TEST_F(AccountSession, NothingToPayWithShowsTheMessageAndNextGoesBackToTheRoot) {
  Json info = boundCardsUserInfo();
  // With neither cards nor an add-card tip, the empty-info message takes the form's place.
  info.erase("user_cards");
  info.erase("add_card_tip");
  info["empty_info"] = "No card can pay this order";
  login(info);
  openAccount();
  EXPECT_TRUE(platform::uitest::findByText(account->mainView(), "No card can pay this order"));
  EXPECT_FALSE(account->indicatorView()) << "an agreement without anything to pay";
  // Next becomes a back button and pops to the root screen.
  EXPECT_EQ(account->btnNext()->currentTitle(), "  Back");
  ASSERT_TRUE(tapNext());
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(sent().empty());
}

TEST_F(AccountSession, LimitedToTheAccountTheBarCancelsAndOnlyTheConfirmationsOKEndsThePlugin) {
  Json init = accountInitParams();
  // The "01" pay-method limit keeps the payer on the account screen until the exit confirmation.
  init["sup_pay_method"] = "01";
  Json info = boundCardsUserInfo();
  info.erase("user_cards");
  info.erase("add_card_tip");
  info["empty_info"] = "Nothing";
  login(info, init);
  openAccount();
  auto bar = account->navigationBar();
  // Under the limit the bar does not go back, so its left button asks to exit instead.
  EXPECT_FALSE(bar->shouldBack());
  ASSERT_TRUE(bar->leftButton());

  // Next on an empty account asks too; its cancel leaves the screen as it was.
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(accountAlertShown());
  EXPECT_EQ(accountAlertText(), "The Transaction Is In Progress, Quit Now?");
  // Cancel clears the exit mark; no result is given and the screen stays on top.
  ASSERT_TRUE(tap(account->alertView()->cancelButton()));
  settle();
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_EQ(nav->topViewController(), account);

  ASSERT_TRUE(tap(bar->leftButton()));
  ASSERT_TRUE(accountAlertShown());
  ASSERT_TRUE(tap(account->alertView()->okButton()));
  ASSERT_TRUE(runUntil([&] { return !recorder->results.empty(); }));
  // Only the confirmation's OK ends the plugin, with the code "cancel".
  EXPECT_EQ(recorder->results.front().value("code", ""), "cancel");
}

TEST_F(AccountSession, TheAgreementMustStayTickedAndTheBindLinkOpensItsPage) {
  Json info = boundCardsUserInfo();
  info["service_url"] = {{"label", "Account terms"}, {"href", "https://127.0.0.1/terms"}};
  info["bind_url"] = {{"label", "About account pay"}, {"href", "https://127.0.0.1/about"}};
  login(info);
  openAccount();
  // The agreement box is found by tag 10001 within the indicator view.
  auto box = std::dynamic_pointer_cast<QVCheckBoxView>(account->indicatorView()->viewWithTag(10001));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->mSelected()) << "the agreement starts ticked";
  ASSERT_TRUE(tap(box->tickButton().shared_from_this()));
  ASSERT_FALSE(box->mSelected());
  // An unticked agreement stops the pay with the alert, and nothing is sent.
  ASSERT_TRUE(tapNext());
  ASSERT_TRUE(account->alertView());
  EXPECT_EQ(accountAlertText(), "Please Read And Agree <User Agreement>");
  ASSERT_TRUE(tap(account->alertView()->okButton()));
  settle();
  EXPECT_TRUE(sent().empty());

  auto links = platform::uitest::findAll<QVUnderLineButton>(account->indicatorView());
  // The box's own link comes first and the bind link last.
  ASSERT_EQ(links.size(), 2u) << "the box's link and the bind link";
  auto link = links.back();
  EXPECT_EQ(link->title(), "About account pay");
  ASSERT_TRUE(tap(link));
  ASSERT_TRUE(runUntil([&] { return std::dynamic_pointer_cast<QVWebViewController>(nav->topViewController()) != nullptr; }));
  // The page's bar title is the kit's own text, not the server's label for the link.
  EXPECT_EQ(std::static_pointer_cast<QVWebViewController>(nav->topViewController())->barTitle, "About Account Pay");
}

// The agreement link's event is keyed on the kit's own title for it, in whichever language
// the kit speaks.
class AgreementLink : public AccountSession, public ::testing::WithParamInterface<const char*> {};

TEST_P(AgreementLink, TappingTheAgreementLinkRecordsItsEventAndOpensItsPage) {
  // The parameter sets the device language, so the agreement's text comes in that language.
  platform::Device::profile().preferredLanguages = {GetParam()};
  QVLocale::destory();
  Json info = boundCardsUserInfo();
  info["service_url"] = {{"label", "Account terms"}, {"href", "https://127.0.0.1/terms"}};
  login(info);
  openAccount();
  auto links = platform::uitest::findAll<QVUnderLineButton>(account->indicatorView());
  ASSERT_EQ(links.size(), 1u) << "the agreement box's link alone";
  // The analytics records are cleared, so only the tap's events are counted.
  platform::AnalyticsClient::shared().reset();
  ASSERT_TRUE(tap(links.front()));
  ASSERT_TRUE(
      runUntil([&] { return std::dynamic_pointer_cast<QVWebViewController>(nav->topViewController()) != nullptr; }));
  // The bar title is the kit's text for the agreement, in whichever language is set.
  EXPECT_EQ(std::static_pointer_cast<QVWebViewController>(nav->topViewController())->barTitle, qvtext::text(11007));
  const auto records = platform::AnalyticsClient::shared().records();
  const platform::AnalyticsRecord opened{platform::AnalyticsRecord::Kind::Event, "loginpay_open_user_protocol"};
  // The tap records the event exactly once.
  EXPECT_EQ(std::count(records.begin(), records.end(), opened), 1);
}

// The instance is named English for "en" and Chinese for any other parameter.
INSTANTIATE_TEST_SUITE_P(EitherLanguage, AgreementLink, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) { return std::string(info.param[0] == 'e' ? "English" : "Chinese"); });

}  // namespace
}  // namespace screentest
