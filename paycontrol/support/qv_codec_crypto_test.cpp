// Digests, triple DES and RSA of the codec, checked against OpenSSL and the sandbox
// server keys (the private halves under testing/keys/paycontrol/).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>

#include "paycontrol/support/qv_codec_util.hpp"
#include "paycontrol/support/server_key_holder.hpp"

namespace paycontrol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// This gives uppercase hex through the codec under test, so OpenSSL results compare as text with
// the codec's outputs.
std::string hex(const Bytes& bytes) { return QVCodecUtil::hexEncodeString({reinterpret_cast<const char*>(bytes.data()), bytes.size()}); }

Bytes unhex(std::string_view text) {
  Bytes out;
  // Each pair of characters becomes one byte, and an odd trailing digit is dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

std::shared_ptr<EVP_PKEY> privateKey(const char* set) {
  // Keys come from the source tree as conf_<set>.pem, and a missing file gives a null key.
  std::string path = std::string(QV_SOURCE_DIR) + "/testing/keys/paycontrol/conf_" + set + ".pem";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// What the configuration server does: a PKCS #1 type-01 block over the given bytes.
std::string opensslSign(const char* set, std::string_view message) {
  auto key = privateKey(set);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  size_t length = 0;
  auto data = reinterpret_cast<const unsigned char*>(message.data());
  // The first EVP_PKEY_sign call, with a null buffer, only reports the signature size, and the
  // second call writes the signature. Any failure gives an empty string.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, data, message.size()) <= 0)
    return {};
  Bytes signature(length);
  if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, data, message.size()) <= 0) return {};
  signature.resize(length);
  return hex(signature);
}

std::optional<Bytes> opensslDecrypt(const char* set, const Bytes& block) {
  auto key = privateKey(set);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  // `length` starts as the buffer size and EVP_PKEY_decrypt shrinks it to the plain length. A
  // wrong key fails the padding check and gives nullopt.
  size_t length = block.size();
  Bytes out(length);
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(ctx.get(), out.data(), &length, block.data(), block.size()) <= 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

Bytes opensslTripleDes(const Bytes& key, Bytes data) {
  // The data is zero-padded like the codec, and OpenSSL padding is turned off below, so both sides
  // encipher the same blocks.
  data.resize((data.size() + 7) / 8 * 8, 0);
  // There is one spare block of room beyond the input, as EVP_EncryptUpdate may need.
  Bytes out(data.size() + 8);
  int length = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // EVP_des_ede_ecb is two-key triple DES in ECB mode over the 16 key bytes, the same layout the
  // codec uses.
  EVP_EncryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &length, data.data(), static_cast<int>(data.size()));
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(length));
  return out;
}

TEST(QVCodecCryptoTest, Digests) {
  // MD5 is uppercase and defined for the empty text, while SHA-1 is lowercase and absent for it.
  EXPECT_EQ(QVCodecUtil::md5HexString("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(QVCodecUtil::md5HexString(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(QVCodecUtil::sha1HexString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(QVCodecUtil::sha1HexString(""), std::nullopt);
  EXPECT_EQ(QVCodecUtil::base64EncodeString("abcd"), "YWJjZA==");
}

TEST(QVCodecCryptoTest, TripleDesMatchesOpenSslAndRoundTrips) {
  const std::string key = "0123456789abcdef";
  const Bytes keyBytes(key.begin(), key.end());
  // The expected hex length is the byte count rounded up to blocks, times two: "a" gives 8 bytes
  // and 16 characters, and 100 bytes give 104 and 208. The JSON text is 15 UTF-8 bytes, which give
  // 16 and 32.
  const std::pair<std::string, size_t> cases[] = {{"12345678", 16}, {"123456789", 32}, {"a", 16},
                                                  {"{\"tn\":\"支付\"}", 32}, {std::string(100, 'x'), 208}};
  for (const auto& [text, hexLength] : cases) {
    auto enciphered = QVCodecUtil::tripleDESEncrypt(text, key);
    ASSERT_TRUE(enciphered) << text;
    EXPECT_EQ(enciphered->size(), hexLength) << text;
    EXPECT_EQ(*enciphered, hex(opensslTripleDes(keyBytes, Bytes(text.begin(), text.end())))) << text;
    EXPECT_EQ(QVCodecUtil::tripleDESDecrypt(*enciphered, key), text);
    std::string lower = *enciphered;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Decryption is expected to accept lowercase hex as well.
    EXPECT_EQ(QVCodecUtil::tripleDESDecrypt(lower, key), text);
  }
  // These are refused: keys of 15 and 17 characters, an empty text, a text that starts with NUL,
  // 12 hex characters, and a short key.
  EXPECT_FALSE(QVCodecUtil::tripleDESEncrypt("12345678", "0123456789abcde"));
  EXPECT_FALSE(QVCodecUtil::tripleDESEncrypt("12345678", "0123456789abcdefg"));
  EXPECT_FALSE(QVCodecUtil::tripleDESEncrypt("", key));
  EXPECT_FALSE(QVCodecUtil::tripleDESEncrypt(std::string_view("\0abc", 4), key));
  EXPECT_FALSE(QVCodecUtil::tripleDESDecrypt("0123456789AB", key));
  EXPECT_FALSE(QVCodecUtil::tripleDESDecrypt("", key));
  EXPECT_FALSE(QVCodecUtil::tripleDESDecrypt("0123456789ABCDEF", "short"));
  // A block that deciphers to bytes that are not UTF-8 gives nothing.
  Bytes bad = opensslTripleDes(keyBytes, {0xFF, 0xFE, 0x41});
  EXPECT_FALSE(QVCodecUtil::tripleDESDecrypt(hex(bad), key));
}

TEST(QVCodecCryptoTest, SignatureVerifiesUnderTheModesKeySetOnly) {
  const std::string content = R"([{"type":"app","sort":"1"}]201912300001)";
  const std::string signedText = *QVCodecUtil::sha1HexString(content);  // the server signs the hex text
  // Mode to the set whose key signs: "00"/"95" set 4, "01" set 2, the rest set 3.
  const std::pair<const char*, const char*> cases[] = {{"00", "set4"}, {"95", "set4"}, {"01", "set2"}, {"02", "set3"},
                                                       {"98", "set3"}, {"99", "set3"}, {"CF", "set3"}, {"", "set3"}};
  for (const auto& [mode, set] : cases) {
    QVCodecUtil codec;
    // The selection lives in the shared ServerKeyHolder, not in `codec`, so each case must select
    // its mode again.
    codec.selectServerKeyForMode(mode);
    for (const char* signer : {"set2", "set3", "set4"}) {
      std::string signature = opensslSign(signer, signedText);
      // 512 hex characters make a 256-byte block, which is a 2048-bit key.
      ASSERT_EQ(signature.size(), 512u);
      // For each mode exactly one signer verifies: the one whose set the mode maps to.
      EXPECT_EQ(codec.verifySignature(signature, content) == "1", std::string(signer) == set) << mode << " " << signer;
    }
  }
}

TEST(QVCodecCryptoTest, TamperedContentOrSignatureDoesNotVerify) {
  QVCodecUtil codec;
  codec.selectServerKeyForMode("00");
  const std::string content = "configs and tn";
  std::string signature = opensslSign("set4", *QVCodecUtil::sha1HexString(content));
  EXPECT_EQ(codec.verifySignature(signature, content), "1");
  // One changed letter in the content must fail.
  EXPECT_FALSE(codec.verifySignature(signature, "configs and tN"));
  std::string flipped = signature;
  // Changing one hex digit of the block must also fail.
  flipped[100] = flipped[100] == '0' ? '1' : '0';
  EXPECT_FALSE(codec.verifySignature(flipped, content));
  // The raw digest instead of its hex text is not what the kit checks.
  auto digest = unhex(*QVCodecUtil::sha1HexString(content));
  EXPECT_FALSE(codec.verifySignature(opensslSign("set4", std::string(digest.begin(), digest.end())), content));
  // A signature over any text fails for empty content, because sha1HexString gives nothing for it.
  EXPECT_FALSE(codec.verifySignature(opensslSign("set4", "da39a3ee5e6b4b0d3255bfef95601890afd80709"), ""));
  // An empty signature does not verify either.
  EXPECT_FALSE(codec.verifySignature("", content));
}

TEST(QVCodecCryptoTest, WrappedTnOpensWithTheServersPrivateKey) {
  QVCodecUtil codec;
  codec.selectServerKeyForMode("01");
  std::string tnHex = QVCodecUtil::hexEncodeString("201912300001");
  // The tn goes in as hex and comes back as one 2048-bit block, 512 hex characters long.
  auto wrapped = codec.rsaEncryptString(tnHex);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->size(), 512u);
  // Only set 2's private key, matching mode "01", opens the block, and it yields the tn's bytes.
  EXPECT_EQ(opensslDecrypt("set2", unhex(*wrapped)), unhex(tnHex));
  EXPECT_FALSE(opensslDecrypt("set4", unhex(*wrapped)));
  // PKCS #1 type-2 padding leaves at most 245 data bytes in a 256-byte block, and 492 hex
  // characters are 246 bytes.
  EXPECT_FALSE(codec.rsaEncryptString(std::string(492, 'A'))) << "246 bytes do not fit a 2048-bit block";

  // The signature block of set 2 opens to the signed text.
  auto signature = opensslSign("set2", *QVCodecUtil::sha1HexString("x"));
  // The public decryption returns the recovered bytes as uppercase hex, so it equals the hex of
  // the signed lowercase SHA-1 text.
  EXPECT_EQ(codec.rsaPublicDecryptString(signature), QVCodecUtil::hexEncodeString(*QVCodecUtil::sha1HexString("x")));
}

TEST(QVCodecCryptoTest, KeySetOutsideTheStoredOnesKeepsTheInstalledKey) {
  QVCodecUtil codec;
  codec.selectServerKeyForMode("00");
  // The holder records set 1, but as the test expects, the set 4 key stays installed and still
  // verifies.
  ServerKeyHolder::instance().selectKeySet(1);
  EXPECT_EQ(ServerKeyHolder::instance().keySet(), 1);
  std::string signature = opensslSign("set4", *QVCodecUtil::sha1HexString("c"));
  EXPECT_EQ(codec.verifySignature(signature, "c"), "1");
  ServerKeyHolder::instance().selectKeySet(5);  // shares the key of set 2
  EXPECT_FALSE(codec.verifySignature(signature, "c"));
  // After set 5 is selected, only set 2's signatures verify.
  EXPECT_EQ(codec.verifySignature(opensslSign("set2", *QVCodecUtil::sha1HexString("c")), "c"), "1");
}

}  // namespace
}  // namespace paycontrol
