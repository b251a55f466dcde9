/*
 * Tests the session model's reply parsers from one table, in which each row pairs a parser with
 * the params keys it reads, the JSON kind each key must have and the field it fills, so that a
 * single loop can set, check and clear every field of every parser. goodValue and wrongValue build
 * the values for a row, and fieldOf reads any kind of field back as an optional Json for
 * comparison. Further tests cover wiping of the card number under a wipe observer, the
 * instance/destory lifecycle, the result sent to the delegate and makeUserInfoClean. The fixture
 * calls destory before and after each test, so no test sees another's singleton.
 */
#include "plugin/protocol/qv_data_container.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

#include "crypto/secure_buffer.hpp"

using platform::Json;

namespace {

using Parser = void (QVDataContainer::*)(const Json&);
using TextField = Text QVDataContainer::*;
using ValueField = QVDataContainer::Value QVDataContainer::*;
using SecretField = QVDataContainer::SecretText QVDataContainer::*;
// The type a member must have in params: Text fields take strings, the other two take arrays or
// objects, and any other type must leave the field empty.
enum class Kind { Text, Array, Object };

// One table row: a reply key, its expected kind and the field it lands in; the variant lets text,
// JSON and secret fields share one table.
struct Member {
  const char* key;
  Kind kind;
  std::variant<TextField, ValueField, SecretField> field;
};

// The name is only used by SCOPED_TRACE, so a failure names the parser it came from.
struct ParserCase {
  const char* name;
  Parser parse;
  std::vector<Member> members;
};

using C = QVDataContainer;
// The three message boxes that the rules, followrules and openrules replies all carry; withBoxes
// appends them so that each of those cases checks them too.
const Member kBoxes[] = {{"restrictPayMsgBox", Kind::Object, &C::tempAlertBox},
                         {"openByCounterMsgBox", Kind::Object, &C::openAlertBox},
                         {"cardExpireMsgBox", Kind::Object, &C::expiredAlertBox}};

// Takes the list by value and appends copies of kBoxes, so each caller gets its own vector.
std::vector<Member> withBoxes(std::vector<Member> members) {
  members.insert(members.end(), std::begin(kBoxes), std::end(kBoxes));
  return members;
}

// Built once on first use; note that "title" fills orderViewTitle for init but viewControllerTitle
// elsewhere, and "pan" fills the secret mMessageBlock in four parsers.
const std::vector<ParserCase>& parserCases() {
  static const std::vector<ParserCase> cases{
      {"init",
       &C::parseInitResponse,
       {{"order", Kind::Array, &C::mOrderInfoArray},
        {"risk_info", Kind::Object, &C::mRiskInfo},
        {"sid", Kind::Text, &C::mSessionId},
        {"cards", Kind::Array, &C::mBindCardArray},
        {"upgrade_info", Kind::Object, &C::mUpdateInfo},
        {"bank_url", Kind::Text, &C::mBankUrl},
        {"input_info", Kind::Array, &C::mInputInfoItem},
        {"user_id", Kind::Text, &C::mUser_id},
        {"account_info", Kind::Object, &C::mAccount_info},
        {"other_card_info", Kind::Object, &C::mOtherCard_info},
        {"title", Kind::Text, &C::orderViewTitle},
        {"init_button", Kind::Object, &C::orderViewAction},
        {"ad", Kind::Text, &C::ADString},
        {"find_pwd_url", Kind::Object, &C::findPwdUrl},
        {"reg_url", Kind::Object, &C::RegUrl},
        {"pay_tip", Kind::Text, &C::warningInfo},
        {"sup_pay_method", Kind::Text, &C::limitPayMethod},
        {"mer_id", Kind::Text, &C::merID}}},
      {"rules",
       &C::parseRulsResponse,
       withBoxes({{"rules", Kind::Array, &C::mPayElementArray},
                  {"entrust_rules", Kind::Array, &C::mEntrustElementArray},
                  {"pre_cmd", Kind::Text, &C::preCmd},
                  {"fail_continue", Kind::Text, &C::mFailContinue},
                  {"title", Kind::Text, &C::viewControllerTitle},
                  {"rules_button", Kind::Object, &C::actionButton},
                  {"service_checkbox", Kind::Object, &C::serviceCheckBox},
                  {"bind_card_checkbox", Kind::Object, &C::bindCardCheckBox},
                  {"timeout_msg", Kind::Text, &C::timeoutMsg},
                  {"pan", Kind::Text, &C::mMessageBlock},
                  {"promotion", Kind::Object, &C::promotion},
                  {"instalment", Kind::Object, &C::instalment},
                  {"available_area_codes", Kind::Array, &C::areaCodes},
                  {"promotion_change_info", Kind::Text, &C::promotionChangeInfo}})},
      {"followrules",
       &C::parseFollowRulesResponse,
       withBoxes({{"rules", Kind::Array, &C::mPayElementArray},
                  {"title", Kind::Text, &C::viewControllerTitle},
                  {"followrules_button", Kind::Object, &C::actionButton},
                  {"service_checkbox", Kind::Object, &C::serviceCheckBox},
                  {"bind_card_checkbox", Kind::Object, &C::bindCardCheckBox},
                  {"timeout_msg", Kind::Text, &C::timeoutMsg},
                  {"pan", Kind::Text, &C::mMessageBlock},
                  {"promotion", Kind::Object, &C::promotion},
                  {"instalment", Kind::Object, &C::instalment}})},
      {"openrules",
       &C::parseOpenRulesResponse,
       withBoxes({{"service_checkbox", Kind::Object, &C::serviceCheckBox},
                  {"bind_card_checkbox", Kind::Object, &C::bindCardCheckBox},
                  {"timeout_msg", Kind::Text, &C::timeoutMsg},
                  {"title", Kind::Text, &C::viewControllerTitle},
                  {"openrules_button", Kind::Object, &C::actionButton},
                  {"pan", Kind::Text, &C::mMessageBlock}})},
      {"getloginrules",
       &C::parseLoginRulesResponse,
       {{"service_checkbox", Kind::Object, &C::serviceCheckBox},
        {"bind_card_checkbox", Kind::Object, &C::bindCardCheckBox}}},
      {"getuserinfo",
       &C::parseUserInfoResponse,
       {{"user_info", Kind::Array, &C::mUserInfo},
        {"user_cards", Kind::Array, &C::mUserCards},
        {"rules", Kind::Array, &C::mUserRules},
        {"bind_url", Kind::Object, &C::UserBindUrl},
        {"service_url", Kind::Object, &C::UserServiceUrl},
        {"pan", Kind::Text, &C::mMessageBlock},
        {"empty_info", Kind::Text, &C::userEmptyInfo},
        {"userId", Kind::Text, &C::mUser_id},
        {"promotion", Kind::Object, &C::promotion},
        {"instalment", Kind::Object, &C::instalment},
        {"add_card_tip", Kind::Text, &C::addCardTip},
        {"available_area_codes", Kind::Array, &C::areaCodes},
        {"promotion_change_info", Kind::Text, &C::promotionChangeInfo}}},
      {"query",
       &C::parseQueryResponse,
       {{"result", Kind::Array, &C::mPayResultArray},
        {"temporary_pay_flag", Kind::Text, &C::mTemporaryFlag},
        {"temporary_pay_info", Kind::Text, &C::mTemporaryInfo},
        {"title", Kind::Text, &C::viewControllerTitle},
        {"succ_info", Kind::Text, &C::successInfo},
        {"pay_msg", Kind::Text, &C::paySuccessMessage},
        {"promotion_msg", Kind::Text, &C::promotionMessage},
        {"instalment_msg", Kind::Text, &C::instalmentMessage},
        {"luck_draw_flag", Kind::Text, &C::luckRrawFlag}}},
      {"bingopromotion", &C::parseBingoPromotionResponse, {{"luck_draw", Kind::Object, &C::luckPromotions}}},
      {"instalment",
       &C::parseInstalmentChange,
       {{"instalment", Kind::Object, &C::updatedInstalment},
        {"instalment_empty_info", Kind::Text, &C::instalmentEmptyInfo}}},
  };
  return cases;
}

// Each value embeds its key, so a value copied into the wrong field fails the comparison: "sid"
// gives "text of sid", "order" gives ["order",1] and "risk_info" gives {"label":"risk_info"}.
Json goodValue(const Member& m) {
  switch (m.kind) {
    case Kind::Text: return std::string("text of ") + m.key;
    case Kind::Array: return Json::array({m.key, 1});
    case Kind::Object: return Json{{"label", m.key}};
  }
  // Not reached for the three kinds; it only gives the function a return on every path.
  return {};
}

// A value of another type than the field expects: what a broken or hostile server sends.
Json wrongValue(const Member& m) { return m.kind == Kind::Text ? Json{{"text", 1}} : Json("not a container"); }

// Reads the field through its member pointer: text becomes a Json string, the secret is copied
// into a plain string from its view only for the comparison, and JSON fields are returned as they
// are, so an empty field of any kind reads as nullopt.
std::optional<Json> fieldOf(const QVDataContainer& c, const Member& m) {
  if (const auto* text = std::get_if<TextField>(&m.field)) {
    const auto& value = c.*(*text);
    return value ? std::optional<Json>(*value) : std::nullopt;
  }
  if (const auto* secret = std::get_if<SecretField>(&m.field)) {
    const auto& value = c.*(*secret);
    return value ? std::optional<Json>(std::string(value->view())) : std::nullopt;
  }
  return c.*std::get<ValueField>(m.field);
}

// Wraps params the way a server reply does; the parsers take the whole reply and read its params.
Json reply(Json params) { return Json{{"resp", "00"}, {"msg", ""}, {"params", std::move(params)}}; }

// Calling destory on both sides means a test that calls instance() gets a fresh model and leaves
// none behind.
struct DataContainerTest : ::testing::Test {
  void SetUp() override { QVDataContainer::destory(); }
  void TearDown() override { QVDataContainer::destory(); }
};

// Sends every listed member plus one unlisted key, expects each field to equal goodValue, then
// sends only the unlisted key and expects every field cleared; the extra key shows that unknown
// members are ignored, not rejected.
TEST_F(DataContainerTest, ParsersCopyListedMembersAndClearAbsentOnes) {
  for (const auto& pc : parserCases()) {
    SCOPED_TRACE(pc.name);
    // A plain object rather than instance(): the parsers need no singleton.
    QVDataContainer c;
    Json params{{"unlisted_member", "ignored"}};
    for (const auto& m : pc.members) params[m.key] = goodValue(m);
    (c.*pc.parse)(reply(params));
    for (const auto& m : pc.members) EXPECT_EQ(fieldOf(c, m), std::optional<Json>(goodValue(m))) << m.key;

    // A later reply without the members replaces every value with nothing.
    (c.*pc.parse)(reply(Json{{"unlisted_member", "ignored"}}));
    for (const auto& m : pc.members) EXPECT_FALSE(fieldOf(c, m)) << m.key;
  }
}

// A good reply is parsed first, so an empty field proves it was cleared and not merely never set;
// wrongValue gives text fields an object and container fields a string.
TEST_F(DataContainerTest, WrongTypedMembersAndBrokenParamsReadAsAbsent) {
  for (const auto& pc : parserCases()) {
    SCOPED_TRACE(pc.name);
    QVDataContainer c;
    Json good = Json::object(), wrong = Json::object();
    for (const auto& m : pc.members) {
      good[m.key] = goodValue(m);
      wrong[m.key] = wrongValue(m);
    }
    (c.*pc.parse)(reply(good));
    (c.*pc.parse)(reply(wrong));
    for (const auto& m : pc.members) EXPECT_FALSE(fieldOf(c, m)) << m.key;

    // Four broken shapes: params that are text, no params, a reply that is an array and a null
    // reply; each follows a good reply and must still clear every listed field.
    for (const Json& broken : {Json{{"resp", "00"}, {"params", "text"}}, Json{{"resp", "00"}}, Json::array(), Json()}) {
      (c.*pc.parse)(reply(good));
      (c.*pc.parse)(broken);
      for (const auto& m : pc.members) EXPECT_FALSE(fieldOf(c, m)) << m.key << " " << broken.dump();
    }
  }
}

// Every wipe seen, with whether the bytes were zero when it was reported.
struct Wipes {
  // One reported wipe: where it was, how long, and whether all its bytes were zero at the moment
  // it was reported.
  struct Seen {
    const void* at;
    std::size_t size;
    bool zero;
  };
  // A function-local static, so observe, passed as a plain function pointer, can record without
  // captures.
  static std::vector<Seen>& seen() {
    static std::vector<Seen> all;
    return all;
  }
  // The zero check runs when the wipe is reported, so only a wipe that has already zeroed its
  // bytes counts.
  static void observe(const void* p, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    seen().push_back({p, n, std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; })});
  }
  // A zeroed wipe covered the n bytes at p.
  static bool covered(const void* p, std::size_t n) {
    // True when some zeroed wipe spans the whole range; for example a zeroed wipe of 32 bytes at
    // 0x1000 covers the 19 bytes at 0x1000, since 0x1000+19 <= 0x1020.
    const auto* at = static_cast<const char*>(p);
    return std::any_of(seen().begin(), seen().end(), [&](const Seen& s) {
      const auto* from = static_cast<const char*>(s.at);
      return s.zero && from <= at && at + n <= from + s.size;
    });
  }
};

// The card number kept for the PIN block leaves no copy behind: its storage is wiped
// when a reply replaces it, when a reply clears it and when the session ends.
TEST_F(DataContainerTest, CardNumberForThePinBlockIsWipedWhenReplacedOrReleased) {
  const std::string card = "6222020200000000006";
  // Each case ends the card number's life in a different way: replaced, cleared by a reply, reset
  // by hand, or released when the session ends.
  const struct {
    const char* name;
    std::function<void(QVDataContainer&)> end;
  } cases[] = {
      {"replaced by another reply's", [](QVDataContainer& c) { c.parseRulsResponse(reply({{"pan", "6222"}})); }},
      {"cleared by a reply without one", [](QVDataContainer& c) { c.parseUserInfoResponse(reply(Json::object())); }},
      {"reset after a payment", [](QVDataContainer& c) { c.mMessageBlock.reset(); }},
      {"session ended", [](QVDataContainer&) { QVDataContainer::destory(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken from instance() so that in the last case the singleton is the only owner, and destory
    // releases the model and its secret.
    auto model = QVDataContainer::instance();
    model->parseRulsResponse(reply({{"pan", card}}));
    ASSERT_TRUE(model->mMessageBlock);
    EXPECT_EQ(model->mMessageBlock->view(), card);
    // The address is taken before the observer is installed; the check below asks whether this
    // storage was zeroed.
    const void* at = model->mMessageBlock->data();
    // Cleared so that wipes from earlier cases cannot satisfy this case.
    Wipes::seen().clear();
    crypto::setWipeObserver(&Wipes::observe);
    auto* raw = model.get();
    // Drops the test's own reference; the raw pointer stays valid through the singleton in the
    // first three cases, and the last case does not use it.
    model.reset();
    c.end(*raw);
    // Removed before the check, so wipes during later cleanup are not recorded.
    crypto::setWipeObserver(nullptr);
    EXPECT_TRUE(Wipes::covered(at, card.size())) << "the card number was released unwiped";
    // Starts the next case with no model, so instance() builds a new one.
    QVDataContainer::destory();
  }
}

// Followrules, given an empty params object, clears only what it lists; the entrust rules,
// pre_cmd, fail_continue, area codes and change info that only rules carries are left as they
// were.
TEST_F(DataContainerTest, FollowRulesKeepWhatOnlyRulesCarry) {
  QVDataContainer c;
  c.parseRulsResponse(reply({{"entrust_rules", Json::array({"e"})},
                             {"pre_cmd", "precheck"},
                             {"fail_continue", "0"},
                             {"available_area_codes", Json::array({"+86"})},
                             {"promotion_change_info", "dropped"}}));
  c.parseFollowRulesResponse(reply(Json::object()));
  EXPECT_EQ(c.mEntrustElementArray, Json::array({"e"}));
  EXPECT_EQ(c.preCmd, "precheck");
  EXPECT_EQ(c.mFailContinue, "0");
  EXPECT_EQ(c.areaCodes, Json::array({"+86"}));
  EXPECT_EQ(c.promotionChangeInfo, "dropped");
}

// Init reads "user_id" and user info reads "userId"; each parser ignores the other's key, yet both
// write mUser_id.
TEST_F(DataContainerTest, InitAndUserInfoSetTheUserIdFromDifferentMembers) {
  QVDataContainer c;
  c.parseInitResponse(reply({{"user_id", "from-init"}, {"userId", "ignored"}}));
  EXPECT_EQ(c.mUser_id, "from-init");
  c.parseUserInfoResponse(reply({{"user_id", "ignored"}, {"userId", "from-user-info"}}));
  EXPECT_EQ(c.mUser_id, "from-user-info");
}

// Keeps every result it is handed, in order, for the test to compare.
struct RecordingDelegate : QVPayPluginDelegate {
  std::vector<Json> results;
  void QVPayPluginResult(const Json& result) override { results.push_back(result); }
};

// With reserved unset and with reserved set to the empty text, data is ""; only a non-empty
// reserved is sent as it is.
TEST_F(DataContainerTest, ResultCarriesReservedOrTheEmptyText) {
  auto delegate = std::make_shared<RecordingDelegate>();
  auto c = QVDataContainer::instance();
  c->mDelegate = delegate;
  c->didFinishedWithResult("cancel");
  c->reserved = "{\"order\":\"42\"}";
  c->didFinishedWithResult("success");
  c->reserved = "";
  c->didFinishedWithResult("fail");
  ASSERT_EQ(delegate->results.size(), 3u);
  EXPECT_EQ(delegate->results[0], (Json{{"code", "cancel"}, {"data", ""}}));
  EXPECT_EQ(delegate->results[1], (Json{{"code", "success"}, {"data", "{\"order\":\"42\"}"}}));
  EXPECT_EQ(delegate->results[2], (Json{{"code", "fail"}, {"data", ""}}));
}

TEST_F(DataContainerTest, ResultToAGoneDelegateIsDropped) {
  auto c = QVDataContainer::instance();
  {
    // The only owner lives inside this block, so at the closing brace mDelegate expires.
    auto delegate = std::make_shared<RecordingDelegate>();
    c->mDelegate = delegate;
  }
  c->didFinishedWithResult("success");  // must neither crash nor reach anyone
  EXPECT_TRUE(c->mDelegate.expired());
  EXPECT_FALSE(RecordingDelegate().WalletPayResult(Json::object()));
}

// instance() returns the same object until destory; after it a new object starts from the
// defaults, while a holder of the old one keeps its values.
TEST_F(DataContainerTest, DestoryThenInstanceGivesFreshFields) {
  auto first = QVDataContainer::instance();
  first->mTN = "tn";
  first->payType = 101;
  // Kept alive by the test, so the second model's empty rootViewController shows a fresh default,
  // not an expired pointer.
  const auto host = platform::ViewController::make();
  first->rootViewController = host;
  first->rootViewControllerPresentationStyle = platform::ModalPresentationStyle::PageSheet;
  first->windowColor = platform::Color::rgb(1, 2, 3);
  first->parseInitResponse(reply({{"sid", "s1"}, {"order", Json::array({1})}}));
  EXPECT_EQ(QVDataContainer::instance(), first);
  QVDataContainer::destory();
  auto second = QVDataContainer::instance();
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->mTN);
  EXPECT_FALSE(second->mSessionId);
  EXPECT_FALSE(second->mOrderInfoArray);
  EXPECT_EQ(second->payType, 0);
  EXPECT_FALSE(second->rootViewController.lock());
  EXPECT_EQ(second->rootViewControllerPresentationStyle, platform::ModalPresentationStyle::FullScreen);
  EXPECT_FALSE(second->windowColor);
  EXPECT_EQ(first->mTN, "tn");  // an old holder is not emptied under its feet
}

// makeUserInfoClean empties only the bind and service links; the parsed user cards remain.
TEST_F(DataContainerTest, MakeUserInfoCleanDropsOnlyTheLinks) {
  QVDataContainer c;
  c.parseUserInfoResponse(
      reply({{"bind_url", Json{{"u", 1}}}, {"service_url", Json{{"u", 2}}}, {"user_cards", Json::array()}}));
  c.makeUserInfoClean();
  EXPECT_FALSE(c.UserBindUrl);
  EXPECT_FALSE(c.UserServiceUrl);
  EXPECT_TRUE(c.mUserCards);
}

}  // namespace
