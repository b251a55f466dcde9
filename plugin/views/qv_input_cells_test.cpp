/*
 * Drives the payment form's input cells in the fixture's window and checks what a payer sees and
 * what each cell gives: lengths, titles, keyboards, legality, the expiry year against the run
 * loop's clock, the keypad PIN and wallet password, the SMS countdown, the mobile change button
 * and the system-keyboard cells. Cells come from show<>(). Keys reach them through focus() and
 * press() on the keypad, or through the platform's input and uitest calls for the system keyboard.
 * Shared state sits in QVDataContainer::instance() (mode, kept card number, pay type, prefix) and
 * in the main run loop, whose manual clock timed tests set before making a cell. RSA test keys
 * open what the keypad sends, so the plain PIN block or digest can be compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "crypto/openssl_check.hpp"
#include "platform/foundation/random.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/input.hpp"
#include "platform/ui/toolbar.hpp"
#include "plugin/protocol/qv_utils.hpp"
#include "plugin/views/qv_bank_num_cell.hpp"
#include "plugin/views/qv_cell_test_support.hpp"
#include "plugin/views/qv_comm_cell.hpp"
#include "plugin/views/qv_input_cells.hpp"
#include "plugin/views/qv_sms_code_cell.hpp"

using platform::Json;
using platform::Rect;

namespace cellstest {
namespace {

// The payer taps Done on the bar above the system keyboard of the field.
bool tapDoneBar(const platform::TextField& field) {
  // Only a Toolbar accessory counts, and its last item is taken as Done. With no bar or no items,
  // false comes back so the caller's ASSERT fails instead of tapping nothing.
  auto bar = std::dynamic_pointer_cast<platform::Toolbar>(field.inputAccessoryView);
  if (!bar || bar->items().empty()) return false;
  platform::RunLoop::main().runOnce();  // the bar is laid out at the end of the turn it came up in
  return platform::uitest::tap(bar->viewForItem(*bar->items().back()));
}

// Builds a UTC time point from calendar fields through sys_days, so each case reads as a calendar
// moment; the fields are not range-checked here.
platform::WallClock::time_point utc(int year, unsigned month, unsigned day, int hours, int minutes, int seconds) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / month / day} + hours * 1h + minutes * 1min + seconds * 1s;
}

class InputCellTest : public CellFixture {
 protected:
  void SetUp() override {
    CellFixture::SetUp();
    // The device's zone is UTC so the two-digit year the cell reads from the run loop's clock is
    // the year written in utc(). In another zone, a moment near the turn of a year could fall in
    // the neighbouring year.
    platform::Device::profile().timeZone = "UTC";
  }
};

TEST_F(InputCellTest, SettingsByCell) {
  // Each cell is shown once and checked for its maximum length, the title in the field's left
  // view, secure entry, and that its input view is the cell's own keypad.
  const struct Case {
    const char* name;
    std::shared_ptr<QVBaseCell> cell;
    std::size_t maxLength;
    std::string title;
    bool secure;
  } cases[] = {
      {"cvn2", show<QVCvn2Cell>(Json::object()), 3, "CVN2", true},
      {"expiry", show<QVValidDateCell>(Json::object()), 4, "有效期", false},
      {"pin", show<QVPasswordCell>(Json::object()), 6, "密码", true},
      {"wallet", show<QVWalletPwdCell>(Json::object()), 6, "支付密码", true},
      {"sms", show<QVSmsCodeCell>(Json::object()), 6, "验证码", false},
      {"mobile", show<QVTelephoneCell>(Json::object()), 11, "手机号", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cell->maxLength(), c.maxLength);
    ASSERT_TRUE(c.cell->textField()->leftView);
    EXPECT_EQ(c.cell->textField()->leftView->displayedText(), c.title);
    EXPECT_EQ(c.cell->textField()->secureTextEntry, c.secure);
    EXPECT_EQ(c.cell->textField()->inputView, c.cell->keyboard());
  }
  // Entries 2 and 3 are the PIN and wallet cells. Both must run the keypad in security mode, carry
  // the secure field tag and refuse paste and every kind of selection. The CVN2 keypad is not in
  // security mode, though its field is secure.
  for (const auto& pin : {cases[2].cell, cases[3].cell}) {
    EXPECT_TRUE(pin->keyboard()->security());
    EXPECT_EQ(pin->textField()->tag(), QVPasswordCell::kSecureFieldTag);
    EXPECT_FALSE(pin->textField()->allowPaste || pin->textField()->allowSelect || pin->textField()->allowSelectAll);
  }
  EXPECT_FALSE(cases[0].cell->keyboard()->security());
}

TEST_F(InputCellTest, Legality) {
  // setText bypasses the keyboard, so only isLegalLength's rule is tested. The mobile cell treats
  // an empty regexp as a pattern that matches nothing. The user name cell treats it as no pattern
  // and falls back to its 32-character limit.
  const struct Case {
    const char* name;
    std::function<std::shared_ptr<QVBaseCell>()> make;
    std::string text;
    bool legal;
  } cases[] = {
      {"cvn2 of 2", [&] { return show<QVCvn2Cell>(Json::object()); }, "12", false},
      {"cvn2 of 3", [&] { return show<QVCvn2Cell>(Json::object()); }, "123", true},
      {"sms of 5", [&] { return show<QVSmsCodeCell>(Json::object()); }, "12345", false},
      {"sms of 6", [&] { return show<QVSmsCodeCell>(Json::object()); }, "123456", true},
      {"pin marks of 6", [&] { return show<QVPasswordCell>(Json::object()); }, "******", true},
      {"pin marks of 5", [&] { return show<QVPasswordCell>(Json::object()); }, "*****", false},
      {"mobile of 11", [&] { return show<QVTelephoneCell>(Json::object()); }, "13800138000", true},
      {"mobile of 10", [&] { return show<QVTelephoneCell>(Json::object()); }, "1380013800", false},
      {"mobile starting with 2", [&] { return show<QVTelephoneCell>(Json::object()); }, "23800138000", false},
      {"mobile pattern of five", [&] { return show<QVTelephoneCell>(Json{{"regexp", "\\d{5}"}}); }, "12345", true},
      {"mobile pattern rejects 11", [&] { return show<QVTelephoneCell>(Json{{"regexp", "\\d{5}"}}); }, "13800138000", false},
      {"empty pattern rejects all", [&] { return show<QVTelephoneCell>(Json{{"regexp", ""}}); }, "13800138000", false},
      {"user name with pattern", [&] { return show<QVUserNameCell>(Json{{"regexp", "[a-z]+"}}); }, "payer", true},
      {"user name against pattern", [&] { return show<QVUserNameCell>(Json{{"regexp", "[a-z]+"}}); }, "Payer1", false},
      {"user name of 32", [&] { return show<QVUserNameCell>(Json::object()); }, std::string(32, 'a'), true},
      {"user name of 33", [&] { return show<QVUserNameCell>(Json::object()); }, std::string(33, 'a'), false},
      {"empty pattern is no pattern", [&] { return show<QVUserNameCell>(Json{{"regexp", ""}}); }, "payer", true},
      {"text of 33", [&] { return show<QVCommCell>(Json{{"type", "text"}}); }, std::string(33, 'a'), false},
  };
  // A fresh cell per case keeps text and pattern from leaking between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = c.make();
    cell->setText(c.text);
    EXPECT_EQ(cell->isLegalLength(), c.legal);
  }
}

TEST_F(InputCellTest, ExpiryAgainstTheCurrentYear) {
  // Month 13 fails, and so does a year before the clock's (16 against 17). Month 00 and January of
  // the current year pass, and any length other than 4 fails.
  const struct Case {
    platform::WallClock::time_point now;
    const char* text;
    bool legal;
  } cases[] = {
      {utc(2017, 6, 1, 12, 0, 0), "1299", true},
      {utc(2017, 6, 1, 12, 0, 0), "0017", true},  // no lower bound on the month
      {utc(2017, 6, 1, 12, 0, 0), "0117", true},  // a past month of this year
      {utc(2017, 6, 1, 12, 0, 0), "1316", false},
      {utc(2017, 6, 1, 12, 0, 0), "0116", false},
      {utc(2017, 6, 1, 12, 0, 0), "123", false},
      {utc(2017, 6, 1, 12, 0, 0), "12345", false},
      {utc(2026, 12, 31, 23, 59, 59), "1226", true},
      {utc(2027, 1, 1, 0, 0, 0), "1226", false},
      {utc(2027, 1, 1, 0, 0, 0), "0127", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The manual clock is set before each case makes its own cell under that moment.
    platform::RunLoop::main().useManualClock(c.now);
    auto cell = show<QVValidDateCell>(Json::object());
    cell->setText(c.text);
    EXPECT_EQ(cell->isLegalLength(), c.legal);
  }
  // The year follows the run loop's clock as it passes midnight.
  platform::RunLoop::main().useManualClock(utc(2026, 12, 31, 23, 59, 59));
  // The cell is made one second before the year turns; June of that year is still legal.
  auto cell = show<QVValidDateCell>(Json::object());
  cell->setText("0626");
  EXPECT_TRUE(cell->isLegalLength());
  // One second crosses into the next year. The same text on the same cell now fails, so the year
  // is read at each isLegalLength call, not when the cell was made.
  platform::RunLoop::main().advance(1);
  EXPECT_FALSE(cell->isLegalLength());
}

// --- PIN and wallet password on the secure keypad --------------------------------------

std::optional<std::string> decryptedBlock(const std::string& pair, const std::string& name) {
  // The pair must be exactly "name":"HEX". Any other shape, or a ciphertext the test key cannot
  // open, gives none, so the caller's comparison fails.
  const std::string head = "\"" + name + "\":\"";
  if (pair.rfind(head, 0) != 0 || pair.back() != '"') return std::nullopt;
  const std::string hex = pair.substr(head.size(), pair.size() - head.size() - 1);
  const auto& key = crypto::check::RsaTestKey::fromFile("testing/keys/keypad/pin-block-a.pem");  // key set 5
  const auto block = key.decrypt(crypto::check::fromHex(hex));
  if (!block) return std::nullopt;
  return crypto::check::hex(*block);
}

TEST_F(InputCellTest, PinPairIsTheWrappedBlock) {
  QVDataContainer::instance()->mMode = "01";
  // Format 0 XORs 0, the PIN length, the PIN and F padding with four zeros and the twelve card
  // digits before the check digit. For example, 06123456FFFFFFFF XOR 0000588123456789 gives
  // 06126CD7DCBA9876. With no kept card, the block stays unmixed.
  const struct Case {
    std::optional<std::string> card;
    std::string keys;
    std::string block;  // ISO format 0, worked by hand
  } cases[] = {
      {"6225881234567890", "123456", "06126CD7DCBA9876"},
      {std::nullopt, "123456", "06123456FFFFFFFF"},
      {"6225881234567890", "1234567<<8", "05126C0EDCBA9876"},  // seven taps keep six, two deletes, one more
  };
  // In the third case the seventh tap is dropped at six, two deletes leave 1234, and 8 makes
  // 12348. So 0512348FFFFFFFFF XOR 0000588123456789 gives 05126C0EDCBA9876.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto& kept = QVDataContainer::instance()->mMessageBlock;
    // The kept card number is cleared for every case, so the no-card case really runs with none.
    kept.reset();
    if (c.card) kept.emplace(*c.card);
    // The random source's next draws are scripted before the cell is made, so each case starts
    // from the same draws.
    platform::setRandom32Script({7, 3, 5, 1, 8, 2, 9, 4, 6, 0});
    auto cell = show<QVPasswordCell>(Json{{"name", "pin"}});
    // An empty PIN cell gives no pair.
    EXPECT_FALSE(cell->param());
    focus(*cell);
    press(*cell, c.keys);
    // find_first_not_of finding nothing proves only marks reached the field's text, never a digit.
    EXPECT_EQ(cell->text().find_first_not_of('*'), std::string::npos) << cell->text();
    const auto pair = cell->param();
    ASSERT_TRUE(pair);
    EXPECT_EQ(decryptedBlock(std::string(pair->view()), "pin"), c.block);
    // This cell's editing ends before the next case focuses a new cell.
    cell->textField()->resignFirstResponder();
  }
}

TEST_F(InputCellTest, WalletPasswordGivesNoPairButPayData) {
  QVDataContainer::instance()->mMode = "01";
  auto cell = show<QVWalletPwdCell>(Json{{"name", "wallet"}});
  focus(*cell);
  press(*cell, "1234");
  EXPECT_EQ(cell->text(), "****");
  // The wallet cell gives no pair; its protected form is the keypad's pay data.
  EXPECT_FALSE(cell->param());
  const auto payData = cell->keyboard()->getPayData();
  ASSERT_TRUE(payData);
  const auto& key = crypto::check::RsaTestKey::fromFile("testing/keys/keypad/pay-data-a.pem");
  const auto digest = key.decrypt(crypto::check::fromHex(*payData));
  ASSERT_TRUE(digest);
  std::string joined;
  // The expected digest is SHA-1 over the joined hex SHA-1 of each digit. That is four
  // 40-character hex digests of the bytes '1' to '4', 160 characters, hashed once more. It is
  // compared with what the pay-data key unwraps.
  for (char d : std::string("1234")) joined += crypto::check::hex(crypto::check::sslSha1({std::uint8_t(d)}));
  EXPECT_EQ(*digest, crypto::check::sslSha1(crypto::check::Bytes(joined.begin(), joined.end())));
}

// Keys typed on a computer's keyboard into a keypad field are that keypad's keys: the
// field shows and gives exactly what the same keys tapped on the keypad do, so no mark
// stands for a key its store does not hold; a character the keypad has no key for is
// refused. '<' is the delete key.
TEST_F(InputCellTest, KeysTypedOnAKeyboardAreTheKeypadsKeys) {
  QVDataContainer::instance()->mMode = "01";
  QVDataContainer::instance()->mMessageBlock.emplace("6225881234567890");
  using Gives = std::function<std::optional<std::string>(QVBaseCell&)>;
  // Each Gives reads what a cell would send: the unwrapped PIN block, the unwrapped pay digest, or
  // the plain text for cells whose text is what is sent.
  const Gives pinBlock = [](QVBaseCell& cell) -> std::optional<std::string> {
    const auto pair = cell.param();
    return pair ? decryptedBlock(std::string(pair->view()), "pin") : std::nullopt;
  };
  const Gives payDigest = [](QVBaseCell& cell) -> std::optional<std::string> {
    const auto data = cell.keyboard()->getPayData();
    if (!data) return std::nullopt;
    const auto digest = crypto::check::RsaTestKey::fromFile("testing/keys/keypad/pay-data-a.pem")
                            .decrypt(crypto::check::fromHex(*data));
    return digest ? std::optional(crypto::check::hex(*digest)) : std::nullopt;
  };
  const Gives text = [](QVBaseCell& cell) -> std::optional<std::string> { return cell.text(); };
  using Make = std::function<std::shared_ptr<QVBaseCell>()>;
  const Make pin = [this] { return show<QVPasswordCell>(Json{{"name", "pin"}}); };
  const Make wallet = [this] { return show<QVWalletPwdCell>(Json{{"name", "wallet"}}); };
  const Make card = [this] { return show<QVBankNumCell>(Json{{"name", "pan"}}); };
  const Make cvn2 = [this] { return show<QVCvn2Cell>(Json{{"name", "cvn2"}}); };
  const struct Case {
    const char* name;
    Make make;
    std::string keys;
    std::string shown;
    Gives gives;
  } cases[] = {
      {"pin", pin, "707948", "******", pinBlock},
      {"pin: a seventh key, two deletes, one more", pin, "1234567<<8", "*****", pinBlock},
      {"pin: letters refused", pin, "7a0b7", "***", pinBlock},
      {"wallet password", wallet, "1234", "****", payDigest},
      // The keypad leaves the caret after a full group's blank.
      {"card number in groups", card, "4111111111111111", "4111 1111 1111 1111 ", text},
      {"card number: a delete at a group's end", card, "41111<2", "4111 2", text},
      {"card number: blanks and letters refused", card, "4111 x1111", "4111 1111 ", text},
      {"cvn2 takes three", cvn2, "1234", "***", text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keypadKeys;
    // The keypad gets only its own keys, digits and '<'. The tapped run therefore shows what the
    // keyboard run must show once its other characters are refused. For example, "7a0b7" taps 707
    // and shows three marks, and "41111<2" deletes the fifth digit after the group's blank, giving
    // "4111 2".
    for (char k : c.keys)
      if ((k >= '0' && k <= '9') || k == '<') keypadKeys += k;
    auto tapped = c.make();
    focus(*tapped);
    press(*tapped, keypadKeys);
    const std::string tappedShown = tapped->textField()->displayedText();
    const auto tappedGives = c.gives(*tapped);
    // The tapped cell leaves the window before the typed one is made, so the typed keys reach only
    // the new focused cell.
    tapped->removeFromSuperview();

    auto typed = c.make();
    focus(*typed);
    for (char k : c.keys) {
      if (k == '<') {
        // '<' goes through the keyboard's deleteBackward and every other character through
        // typeText, so refused letters still arrive as real keyboard input.
        ASSERT_TRUE(platform::input::deleteBackward());
      } else {
        ASSERT_TRUE(platform::input::typeText(std::string(1, k)));
      }
    }
    EXPECT_EQ(typed->textField()->displayedText(), c.shown);
    EXPECT_EQ(tappedShown, c.shown) << "the keypad itself";
    const auto typedGives = c.gives(*typed);
    // Both runs must give something; two empty results would otherwise compare equal.
    EXPECT_TRUE(typedGives) << "nothing to send";
    EXPECT_EQ(typedGives, tappedGives) << "typed keys give other than tapped ones";
    typed->removeFromSuperview();
  }
}

// --- SMS code --------------------------------------------------------------------------

struct SmsTarget {
  // Counts how often the SMS button's action reached this target.
  int taps = 0;
  void smsCodeAction(platform::Control&) { ++taps; }
};

class SmsCellTest : public InputCellTest {
 protected:
  void SetUp() override {
    InputCellTest::SetUp();
    // The clock is manual before the cell is shown, so the countdown's timer fires only when the
    // test advances it.
    platform::RunLoop::main().useManualClock();
    cell = show<QVSmsCodeCell>(Json{{"name", "sms"}});
    cell->addSmsCodeTarget(target, &SmsTarget::smsCodeAction);
    button = cell->smsCodeButton();
  }
  std::string shownTitle() const { return button->currentTitle(); }

  std::shared_ptr<SmsTarget> target = std::make_shared<SmsTarget>();
  std::shared_ptr<QVSmsCodeCell> cell;
  std::shared_ptr<platform::Button> button;
};

TEST_F(SmsCellTest, ButtonGeometryAndLook) {
  // "再次获取(60)": four CJK characters, two brackets and two digits at 16 points.
  const double width = 4 * 16 + 2 * 8 + 2 * 8.8;
  // The width is 97.6 points: 64 for four CJK characters, 16 for two brackets and 17.6 for two
  // digits. The button is sized for the countdown title while it shows the first one.
  EXPECT_DOUBLE_EQ(button->frame().width(), width);
  // The button sits 12 points from the right of a 375-point row, at x 265.4 and 44 high. The field
  // starts at 12 and takes 375 - 97.6 - 24 = 253.4.
  EXPECT_EQ(button->frame(), (Rect{375 - 12 - width, 0, width, 44}));
  EXPECT_DOUBLE_EQ(cell->textField()->frame().width(), 375 - width - 24);
  EXPECT_EQ(cell->textField()->frame().x(), 12);
  EXPECT_EQ(shownTitle(), "免费获取");
  EXPECT_EQ(button->titleForState(platform::Highlighted), "免费获取");
  EXPECT_EQ(button->titleColorForState(platform::Normal), QVUtils::navBarColor());
  EXPECT_EQ(button->titleColorForState(platform::Disabled), platform::Color::rgb(102, 102, 102));
  EXPECT_TRUE(button->isExclusiveTouch() && button->clipsToBounds());
  EXPECT_EQ(button->contentHorizontalAlignment, platform::ContentHorizontalAlignment::Right);

  // Turning to landscape keeps the button at the row's right end.
  QVDataContainer::instance()->toRotationSize = {667, 375};
  // The new width is read from the container, 667. The button's right edge moves to 655, and the
  // field widens to meet the button.
  cell->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.3);
  EXPECT_DOUBLE_EQ(button->frame().maxX(), 667 - 12);
  EXPECT_DOUBLE_EQ(cell->textField()->frame().maxX() + width, 667 - 12);
}

TEST_F(SmsCellTest, CountsDownSixtySecondsInOneSecondTicks) {
  // A tap reaches the target once. disableButton then starts the countdown, and runFor(0) lets the
  // queued title show 60.
  ASSERT_TRUE(platform::uitest::tap(button));
  EXPECT_EQ(target->taps, 1);
  cell->disableButton();
  EXPECT_FALSE(button->isEnabled());
  platform::RunLoop::main().runFor(0);
  EXPECT_EQ(shownTitle(), "再次获取(60)");
  // Each one-second advance takes one off the title, from 59 down to 1, while the button stays
  // disabled. At seconds 20 and 40, a tap is refused.
  for (int second = 1; second < 60; ++second) {
    platform::RunLoop::main().advance(1);
    ASSERT_EQ(shownTitle(), "再次获取(" + std::to_string(60 - second) + ")") << "at " << second << " s";
    ASSERT_FALSE(button->isEnabled());
    // A tap during the countdown reaches nobody.
    if (second % 20 == 0) {
      EXPECT_FALSE(platform::uitest::tap(button));
    }
  }
  EXPECT_EQ(target->taps, 1);
  // The sixtieth second ends the countdown: the first title returns, the button is enabled and
  // count() reads 60 elapsed ticks. Five more seconds change nothing, and a tap reaches the target
  // again.
  platform::RunLoop::main().advance(1);
  EXPECT_EQ(shownTitle(), "免费获取");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(cell->isCountingDown());
  EXPECT_EQ(cell->count(), 60);
  platform::RunLoop::main().advance(5);
  EXPECT_EQ(shownTitle(), "免费获取");
  EXPECT_TRUE(platform::uitest::tap(button));
  EXPECT_EQ(target->taps, 2);
}

TEST_F(SmsCellTest, FailedRequestEndsTheCountdownAtOnce) {
  cell->disableButton();
  // Ten seconds in, the title reads 50. enableButton then stops the countdown, and its queued
  // title shows after one turn.
  platform::RunLoop::main().advance(10);
  EXPECT_EQ(shownTitle(), "再次获取(50)");
  cell->enableButton();
  platform::RunLoop::main().runFor(0);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(shownTitle(), "免费获取");
  // Sixty more seconds leave count() at the 10 ticks before the stop, and no timer stays on the
  // run loop.
  platform::RunLoop::main().advance(60);
  EXPECT_EQ(cell->count(), 10);  // no tick after the stop
  EXPECT_EQ(platform::RunLoop::main().pendingTimers(), 0u);
}

TEST_F(SmsCellTest, RestartRunsOneCountdown) {
  cell->disableButton();
  // Half a second past the tenth tick, a second disableButton restarts at 60 with a single timer.
  // From then on, count() follows the restart second by second.
  platform::RunLoop::main().advance(10.5);
  cell->disableButton();  // a second successful request while counting
  platform::RunLoop::main().runFor(0);
  EXPECT_EQ(shownTitle(), "再次获取(60)");
  EXPECT_EQ(platform::RunLoop::main().pendingTimers(), 1u);
  for (int second = 1; second < 60; ++second) {
    platform::RunLoop::main().advance(1);
    ASSERT_EQ(cell->count(), second);
    ASSERT_EQ(shownTitle(), "再次获取(" + std::to_string(60 - second) + ")");
  }
  platform::RunLoop::main().advance(1);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(shownTitle(), "免费获取");

  // A stop and a new start in one turn: the stop's queued title must not re-enable the
  // button of the new countdown.
  cell->disableButton();
  cell->enableButton();
  cell->disableButton();
  // After the turn, the last start wins: the button stays disabled at 60.
  platform::RunLoop::main().runFor(0);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(shownTitle(), "再次获取(60)");
}

TEST_F(SmsCellTest, EnglishTitles) {
  // The preferred language becomes en-US and QVLocale::destory() is called before a new cell is
  // made. That cell shows English titles, and one second into its countdown it reads "Wait for
  // 59".
  platform::Device::profile().preferredLanguages = {"en-US"};
  QVLocale::destory();
  auto english = show<QVSmsCodeCell>(Json::object());
  EXPECT_EQ(english->smsCodeButton()->currentTitle(), "SMS Code");
  english->disableButton();
  platform::RunLoop::main().advance(1);
  EXPECT_EQ(english->smsCodeButton()->currentTitle(), "Wait for 59");
}

// --- mobile ----------------------------------------------------------------------------

TEST_F(InputCellTest, MobileChangeButton) {
  // Without button_label there is no change button, and the field keeps 375 - 24 = 351.
  auto plain = show<QVTelephoneCell>(Json::object());
  EXPECT_FALSE(plain->resetPhoneBtn());
  EXPECT_EQ(plain->textField()->frame().width(), 351);

  // Pay type 101 gives the bankpay event and prefix, and 100 gives the loginpay ones. Whatever
  // prefix was set before the tap, none or entrust_, is replaced.
  const struct Case {
    long payType;
    std::optional<std::string> prefixBefore;
    const char* event;
    const char* prefix;
  } cases[] = {
      {101, std::nullopt, "bankpay_change_phoneNO", "bankpay_phoneNO_change_"},
      {100, "entrust_", "loginpay_change_phoneNO", "loginpay_phoneNO_change_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    // Analytics and the screen's record are cleared per case, so events() and prefixAtModify hold
    // only this tap.
    platform::AnalyticsClient::shared().reset();
    screen->prefixAtModify.clear();
    QVDataContainer::instance()->payType = c.payType;
    QVDataContainer::instance()->qvPayPrefix = c.prefixBefore;
    auto cell = show<QVTelephoneCell>(Json{{"button_label", "更换"}});
    const auto& button = cell->resetPhoneBtn();
    ASSERT_TRUE(button);
    // Two 16-point CJK characters and 5 points.
    EXPECT_EQ(button->frame(), (Rect{375 - 12 - 37, 0, 37, 44}));
    // The button is 2 * 16 + 5 = 37 wide at x 326, and the field gives up those 37 points, leaving
    // 314.
    EXPECT_EQ(cell->textField()->frame().width(), 351 - 37);
    EXPECT_EQ(button->titleColorForState(platform::Normal), platform::Color::rgb(102, 102, 102));
    EXPECT_EQ(button->titleForState(platform::Highlighted), "更换");
    ASSERT_TRUE(platform::uitest::tap(button));
    EXPECT_EQ(events(), std::vector<std::string>{c.event});
    // The screen is told after the prefix changed.
    EXPECT_EQ(screen->prefixAtModify, std::vector<std::string>{c.prefix});
  }
}

TEST_F(InputCellTest, MobileButtonWithoutTheScreensMessage) {
  struct PlainScreen : QVTextFieldDelegate {
    void textFieldChangeType(long) override {}
  };
  auto plainScreen = std::make_shared<PlainScreen>();
  // The cell is made with a screen that is only a QVTextFieldDelegate, so the change-phone message
  // has nobody to reach. The tap must still set the prefix.
  auto cell = QVBaseCell::make<QVTelephoneCell>({0, 0, 375, 0}, Json{{"button_label", "更换"}}, plainScreen);
  window->addSubview(cell);
  ASSERT_TRUE(platform::uitest::tap(cell->resetPhoneBtn()));
  EXPECT_EQ(QVDataContainer::instance()->qvPayPrefix, "bankpay_phoneNO_change_");
}

// --- system-keyboard cells -------------------------------------------------------------

TEST_F(InputCellTest, SystemKeyboardCells) {
  // For each system-keyboard cell, the test checks: no keypad, a Toolbar accessory, the system
  // field tag, the keyboard type, secure entry and the title. It then makes a fixed edit and
  // compares the events and delegate calls it causes.
  const struct Case {
    const char* name;
    std::function<std::shared_ptr<QVCommCell>()> make;
    std::optional<std::string> title;
    platform::KeyboardType keyboard;
    bool secure;
    std::vector<std::string> events;  // typing "ab", clearing, typing "c"
  } cases[] = {
      {"text", [&] { return show<QVCommCell>(Json{{"type", "text"}}); }, std::nullopt, platform::KeyboardType::Default, false, {}},
      {"cert_id", [&] { return show<QVCommCell>(Json{{"type", "CERT_ID"}}); }, "证件号", platform::KeyboardType::Default, false,
       {"entrust_input_certId", "entrust_input_certId"}},
      {"user name", [&] { return show<QVUserNameCell>(Json{{"type", "user_name"}}); }, "用户名",
       platform::KeyboardType::NumbersAndPunctuation, false, {"login_user", "login_user"}},
      {"password", [&] { return show<QVUserPwdCell>(Json{{"type", "password"}}); }, "密码",
       platform::KeyboardType::NumbersAndPunctuation, true, {"login_pwd", "login_pwd"}},
      {"coupon", [&] { return show<QVCouponCell>(Json{{"type", "coupon_code"}}); }, std::nullopt, platform::KeyboardType::Default, false,
       {"loginpay_input_coupon", "loginpay_input_coupon"}},
  };
  QVDataContainer::instance()->qvPayPrefix = "entrust_";
  QVDataContainer::instance()->payType = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::AnalyticsClient::shared().reset();
    screen->fieldCalls.clear();
    screen->changeTypes.clear();
    auto cell = c.make();
    const auto& field = cell->textField();
    EXPECT_FALSE(cell->keyboard());
    EXPECT_FALSE(field->inputView);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::Toolbar>(field->inputAccessoryView));
    EXPECT_EQ(field->tag(), QVCommCell::kSystemKeyboardFieldTag);
    EXPECT_EQ(field->keyboardType, c.keyboard);
    EXPECT_EQ(field->secureTextEntry, c.secure);
    EXPECT_EQ(field->leftView ? std::optional(field->leftView->displayedText()) : std::nullopt, c.title);

    // Typing "ab", two deletes and "c" fires the cell's first-input event twice, once per start
    // from an empty field; the plain text cell fires none. Each key and each delete reaches the
    // screen as one change call.
    ASSERT_TRUE(platform::uitest::tap(field));
    ASSERT_TRUE(platform::uitest::typeText("ab"));
    ASSERT_TRUE(platform::uitest::deleteBackward(2));
    ASSERT_TRUE(platform::uitest::typeText("c"));
    EXPECT_EQ(cell->text(), "c");
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(screen->fieldCalls, (std::vector<std::string>{"begin", "change a", "change b", "change ", "change ", "change c"}));
    screen->fieldCalls.clear();
    EXPECT_TRUE(screen->changeTypes.empty());
    // Nothing is cut at 32: the limit is a legality rule.
    ASSERT_TRUE(platform::uitest::typeText(std::string(40, 'x')));
    // Forty x's after "c" make 41 characters.
    EXPECT_EQ(cell->text().size(), 41u);
    // The Done bar ends editing.
    ASSERT_TRUE(tapDoneBar(*field));
    EXPECT_FALSE(field->isFirstResponder());
    std::vector<std::string> calls(40, "change x");
    calls.push_back("end?");
    EXPECT_EQ(screen->fieldCalls, calls);
    cell->removeFromSuperview();
  }
}

TEST_F(InputCellTest, SystemKeyboardCellFollowsTheScreensAnswer) {
  auto cell = show<QVCommCell>(Json{{"type", "text"}, {"name", "t"}});
  ASSERT_TRUE(platform::uitest::tap(cell->textField()));
  // With allowChanges false the typed key is dropped. With it true, the quote in a"b is escaped
  // inside the param pair.
  screen->allowChanges = false;
  EXPECT_TRUE(platform::uitest::typeText("a"));
  EXPECT_EQ(cell->text(), "");
  screen->allowChanges = true;
  EXPECT_TRUE(platform::uitest::typeText("a\"b"));
  EXPECT_EQ(cell->param(), std::optional<std::string>(R"("t":"a\"b")"));

  // The screen's answers to ending and clearing hold too.
  screen->allowClear = false;
  // The screen refuses the clear, so the text stays. A refused end then keeps the field first
  // responder.
  ASSERT_TRUE(platform::uitest::tapClearButton(cell->textField())) << "no clear button while editing";
  EXPECT_EQ(cell->text(), "a\"b");
  screen->allowEnd = false;
  ASSERT_TRUE(tapDoneBar(*cell->textField()));
  EXPECT_TRUE(cell->textField()->isFirstResponder());
  screen->allowEnd = true;
  screen->allowClear = true;
  // With both answers allowed, clearing empties the field and Done ends editing, leaving the text
  // empty.
  ASSERT_TRUE(platform::uitest::tapClearButton(cell->textField()));
  EXPECT_EQ(cell->text(), "");
  ASSERT_TRUE(tapDoneBar(*cell->textField()));
  EXPECT_FALSE(cell->textField()->isFirstResponder());
  EXPECT_EQ(cell->text(), "");
}

}  // namespace
}  // namespace cellstest
