/*
 * Tests the payment form that QVPaymentElementsView::make builds. They check which cell each
 * element type gives, how cells, separators and the instalment view stack, what the SMS and
 * payment fragments carry, and how the first problem is worded. They also cover how secrets are
 * wiped and how the points cell's arithmetic and height changes reach the form and the screen.
 * Every form here except the last test's is built by FormTest::form, which puts it in the
 * fixture's window with a FormScreen as delegate, so taps and height offsets can be counted.
 * Several tests change shared state first (preferred language, the data container, the deploy
 * profile), so the form must be built after those changes.
 */
#include "plugin/views/qv_payment_elements_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/openssl_check.hpp"
#include "crypto/proguard_util.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_bank_num_cell.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_display_rows.hpp"
#include "plugin/views/qv_instalment_view.hpp"
#include "plugin/views/qv_line_view.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"
#include "plugin/views/qv_string_size.hpp"

namespace {
using platform::Json;

// Plays the screen. It counts taps on the SMS button and records, in order, each height difference
// the points cell announces, so tests can check both the sign and the number of announcements.
struct FormScreen : QVPaymentElementsViewDelegate {
  int smsTaps = 0;
  std::vector<double> offsets;
  // Type changes are ignored: only the two hooks the tests read do anything.
  void textFieldChangeType(long) override {}
  void smsCodeAction(platform::Control&) override { ++smsTaps; }
  void observeValueForKeyPath(const std::string& keyPath, QVPointCell&, double value) override {
    // Other key paths are dropped, so offsets holds only the points cell's height differences.
    if (keyPath == QVPointCell::kKeyPath) offsets.push_back(value);
  }
};

// An instalment view with no options and no selection; only its frame and where the form places it
// are checked.
struct StubInstalment : QVInstalmentViewBase {
  explicit StubInstalment(const platform::Rect& frame) : QVInstalmentViewBase(frame) {}
  std::string optionParams() override { return ""; }
  bool didSelected() const override { return false; }
  void refreshInstalmentList(const Json&) override {}
  void animationWithStatus(bool) override {}
};

// A minimal element with a type and a request name. The placeholder key is left out when empty, so
// tests can see how the form names a field that has none.
Json element(const std::string& type, const std::string& name, const std::string& placeholder = "") {
  Json e = {{"type", type}, {"name", name}};
  if (!placeholder.empty()) e["placeholder"] = placeholder;
  return e;
}

// The amounts come as strings, as the server sends them. The held total is always 900, and the tip
// line shows it.
Json pointElement(const std::string& amount, const std::string& ratio, const std::string& maximum) {
  return {{"type", "point"}, {"name", "points"}, {"ordr_amnt", amount}, {"ratio", ratio}, {"max_use_point", maximum}, {"point", "900"},
          {"placeholder", "积分"}};
}

constexpr const char* kCard = "6222020200000000006";  // passes the card check

class FormTest : public cellstest::CellFixture {
 protected:
  // The frame's height of 999 is replaced by the form's own height and its y of 50 is kept, so
  // tests compare against the measured height.
  std::shared_ptr<QVPaymentElementsView> form(const Json& elements, double width = 375,
                                              const std::shared_ptr<QVInstalmentViewBase>& instalment = nullptr) {
    auto made = QVPaymentElementsView::make({0, 50, width, 999}, elements, formScreen, instalment);
    // The form is added to the window so taps and typing reach its fields.
    window->addSubview(made);
    return made;
  }
  // The form's views other than its lines, as class names in order.
  static std::vector<std::string> cellNames(const QVPaymentElementsView& form) {
    std::vector<std::string> names;
    // Line views are the separators; any other subview is a cell or the instalment view.
    for (const auto& v : form.subviews())
      if (!std::dynamic_pointer_cast<QVLineView>(v)) names.push_back(v->typeName());
    return names;
  }
  // The separator frames in subview order: the top line first, then the one under each visible
  // cell.
  static std::vector<platform::Rect> lines(const QVPaymentElementsView& form) {
    std::vector<platform::Rect> frames;
    for (const auto& v : form.subviews())
      if (std::dynamic_pointer_cast<QVLineView>(v)) frames.push_back(v->frame());
    return frames;
  }
  // The payer taps the field and types the text: on the cell's keypad where it has one,
  // else on the system keyboard.
  static void fill(QVPaymentElementsView& form, std::size_t index, const std::string& text) {
    // The index counts input cells only, so string rows do not shift it.
    const auto cell = form.elementArray().at(index);
    ASSERT_TRUE(platform::uitest::tap(cell->textField())) << index;
    // A cell's own keypad takes the keys only while it is the field's input view; otherwise the
    // text goes through the system keyboard, and an empty text types nothing.
    if (cell->keyboard() && cell->textField()->inputView == cell->keyboard()) cellstest::pressKeys(cell->keyboard(), text);
    else ASSERT_TRUE(text.empty() || platform::uitest::typeText(text)) << index;
  }
  // One screen is shared by every form a test builds, so taps and offsets add up across those
  // forms.
  std::shared_ptr<FormScreen> formScreen = std::make_shared<FormScreen>();
};

// Each type, in either case, maps to one cell class. An unknown or empty type adds no view and
// leaves only the top line, so the height is 1.
TEST_F(FormTest, EachTypeMakesItsCellWhateverItsCase) {
  const struct {
    const char* type;
    const char* cell;  // empty: no view
  } cases[] = {
      {"pan", "QVBankNumCell"},       {"PAN", "QVBankNumCell"},           {"mobile", "QVTelephoneCell"},
      {"sms", "QVSmsCodeCell"},       {"cvn2", "QVCvn2Cell"},             {"expire", "QVValidDateCell"},
      {"Pwd", "QVPasswordCell"},      {"wallet_pay_pwd", "QVWalletPwdCell"}, {"text", "QVCommCell"},
      {"cert_type", "QVCertSelectCell"}, {"area_code", "QVAreaCodeSelectCell"}, {"cert_id", "QVCommCell"},
      {"hidden", "QVHiddenCell"},     {"string", "QVStringCell"},         {"user_name", "QVUserNameCell"},
      {"password", "QVUserPwdCell"},  {"point", "QVPointCell"},           {"fingerprint", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Json one = Json::array({element(c.type, "f")});
    // A points cell needs its amounts before it can build.
    if (std::string(c.type) == "point") one[0].update({{"point", "900"}, {"ratio", "0.01"}, {"max_use_point", "500"}, {"ordr_amnt", "100"}});
    auto made = form(one);
    const auto names = cellNames(*made);
    // An empty class name marks a type that adds no view.
    if (*c.cell == 0) {
      EXPECT_TRUE(names.empty());
      EXPECT_EQ(made->frame().height(), 1);
    } else {
      ASSERT_EQ(names, std::vector<std::string>{c.cell});
      // Subview 0 is the top line, so the one cell is at index 1.
      const auto view = made->subviews().at(1);
      // A hidden cell sits in the view tree but takes no height, so the form is just the top line
      // and the last separator lying on it.
      const bool hidden = names[0] == "QVHiddenCell";
      EXPECT_EQ(view->isHidden(), hidden);
      // For a visible cell of height h the form is 1 + h: the top line, then the cell, whose last
      // point holds the full-width separator.
      EXPECT_EQ(made->frame().height(), 1 + (hidden ? 0 : view->frame().height()));
    }
    // The top line and the full-width separator on the last point.
    EXPECT_EQ(lines(*made), (std::vector<platform::Rect>{{0, 0, 375, 1}, {0, made->frame().height() - 1, 375, 1}}));
    // The form is removed so the next case's form is alone in the window.
    made->removeFromSuperview();
  }
}

// Cells start at y 1, under the top line, and each adds its height. Separators between cells start
// 12 in, so on a 375-wide form they are 363 wide; the one after the last cell spans the full
// width.
TEST_F(FormTest, CellsStackInOrderWithInsetSeparators) {
  auto made = form(Json::array({element("pan", "card"), element("mobile", "phone"), element("sms", "code")}));
  const auto cells = made->elementArray();
  ASSERT_EQ(cells.size(), 3u);
  double y = 1;
  std::vector<platform::Rect> expected{{0, 0, 375, 1}};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->frame().y(), y) << i;
    y += cells[i]->frame().height();
    // The separator lies on the last point of the cell above it: y - 1, once y has moved past the
    // cell.
    expected.push_back(i + 1 < cells.size() ? platform::Rect{12, y - 1, 363, 1} : platform::Rect{0, y - 1, 375, 1});
  }
  EXPECT_EQ(lines(*made), expected);
  EXPECT_EQ(made->frame().height(), y);
  // Only the height changes; the origin given to make stays.
  EXPECT_EQ(made->frame().y(), 50);
  // The card-number cell is kept for later access through bankNumCell.
  EXPECT_EQ(made->bankNumCell(), cells[0]);
  // The SMS button reaches the screen.
  auto sms = std::dynamic_pointer_cast<QVSmsCodeCell>(cells[2]);
  ASSERT_TRUE(sms);
  // Firing the button's action must reach the delegate's smsCodeAction.
  sms->smsCodeButton()->sendActionsForControlEvents(platform::TouchUpInside);
  EXPECT_EQ(formScreen->smsTaps, 1);
}

// Each scenario checks the cell classes, that the form is 1 plus the heights of its visible cells,
// and the payment fragment built from texts set directly on the fields.
TEST_F(FormTest, MixedListsGiveCellsHeightsAndFragments) {
  // A hidden element gives its pair with no typing, in its place in form order.
  const Json hidden = {{"type", "hidden"}, {"name", "h"}, {"value", "1"}};
  // A string row is for display only: it shows in the form but gives no pair and is not an input
  // cell.
  const Json str = {{"type", "string"}, {"label", "订单"}, {"value", "100元"}};
  const struct {
    const char* scenario;
    Json list;
    std::vector<std::string> texts;  // typed into the input cells in order
    std::vector<std::string> cells;
    std::string payment;
  } cases[] = {
      {"card pay",
       Json::array({element("pan", "pan"), element("expire", "expire"), element("cvn2", "cvn2"), element("mobile", "mobile"),
                    element("sms", "sms"), hidden}),
       {kCard, "1299", "123", "13800138000", "654321"},
       {"QVBankNumCell", "QVValidDateCell", "QVCvn2Cell", "QVTelephoneCell", "QVSmsCodeCell", "QVHiddenCell"},
       std::string(R"("pan":")") + kCard + R"(","expire":"1299","cvn2":"123","mobile":"13800138000","sms":"654321","h":"1")"},
      {"login pay", Json::array({element("user_name", "user"), element("password", "pw"), hidden}), {"alice", "pa\"ss"},
       {"QVUserNameCell", "QVUserPwdCell", "QVHiddenCell"}, R"("user":"alice","pw":"pa\"ss","h":"1")"},
      {"account pay with points", Json::array({str, pointElement("100", "0.01", "500"), element("wallet_pay_pwd", "wpwd")}), {"300", ""},
       {"QVStringCell", "QVPointCell", "QVWalletPwdCell"}, R"("points":"300.00")"},
      {"identity", Json::array({element("cert_type", "ct"), element("cert_id", "cid"), element("text", "memo"), element("area_code", "ac")}),
       {"", "110101199003071234", "note", ""}, {"QVCertSelectCell", "QVCommCell", "QVCommCell", "QVAreaCodeSelectCell"},
       R"("ct":"","cid":"110101199003071234","memo":"note")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto made = form(c.list);
    // The wallet-password and empty area-code fields add nothing to the payment fragment, while
    // the empty certificate type still gives its pair with an empty value.
    EXPECT_EQ(cellNames(*made), c.cells);
    double height = 1;
    for (const auto& v : made->subviews())
      if (!std::dynamic_pointer_cast<QVLineView>(v) && !v->isHidden()) height += v->frame().height();
    EXPECT_EQ(made->frame().height(), height);
    const auto cells = made->elementArray();
    ASSERT_EQ(cells.size(), c.texts.size());
    // setText goes around the keypads, so even the points field takes its text this way.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i]->textField()->setText(c.texts[i]);
    // The fragment is a comma-joined list of name-value pairs with no braces.
    const std::string payment(made->paymentParams().view());
    EXPECT_EQ(payment, c.payment);
    // Braced, it must read as JSON, which needs the quote in the login password escaped.
    EXPECT_TRUE(Json::accept("{" + payment + "}"));
    made->removeFromSuperview();
  }
}

// The instalment view goes under the card-number cell wherever that cell is in the list. Its given
// origin is replaced by x 0 and the cell's bottom, its height of 89 is kept, and the cells below
// move down by 89.
TEST_F(FormTest, InstalmentViewGoesUnderTheCardNumberOnly) {
  auto instalment = std::make_shared<StubInstalment>(platform::Rect{5, 7, 375, 89});
  auto withPan = form(Json::array({element("mobile", "phone"), element("pan", "card"), element("cvn2", "cvn")}), 375, instalment);
  const auto cells = withPan->elementArray();
  EXPECT_EQ(instalment->superview(), withPan);
  EXPECT_EQ(instalment->frame(), (platform::Rect{0, cells[1]->frame().maxY(), 375, 89}));
  EXPECT_EQ(cells[2]->frame().y(), cells[1]->frame().maxY() + 89);

  // With no card-number cell the instalment view is never added and takes no height.
  auto other = std::make_shared<StubInstalment>(platform::Rect{0, 0, 375, 89});
  auto withoutPan = form(Json::array({element("mobile", "phone")}), 375, other);
  EXPECT_FALSE(other->superview());
  EXPECT_EQ(withoutPan->frame().height(), 1 + withoutPan->elementArray()[0]->frame().height());
}

TEST_F(FormTest, FragmentsJoinPresentPairsInFormOrder) {
  // The hidden pair's name and value hold a quote and a backslash that must come out escaped; the
  // unknown type bogus adds nothing.
  const Json list = Json::array({element("pan", "card"), element("mobile", "phone"), element("sms", "code"), element("text", "memo"),
                                 Json{{"type", "hidden"}, {"name", "tok\"en"}, {"value", "a\\b"}}, element("bogus", "x")});
  auto made = form(list);
  // Before any typing only the hidden pair is present, in both fragments.
  EXPECT_EQ(made->smsParams(), R"("tok\"en":"a\\b")");
  EXPECT_EQ(made->paymentParams(), R"("tok\"en":"a\\b")");
  fill(*made, 0, kCard);
  fill(*made, 1, "13800138000");
  fill(*made, 2, "123456");
  // The SMS fragment leaves out the code the SMS cell holds; the payment fragment carries it,
  // between the phone and the hidden pair.
  EXPECT_EQ(made->smsParams(), std::string(R"("card":")") + kCard + R"(","phone":"13800138000","tok\"en":"a\\b")");
  EXPECT_EQ(made->paymentParams(),
            std::string(R"("card":")") + kCard + R"(","phone":"13800138000","code":"123456","tok\"en":"a\\b")");
  // The memo joins the payment fragment with its quotes escaped.
  fill(*made, 3, "say \"hi\"");
  EXPECT_NE(made->paymentParams().view().find(R"("memo":"say \"hi\"")"), std::string::npos);
  // Every fragment reads as JSON once braced.
  EXPECT_TRUE(Json::accept("{" + std::string(made->paymentParams().view()) + "}"));

  // Empty fields give an empty fragment rather than pairs with empty values.
  auto empty = form(Json::array({element("mobile", "phone"), element("cvn2", "cvn")}));
  EXPECT_EQ(empty->paymentParams(), "");
  EXPECT_EQ(empty->smsParams(), "");
}

// The first problem in form order is worded by language and named by the field's placeholder. The
// SMS check stops short of the SMS code, but the payment check includes it. The read-only CVN2
// keeps its server value of 1.
TEST_F(FormTest, ValidationWordsTheFirstProblemInBothLanguages) {
  Json readOnlyCvn = element("cvn2", "cvn", "CVN2");
  readOnlyCvn["readonly"] = "true";
  readOnlyCvn["value"] = "1";
  const Json list = Json::array({element("pan", "card", "卡号"), element("mobile", "phone", "手机号"), readOnlyCvn, element("sms", "code")});
  const struct {
    std::string language, card, phone, sms;
    std::optional<std::string> smsError, paymentError;
  } cases[] = {
      {"zh-Hans", "", "123", "", "卡号不能为空", "卡号不能为空"},
      {"en", "", "123", "", "Please Fill 卡号.", "Please Fill 卡号."},
      {"zh-Hans", kCard, "123", "", "请输入正确的手机号", "请输入正确的手机号"},
      {"en", kCard, "123", "", "Input Error In 手机号", "Input Error In 手机号"},
      {"en", kCard, "", "", "Please Fill 手机号.", "Please Fill 手机号."},
      // The SMS cell has no placeholder: it is named by its request name.
      {"en", kCard, "13800138000", "", std::nullopt, "Please Fill code."},
      {"zh-Hans", kCard, "13800138000", "12", std::nullopt, "请输入正确的code"},
      // The read-only CVN2 of one digit passes.
      {"en", kCard, "13800138000", "123456", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language + " " + c.card + " " + c.phone + " " + c.sms);
    // The locale is dropped so that it is read again from the preferred languages set next.
    QVLocale::destory();
    platform::Device::profile().preferredLanguages = {c.language};
    auto made = form(list);
    fill(*made, 0, c.card);
    fill(*made, 1, c.phone);
    // Index 3 is the SMS cell; the read-only CVN2 at index 2 gets no typing.
    fill(*made, 3, c.sms);
    EXPECT_EQ(made->checkSmsParamsError(), c.smsError);
    EXPECT_EQ(made->checkPaymentParamsError(), c.paymentError);
    made->removeFromSuperview();
  }
}

// With no area codes in the session the area-code picker shows nothing to choose; the
// form does not ask the payer to fill it, so the rest of the form can pay.
TEST_F(FormTest, AreaCodeWithNothingToChooseIsNotAskedFor) {
  // An empty list of area codes leaves the picker nothing to choose.
  QVDataContainer::instance()->areaCodes = Json::array();
  auto made = form(Json::array({element("area_code", "areaCode", "国际区号"), element("mobile", "phone", "手机号")}));
  const auto cells = made->elementArray();
  // The picker is passed over, so the first problem is the empty phone.
  EXPECT_EQ(made->checkPaymentParamsError(), "手机号不能为空");
  focus(*cells[1]);
  press(*cells[1], "13800138000!");
  EXPECT_EQ(made->checkSmsParamsError(), std::nullopt);
  EXPECT_EQ(made->checkPaymentParamsError(), std::nullopt);
  // The empty picker adds no pair either.
  EXPECT_EQ(made->paymentParams(), R"("phone":"13800138000")");
}

// The PIN field holds only the payer's own keys, and marks whose block the keypad
// cannot give stop the payment with a message instead of sending it without its PIN.
TEST_F(FormTest, PinTakesNoServerValueAndNeverGoesWithoutItsBlock) {
  QVDataContainer::instance()->mMode = "01";  // key set 5
  Json pin = element("pwd", "pin", "银行卡密码");
  // The server sends a value for the PIN, which the field must not show.
  pin["value"] = "123456";
  // A key there but too short for a wrapped block: 12345 as the modulus, in six pieces.
  const std::string shortKey = *crypto::QVPProguardUtil(0).encrypt("12345");
  Json shortPieces = Json::array();
  // The enciphered short key is split into pieces of three characters, and the sixth piece takes
  // whatever is left.
  for (std::size_t i = 0; i < 6; ++i) shortPieces.push_back(shortKey.substr(i * 3, i < 5 ? 3 : std::string::npos));
  // A null key keeps the installed profile's key as it is; the empty array and the short pieces
  // replace it.
  for (const Json& badKey : {Json(), Json::array(), shortPieces}) {
    const bool keysUsable = badKey.is_null();
    SCOPED_TRACE(keysUsable ? "keypad keys usable" : badKey.empty() ? "keypad keys missing" : "keypad key too short");
    platform::Json profile = platform::deployProfile();
    if (!keysUsable) profile["keypad"]["pinBlockModulusA"] = badKey;
    platform::installDeployProfile(profile);
    auto made = form(Json::array({pin}));
    auto cell = made->securityCell();
    ASSERT_TRUE(cell);
    // The server's value never reaches the PIN field.
    EXPECT_EQ(cell->textField()->text(), "");
    EXPECT_EQ(made->checkPaymentParamsError(), "银行卡密码不能为空");
    focus(*cell);
    press(*cell, "123456!");
    // The field shows only marks; the keys themselves are in the keypad's store.
    EXPECT_EQ(cell->textField()->text(), "******");
    if (keysUsable) {
      EXPECT_EQ(made->checkPaymentParamsError(), std::nullopt);
      const std::string pair(made->paymentParams().view());
      const std::string head = R"("pin":")";
      // The pair is the PIN's name followed by a quoted hex block. The closing quote is cut off
      // before the hex is read.
      ASSERT_EQ(pair.rfind(head, 0), 0u) << pair;
      const auto& key = crypto::check::RsaTestKey::fromFile("testing/keys/keypad/pin-block-a.pem");
      // The test key matching the profile's modulus must be able to read the block back.
      const auto block = key.decrypt(crypto::check::fromHex(pair.substr(head.size(), pair.size() - head.size() - 1)));
      ASSERT_TRUE(block);
      EXPECT_EQ(crypto::check::hex(*block), "06123456FFFFFFFF");  // no card number: the PIN field itself
    } else {
      // With no usable key the check stops the payment with a message, and the fragment has no PIN
      // pair at all.
      EXPECT_EQ(made->checkPaymentParamsError(), "系统错误，请重试。");
      EXPECT_EQ(made->paymentParams(), "");
    }
    made->removeFromSuperview();
  }
  // The deploy profile is shared, so it is put back for the tests that follow.
  platform::resetDeployProfile();
}

// Being read-only does not exempt a field: a read-only CVN2 with no server value fails as empty,
// named by its placeholder.
TEST_F(FormTest, ReadOnlyEmptyFieldStillCountsAsEmpty) {
  Json cvn = element("cvn2", "cvn", "CVN2");
  cvn["readonly"] = "true";
  platform::Device::profile().preferredLanguages = {"en"};
  auto made = form(Json::array({cvn}));
  EXPECT_EQ(made->checkPaymentParamsError(), "Please Fill CVN2.");
}

// The wipe empties the expiry and the login password the payer typed, and keeps the read-only
// CVN2's server value and the phone.
TEST_F(FormTest, CleanupEmptiesWritableSecretsOnly) {
  Json cvn = element("cvn2", "cvn");
  cvn["readonly"] = "true";
  cvn["value"] = "123";
  auto made = form(Json::array({element("expire", "exp"), cvn, element("password", "pw"), element("mobile", "phone")}));
  fill(*made, 0, "1230");
  fill(*made, 2, "secret");
  fill(*made, 3, "13800138000");
  made->cleanupSecretInfo();
  const auto cells = made->elementArray();
  EXPECT_EQ(cells[0]->textField()->text(), "");
  EXPECT_EQ(cells[1]->textField()->text(), "123");
  EXPECT_EQ(cells[2]->textField()->text(), "");
  EXPECT_EQ(cells[3]->textField()->text(), "13800138000");
  EXPECT_FALSE(made->walletPayData());  // no wallet-password cell
}


// After the wipe the secrets are gone from the fields' own storage, read back where
// the payer's text was; what is no secret stays.
TEST_F(FormTest, CleanupWipesTheSecretsWhereTheyWere) {
  // The same mode as in the PIN test, so the PIN cell takes keys on its own keypad.
  QVDataContainer::instance()->mMode = "01";
  auto made = form(Json::array({element("cvn2", "cvn"), element("expire", "exp"), element("password", "pw"), element("pwd", "pin"),
                                element("mobile", "phone")}));
  const auto cells = made->elementArray();
  // Keypad cells take keys through press; the login password goes in through the system keyboard
  // below.
  for (const auto& [index, keys] : {std::pair<std::size_t, std::string>{0, "123!"}, {1, "1230!"}, {3, "2468!"}, {4, "13800138000!"}}) {
    focus(*cells[index]);
    press(*cells[index], keys);
  }
  ASSERT_TRUE(platform::uitest::tap(cells[2]->textField()));
  ASSERT_TRUE(platform::uitest::typeText("a-long-login-password-1"));
  // Resigning closes the keyboard, so the text is final before its storage is recorded.
  cells[2]->textField()->resignFirstResponder();
  struct Kept {
    const char* at;
    std::size_t size;
  };
  std::vector<Kept> kept;
  // Records where each field's text lives and how long it is, so the bytes can be read back after
  // the wipe.
  for (const auto& cell : cells) kept.push_back({cell->textField()->text().data(), cell->textField()->text().size()});
  ASSERT_EQ(cells[2]->textField()->text(), "a-long-login-password-1");
  // Four PIN keys have been stored, so the last index is 3.
  ASSERT_EQ(cells[3]->keyboard()->pinBlockTool()->store().lastIndex(), 3);

  made->cleanupSecretInfo();
  for (std::size_t i : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(cells[i]->typeName());
    EXPECT_EQ(cells[i]->textField()->text(), "");
    // The storage must stay in place; if it had been swapped out, reading the old bytes would
    // prove nothing about the wipe.
    ASSERT_EQ(cells[i]->textField()->text().data(), kept[i].at) << "the storage was let go unwiped";
    EXPECT_TRUE(std::all_of(kept[i].at, kept[i].at + kept[i].size, [](char c) { return c == 0; }))
        << "left in memory: " << std::string(kept[i].at, kept[i].size);
  }
  // The keypad's store is emptied too, back to -1.
  EXPECT_EQ(cells[3]->keyboard()->pinBlockTool()->store().lastIndex(), -1);
  EXPECT_EQ(cells[4]->textField()->text(), "13800138000");
}

// Each row traces the points cell. Amount 100, ratio 0.01 and 300 typed give 300 × 0.01 = 3, a
// rest of 97.00 and a legal amount. 501 is over the maximum of 500, so it is illegal but still
// priced at 94.99. 12.345 leaves 99.88 to pay and pairs as 12.35, yet is illegal. Zero, empty,
// malformed input and a lone point show no rest and give no pair. A maximum with spaces is shown
// with them and read as 500; one with a unit suffix is shown as given, shared as 0 and makes the
// amount illegal.
TEST_F(FormTest, PointsArithmeticIsExact) {
  platform::Device::profile().preferredLanguages = {"zh-Hans"};
  const struct {
    std::string amount, ratio, maximum, typed;
    std::string title;
    std::optional<std::string> pair;
    bool legal;
    double sharedMaximum;
  } cases[] = {
      {"100", "0.01", "500", "300", "本次可用积分:500 还需支付:97.00元", R"("points":"300.00")", true, 500},
      {"100", "0.01", "500", "501", "本次可用积分:500 还需支付:94.99元", R"("points":"501.00")", false, 500},
      {"100", "0.01", "500", "12.345", "本次可用积分:500 还需支付:99.88元", R"("points":"12.35")", false, 500},
      {"100", "0.01", "500", "0", "本次可用积分:500", std::nullopt, true, 500},
      {"100", "0.01", "500", "", "本次可用积分:500", std::nullopt, true, 500},
      {"100", "0.01", "500", "1.2.3", "本次可用积分:500", std::nullopt, false, 500},
      {"10", "1", "0.7", "0.7", "本次可用积分:0.7 还需支付:9.30元", R"("points":"0.70")", true, 0.7},
      {"10", "1", "0.7", "0.71", "本次可用积分:0.7 还需支付:9.29元", R"("points":"0.71")", false, 0.7},
      {"1234567.89", "1", "5", "0.01", "本次可用积分:5 还需支付:1234567.88元", R"("points":"0.01")", true, 5},
      {"0.3", "0.1", "10", "2", "本次可用积分:10 还需支付:0.10元", R"("points":"2.00")", true, 10},
      {"100", "0.01", " 500 ", "1", "本次可用积分: 500  还需支付:99.99元", R"("points":"1.00")", true, 500},
      {"100", "0.01", "500分", "1", "本次可用积分:500分 还需支付:99.99元", R"("points":"1.00")", false, 0},
      {"100", "0.01", "500", ".", "本次可用积分:500", std::nullopt, true, 500},  // a lone point is no points yet
      // Absurd server values: no rest to show rather than an overflow.
      {"0.000000001", "999999999999999", "999999999999999", "999999999999999", "本次可用积分:999999999999999",
       R"("points":"999999999999999.00")", true, 999999999999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount + " " + c.ratio + " " + c.maximum + " " + c.typed);
    auto made = form(Json::array({pointElement(c.amount, c.ratio, c.maximum)}));
    auto cell = made->pointCell();
    ASSERT_TRUE(cell);
    // Building the form publishes the points cell and its maximum through the shared data
    // container.
    EXPECT_EQ(QVDataContainer::instance()->pointCell, cell);
    EXPECT_DOUBLE_EQ(QVDataContainer::instance()->maxCanUsePoint, c.sharedMaximum);
    cell->textField()->setText(c.typed);
    // The text is set and the amount is passed separately, as the screen does on each change.
    cell->shouldChangeAmout(c.typed);
    EXPECT_EQ(cell->labelCell()->label().text(), c.title);
    EXPECT_EQ(cell->param(), c.pair);
    EXPECT_EQ(cell->isLegalLength(), c.legal);
    // The tip line shows the held 900 and the ratio string exactly as the server gave it.
    EXPECT_EQ(cell->tipCell()->label().text(), "您当前拥有总积分:900(1.00积分=" + c.ratio + "元)");
    // Only an illegal amount gives the points message; legal ones, no points included, pass.
    EXPECT_EQ(made->checkPaymentParamsError(), c.legal ? std::nullopt : std::optional<std::string>("请输入正确的积分"));
    made->removeFromSuperview();
  }
}

// For amount 100, ratio 0.01 and 300 points, the rest of 97.00 is the only run drawn in red. With
// no points the title has no attributed text at all.
TEST_F(FormTest, PointsTitleShowsTheRestInRed) {
  auto made = form(Json::array({pointElement("100", "0.01", "500")}));
  auto cell = made->pointCell();
  cell->shouldChangeAmout(300.0);
  const auto& attributed = cell->labelCell()->label().attributedText();
  ASSERT_TRUE(attributed);
  const auto runs = attributed->runs(platform::Font::systemFont(16), QVUtils::greenTextColor());
  std::string red;
  for (const auto& run : runs)
    if (run.color == QVUtils::redTextColor()) red += run.text;
  EXPECT_EQ(red, "97.00");
  cell->shouldChangeAmout(0.0);
  EXPECT_FALSE(cell->labelCell()->label().attributedText());
}

// The screen hands over the field's value as a binary number; one whose shortest form
// has too many digits for an exact reading still shows its payment.
TEST_F(FormTest, PointsGivenAsFloatingValuesShowTheirPayment) {
  // With amount 500 and ratio 1 the rest is 500 less the points, shown to the cent: 0.1 + 0.2
  // gives 499.70 and the widened 300.1f gives 199.90.
  const struct {
    const char* name;
    double points;
    std::string title;
  } cases[] = {
      {"0.1 + 0.2", 0.1 + 0.2, "本次可用积分:500 还需支付:499.70元"},
      {"a widened single", static_cast<double>(300.1f), "本次可用积分:500 还需支付:199.90元"},
      {"an exact value", 2.5, "本次可用积分:500 还需支付:497.50元"},
      {"none", 0.0, "本次可用积分:500"},
  };
  auto made = form(Json::array({pointElement("500", "1", "500")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One form serves every case, so each call must set the whole title again.
    made->pointCell()->shouldChangeAmout(c.points);
    EXPECT_EQ(made->pointCell()->labelCell()->label().text(), c.title);
  }
}

// A server "value" that makes the title wrap moves the entry row once: right under the title.
TEST_F(FormTest, PointsValueThatWrapsTheTitleLeavesNoGap) {
  Json points = pointElement("100", "0.01", "500");
  // The server value fills in 300 before any typing, and at width 200 the longer title wraps.
  points["value"] = "300";
  auto made = form(Json::array({points}), 200);
  auto cell = made->pointCell();
  const auto title = cell->labelCell()->frame();
  EXPECT_GT(title.height(), newSizeWithFont("本次可用积分:500", platform::Font::systemFont(16), 200,
                                            platform::LineBreakMode::CharWrapping).height)
      << "the title did not wrap";
  // The entry row starts 5 below the title, not below where a one-line title would end.
  EXPECT_EQ(cell->bgView()->frame().y(), title.maxY() + 5);
  EXPECT_EQ(cell->textField()->frame().y(), title.maxY() + 5);
  // The tip sits 5 under the entry row, and the cell ends at the tip's bottom.
  EXPECT_EQ(cell->tipCell()->frame().y(), cell->bgView()->frame().maxY() + 5);
  EXPECT_EQ(cell->frame().height(), cell->tipCell()->frame().maxY());
}

// Without a placeholder the points field is named by what stays: its label, else its
// request name, never the title line that changes as the payer types.
TEST_F(FormTest, PointsFieldIsNamedByItsLabelOrItsName) {
  // The maximum of 0.375 makes 0.38 illegal, so the message has to name the field.
  const struct {
    const char* name;
    std::optional<std::string> label;
    std::string message;
  } cases[] = {
      {"label", "积分抵扣", "请输入正确的积分抵扣"},
      {"no label", std::nullopt, "请输入正确的points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json points = pointElement("100", "0.01", "0.375");
    points.erase("placeholder");
    if (c.label) points["label"] = *c.label;
    auto made = form(Json::array({points}));
    auto cell = made->pointCell();
    ASSERT_TRUE(platform::uitest::tap(cell->textField()));
    ASSERT_TRUE(platform::uitest::typeText("0.38"));
    cell->shouldChangeAmout(cell->textField()->text());  // as the screen does on each change
    EXPECT_EQ(made->checkPaymentParamsError(), c.message);
    cell->textField()->resignFirstResponder();
    made->removeFromSuperview();
  }
}

// When the title wraps, the points cell's height changes by d. The form moves every view under the
// cell down by d, grows by d and passes the difference to the screen once per change.
TEST_F(FormTest, PointsTitleHeightChangeMovesTheViewsBelow) {
  const double width = 200;  // narrow enough for the title to wrap as the amount grows
  auto made = form(Json::array({element("mobile", "phone"), pointElement("100", "0.01", "500"), element("cvn2", "cvn")}), width);
  auto cell = made->pointCell();
  const auto cvn = made->elementArray()[2];
  const double cvnY = cvn->frame().y(), formHeight = made->frame().height(), cellHeight = cell->frame().height();
  const auto lastLine = lines(*made).back();
  // 300 adds the rest to pay to the title, which wraps at this width.
  cell->shouldChangeAmout("300");
  EXPECT_EQ(cell->labelCell()->frame().y(), 0);
  ASSERT_EQ(formScreen->offsets.size(), 1u);
  const double d = formScreen->offsets[0];
  ASSERT_GT(d, 0) << "the title did not wrap";
  // The cell also keeps the last announced difference in keyPath.
  EXPECT_EQ(cell->keyPath, d);
  EXPECT_EQ(cvn->frame().y(), cvnY + d);
  EXPECT_EQ(made->frame().height(), formHeight + d);
  EXPECT_EQ(cell->frame().height(), cellHeight + d);
  EXPECT_EQ(lines(*made).back().y(), lastLine.y() + d);
  // The cell above the points cell keeps its y of 1, just under the top line.
  EXPECT_EQ(made->elementArray()[0]->frame().y(), 1);  // above the cell: stays

  // The same height again announces 0 and moves nothing.
  cell->shouldChangeAmout("301");
  EXPECT_EQ(formScreen->offsets, (std::vector<double>{d, 0}));
  EXPECT_EQ(cvn->frame().y(), cvnY + d);

  // Back to one line: the negative difference, everything back in place.
  cell->shouldChangeAmout("");
  // Clearing the amount takes the title back to one line and announces -d.
  EXPECT_EQ(formScreen->offsets, (std::vector<double>{d, 0, -d}));
  EXPECT_EQ(cvn->frame().y(), cvnY);
  EXPECT_EQ(made->frame().height(), formHeight);
  EXPECT_EQ(cell->frame().height(), cellHeight);
}

// The shared container follows the newest form's points cell. Dropping an older form leaves the
// container alone; dropping the newest clears the cell and sets the shared maximum back to 0.
TEST_F(FormTest, ReleasingAFormKeepsANewerFormsPointsCell) {
  // These forms are never added to a window; make alone publishes the points cell.
  auto older = QVPaymentElementsView::make({0, 0, 375, 0}, Json::array({pointElement("100", "0.01", "500")}), formScreen);
  auto newer = QVPaymentElementsView::make({0, 0, 375, 0}, Json::array({pointElement("100", "0.01", "70")}), formScreen);
  auto container = QVDataContainer::instance();
  EXPECT_EQ(container->pointCell, newer->pointCell());
  older.reset();
  EXPECT_EQ(container->pointCell, newer->pointCell());
  EXPECT_EQ(container->maxCanUsePoint, 70);
  std::weak_ptr<QVPointCell> cell = newer->pointCell();
  newer.reset();
  EXPECT_FALSE(container->pointCell);
  // Once the form is gone, nothing else holds its points cell.
  EXPECT_FALSE(cell.lock());
  EXPECT_EQ(container->maxCanUsePoint, 0);
}

}  // namespace
