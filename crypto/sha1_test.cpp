/*
 * Checks Sha1Digest against the standard test vectors, and against OpenSSL's SHA-1 for random
 * messages fed whole or in uneven pieces. It also checks the three text forms, the rejection of
 * other modes, and that finish() wipes the state, bit count and buffer until reset() makes the
 * object usable again.
 */
#include "crypto/sha1.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/openssl_check.hpp"

namespace crypto {
namespace {
using check::Bytes;

// Runs the one-shot path: update, finish, then the kHex form. kHex is a valid mode, so the
// optional is dereferenced without a check.
std::string hexDigest(std::string_view message) {
  Sha1Digest sha;
  sha.update(message);
  sha.finish();
  return sha.formatDigest(Sha1Digest::kHex)->c_str();
}

TEST(Sha1Test, StandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 10));
    EXPECT_EQ(hexDigest(c.message), c.digest);
  }
}

TEST(Sha1Test, PaddingBoundariesAndPiecewiseUpdatesMatchOpenSsl) {
  // 55 is the longest message whose 0x80 byte and 8-byte length still fit in one 64-byte block
  // (55+1+8=64), and 56 needs a second block. 63, 64 and 65 straddle the block edge, and 119 and
  // 120 do the same one block on.
  for (std::size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000}) {
    SCOPED_TRACE(length);
    const Bytes message = check::sslRandom(length);
    const std::string expected = check::hex(check::sslSha1(message));
    EXPECT_EQ(hexDigest({reinterpret_cast<const char*>(message.data()), message.size()}), expected);

    // The same message fed in uneven pieces (1, 2, 3, ... bytes).
    Sha1Digest sha;
    std::size_t pos = 0;
    // Pieces grow by one and the last is clipped. For length 65, pieces 1 to 10 take 55 bytes,
    // then piece 11 is cut to the 10 left. At length 0 the loop never runs and finish() pads an
    // empty message.
    for (std::size_t piece = 1; pos < length; ++piece) {
      const std::size_t n = std::min(piece, length - pos);
      sha.update(std::span(message.data() + pos, n));
      pos += n;
    }
    sha.finish();
    EXPECT_EQ(check::hex(Bytes(sha.digest().begin(), sha.digest().end())), expected);
  }
}

TEST(Sha1Test, ReportForms) {
  Sha1Digest sha;
  sha.update(std::string_view("abc"));
  sha.finish();
  EXPECT_EQ(sha.formatDigest(Sha1Digest::kSpacedHex)->view(),
            "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
  EXPECT_EQ(sha.formatDigest(Sha1Digest::kSpacedDecimal)->view(),
            "169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157");
  EXPECT_EQ(sha.formatDigest(Sha1Digest::kHex)->view(), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // 3 and -1 lie just outside the enum's range of 0 to 2.
  EXPECT_FALSE(sha.formatDigest(3).has_value());
  EXPECT_FALSE(sha.formatDigest(-1).has_value());

  Sha1Digest empty;
  empty.finish();
  EXPECT_EQ(empty.formatDigest(Sha1Digest::kSpacedHex)->view(),
            "DA 39 A3 EE 5E 6B 4B 0D 32 55 BF EF 95 60 18 90 AF D8 07 09");
}

TEST(Sha1Test, FinishLeavesNothingOfTheMessageBehind) {
  Sha1Digest sha;
  // Its 31 bytes are fewer than 64, so transform never runs on them before finish.
  sha.update(std::string_view("1234567890123456789012345678901"));  // a partial block stays buffered
  sha.finish();
  EXPECT_EQ(sha.state(), (std::array<std::uint32_t, 5>{}));
  EXPECT_EQ(sha.bitCount(), 0u);
  EXPECT_EQ(sha.buffer(), (std::array<std::uint8_t, 64>{}));
  EXPECT_EQ(sha.formatDigest(Sha1Digest::kHex)->view(),
            check::hex(check::sslSha1(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6',
                                            '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1'})));

  // finish() zeroed the chaining state, so the object digests again only after reset().
  sha.reset();  // and it digests again after a reset
  sha.update(std::string_view("abc"));
  sha.finish();
  EXPECT_EQ(sha.formatDigest(Sha1Digest::kHex)->view(), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

}  // namespace
}  // namespace crypto
