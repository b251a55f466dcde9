/*
 * Checks the hex helpers, SessionCipher and the built-in key holder against independent
 * references. 3DES results are compared with OpenSSL through the check helpers, and RSA results
 * with a test key's private operations. Each test builds its own ciphers, so no cipher state
 * carries from one test to the next. The three globals below are used only by the destruction
 * test, which fills them through observeWipe while the process-wide wipe observer is installed
 * around one explicit destructor call.
 */
#include "crypto/session_cipher.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/des.hpp"
#include "crypto/hex.hpp"
#include "crypto/openssl_check.hpp"
#include "crypto/proguard_util.hpp"
#include "platform/foundation/random.hpp"

namespace crypto {
namespace {
using check::Bytes;

// Two 8-byte halves, K1 = 0123456789ABCDEF and K2 = FEDCBA9876543210; the other key used below
// swaps them, giving a different key of the same length.
const std::string kKey = "0123456789ABCDEFFEDCBA9876543210";

std::string hexOf(const SecureBytes& b) { return check::hex(Bytes(b.begin(), b.end())); }

// What a zero-padded two-key 3DES-ECB encryption looks like to OpenSSL.
std::string sslEncryptText(const std::string& keyHex, const std::string& text) {
  Bytes data(text.begin(), text.end());
  // Rounds up to whole blocks by a different formula than the cipher's own, so the two are checked
  // against each other: 5 bytes give (5 + 7) / 8 * 8 = 8, 0 stays 0 and 8 stays 8.
  data.resize((data.size() + 7) / 8 * 8, 0);
  return check::hex(check::sslTripleDesEcb(check::fromHex(keyHex), data, true));
}

TEST(HexTest, UppercaseOutLenientIn) {
  const Bytes bytes = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(bytesToHexUpper(bytes).view(), "00ABFF");
  EXPECT_EQ(bytesToHexUpper({}).view(), "");
  struct Case {
    const char* text;
    const char* bytes;
  };
  // hexToBytes takes either case and odd lengths (ABC gives the bytes AB C0, the last nibble
  // padded with zero), and characters outside hex still yield a byte rather than a failure; these
  // rows pin down exactly which bytes.
  const Case cases[] = {
      {"00abFF", "00ABFF"}, {"ABC", "ABC0"}, {"", ""}, {"1G", "17"}, {"G1", "01"}, {"zz", "0A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hexOf(hexToBytes(c.text)), c.bytes);
  }
}

TEST(SessionCipherTest, KeysAreGeneratedFromTheRandomSourceAndInstalledOnlyWhole) {
  SessionCipher cipher;
  const SecureString first = cipher.generateKey(), second = cipher.generateKey();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.view().find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
  EXPECT_NE(first.view(), second.view());
  EXPECT_FALSE(cipher.hasKey()) << "generating does not install";

  // A fixed source writing 0xA0 + i into byte i, so the 16 key bytes are A0 through AF and the
  // expected text is known.
  platform::setRandomSource([](std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(0xA0 + i);
  });
  EXPECT_EQ(cipher.generateKey().view(), "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");

  cipher.setKey(kKey);
  const std::string before = *cipher.encrypt("probe");
  // 31 and 33 characters both fail setKey's exact-length check, so the key installed before stays
  // in use.
  cipher.setKey(kKey.substr(0, 31));
  cipher.setKey(kKey + "0");
  EXPECT_EQ(*cipher.encrypt("probe"), before) << "texts of other lengths leave the key alone";
  cipher.setKey("FEDCBA98765432100123456789ABCDEF");
  EXPECT_EQ(*cipher.encrypt("probe"), sslEncryptText("FEDCBA98765432100123456789ABCDEF", "probe"));
}

TEST(SessionCipherTest, EncryptPadsWithZerosToWholeBlocks) {
  SessionCipher cipher;
  EXPECT_FALSE(cipher.encrypt("text").has_value()) << "no key installed";
  EXPECT_FALSE(cipher.decrypt("0123456789ABCDEF").has_value());
  cipher.setKey(kKey);
  struct Case {
    std::string text;
    std::size_t hexLength;
  };
  // Lengths 0, 7, 8, 9 and 14 bytes: 0 makes no block, 7 and 8 one block (16 hex), 9 and the
  // 14-byte command two blocks (32 hex).
  const Case cases[] = {{"", 0}, {"1234567", 16}, {"12345678", 16}, {"123456789", 32}, {"{\"cmd\":\"init\"}", 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> hex = cipher.encrypt(c.text);
    ASSERT_TRUE(hex.has_value());
    EXPECT_EQ(hex->size(), c.hexLength);
    EXPECT_EQ(*hex, sslEncryptText(kKey, c.text));
    // Empty text enciphers to empty hex, which decrypt refuses, so the round trip is only checked
    // for non-empty text.
    if (!c.text.empty()) {
      EXPECT_EQ(cipher.decrypt(*hex)->view(), c.text);
      std::string lower = *hex;
      for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(cipher.decrypt(lower)->view(), c.text) << "lowercase hex deciphers too";
    }
  }
}

TEST(SessionCipherTest, DecryptRejectsPartialBlocksAndSetsNothing) {
  SessionCipher cipher;
  cipher.setKey(kKey);
  // Hex lengths 0, 8, 24 and 15 are empty or not a multiple of 16, so each is refused before
  // anything is deciphered.
  for (const std::string& hex : {std::string(), std::string(8, 'A'), std::string(24, 'A'), std::string(15, 'A')}) {
    SCOPED_TRACE(hex.size());
    EXPECT_FALSE(cipher.decrypt(hex).has_value());
  }
  // A wrong key is no error: the text comes out garbled.
  const std::string hex = *cipher.encrypt("attack at dawn");
  SessionCipher other;
  other.setKey("FEDCBA98765432100123456789ABCDEF");
  const std::optional<SecureString> garbled = other.decrypt(hex);
  ASSERT_TRUE(garbled.has_value());
  EXPECT_NE(garbled->view(), "attack at dawn");
}

TEST(SessionCipherTest, RsaWrapsForTheServerAndRecoversSignedDigests) {
  const auto& key = check::RsaTestKey::get(2048);
  SessionCipher cipher;
  const std::string sessionKey = "00112233445566778899AABBCCDDEEFF";
  EXPECT_FALSE(cipher.rsaEncrypt(sessionKey).has_value()) << "no public key installed";
  cipher.setPublicKey(key.modulusDecimal());

  const std::optional<std::string> wrapped = cipher.rsaEncrypt(sessionKey);
  ASSERT_TRUE(wrapped.has_value());
  // A 2048-bit modulus is 256 bytes, so the wrapped block is 512 hex characters.
  EXPECT_EQ(wrapped->size(), 512u);
  EXPECT_EQ(wrapped->find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(key.decrypt(check::fromHex(*wrapped)), check::fromHex(sessionKey));
  // 492 hex characters are 246 bytes, one more than 256 - 11 = 245.
  EXPECT_FALSE(cipher.rsaEncrypt(std::string(492, 'A')).has_value()) << "246 bytes do not fit k - 11";

  // Builds a type-01 block by hand (00 01, then 256 - 3 - m bytes of FF, then 00, then the m-byte
  // message) and applies the private key, as a signer would; a 20-byte digest gets 233 FF bytes.
  auto signBlock = [&](const Bytes& message) {
    Bytes block = {0x00, 0x01};
    block.insert(block.end(), 256 - 3 - message.size(), 0xFF);
    block.push_back(0x00);
    block.insert(block.end(), message.begin(), message.end());
    return check::hex(key.privateRaw(block));
  };
  const Bytes digest = check::sslSha1(Bytes{'s', 'i', 'g', 'n'});
  EXPECT_EQ(cipher.rsaDecrypt(signBlock(digest)), check::hex(digest));
  EXPECT_FALSE(cipher.rsaDecrypt(signBlock({})).has_value()) << "an empty message counts as failure";
  EXPECT_FALSE(cipher.rsaDecrypt(*wrapped).has_value()) << "a type-02 block is no signature";
}

// The converted key is held beside its text: another text replaces it, and a text that
// is no key leaves none behind, never the previous one (in this cipher or the next).
TEST(SessionCipherTest, ANewPublicKeyReplacesTheHeldOne) {
  const auto& first = check::RsaTestKey::get(2048);
  const auto& second = check::RsaTestKey::get(1024);
  const std::string sessionKey = "00112233445566778899AABBCCDDEEFF";
  SessionCipher cipher;
  cipher.setPublicKey(first.modulusDecimal());
  ASSERT_TRUE(cipher.rsaEncrypt(sessionKey).has_value());

  cipher.setPublicKey(second.modulusDecimal());
  const std::optional<std::string> wrapped = cipher.rsaEncrypt(sessionKey);
  ASSERT_TRUE(wrapped.has_value());
  // A 1024-bit modulus is 128 bytes, so 256 hex characters show that the second key replaced the
  // first.
  EXPECT_EQ(wrapped->size(), 256u) << "wrapped under the 1024-bit key";
  EXPECT_EQ(second.decrypt(check::fromHex(*wrapped)), check::fromHex(sessionKey));

  // A text with a non-digit is still stored, so hasPublicKey reports true, but no key is made from
  // it and rsaEncrypt fails instead of falling back to the previous key.
  cipher.setPublicKey("12x4");
  EXPECT_TRUE(cipher.hasPublicKey());
  EXPECT_FALSE(cipher.rsaEncrypt(sessionKey).has_value()) << "a text that is no number wraps nothing";
  // The held text differs, so the key is looked up again and the first modulus works once more.
  cipher.setPublicKey(first.modulusDecimal());
  const std::optional<std::string> again = cipher.rsaEncrypt(sessionKey);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(first.decrypt(check::fromHex(*again)), check::fromHex(sessionKey));

  // Each cipher holds its own key, whatever text another cipher is given meanwhile.
  SessionCipher other;
  other.setPublicKey(first.modulusDecimal());
  cipher.setPublicKey(second.modulusDecimal());
  const std::optional<std::string> others = other.rsaEncrypt(sessionKey);
  ASSERT_TRUE(others.has_value());
  EXPECT_EQ(first.decrypt(check::fromHex(*others)), check::fromHex(sessionKey));

  // Past as many other texts as a process keeps, the key is made again, the same.
  for (const char* text : {"1x", "2x", "3x", "4x", "5x"}) other.setPublicKey(text);
  other.setPublicKey(first.modulusDecimal());
  const std::optional<std::string> remade = other.rsaEncrypt(sessionKey);
  ASSERT_TRUE(remade.has_value());
  EXPECT_EQ(first.decrypt(check::fromHex(*remade)), check::fromHex(sessionKey));
}

// The watched object, its bytes at the last wipe inside it, and whether any such wipe happened;
// filled only while observeWipe is installed.
const SessionCipher* g_watched = nullptr;
std::vector<std::uint8_t> g_snapshot;
bool g_keyWiped = false;

// Looks at the whole cipher object at the moment its key text is wiped.
void observeWipe(const void* p, std::size_t n) {
  const auto* object = reinterpret_cast<const std::uint8_t*>(g_watched);
  const auto* wiped = static_cast<const std::uint8_t*>(p);
  // Only wipes lying wholly inside the watched object count, and wipes elsewhere, such as of freed
  // heap buffers, are ignored. Each wipe that counts overwrites the snapshot, so it ends up
  // showing the object as it stood at the last one.
  if (wiped < object || wiped + n > object + sizeof(SessionCipher)) return;
  g_keyWiped = true;
  g_snapshot.assign(object, object + sizeof(SessionCipher));
}

TEST(SessionCipherTest, DestructionWipesTheKeyTextAndItsSchedule) {
  // The cipher lives in separate storage so its bytes can still be read after the destructor runs;
  // the unique_ptr frees that storage, not the destructor.
  auto storage = std::make_unique<std::aligned_storage_t<sizeof(SessionCipher), alignof(SessionCipher)>>();
  auto* cipher = new (storage.get()) SessionCipher;
  cipher->setKey(kKey);
  ASSERT_TRUE(cipher->encrypt("x").has_value());
  const auto* raw = reinterpret_cast<const std::uint8_t*>(storage.get());
  // The key text has to be present before destruction, or its absence afterwards would prove
  // nothing.
  ASSERT_NE(std::search(raw, raw + sizeof(SessionCipher), kKey.begin(), kKey.end()), raw + sizeof(SessionCipher));
  // The subkeys of K1 as the cipher keeps them while the key lives.
  const SecureBytes keyBytes = hexToBytes(kKey);
  // Derives K1's encryption subkeys independently; finding their bytes in the object shows the
  // schedule is held inside it, where the destructor has to wipe it.
  desKeySchedule k1;
  desSetKey(std::span<const std::uint8_t, 8>(keyBytes.data(), 8), DesDirection::encrypt, k1);
  const auto* subkeys = reinterpret_cast<const std::uint8_t*>(k1.words.data());
  const std::vector<std::uint8_t> schedule(subkeys, subkeys + sizeof(k1.words));
  ASSERT_NE(std::search(raw, raw + sizeof(SessionCipher), schedule.begin(), schedule.end()), raw + sizeof(SessionCipher));

  g_watched = cipher;
  setWipeObserver(observeWipe);
  // The observer is process-wide, so it is installed just around the destructor and cleared before
  // any other wipe can reach it.
  cipher->~SessionCipher();
  setWipeObserver(nullptr);
  ASSERT_TRUE(g_keyWiped);
  EXPECT_EQ(std::search(g_snapshot.begin(), g_snapshot.end(), kKey.begin(), kKey.end()), g_snapshot.end())
      << "the key text survived in the object";
  EXPECT_EQ(std::search(g_snapshot.begin(), g_snapshot.end(), schedule.begin(), schedule.end()), g_snapshot.end())
      << "the key's schedule survived in the object";
}

TEST(QVPProguardUtilTest, EnciphersUnderTheBuiltInKeyOfTheDeployment) {
  const std::string builtIn = check::profileBuiltInKey();
  // Variant 0 derives the same key text the check helper reports; variant 1 derives none, so it
  // also cannot encipher.
  const QVPProguardUtil holder(0);
  ASSERT_TRUE(holder.derive().has_value());
  EXPECT_EQ(holder.derive()->view(), builtIn);

  const std::string text = "https://sandbox.qvpay.test/gateway";
  const std::optional<std::string> hex = holder.encrypt(text);
  ASSERT_TRUE(hex.has_value());
  EXPECT_EQ(*hex, sslEncryptText(builtIn, text));
  EXPECT_EQ(holder.decrypt(*hex)->view(), text);
  SessionCipher cipher;
  cipher.setKey(builtIn);
  // A plain SessionCipher given the derived key deciphers the holder's output, so the holder
  // enciphers exactly as such a cipher would.
  EXPECT_EQ(cipher.decrypt(*hex)->view(), text);

  EXPECT_FALSE(holder.decrypt("").has_value());
  // 17 hex characters are not a multiple of 16, so decrypt refuses them.
  EXPECT_FALSE(holder.decrypt(hex->substr(0, 17)).has_value());
  EXPECT_FALSE(QVPProguardUtil(1).derive().has_value()) << "only variant 0 has a key";
  EXPECT_FALSE(QVPProguardUtil(1).encrypt(text).has_value());
}

}  // namespace
}  // namespace crypto
