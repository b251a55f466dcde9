/*
 * Tests the keypad through its public accessors and the UI test helpers, tapping real buttons and
 * reading the titles and frames they show. Scripted random draws are checked against the shown
 * order. Other tests cover geometry on two screen heights, colours and images, the key set chosen
 * by mode and the ordering of delegate callbacks. Secure keystrokes are checked by decrypting the
 * PIN block with test RSA keys, and a wipe observer counts wiped digit buffers. Each test starts
 * and ends with fresh data-container and locale singletons, because the keypad reads the mode and
 * the Done text from them.
 */
#include "plugin/views/qv_keyboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crypto/openssl_check.hpp"
#include "crypto/secure_buffer.hpp"
#include "platform/foundation/random.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/testing/ui_test_helpers.hpp"
#include "platform/ui/image_view.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_locale.hpp"

namespace {
using platform::Button;
using platform::Rect;

// Each callback becomes one entry: "done", "delete" or the text sent.
struct Recorder : QVKeyboardDelegate {
  std::vector<std::string> calls;
  void doneClick() override { calls.push_back("done"); }
  void textChanged(const std::string& text) override { calls.push_back(text); }
  void deleteClick() override { calls.push_back("delete"); }
};

std::vector<std::shared_ptr<Button>> keys(const QVKeyboard& keyboard) {
  return platform::uitest::findAll<Button>(keyboard.keyboardView());
}

std::shared_ptr<Button> keyAt(const QVKeyboard& keyboard, const Rect& frame) {
  for (auto& key : keys(keyboard)) {
    if (key->frame() == frame) return key;
  }
  return nullptr;
}

// The digits as the keys show them, by position: rows of three, then the bottom middle.
std::string shownOrder(const QVKeyboard& keyboard) {
  std::string order;
  for (int p = 0; p < 10; ++p) {
    const int row = p < 9 ? p / 3 : 3, column = p < 9 ? p % 3 : 1;
    // Keys are found by the frames a 375-point display gives, with thirds of 125. A position with
    // no key there reads as "?".
    const auto key = keyAt(keyboard, {column * 125.0, row * 54.0, 125, 54});
    order += key ? key->currentTitle() : "?";
  }
  return order;
}

std::shared_ptr<Button> keyShowing(const QVKeyboard& keyboard, const std::string& title) {
  for (auto& key : keys(keyboard)) {
    if (key->currentTitle() == title) return key;
  }
  return nullptr;
}

// Digit keys carry their digit as tag, so this also finds the key now showing that digit.
std::shared_ptr<Button> keyTagged(const QVKeyboard& keyboard, int tag) {
  for (auto& key : keys(keyboard)) {
    if (key->tag() == tag) return key;
  }
  return nullptr;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVDataContainer::destory();
    QVLocale::destory();
  }
  void TearDown() override {
    QVDataContainer::destory();
    QVLocale::destory();
  }

  // The mode must be set before setSecurity, which reads it to choose the key set. The delegate is
  // attached first so that every tap is recorded.
  std::shared_ptr<QVKeyboard> secureKeyboard(const char* mode) {
    QVDataContainer::instance()->mMode = mode;
    auto keyboard = QVKeyboard::init();
    keyboard->setMDelegate(recorder);
    keyboard->setSecurity(true);
    return keyboard;
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(KeyboardTest, ShuffleDrawsFromThePoolByModulo) {
  const struct {
    std::vector<std::uint32_t> script;
    std::string order;
  } cases[] = {
      {{0}, "1234567890"},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, "0987654321"},
      // Indices 10 % 10 = 0, 10 % 9 = 1, 10 % 8 = 2, 10 % 7 = 3, 10 % 6 = 4, 10 % 5 = 0, ...
      {{10}, "1357928640"},
      // Indices 5, 3, 7, 3, 3, 0, 3, 0, 1, 0.
      {{0xFFFFFFFFu}, "6405719283"},
  };
  // The script is installed before the keypad is made, so the draws of setSecurity's refresh use
  // it. The order is checked both on screen and in mKeyArray.
  for (const auto& c : cases) {
    platform::setRandom32Script(c.script);
    auto keyboard = secureKeyboard("01");
    EXPECT_EQ(shownOrder(*keyboard), c.order);
    std::string fromArray;
    for (int digit : keyboard->mKeyArray()) fromArray += std::to_string(digit);
    EXPECT_EQ(fromArray, c.order);
  }
}

TEST_F(KeyboardTest, PlainOrderAndRealShufflesArePermutations) {
  auto keyboard = QVKeyboard::init();
  EXPECT_EQ(shownOrder(*keyboard), "1234567890");
  keyboard->setSecurity(true);
  std::vector<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    keyboard->refreshKeyBoard();
    std::string order = shownOrder(*keyboard);
    seen.push_back(order);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "0123456789");
  }
  std::sort(seen.begin(), seen.end());
  // Eight real shuffles must give at least two distinct orders.
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1);
  keyboard->setSecurity(false);
  EXPECT_EQ(shownOrder(*keyboard), "1234567890");
}

TEST_F(KeyboardTest, GeometryByScreen) {
  for (const double longSide : {667.0, 812.0}) {
    SCOPED_TRACE(longSide);
    platform::Device::profile().screenSize = {375, longSide};
    auto keyboard = QVKeyboard::init();
    // 812 is the only long side that gets the 246-point key area.
    const double area = longSide == 812 ? 246 : 216;
    EXPECT_EQ(keyboard->frame(), (Rect{0, 0, 375, area + 35}));
    EXPECT_EQ(keyboard->titleView()->frame(), (Rect{0, 0, 375, 35}));
    EXPECT_EQ(keyboard->keyboardView()->frame(), (Rect{0, 35, 375, area}));

    ASSERT_EQ(keys(*keyboard).size(), 12u);
    for (const auto& key : keys(*keyboard)) {
      EXPECT_EQ(key->frame().width(), 125);
      EXPECT_EQ(key->frame().height(), 54);
      EXPECT_TRUE(key->isExclusiveTouch());
    }
    EXPECT_EQ(keyTagged(*keyboard, QVKeyboard::kDoneTag)->frame(), (Rect{0, 162, 125, 54}));
    EXPECT_EQ(keyShowing(*keyboard, "0")->frame(), (Rect{125, 162, 125, 54}));
    EXPECT_EQ(keyTagged(*keyboard, QVKeyboard::kDeleteTag)->frame(), (Rect{250, 162, 125, 54}));

    std::vector<Rect> lines;
    for (const auto& line : keyboard->rowLines()) {
      EXPECT_EQ(line->superview(), keyboard->keyboardView());
      lines.push_back(line->frame());
    }
    const std::vector<Rect> expected = {{0, 0, 375, 1},   {0, 54, 375, 1},  {0, 108, 375, 1}, {0, 162, 375, 1},
                                        {0, 216, 375, 1}, {125, 0, 1, 217}, {250, 0, 1, 217}};
    EXPECT_EQ(lines, expected);
  }
}

std::string origin(const platform::ImageRef& image) { return image ? image->origin() : "<none>"; }

TEST_F(KeyboardTest, KeysTitleBarAndLinesLook) {
  for (const auto& [language, done] : {std::pair{"zh-Hans-CN", "完成"}, std::pair{"en-US", "Done"}}) {
    SCOPED_TRACE(language);
    platform::Device::profile().preferredLanguages = {language};
    // The locale singleton is dropped after the language changes, so the Done title is looked up
    // again.
    QVLocale::destory();
    auto keyboard = QVKeyboard::init();
    const auto grey = platform::Color::rgb(45, 45, 45);
    EXPECT_EQ(keyboard->titleView()->backgroundColor(), grey);
    EXPECT_EQ(keyboard->keyboardView()->backgroundColor(), grey);
    const auto title = platform::uitest::findFirst<platform::ImageView>(keyboard->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(origin(title->image()), "png:20007");
    // These values are the centre of the 375 × 35 title bar.
    EXPECT_DOUBLE_EQ(title->frame().midX(), 187.5);
    EXPECT_DOUBLE_EQ(title->frame().midY(), 17.5);

    for (const auto& key : keys(*keyboard)) {
      SCOPED_TRACE(key->tag());
      EXPECT_EQ(origin(key->backgroundImageForState(platform::Normal)), "png:20018");
      EXPECT_EQ(origin(key->backgroundImageForState(platform::Highlighted)), "png:20017");
      if (key->tag() < 10) {
        EXPECT_EQ(key->currentTitle(), std::to_string(key->tag()));
        EXPECT_EQ(key->titleLabel().font(), platform::Font::systemFont(30));
        EXPECT_EQ(key->currentTitleColor(), platform::Color::whiteColor());
      }
    }
    const auto doneKey = keyTagged(*keyboard, QVKeyboard::kDoneTag);
    EXPECT_EQ(doneKey->currentTitle(), done);
    EXPECT_EQ(doneKey->titleLabel().font(), platform::Font::boldSystemFont(18));
    EXPECT_EQ(doneKey->currentTitleColor(), platform::Color::whiteColor());
    EXPECT_EQ(origin(keyTagged(*keyboard, QVKeyboard::kDeleteTag)->imageForState(platform::Normal)), "png:20006");
    for (const auto& line : keyboard->rowLines()) EXPECT_EQ(line->backgroundColor(), platform::Color::rgb(60, 60, 60));
  }
}


TEST_F(KeyboardTest, KeySetByMode) {
  const struct {
    const char* mode;
    std::int32_t keySet;
  } cases[] = {{"00", 8}, {"95", 8}, {"01", 5}, {"02", 6}, {"98", 6}, {"99", 6}, {"CF", 6}, {"", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(secureKeyboard(c.mode)->pinBlockTool()->keySet(), c.keySet);
  }
  // An absent mode gives the same key set as the empty one.
  QVDataContainer::instance()->mMode.reset();
  auto keyboard = QVKeyboard::init();
  keyboard->setSecurity(true);
  EXPECT_EQ(keyboard->pinBlockTool()->keySet(), 6);
}

// The PIN block without a card number is the PIN field, so it shows the stored digits.
std::string storedPin(QVKeyboard& keyboard, const char* privateKey) {
  // The empty card number asks for the bare PIN field.
  const auto message = keyboard.getMessage("");
  if (!message) return "<none>";
  const auto& key = crypto::check::RsaTestKey::fromFile(std::string("testing/keys/keypad/") + privateKey + ".pem");
  const auto block = key.decrypt(crypto::check::fromHex(*message));
  if (!block || block->size() != 8) return "<bad block>";
  const std::string hex = crypto::check::hex(*block);
  // The first byte gives the digit count, and that many hex digits follow. PIN "09" reads as count
  // 02 followed by "09", and an emptied store gives "".
  return hex.substr(2, std::size_t(std::stoi(hex.substr(0, 2), nullptr, 16)));
}

// A reshuffle moves the digits over the keys: each key then shows the digit it sends, in
// the order drawn, and the keypad keeps twelve keys and seven separators.
TEST_F(KeyboardTest, RefreshReshufflesTheDigitsOverTheKeys) {
  auto keyboard = secureKeyboard("01");
  // There are twenty draws: the first ten give the first refresh the plain order, and the last ten
  // give the second refresh 0987654321.
  platform::setRandom32Script({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  keyboard->refreshKeyBoard();
  const std::array<int, 10> inOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  EXPECT_EQ(keyboard->mKeyArray(), inOrder);
  keyboard->refreshKeyBoard();
  const std::array<int, 10> drawn = {0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(keyboard->mKeyArray(), drawn);
  EXPECT_EQ(keys(*keyboard).size(), 12u);
  // Twelve keys and seven lines: a refresh adds no views.
  EXPECT_EQ(keyboard->keyboardView()->subviews().size(), 12u + 7u);
  for (int position = 0; position < 10; ++position) {
    const auto key = keyShowing(*keyboard, std::to_string(drawn[static_cast<std::size_t>(position)]));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->tag(), drawn[static_cast<std::size_t>(position)]);
    const int row = position < 9 ? position / 3 : 3, column = position < 9 ? position % 3 : 1;
    EXPECT_EQ(key->frame().x(), column * keyboard->frame().width() / 3);
    EXPECT_EQ(key->frame().y(), row * QVKeyboard::kKeyHeight);
  }
  ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, "0")));
  ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, "9")));
  // Taps go by shown title, so the store receives the digits the keys display.
  EXPECT_EQ(storedPin(*keyboard, "pin-block-a"), "09");
}

TEST_F(KeyboardTest, SecureTapsStoreTheShownDigitAndSendStars) {
  // This script shows 4273096185, but the taps below find keys by title, so the order only moves
  // where they are.
  platform::setRandom32Script({3, 1, 4, 1, 5, 9, 2, 6, 5, 3});
  auto keyboard = secureKeyboard("00");
  for (const char* digit : {"7", "0", "7", "1"}) ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, digit)));
  ASSERT_TRUE(platform::uitest::tap(keyTagged(*keyboard, QVKeyboard::kDeleteTag)));
  for (const char* digit : {"9", "4", "8", "5"}) ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, digit)));
  ASSERT_TRUE(platform::uitest::tap(keyTagged(*keyboard, QVKeyboard::kDoneTag)));

  // Every secure digit reaches the cell as "*", and delete and done pass through in tap order.
  const std::vector<std::string> calls = {"*", "*", "*", "*", "delete", "*", "*", "*", "*", "done"};
  EXPECT_EQ(recorder->calls, calls);
  // Seven digits survive the delete; the store keeps the first six.
  EXPECT_EQ(storedPin(*keyboard, "pin-block-b"), "707948");

  // A refresh reshuffles but keeps the keystrokes.
  keyboard->refreshKeyBoard();
  EXPECT_EQ(storedPin(*keyboard, "pin-block-b"), "707948");
  keyboard->cleanSecurity();
  EXPECT_EQ(storedPin(*keyboard, "pin-block-b"), "");
}

// Sizes of the buffers wiped while a tap runs.
std::vector<std::size_t> gWiped;
void recordWipe(const void*, std::size_t n) { gWiped.push_back(n); }

// The typed digit is handed to the store only from wiped storage: its one character and
// terminator are wiped once per secure tap, and a plain tap keeps no secret.
TEST_F(KeyboardTest, SecureDigitTextIsWipedAfterEachTap) {
  static_assert(!std::is_default_constructible_v<QVKeyboard>, "only init() makes a keypad");
  static_assert(!std::is_default_constructible_v<QVPasskey<QVKeyboard>>);
  auto secure = secureKeyboard("01");
  auto plain = QVKeyboard::init();
  plain->setMDelegate(recorder);
  // The observer is installed only around the tap, so wipes done while making the keypad are not
  // counted. A size of 2 is one digit plus its terminator.
  const auto digitWipes = [](const std::shared_ptr<QVKeyboard>& keyboard, const char* digit) {
    gWiped.clear();
    crypto::setWipeObserver(recordWipe);
    const bool tapped = platform::uitest::tap(keyShowing(*keyboard, digit));
    crypto::setWipeObserver(nullptr);
    EXPECT_TRUE(tapped) << digit;
    return std::count(gWiped.begin(), gWiped.end(), std::size_t{2});
  };
  for (const char* digit : {"4", "0", "9"}) {
    EXPECT_EQ(digitWipes(secure, digit), 1) << digit;
    EXPECT_EQ(digitWipes(plain, digit), 0) << digit;
  }
  EXPECT_EQ(storedPin(*secure, "pin-block-a"), "409");
}

// The delete comes first, on an empty store. The cell still gets it, and the store holds only the
// later digit.
TEST_F(KeyboardTest, DeleteOnEmptySecureStoreStillReachesTheCell) {
  auto keyboard = secureKeyboard("01");
  ASSERT_TRUE(platform::uitest::tap(keyTagged(*keyboard, QVKeyboard::kDeleteTag)));
  ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, "3")));
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"delete", "*"}));
  EXPECT_EQ(storedPin(*keyboard, "pin-block-a"), "3");
}

TEST_F(KeyboardTest, PlainTapsSendDigitsAndStoreNothing) {
  auto keyboard = QVKeyboard::init();
  keyboard->setMDelegate(recorder);
  for (const char* digit : {"5", "0"}) ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, digit)));
  ASSERT_TRUE(platform::uitest::tap(keyTagged(*keyboard, QVKeyboard::kDeleteTag)));
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"5", "0", "delete"}));
  EXPECT_FALSE(keyboard->getMessage("").has_value());
  EXPECT_FALSE(keyboard->getPayData().has_value());

  // Secure mode switched off keeps the store but types plainly again.
  QVDataContainer::instance()->mMode = "01";
  keyboard->setSecurity(true);
  ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, "2")));
  keyboard->setSecurity(false);
  ASSERT_TRUE(platform::uitest::tap(keyShowing(*keyboard, "4")));
  EXPECT_EQ(recorder->calls.back(), "4");
  EXPECT_EQ(storedPin(*keyboard, "pin-block-a"), "2");
}

// Turned, the keypad spans the new width (it kept its portrait width, the keys on the
// left and a gap on the right), each key in its place of the order; turned back, every
// key is where it was.
TEST_F(KeyboardTest, RotationLetsTheKeysSpanTheTurnedScreenAndKeepsTheirOrder) {
  auto keyboard = QVKeyboard::init();
  keyboard->setSecurity(true);
  const auto before = keys(*keyboard);
  std::vector<Rect> keyFrames;
  for (const auto& key : before) keyFrames.push_back(key->frame());
  // Each pair is the size set before the turn and the width the bars should reach. The second pair
  // turns the keypad back to 375.
  for (const auto& [size, width] : {std::pair{platform::Size{667, 375}, 667.0}, std::pair{platform::Size{375, 667}, 375.0}}) {
    QVDataContainer::instance()->toRotationSize = size;
    keyboard->willRotateToInterfaceOrientation(platform::Orientation::LandscapeLeft, 0.3);
    EXPECT_DOUBLE_EQ(keyboard->titleView()->frame().width(), width);
    EXPECT_DOUBLE_EQ(keyboard->keyboardView()->frame().width(), width);
    EXPECT_DOUBLE_EQ(keyboard->titleView()->subviews().front()->center().x, width / 2) << "the title's picture off centre";
    const double third = width / 3;
    for (std::size_t i = 0; i < before.size(); ++i) {
      const Rect& was = keyFrames[i];
      const Rect now = before[i]->frame();
      // Each key keeps its column, rounded from its portrait x by 125, and takes a third of the
      // new width.
      EXPECT_DOUBLE_EQ(now.x(), std::round(was.x() / 125) * third) << "key " << before[i]->tag();
      EXPECT_DOUBLE_EQ(now.width(), third);
      EXPECT_EQ(now.y(), was.y());
      EXPECT_EQ(now.height(), was.height());
    }
    for (const auto& line : keyboard->rowLines()) {
      if (line->frame().width() > 1) {
        EXPECT_DOUBLE_EQ(line->frame().width(), width);
      } else {
        EXPECT_TRUE(line->frame().x() == third || line->frame().x() == 2 * third) << line->frame().x();
      }
    }
    // A reshuffle while turned (the PIN field gaining focus) leaves every key and
    // separator of the key area where the turn put it.
    std::vector<Rect> turned;
    // Subviews are compared in order, before and after the reshuffle, so both keys and lines must
    // be unmoved.
    for (const auto& view : keyboard->keyboardView()->subviews()) turned.push_back(view->frame());
    keyboard->refreshKeyBoard();
    std::vector<Rect> reshuffled;
    for (const auto& view : keyboard->keyboardView()->subviews()) reshuffled.push_back(view->frame());
    EXPECT_EQ(reshuffled, turned);
  }
}

}  // namespace
