/*
 * Tests the RSA code against OpenSSL over the 1024-, 2048- and 3072-bit test keys. Encryptions
 * must decrypt under OpenSSL's private key, raw results must match OpenSSL's modular
 * exponentiation, and type-01 recovery must accept and reject exactly the blocks that OpenSSL's
 * verify-recover does. A second group pins the limits: message and key lengths, blocks not below
 * the modulus, even moduli, key records that claim too many bits and over-long raw inputs.
 */
#include "crypto/rsa.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/openssl_check.hpp"
#include "platform/foundation/random.hpp"

namespace crypto {
namespace {
using check::Bytes;
using check::RsaTestKey;

Bytes bytesOf(const RsaResult& r) { return Bytes(r.output.bytes().begin(), r.output.bytes().end()); }

RsaPublicKey publicKeyOf(const RsaTestKey& key) {
  RsaPublicKey pub;
  const Bytes n = key.modulus();
  pub.bits = std::uint16_t(8 * n.size());
  std::copy(n.begin(), n.end(), pub.modulus.end() - long(n.size()));
  // The bytes 01 00 01 at the tail spell the exponent 65537, which the test keys use.
  pub.exponent[kRsaMaxBytes - 3] = 1;
  pub.exponent[kRsaMaxBytes - 1] = 1;
  return pub;
}

Bytes leftPad(Bytes b, std::size_t k) {
  // b must not be longer than k; zeros are added in front, which OpenSSL's minimal results need
  // before they can be compared with k-byte blocks.
  b.insert(b.begin(), k - b.size(), 0);
  return b;
}

class RsaTest : public ::testing::TestWithParam<int> {
 protected:
  // The key for the parameter's bit count, read once and then cached by RsaTestKey.
  const RsaTestKey& key() const { return RsaTestKey::get(GetParam()); }
};

TEST_P(RsaTest, EncryptionDecryptsWithTheOpenSslPrivateKey) {
  const std::size_t k = key().size();
  // Lengths 0, 16 and k - 11, the largest that leaves room for the padding.
  for (std::size_t length : {std::size_t{0}, std::size_t{16}, k - 11}) {
    SCOPED_TRACE(length);
    const Bytes message = check::sslRandom(length);
    const RsaResult first = rsaEncryptDecimalKey(key().modulusDecimal(), "65537", message);
    const RsaResult second = rsaEncryptDecimalKey(key().modulusDecimal(), "65537", message);
    ASSERT_EQ(first.code, kRsaOk);
    ASSERT_EQ(first.output.bytes().size(), k);
    EXPECT_NE(bytesOf(first), bytesOf(second)) << "every block has fresh padding";
    EXPECT_EQ(key().decrypt(bytesOf(first)), message);
    EXPECT_EQ(key().decrypt(bytesOf(second)), message);
  }
}

TEST_P(RsaTest, ZeroRandomBytesBecomePadding0F) {
  // With every random byte zero, each padding byte becomes 0x0F, so both the block and the result
  // are fully determined.
  platform::setRandomSource([](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, 0); });
  const std::size_t k = key().size();
  for (std::size_t length : {std::size_t{0}, std::size_t{20}}) {
    SCOPED_TRACE(length);
    const Bytes message = check::sslRandom(length);
    Bytes block = {0x00, 0x02};
    block.insert(block.end(), k - length - 3, 0x0F);
    block.push_back(0x00);
    block.insert(block.end(), message.begin(), message.end());
    const RsaResult result = rsaPublicEncrypt(message, publicKeyOf(key()));
    ASSERT_EQ(result.code, kRsaOk);
    // sslModExp returns minimal bytes, so its result is padded to k before the hex texts are
    // compared.
    EXPECT_EQ(check::hex(bytesOf(result)), check::hex(leftPad(check::sslModExp(block, {1, 0, 1}, key().modulus()), k)));
  }
}

TEST_P(RsaTest, Type01RecoveryAcceptsWhatOpenSslAccepts) {
  const std::size_t k = key().size();
  auto block = [k](std::size_t ffCount, std::uint8_t separator, std::uint8_t type = 0x01) {
    Bytes b = {0x00, type};
    b.insert(b.end(), ffCount, 0xFF);
    b.push_back(separator);
    // The rest of the k bytes is a random message.
    const Bytes message = check::sslRandom(k - b.size());
    b.insert(b.end(), message.begin(), message.end());
    return b;
  };
  struct Case {
    std::string name;
    Bytes block;
  };
  Bytes noSeparator(k, 0xFF);
  noSeparator[0] = 0x00;
  noSeparator[1] = 0x01;
  Bytes leadingOne = block(8, 0x00);
  leadingOne[0] = 0x01;  // still below the modulus, whose top bit is set
  // For our reader, 8 padding bytes, k - 23 (a 20-byte message) and k - 3 (an empty message) are
  // well formed; 7 padding bytes, no separator, a 0xFE break, a type-02 header and a non-zero
  // first byte are not.
  const std::vector<Case> cases = {
      {"eight padding bytes", block(8, 0x00)},
      {"seven padding bytes", block(7, 0x00)},
      {"digest-sized message", block(k - 23, 0x00)},
      {"empty message", block(k - 3, 0x00)},
      {"missing separator", noSeparator},
      {"padding broken by another byte", block(9, 0xFE)},
      {"type 02 header", block(8, 0x00, 0x02)},
      {"leading byte not zero", leadingOne},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // privateRaw signs the hand-made block, so the public operation restores it exactly.
    const Bytes signature = key().privateRaw(c.block);
    const RsaResult ours = rsaDecryptDecimalKey(key().modulusDecimal(), "65537", signature);
    const std::optional<Bytes> theirs = key().verifyRecover(signature);
    // Acceptance must agree with OpenSSL's, and on acceptance the recovered bytes must agree as
    // well.
    ASSERT_EQ(ours.ok(), theirs.has_value()) << "code " << ours.code;
    if (theirs) {
      EXPECT_EQ(bytesOf(ours), *theirs);
    } else {
      EXPECT_EQ(ours.code, kRsaDataError);
    }
  }
}

// A prepared record serves every call while the key lives: nothing of one call stays
// in it to spoil the next.
TEST_P(RsaTest, PreparedKeyServesRepeatedCalls) {
  const RsaPreparedKey prepared(publicKeyOf(key()));
  const std::size_t k = key().size();
  Bytes block = {0x00, 0x01};
  // k - 23 bytes of 0xFF leave room for the separator and a 20-byte digest: 2 + (k - 23) + 1 + 20
  // = k.
  block.insert(block.end(), k - 23, 0xFF);
  block.push_back(0x00);
  const Bytes digest = check::sslRandom(20);
  block.insert(block.end(), digest.begin(), digest.end());
  const Bytes signature = key().privateRaw(block);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Bytes message = check::sslRandom(16);
    const RsaResult sealed = rsaPublicEncrypt(message, prepared);
    ASSERT_EQ(sealed.code, kRsaOk);
    EXPECT_EQ(key().decrypt(bytesOf(sealed)), message);
    const RsaResult recovered = rsaPublicDecrypt(signature, prepared);
    ASSERT_EQ(recovered.code, kRsaOk);
    EXPECT_EQ(bytesOf(recovered), digest);
    // The modulus itself is not below the modulus, whatever earlier calls left behind.
    EXPECT_EQ(rsaPublicBlock(key().modulus(), prepared).code, kRsaDataError);
  }
}

// The bit counts of the test key files; k is 128, 256 or 384 bytes.
INSTANTIATE_TEST_SUITE_P(Keys, RsaTest, ::testing::Values(1024, 2048, 3072));

TEST(RsaLimitsTest, LengthsAndKeySizes) {
  const RsaTestKey& key = RsaTestKey::get(2048);
  const std::string modulus = key.modulusDecimal();
  // For k = 256 the limit is 256 - 11 = 245 bytes; 257 input bytes are longer than the block.
  EXPECT_EQ(rsaEncryptDecimalKey(modulus, "65537", Bytes(245, 0x41)).code, kRsaOk);
  EXPECT_EQ(rsaEncryptDecimalKey(modulus, "65537", Bytes(246, 0x41)).code, kRsaLengthError);
  EXPECT_EQ(rsaDecryptDecimalKey(modulus, "65537", Bytes(257, 0x00)).code, kRsaLengthError);

  // 385 bytes of modulus (or exponent) do not fit the key record.
  const std::string tooLong = check::sslToDecimal(Bytes(385, 0xC3));
  EXPECT_EQ(rsaEncryptDecimalKey(tooLong, "65537", Bytes(16, 0x41)).code, kRsaKeyTooLong);
  EXPECT_EQ(rsaDecryptDecimalKey(tooLong, "65537", Bytes(256, 0x00)).code, kRsaKeyTooLong);
  EXPECT_EQ(rsaEncryptDecimalKey(modulus, tooLong, Bytes(16, 0x41)).code, kRsaKeyTooLong);
  // The largest modulus still works.
  const std::string largest = check::sslToDecimal(Bytes(384, 0xC3));
  // A 384-byte modulus has k = 384 and takes 384 - 11 = 373 bytes.
  EXPECT_EQ(rsaEncryptDecimalKey(largest, "65537", Bytes(373, 0x41)).code, kRsaOk);

  // A modulus shorter than the padding needs refuses even an empty message.
  EXPECT_EQ(rsaEncryptDecimalKey("3233", "17", Bytes{}).code, kRsaLengthError);
  EXPECT_EQ(rsaEncryptDecimalKey("", "65537", Bytes{}).code, kRsaLengthError);
}

TEST(RsaLimitsTest, RawBlockMustBeBelowTheModulus) {
  const RsaTestKey& key = RsaTestKey::get(2048);
  const RsaPublicKey pub = publicKeyOf(key);
  Bytes n = key.modulus();
  EXPECT_EQ(rsaPublicBlock(n, pub).code, kRsaDataError);
  EXPECT_EQ(rsaPublicBlock(Bytes(256, 0xFF), pub).code, kRsaDataError);
  // An RSA modulus is odd, so its last byte is at least 1 and the decrement does not borrow; n - 1
  // is the largest value accepted.
  n.back() -= 1;
  const RsaResult below = rsaPublicBlock(n, pub);
  ASSERT_EQ(below.code, kRsaOk);
  EXPECT_EQ(check::hex(bytesOf(below)), check::hex(leftPad(check::sslModExp(n, {1, 0, 1}, key.modulus()), 256)));
}

// No RSA key has an even modulus: OpenSSL's RSA code refuses the public operation under
// one, and every road here refuses it with the data error, whatever the input.
TEST(RsaLimitsTest, EvenModulusIsRefused) {
  const RsaTestKey& key = RsaTestKey::get(2048);
  RsaPublicKey pub = publicKeyOf(key);
  // Flipping the low bit makes the odd modulus even.
  pub.modulus.back() ^= 1;
  const Bytes evenModulus(pub.modulus.end() - 256, pub.modulus.end());
  const Bytes block = leftPad({0x12, 0x34}, 256), exponent = {1, 0, 1};
  ASSERT_TRUE(check::sslRsaPublicRaw(block, key.modulus(), exponent)) << "OpenSSL takes the key itself";
  EXPECT_FALSE(check::sslRsaPublicRaw(block, evenModulus, exponent));

  EXPECT_EQ(rsaPublicBlock(block, pub).code, kRsaDataError);
  EXPECT_EQ(rsaPublicEncrypt(Bytes(16, 0x41), pub).code, kRsaDataError);
  // This is a valid type-01 signature under the real key, so only the even modulus can make it
  // fail.
  EXPECT_EQ(rsaPublicDecrypt(key.privateRaw(leftPad({0x00, 0x01, 0xFF}, 256)), pub).code, kRsaDataError);
  const RsaPreparedKey prepared(pub);
  EXPECT_EQ(rsaPublicBlock(block, prepared).code, kRsaDataError);
  const std::string evenDecimal = check::sslToDecimal(evenModulus);
  EXPECT_EQ(rsaEncryptDecimalKey(evenDecimal, "65537", Bytes(16, 0x41)).code, kRsaDataError);
  EXPECT_EQ(rsaDecryptDecimalKey(evenDecimal, "65537", block).code, kRsaDataError);
}

// The key record is public: a bit count beyond the record's 384 bytes must be refused
// before any block of that length is built, written or read.
TEST(RsaLimitsTest, KeyRecordClaimingMoreThan3072BitsIsRefused) {
  const RsaTestKey& key = RsaTestKey::get(3072);
  Bytes block = {0x00, 0x01};
  // 00 01, 380 bytes of 0xFF, 00 and one message byte fill exactly 384 bytes.
  block.insert(block.end(), 384 - 4, 0xFF);
  block.insert(block.end(), {0x00, 0x5A});
  const Bytes signature = key.privateRaw(block);
  struct EntryPoint {
    const char* name;
    RsaResult (*call)(std::span<const std::uint8_t>, const RsaPublicKey&) noexcept;
    Bytes input;
  };
  const std::vector<EntryPoint> entryPoints = {
      {"rsaPublicEncrypt", rsaPublicEncrypt, Bytes(16, 0x41)},
      {"rsaPublicBlock", rsaPublicBlock, Bytes{0x01, 0x02}},
      {"rsaPublicDecrypt", rsaPublicDecrypt, signature},
  };
  for (const auto& entry : entryPoints) {
    SCOPED_TRACE(entry.name);
    RsaPublicKey pub = publicKeyOf(key);
    EXPECT_EQ(entry.call(entry.input, pub).code, kRsaOk) << "3072 bits is the largest record";
    for (std::uint16_t bits : {std::uint16_t{3073}, std::uint16_t{4096}, std::uint16_t{65535}}) {
      SCOPED_TRACE(bits);
      // 3073 bits make k = 385, one byte past the record; 65535 bits make k = 8192.
      pub.bits = bits;
      EXPECT_EQ(entry.call(entry.input, pub).code, kRsaLengthError);
    }
  }
}

// Input bytes above the numbers' capacity count: a large value there is not below the modulus.
TEST(RsaLimitsTest, RawBlockLongerThanTheNumbersIsReadWhole) {
  const RsaTestKey& key = RsaTestKey::get(2048);
  const RsaPublicKey pub = publicKeyOf(key);
  Bytes high(400, 0x00);
  // With a non-zero first byte nothing is stripped, and 400 bytes exceed 384, so the block is
  // refused.
  high[0] = 0x01;
  EXPECT_EQ(rsaPublicBlock(high, pub).code, kRsaDataError);
  const Bytes value = check::sslRandom(200);
  // 200 bytes are below a 256-byte modulus, and the 200 added zero bytes are stripped.
  const RsaResult padded = rsaPublicBlock(leftPad(value, 400), pub);
  ASSERT_EQ(padded.code, kRsaOk) << "leading zero bytes do not change the number";
  EXPECT_EQ(check::hex(bytesOf(padded)), check::hex(bytesOf(rsaPublicBlock(value, pub))));
}

}  // namespace
}  // namespace crypto
