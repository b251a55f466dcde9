/*
 * Table-driven tests for the payment form's input cells. They cover keystrokes on the keypad
 * (text, caret, change records, analytics events and the sent fragment), the done key, how event
 * names are prefixed, base-cell layout, read-only elements, parameter escaping, rotation, and
 * card-number rules and grouping. Each case builds a cell on the fixture's screen with `show`,
 * focuses it, and drives it through `press`. Shared state (the analytics client,
 * `screen->changeTypes`, the data container's prefix and pay type) is reset or set at the top of
 * each loop pass, so one case's records don't leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "crypto/openssl_check.hpp"
#include "platform/foundation/random.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/views/qv_bank_num_cell.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"
#include "plugin/protocol/qv_utils.hpp"

using platform::Json;
using platform::Rect;
using platform::TextRange;

namespace cellstest {
namespace {

// Selects which concrete cell class `showKind` builds, so one table can drive every keypad cell
// through the same loop.
enum class Kind { Base, Cvn2, Expiry, Sms, Mobile, Card, Pin, Wallet };

class KeystrokeTest : public CellFixture {
 protected:
  // Returns each kind as its `QVBaseCell` base; the trailing nullptr is reached only by a value
  // outside the enum.
  std::shared_ptr<QVBaseCell> showKind(Kind kind, const Json& element) {
    switch (kind) {
      case Kind::Base: return show<QVBaseCell>(element);
      case Kind::Cvn2: return show<QVCvn2Cell>(element);
      case Kind::Expiry: return show<QVValidDateCell>(element);
      case Kind::Sms: return show<QVSmsCodeCell>(element);
      case Kind::Mobile: return show<QVTelephoneCell>(element);
      case Kind::Card: return show<QVBankNumCell>(element);
      case Kind::Pin: return show<QVPasswordCell>(element);
      case Kind::Wallet: return show<QVWalletPwdCell>(element);
    }
    return nullptr;
  }
};

TEST_F(KeystrokeTest, KeypadTypingAtTheCaret) {
  // A caret is `{location, length}` in UTF-16 units, as the emoji cases show: "a" plus a thumbs-up
  // with a skin tone puts the end at 1 + 2 + 2 = 5.
  const struct Case {
    const char* name;
    Kind kind;
    std::string initial;
    TextRange selection;  // set after focusing
    std::string keys;     // digits, '<' delete
    std::string text;
    TextRange caret;
    std::vector<long> changes;
    std::vector<std::string> events;
  } cases[] = {
      {"first keystroke", Kind::Cvn2, "", {0, 0}, "1", "1", {1, 0}, {0}, {"bankpay_input_cvn2"}},
      {"full field drops the key", Kind::Cvn2, "", {0, 0}, "1234", "123", {3, 0}, {0}, {"bankpay_input_cvn2"}},
      {"selection replaced in a full field", Kind::Cvn2, "123", {0, 2}, "9", "93", {1, 0}, {}, {}},
      {"only character replaced sends 0 again", Kind::Cvn2, "5", {0, 1}, "7", "7", {1, 0}, {0}, {}},
      {"insert in the middle", Kind::Cvn2, "13", {1, 0}, "2", "123", {2, 0}, {}, {}},
      {"delete at the start", Kind::Cvn2, "12", {0, 0}, "<", "12", {0, 0}, {}, {}},
      {"delete on an empty field", Kind::Cvn2, "", {0, 0}, "<", "", {0, 0}, {}, {}},
      {"delete the last character", Kind::Cvn2, "1", {1, 0}, "<", "", {0, 0}, {1}, {}},
      {"delete before the caret", Kind::Cvn2, "123", {2, 0}, "<", "13", {1, 0}, {}, {}},
      {"delete a selection", Kind::Cvn2, "123", {0, 2}, "<", "3", {0, 0}, {}, {}},
      {"delete the whole selection", Kind::Cvn2, "12", {0, 2}, "<", "", {0, 0}, {1}, {}},
      {"first input recurs once empty again", Kind::Cvn2, "", {0, 0}, "1<2", "2", {1, 0}, {0, 1, 0},
       {"bankpay_input_cvn2", "bankpay_input_cvn2"}},
      {"base cell keeps 32", Kind::Base, std::string(31, '1'), {31, 0}, "23", std::string(31, '1') + "2", {32, 0}, {}, {}},
      {"expiry", Kind::Expiry, "", {0, 0}, "12267", "1226", {4, 0}, {0}, {"bankpay_select_availdata"}},
      {"sms code", Kind::Sms, "", {0, 0}, "1234567", "123456", {6, 0}, {0}, {"bankpay_input_msg"}},
      {"mobile", Kind::Mobile, "", {0, 0}, "138001380001", "13800138000", {11, 0}, {0}, {"bankpay_input_phoneNO"}},
      {"card: a group of four ends in a blank", Kind::Card, "", {0, 0}, "1234", "1234 ", {4, 0}, {0}, {"bankpay_input_cardNO"}},
      {"card: the fifth digit jumps the blank", Kind::Card, "", {0, 0}, "12345", "1234 5", {6, 0}, {0}, {"bankpay_input_cardNO"}},
      {"card: typed in the middle", Kind::Card, "1234 5678 ", {2, 0}, "9", "1293 4567 8", {3, 0}, {}, {}},
      {"card: typed before a blank", Kind::Card, "1234 5678 ", {4, 0}, "9", "1234 9567 8", {6, 0}, {}, {}},
      {"card: typed after a blank", Kind::Card, "1234 5678 ", {5, 0}, "9", "1234 9567 8", {6, 0}, {}, {}},
      {"card: nineteen digits fill it", Kind::Card, "", {0, 0}, "12345678901234567890", "1234 5678 9012 3456 789", {23, 0}, {0},
       {"bankpay_input_cardNO"}},
      {"card: delete after a blank keeps it", Kind::Card, "1234 5", {5, 0}, "<", "1234 5", {4, 0}, {}, {}},
      {"card: next delete takes the digit", Kind::Card, "1234 5", {5, 0}, "<<", "1235 ", {3, 0}, {}, {}},
      {"card: selection across the blank", Kind::Card, "1234 5678 ", {3, 3}, "0", "1230 678", {4, 0}, {}, {}},
      {"card: last digit deleted", Kind::Card, "1", {1, 0}, "<", "", {0, 0}, {1}, {}},
      {"card: a selected blank in a full field frees no room", Kind::Card, "1234 5678 9012 3456 789", {4, 1}, "1",
       "1234 5678 9012 3456 789", {4, 1}, {}, {}},
      {"card: a selected digit in a full field is replaced", Kind::Card, "1234 5678 9012 3456 789", {0, 1}, "9",
       "9234 5678 9012 3456 789", {1, 0}, {}, {}},
      {"delete takes an emoji with its skin tone", Kind::Base, "a\U0001F44D\U0001F3FD", {5, 0}, "<", "a", {1, 0}, {}, {}},
      {"delete takes a flag", Kind::Base, "\U0001F1E8\U0001F1F3", {4, 0}, "<", "", {0, 0}, {1}, {}},
      {"delete takes a combining accent with its letter", Kind::Base, "ae\u0301b", {3, 0}, "<", "ab", {1, 0}, {}, {}},
      {"delete takes a joined family", Kind::Base, "1\U0001F468\u200D\U0001F469\u200D\U0001F467", {9, 0}, "<", "1", {1, 0}, {}, {}},
      {"delete takes a letter outside the basic plane", Kind::Base, "\U00020000", {2, 0}, "<", "", {0, 0}, {1}, {}},
      {"pin: one mark a key, six at most", Kind::Pin, "", {0, 0}, "1234567", "******", {6, 0}, {0}, {"bankpay_bank_pwd"}},
      {"pin: delete on empty sends 1 again", Kind::Pin, "", {0, 0}, "12<<<", "", {0, 0}, {0, 1, 1}, {"bankpay_bank_pwd"}},
      {"pin: deletes from the end", Kind::Pin, "", {0, 0}, "123<4", "***", {3, 0}, {0}, {"bankpay_bank_pwd"}},
      {"wallet password", Kind::Wallet, "", {0, 0}, "9876543", "******", {6, 0}, {0}, {"bankpay_bank_pwd"}},
  };
  // Card example "typed before a blank": the digits 12345678 with 9 inserted at digit index 4 give
  // 123495678, regrouped as "1234 9567 8"; the 9 sits at index 5, so the caret lands at 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears earlier records so `events()` and `changeTypes` hold only this case's effects; the
    // cases expect 0 when a key lands in an empty field and 1 when a field is emptied.
    platform::AnalyticsClient::shared().reset();
    screen->changeTypes.clear();
    // Each case builds a fresh cell named "n", so the expected fragment is always `"n":"…"`.
    auto cell = showKind(c.kind, Json{{"name", "n"}});
    focus(*cell);
    // Sets the starting text before the selection, because setting text may move the caret the
    // case then overrides.
    if (!c.initial.empty()) cell->setText(c.initial);
    // Placed after focusing, since focusing can set its own selection.
    cell->textField()->setSelectedRange(c.selection);
    press(*cell, c.keys);
    EXPECT_EQ(cell->textField()->text(), c.text);
    // A key refused by a full field leaves the selection as it was, as in the card case with the
    // blank selected (`{4, 1}` stays `{4, 1}`).
    EXPECT_EQ(cell->textField()->selectedRange(), c.caret);
    EXPECT_EQ(screen->changeTypes, c.changes);
    EXPECT_EQ(events(), c.events);
    // The fragment: the name and the text (the card's digits); the PIN's an enciphered
    // block whenever marks are shown, the wallet password's none.
    const auto param = cell->param();
    if (c.kind == Kind::Wallet) {
      EXPECT_FALSE(param);
    } else if (c.text.empty()) {
      EXPECT_FALSE(param);
    } else if (c.kind == Kind::Pin) {
      ASSERT_TRUE(param);
      // A PIN with marks sends the name with a 512-character block in place of the empty value,
      // never the digits.
      EXPECT_EQ(param->size(), std::string(R"("n":"")").size() + 512);
    } else {
      // The card field shows blanks between groups of four, but its fragment carries the digits
      // only.
      std::string digits = c.text;
      std::erase(digits, ' ');
      EXPECT_EQ(param, "\"n\":\"" + digits + "\"");
    }
    // Resigning and removing the cell before the next pass keeps the next cell's focus and events
    // separate from this one.
    cell->textField()->resignFirstResponder();
    cell->removeFromSuperview();
  }
}

// The '!' key in `press` acts as done: the field stops editing and the typed digit stays.
TEST_F(KeystrokeTest, DoneEndsEditing) {
  auto cell = show<QVSmsCodeCell>(Json::object());
  focus(*cell);
  ASSERT_TRUE(cell->textField()->isFirstResponder());
  press(*cell, "1!");
  EXPECT_FALSE(cell->textField()->isFirstResponder());
  EXPECT_EQ(cell->text(), "1");
}

// The CVN2 event takes a non-empty `qvPayPrefix`; without one it uses "bankpay_" for pay type 101
// and "loginpay_" otherwise, so an empty prefix counts as none. The card event ignores the prefix
// and follows pay type only.
TEST_F(KeystrokeTest, EventPrefixRule) {
  const struct Case {
    std::optional<std::string> prefix;
    long payType;
    const char* cvn2;  // P + "input_cvn2"
    const char* card;  // the fixed pair, whatever the prefix
  } cases[] = {
      {"entrust_", 101, "entrust_input_cvn2", "bankpay_input_cardNO"},
      {"entrust_", 100, "entrust_input_cvn2", "loginpay_input_cardNO"},
      {"", 101, "bankpay_input_cvn2", "bankpay_input_cardNO"},
      {std::nullopt, 100, "loginpay_input_cvn2", "loginpay_input_cardNO"},
      {std::nullopt, 0, "loginpay_input_cvn2", "loginpay_input_cardNO"},
  };
  // The container is shared, so each case sets both the prefix and the pay type before building
  // its cells.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cvn2);
    platform::AnalyticsClient::shared().reset();
    QVDataContainer::instance()->qvPayPrefix = c.prefix;
    QVDataContainer::instance()->payType = c.payType;
    auto cvn2 = show<QVCvn2Cell>(Json::object());
    focus(*cvn2);
    press(*cvn2, "12");
    auto card = show<QVBankNumCell>(Json::object());
    focus(*card);
    press(*card, "62");
    // Each cell reports once, on its first key into an empty field, so two presses per cell give
    // exactly two events.
    EXPECT_EQ(events(), (std::vector<std::string>{c.cvn2, c.card}));
  }
}

// --- construction and geometry ---------------------------------------------------------

class BaseCellTest : public CellFixture {};

// Layout sums: a label line is 20 high and the row starts 5 below it (25); a tip adds 17 plus a 24
// band, so "all" is 25 + 44 + 41 = 110.
TEST_F(BaseCellTest, GeometryToThePoint) {
  const auto tipImage = realSize(*QVImageManager::instance()->imageNamed(QVBaseCell::kTipImage));
  // The metric: 16-pt CJK characters are 16 wide on 20-pt lines, 14-pt ones 14 on 17.
  std::string thirty;
  // Thirty 16-wide characters make 480, more than the 351 field width, so the label wraps to 40
  // and the row drops to 45.
  for (int i = 0; i < 30; ++i) thirty += "卡";  // 480 wide: two lines within 351
  const struct Case {
    const char* name;
    Json element;
    bool lines;
    double rowY;  // the entry row's top
    double height;
    double labelHeight;  // 0: no title row
    double tipHeight;    // 0: no tip band
  } cases[] = {
      {"bare", Json::object(), false, 0, 44, 0, 0},
      {"lines", Json::object(), true, 0, 44, 0, 0},
      {"label", Json{{"label", "卡号信息"}}, false, 25, 69, 20, 0},
      {"two-line label", Json{{"label", thirty}}, true, 45, 89, 40, 0},
      {"tip", Json{{"tip", "提示"}}, false, 0, 44 + 17 + 24, 0, 17},
      {"all", Json{{"label", "卡号信息"}, {"tip", "提示"}}, true, 25, 25 + 44 + 41, 20, 17},
      {"empty label and tip", Json{{"label", ""}, {"tip", ""}}, false, 0, 44, 0, 0},
      {"label not a text", Json{{"label", 5}, {"tip", Json::array()}}, false, 0, 44, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 999 height is replaced by the height the content needs, which shows the cell sizes
    // itself whatever frame it gets.
    auto cell = QVBaseCell::make<QVBaseCell>({0, 100, 375, 999}, c.element, screen, c.lines, "标题");
    EXPECT_EQ(cell->frame(), (Rect{0, 100, 375, c.height}));
    EXPECT_EQ(cell->bgView()->frame(), (Rect{0, c.rowY, 375, 44}));
    EXPECT_EQ(cell->bgView()->backgroundColor(), platform::Color::whiteColor());
    EXPECT_TRUE(cell->bgView()->clipsToBounds());
    // The field is inset 12 on each side: 375 − 24 = 351.
    EXPECT_EQ(cell->textField()->frame(), (Rect{12, c.rowY, 351, 44}));
    EXPECT_EQ(cell->textField()->inputView, cell->keyboard());
    EXPECT_FALSE(cell->textField()->inputAccessoryView);
    ASSERT_TRUE(cell->textField()->leftView);
    EXPECT_EQ(cell->textField()->leftView->displayedText(), "标题");
    if (c.lines) {
      ASSERT_TRUE(cell->topLine() && cell->bottomLine());
      EXPECT_EQ(cell->topLine()->frame(), (Rect{0, c.rowY, 375, 1}));
      // The bottom line sits in the row's last point: rowY + 44 − 1.
      EXPECT_EQ(cell->bottomLine()->frame(), (Rect{0, c.rowY + 43, 375, 1}));
      EXPECT_EQ(cell->topLine()->lineColor, platform::Color::rgb(229, 229, 229));
      EXPECT_FALSE(cell->topLine()->isUserInteractionEnabled());
    } else {
      EXPECT_FALSE(cell->topLine() || cell->bottomLine());
    }
    if (c.labelHeight > 0) {
      ASSERT_TRUE(cell->labelCell());
      EXPECT_EQ(cell->labelCell()->frame(), (Rect{12, 0, 351, c.labelHeight}));
      EXPECT_EQ(cell->labelCell()->label().textColor(), platform::Color::rgb(51, 51, 51));
    } else {
      EXPECT_FALSE(cell->labelCell());
    }
    if (c.tipHeight > 0) {
      ASSERT_TRUE(cell->tipCell() && cell->tipBand() && cell->tipImageView());
      const double bandY = c.rowY + 44;
      EXPECT_EQ(cell->tipBand()->frame(), (Rect{0, bandY, 375, c.tipHeight + 24}));
      EXPECT_EQ(cell->tipBand()->backgroundColor(), platform::Color::rgb(251, 235, 184));
      EXPECT_EQ(cell->tipCell()->frame(), (Rect{12, 12, 351, c.tipHeight}));
      EXPECT_EQ(cell->tipCell()->label().textColor(), platform::Color::rgb(102, 102, 102));
      // The tip image ends exactly at the band's top, so it sits inside the entry row above the
      // band.
      EXPECT_EQ(cell->tipImageView()->frame(), (Rect{12, bandY - tipImage.height, tipImage.width, tipImage.height}));
    } else {
      EXPECT_FALSE(cell->tipCell() || cell->tipBand() || cell->tipImageView());
    }
  }
}

// Only the exact string "true" makes a field read-only; other cases, a JSON true, or no key leave
// it editable.
TEST_F(BaseCellTest, ReadOnlyOnlyForTheExactWord) {
  const struct Case {
    Json readonly;
    bool readOnly;
  } cases[] = {{"true", true}, {"TRUE", false}, {"false", false}, {nullptr, false}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readonly.dump());
    Json element = {{"name", "acct"}, {"value", "62001"}};
    // A null case means no "readonly" key at all, not a JSON null value.
    if (!c.readonly.is_null()) element["readonly"] = c.readonly;
    auto cell = show<QVBaseCell>(element);
    EXPECT_EQ(cell->isReadOnly(), c.readOnly);
    EXPECT_EQ(cell->textField()->text(), "62001");
    // A read-only field still sends its value.
    EXPECT_EQ(cell->param(), std::optional<std::string>(R"("acct":"62001")"));
    // A read-only field cannot be focused, so its keypad never comes up.
    EXPECT_EQ(platform::uitest::tap(cell->textField()) && cell->textField()->isFirstResponder(), !c.readOnly);
    cell->textField()->resignFirstResponder();
    cell->removeFromSuperview();
  }
}

// Name and value are JSON-escaped in the fragment; an empty text, a missing name or a non-string
// name send nothing.
TEST_F(BaseCellTest, ParamIsAnEscapedPair) {
  const struct Case {
    Json element;
    std::string text;
    std::optional<std::string> param;
  } cases[] = {
      {{{"name", "card"}}, "1234", R"("card":"1234")"},
      {{{"name", "n"}}, "a\"b\\c", R"("n":"a\"b\\c")"},
      {{{"name", "na\"me"}}, "1", R"("na\"me":"1")"},
      {{{"name", "n"}}, "", std::nullopt},
      {Json::object(), "1234", std::nullopt},  // no name: nothing to send it under
      {{{"name", 7}}, "1234", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element.dump() + " " + c.text);
    auto cell = show<QVBaseCell>(c.element);
    cell->setText(c.text);
    EXPECT_EQ(cell->param(), c.param);
    EXPECT_EQ(cell->isEmpty(), c.text.empty());
  }
}

TEST_F(BaseCellTest, ElementTextsAndDelegate) {
  auto cell = show<QVBaseCell>(Json{{"name", "n"}, {"placeholder", "请输入"}, {"regexp", ""}, {"value", ""}});
  EXPECT_EQ(cell->mName, "n");
  // With an empty "value", `value()` gives the placeholder text.
  EXPECT_EQ(cell->value(), "请输入");
  EXPECT_EQ(cell->textField()->placeholder, "请输入");
  EXPECT_EQ(cell->mRegexP, "");  // kept even when empty
  EXPECT_TRUE(cell->isEmpty());
  // With no pattern limit and an empty text, the base cell still counts as a legal length.
  EXPECT_TRUE(cell->isLegalLength());
  EXPECT_EQ(cell->textField()->delegate.lock(), std::static_pointer_cast<platform::TextFieldDelegate>(screen));
  EXPECT_EQ(cell->mDelegate.lock(), screen);

  auto bare = show<QVBaseCell>(Json::array());  // not even an object
  // A non-object element leaves every read field empty, and the cell keeps the bare 44-point row.
  EXPECT_FALSE(bare->mName || bare->mPlaceHolder || bare->mRegexP || bare->value());
  EXPECT_FALSE(bare->param());
  EXPECT_EQ(bare->frame().height(), 44);

  // The cell never keeps its screen alive.
  std::weak_ptr<Screen> weakScreen = screen;
  // Dropping the fixture's only strong reference must free the screen, which the cell holds weakly
  // through the field delegate and `mDelegate`.
  screen.reset();
  EXPECT_TRUE(weakScreen.expired());
}

TEST_F(BaseCellTest, RotationWidensTheRow) {
  auto cell = QVBaseCell::make<QVBaseCell>({0, 0, 375, 0}, Json{{"label", "卡号"}, {"tip", "提示"}}, screen, true, std::nullopt);
  // Landscape at 667 wide adds 667 − 375 = 292 to every full-width view and to the inset field.
  QVDataContainer::instance()->toRotationSize = {667, 375};
  cell->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.3);
  for (const platform::ViewRef& view : {cell->bgView(), platform::ViewRef(cell->topLine()), platform::ViewRef(cell->bottomLine())}) {
    EXPECT_EQ(view->frame().width(), 375 + 292);
  }
  EXPECT_EQ(cell->textField()->frame().width(), 351 + 292);
  EXPECT_EQ(cell->labelCell()->frame().width(), 351 + 292);
  EXPECT_EQ(cell->labelCell()->label().frame().width(), 351 + 292);
  EXPECT_EQ(cell->tipCell()->frame().width(), 351 + 292);
  EXPECT_EQ(cell->tipBand()->frame().width(), 375 + 292) << "the tip runs past its band";
  EXPECT_EQ(cell->keyboard()->frame().width(), 375 + 292);
  EXPECT_DOUBLE_EQ(cell->keyboard()->titleView()->frame().width(), 375 + 292);
}

// --- card number -----------------------------------------------------------------------

class CardCellTest : public CellFixture {};

// Without "regex", a number must have 13 to 19 digits and pass the Luhn check. A matching rule
// with `isCheck` false needs the length only. Digits no rule matches fall back to Luhn.
TEST_F(CardCellTest, CardRules) {
  const Json luhnOnly = nullptr;
  const Json starts62 = Json::array({{{"pattern", "62\\d*"}, {"isCheck", false}}});
  // The rule's "prefix" is put in front of the digits before the Luhn check, so a number that
  // passes alone fails, and the other way round.
  const Json prefix9 = Json::array({{{"pattern", "62\\d*"}, {"isCheck", true}, {"prefix", "9"}}});
  // A numeric 1 for `isCheck` counts as true, while the string "true" in `textCheck` does not.
  const Json noPrefix = Json::array({{{"pattern", "62\\d*"}, {"isCheck", 1}}});
  // The first matching rule decides; "4…" never reaches the catch-all `\d+`, while "5…" does.
  const Json firstWins = Json::array({{{"pattern", "4\\d*"}, {"isCheck", true}}, {{"pattern", "\\d+"}, {"isCheck", false}}});
  const Json textCheck = Json::array({{{"pattern", "\\d+"}, {"isCheck", "true"}}});
  // A rule with no "pattern" is skipped, not treated as matching everything.
  const Json noPattern = Json::array({{{"isCheck", false}}, {{"pattern", "9\\d*"}, {"isCheck", false}}});
  const struct Case {
    const char* name;
    const Json& rules;
    std::string digits;
    bool legal;
  } cases[] = {
      {"luhn passes", luhnOnly, "4111111111111111", true},
      {"luhn fails", luhnOnly, "4111111111111112", false},
      {"12 digits", luhnOnly, "411111111116", false},
      {"20 digits", luhnOnly, "41111111111111111113", false},
      {"62 without luhn, 13 digits", starts62, "6212345678901", true},
      {"62 without luhn, 19 digits", starts62, "6212345678901234567", true},
      {"62 without luhn, 12 digits", starts62, "621234567890", false},
      {"62 without luhn, 20 digits", starts62, "62123456789012345678", false},
      {"4 falls back to luhn: fails", starts62, "4111111111111112", false},
      {"4 falls back to luhn: passes", starts62, "4111111111111111", true},
      {"prefix 9 joins the check", prefix9, "6225881234567899", true},
      {"prefix 9: alone it would pass", prefix9, "6225881234567898", false},
      {"no prefix: the digits alone", noPrefix, "6225881234567898", true},
      {"no prefix: fails", noPrefix, "6225881234567899", false},
      {"only the first match counts", firstWins, "4111111111111112", false},
      {"a later rule still serves others", firstWins, "5111111111111", true},
      {"isCheck as text is not true", textCheck, "4111111111111112", true},
      {"rule without pattern never matches", noPattern, "4111111111111112", false},
      {"rule after it does", noPattern, "9111111111111112", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json element = {{"name", "pan"}};
    if (!c.rules.is_null()) element["regex"] = c.rules;
    auto cell = show<QVBankNumCell>(element);
    // Feeding grouped text checks that the cell strips blanks back to bare digits for `text()`,
    // the checks and the fragment.
    cell->setText(*QVUtils::getFormatCardID(c.digits));
    EXPECT_EQ(cell->text(), c.digits);
    EXPECT_EQ(cell->isLegalLength(), c.legal);
    EXPECT_EQ(cell->param(), "\"pan\":\"" + c.digits + "\"");
  }
}

// A server's number is grouped like a typed one, so the payer cannot add a twentieth digit.
TEST_F(CardCellTest, ServerValueIsGroupedOnCreation) {
  // Nineteen digits grouped give 19 + 4 blanks = 23 characters, the field's limit, so a typed
  // twentieth digit is refused.
  auto cell = show<QVBankNumCell>(Json{{"name", "pan"}, {"value", "1234567890123456789"}});
  EXPECT_EQ(cell->textField()->text(), "1234 5678 9012 3456 789");
  focus(*cell);
  press(*cell, "5");
  EXPECT_EQ(cell->textField()->text(), "1234 5678 9012 3456 789");
  EXPECT_EQ(cell->param(), std::optional<std::string>(R"("pan":"1234567890123456789")"));
  auto shorter = show<QVBankNumCell>(Json{{"name", "pan"}, {"value", "62220212"}});
  // Eight digits end on a group boundary, so a trailing blank follows, as it does after typing.
  EXPECT_EQ(shorter->textField()->text(), "6222 0212 ");
}

TEST_F(CardCellTest, SettingsAndEmptyField) {
  auto cell = show<QVBankNumCell>(Json{{"name", "pan"}, {"regex", "not a list"}});
  // 23 is 19 digits plus 4 blanks; a "regex" that is not an array is ignored.
  EXPECT_EQ(cell->maxLength(), 23u);
  EXPECT_FALSE(cell->mRegex());
  ASSERT_TRUE(cell->textField()->leftView);
  // The default left title comes from the locale table when the element has no label.
  EXPECT_EQ(cell->textField()->leftView->displayedText(), QVLocale::instance()->getStringById(16001));
  EXPECT_FALSE(cell->param());
  EXPECT_FALSE(cell->isLegalLength());
  EXPECT_FALSE(cell->readOnlyRow());
}

// A read-only card becomes one label row ("label value" joined by a blank, or the value alone),
// hiding the input. The fragment sends the digits without blanks.
TEST_F(CardCellTest, ReadOnlyElementIsOneTextRow) {
  const auto tipImage = realSize(*QVImageManager::instance()->imageNamed(QVBaseCell::kTipImage));
  const struct Case {
    Json element;
    std::string row;
    double height;
  } cases[] = {
      {{{"label", "卡号"}, {"value", "6222 0212"}, {"readonly", "true"}, {"name", "pan"}}, "卡号 6222 0212", 44},
      {{{"label", "卡号"}, {"value", "6222 0212"}, {"readonly", "true"}, {"name", "pan"}, {"tip", "提示"}}, "卡号 6222 0212", 44 + 17 + 29},
      {{{"value", "62220212"}, {"readonly", "true"}, {"name", "pan"}}, "62220212", 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto cell = show<QVBankNumCell>(c.element);
    ASSERT_TRUE(cell->readOnlyRow());
    EXPECT_EQ(cell->readOnlyRow()->frame(), (Rect{0, 0, 375, 44}));
    const auto label = platform::uitest::findFirst<QVLabel>(cell->readOnlyRow());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), c.row);
    // The label runs from the 12-point inset to the right edge: 375 − 12 = 363.
    EXPECT_EQ(label->frame(), (Rect{12, 0, 363, 44}));
    EXPECT_EQ(label->lineBreakMode(), platform::LineBreakMode::TruncatingMiddle);
    EXPECT_TRUE(cell->textField()->isHidden());
    EXPECT_TRUE(cell->bgView()->isHidden());
    EXPECT_TRUE(cell->isReadOnly());
    EXPECT_EQ(cell->frame().height(), c.height);
    EXPECT_EQ(cell->param(), std::optional<std::string>(R"("pan":"62220212")"));
    // Nothing of the input answers a tap.
    EXPECT_FALSE(platform::uitest::tap(cell->textField()));
    if (c.element.contains("tip")) {
      const auto images = platform::uitest::findAll<platform::ImageView>(cell);
      bool pointer = false;
      for (const auto& image : images) {
        pointer |= !image->isHidden() && image->frame() == Rect{12, 44 - tipImage.height, tipImage.width, tipImage.height};
      }
      EXPECT_TRUE(pointer);
      const auto texts = platform::uitest::findAllByText(cell, "提示");
      ASSERT_FALSE(texts.empty());
      // The tip text's grandparent is the band, placed straight under the 44-point row and 17 + 24
      // high.
      EXPECT_EQ(texts.back()->superview()->superview()->frame(), (Rect{0, 44, 375, 17 + 24}));
    }
  }
}

}  // namespace
}  // namespace cellstest
