/*
 * Checks the keypad's store and tool against references built apart from them: a format 0 PIN
 * block computed on 64-bit words, OpenSSL triple-DES and SHA-1, and RSA test keys from PEM files
 * whose private halves decipher the tool's outputs. One test swaps the platform random source to
 * fix the store's key and restores it once the store is built. Another installs an edited
 * deployment profile to see in how many pieces the PIN-block key may come, then resets it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/openssl_check.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/random.hpp"
#include "plugin/views/qv_password_tool.hpp"

namespace {
using crypto::check::Bytes;
using crypto::check::RsaTestKey;

// Loads a test key by name from testing/keys/keypad/, e.g. "pin-block-a" reads
// testing/keys/keypad/pin-block-a.pem.
const RsaTestKey& keypadKey(const char* name) {
  return RsaTestKey::fromFile(std::string("testing/keys/keypad/") + name + ".pem");
}

// Format 0 by arithmetic on 64-bit words, apart from the code under test's text handling.
std::string referenceBlock(const std::string& card, const std::string& pin) {
  // The last character is taken as the check digit and dropped; an empty card gives an empty body,
  // so the PAN word stays 0.
  std::string body = card.empty() ? "" : card.substr(0, card.size() - 1);
  if (body.size() > 12) body = body.substr(body.size() - 12);
  std::uint64_t pan = 0;
  // Each decimal digit becomes one hex nibble. For card 6225881234567890 the last 12 body digits
  // "588123456789" give 0x588123456789.
  for (char c : body) pan = pan * 16 + std::uint64_t(c - '0');
  // The field starts with the PIN length as its first nibble. The leading format nibble 0 comes
  // from the 16-digit zero-padded print below.
  std::uint64_t field = pin.size();
  for (char c : pin) field = field * 16 + std::uint64_t(c - '0');
  // F fills the field out to 14 nibbles after the length. For PIN 123456 the field is
  // 0x06123456FFFFFFFF, and XOR with 0x588123456789 gives 06126CD7DCBA9876, the first case below.
  for (std::size_t i = pin.size(); i < 14; ++i) field = field * 16 + 0xF;
  char out[17];
  std::snprintf(out, sizeof out, "%016llX", static_cast<unsigned long long>(field ^ pan));
  return out;
}

// Each case must match the reference; cases with a hand-worked block must also match that text.
// Cards of 12, 13 and 19 digits, a lone check digit and an empty PIN test the edges of the PAN and
// PIN fields.
TEST(PinBlock, FormatZeroOfCardAndPin) {
  struct Case {
    std::string card, pin, block;  // worked by hand; empty: the rule alone
  };
  const std::vector<Case> cases = {
      {"6225881234567890", "123456", "06126CD7DCBA9876"},
      {"4000001234562000", "12345", "0512345EDCBA9DFF"},
      {"", "123456", "06123456FFFFFFFF"},
      {"123456789012", "1234", "041235DCBA9876FE"},  // 12 digits: '0' then the first 11
      {"4111111111111", "9876", ""},                 // 13 digits
      {"6212345678901234567", "135790", ""},         // 19 digits
      {"7", "24680", ""},                            // only a check digit
      {"62258812", "", ""},
      {"6225881234567890", "123456789012", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card + " / " + c.pin);
    const auto block = QVPPasswordUtil::pinBlock(c.card, c.pin);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->view(), referenceBlock(c.card, c.pin));
    if (!c.block.empty()) {
      EXPECT_EQ(block->view(), c.block);
    }
  }
  // Thirteen PIN digits exceed the twelve the format holds, so no block is made.
  EXPECT_FALSE(QVPPasswordUtil::pinBlock("6225881234567890", "1234567890123").has_value());
}

// The stubbed source must be asked for exactly 16 bytes, one two-key triple-DES key. It is reset
// right after construction so that nothing else draws these fixed bytes.
TEST(PasswordStore, EntriesAreTripleDesOfEachDigitUnderTheStoreKey) {
  Bytes key(16);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0x31 + 7 * i);
  platform::setRandomSource([&](std::uint8_t* out, std::size_t n) {
    ASSERT_EQ(n, key.size());
    std::copy(key.begin(), key.end(), out);
  });
  QVPPasswordUtil store;
  platform::resetRandomSource();

  const std::string typed = "3141592";
  // Seven digits are typed but the store keeps six, so the seventh is dropped and lastIndex is 5.
  for (char digit : typed) store.encryptText(std::string(1, digit));
  ASSERT_EQ(store.entries().size(), 6u);
  EXPECT_EQ(store.lastIndex(), 5);
  for (std::size_t i = 0; i < 6; ++i) {
    // Each entry must be one 8-byte ECB block: the digit's byte followed by seven zero bytes.
    Bytes block(8, 0);
    block[0] = std::uint8_t(typed[i]);
    EXPECT_EQ(store.entries()[i], crypto::check::hex(crypto::check::sslTripleDesEcb(key, block, true))) << i;
  }
}

// Two stores draw separate random keys, so the same digit enciphers differently. One entry is 16
// hex characters, a single 8-byte block.
TEST(PasswordStore, EachStoreDrawsItsOwnKey) {
  QVPPasswordUtil first, second;
  first.encryptText("7");
  second.encryptText("7");
  ASSERT_EQ(first.entries().size(), 1u);
  EXPECT_EQ(first.entries()[0].size(), 16u);
  EXPECT_NE(first.entries()[0], second.entries()[0]);
}

// The PIN block without a card number is the PIN field itself, so deciphering it shows
// exactly which digits the store holds.
TEST(PasswordStore, EditsShowInThePinBlock) {
  struct Case {
    const char* name;
    // Key set 5 below uses the "pin-block-a" key that deciphers the message.
    std::vector<std::string> taps;  // "<" deletes, "C" cleans
    std::string held;
  };
  const std::vector<Case> cases = {
      {"seven taps keep six", {"1", "2", "3", "4", "5", "6", "7"}, "123456"},
      {"two deletes after four", {"1", "2", "3", "4", "<", "<"}, "12"},
      {"delete on empty", {"<", "5", "<", "<", "8"}, "8"},
      {"clean then type", {"9", "9", "9", "C", "7", "8"}, "78"},
      {"clean", {"1", "2", "C"}, ""},
      {"room again after delete", {"1", "2", "3", "4", "5", "6", "<", "0", "9"}, "123450"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "delete on empty" shows that a delete with nothing stored does nothing, and the last case
    // shows that a delete makes room under the six-entry cap again.
    QVPasswordTool tool(5);
    for (const auto& tap : c.taps) {
      if (tap == "<") tool.deleteEncrypted();
      else if (tap == "C") tool.cleanSecurity();
      else tool.encryptText(tap);
    }
    EXPECT_EQ(tool.store().lastIndex(), int(c.held.size()) - 1);
    // An empty card makes the PAN field all zero, so the deciphered block is the PIN field itself.
    const auto message = tool.getMessage("");
    ASSERT_TRUE(message.has_value());
    const auto plain = keypadKey("pin-block-a").decrypt(crypto::check::fromHex(*message));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(crypto::check::hex(*plain), referenceBlock("", c.held));
  }
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// SHA-1 of the joined uppercase hex SHA-1 texts of the digits, by OpenSSL.
Bytes referencePayDigest(const std::string& digits) {
  std::string joined;
  for (char d : digits) joined += crypto::check::hex(crypto::check::sslSha1(Bytes{std::uint8_t(d)}));
  return crypto::check::sslSha1(bytesOf(joined));
}

TEST(PasswordTool, OutputsDecipherWithTheKeySetsPrivateKeys) {
  struct Case {
    std::int32_t keySet;
    const char* payKey;
    const char* pinKey;
  };
  // Key sets 5 and 6 must give the same group's keys, and 8 the other group's.
  const std::vector<Case> cases = {{5, "pay-data-a", "pin-block-a"},
                                   {6, "pay-data-a", "pin-block-a"},
                                   {8, "pay-data-b", "pin-block-b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keySet);
    EXPECT_EQ(QVPasswordTool(c.keySet).payDataKey(), keypadKey(c.payKey).modulusDecimal());
    EXPECT_EQ(QVPasswordTool(c.keySet).messageKey(), keypadKey(c.pinKey).modulusDecimal());
    for (const std::string digits : {"", "12", "123456"}) {
      SCOPED_TRACE(digits);
      QVPasswordTool tool(c.keySet);
      for (char d : digits) tool.encryptText(std::string(1, d));

      const auto payData = tool.getPayData();
      ASSERT_TRUE(payData.has_value());
      // The 512 hex characters are 256 bytes, the size of the test moduli.
      EXPECT_EQ(payData->size(), 512u);
      const auto digest = keypadKey(c.payKey).decrypt(crypto::check::fromHex(*payData));
      ASSERT_TRUE(digest.has_value());
      EXPECT_EQ(*digest, referencePayDigest(digits));

      const auto message = tool.getMessage("6225881234567890");
      ASSERT_TRUE(message.has_value());
      EXPECT_EQ(message->size(), 512u);
      const auto block = keypadKey(c.pinKey).decrypt(crypto::check::fromHex(*message));
      ASSERT_TRUE(block.has_value());
      EXPECT_EQ(crypto::check::hex(*block), referenceBlock("6225881234567890", digits));
    }
  }
}

// The deployment's PIN-block key regrouped into `count` pieces of the same joined text.
platform::Json regrouped(const platform::Json& pieces, std::size_t count) {
  std::string joined;
  for (const auto& piece : pieces) joined += piece.get<std::string>();
  platform::Json out = platform::Json::array();
  // Ceiling division. A length that does not split evenly can give fewer than count pieces, which
  // the size assertion below catches.
  const std::size_t step = (joined.size() + count - 1) / count;
  for (std::size_t at = 0; at < joined.size(); at += step) out.push_back(joined.substr(at, step));
  return out;
}

TEST(PasswordTool, PinBlockKeyIsTakenOnlyFromSixPieces) {
  const platform::Json original = platform::deployProfile();
  const platform::Json& pieces = original["keypad"]["pinBlockModulusA"];
  ASSERT_TRUE(pieces.is_array());
  ASSERT_EQ(pieces.size(), 6u);
  const std::string modulus = keypadKey("pin-block-a").modulusDecimal();
  // A count of 6 rebuilds the original grouping, since joining then splitting keeps the same text.
  // Every other count must be refused.
  for (std::size_t count : {6u, 1u, 5u, 7u, 12u}) {
    SCOPED_TRACE(count);
    platform::Json profile = original;
    profile["keypad"]["pinBlockModulusA"] = regrouped(pieces, count);
    ASSERT_EQ(profile["keypad"]["pinBlockModulusA"].size(), count);
    platform::installDeployProfile(profile);
    // A new tool is made each round because a tool caches the PIN-block key it has deciphered.
    QVPasswordTool tool(5);
    tool.encryptText("1");
    if (count == 6) {
      EXPECT_EQ(tool.messageKey(), modulus);
      EXPECT_TRUE(tool.getMessage("").has_value());
    } else {
      EXPECT_FALSE(tool.messageKey().has_value());
      EXPECT_FALSE(tool.getMessage("").has_value());
    }
    EXPECT_TRUE(tool.getPayData().has_value()) << "the pay-data key is held whole";
    EXPECT_TRUE(tool.canGivePayData());
  }
  platform::resetDeployProfile();
}

TEST(PasswordTool, KeySetsWithoutKeysGiveNoOutput) {
  // Only 5, 6 and 8 map to key groups, so each of these gets no keys and no outputs.
  for (std::int32_t keySet : {-1, 0, 1, 2, 4, 7, 9}) {
    SCOPED_TRACE(keySet);
    QVPasswordTool tool(keySet);
    tool.encryptText("1");
    EXPECT_FALSE(tool.payDataKey().has_value());
    EXPECT_FALSE(tool.messageKey().has_value());
    EXPECT_FALSE(tool.getPayData().has_value());
    EXPECT_FALSE(tool.canGivePayData());
    EXPECT_FALSE(tool.getMessage("6225881234567890").has_value());
  }
}

}  // namespace
