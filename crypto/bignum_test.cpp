#include "crypto/bignum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/openssl_check.hpp"

namespace crypto {
namespace {
using check::Bytes;

// A random number of `digits` 32-bit words whose top word is `top` (random when 0) and
// whose other bytes are all `fill` when given.
Bytes operand(std::size_t digits, std::uint32_t top = 0, std::optional<std::uint8_t> fill = std::nullopt) {
  Bytes b = fill ? Bytes(4 * digits, *fill) : check::sslRandom(4 * digits);
  if (top == 0) {
    top = 1 + (std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3]) % 0xFFFFFFFE;
  }
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(top >> (24 - 8 * i));
  return b;
}

// Limbs built independently of bnLimbsFromBytes/bnLimbsToBytes, so that those are
// checked too.
std::vector<BnLimb> limbsOf(const Bytes& bytes, std::size_t count = kBnMaxLimbs) {
  std::vector<BnLimb> d(count, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t bit = 8 * (bytes.size() - 1 - i);
    if (bit / 64 < count) d[bit / 64] |= BnLimb(bytes[i]) << (bit % 64);
  }
  return d;
}

Bytes bytesOf(const BnLimb* d, std::size_t count) {
  Bytes out;
  for (std::size_t i = count; i-- > 0;) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(std::uint8_t(d[i] >> shift));
  }
  return check::minimal(out);
}

// base ^ exponent mod modulus by bnModExp, checking that nothing is written past the
// modulus's limbs.
Bytes modExp(const Bytes& base, const Bytes& exponent, const Bytes& modulus, BnProducts products) {
  const auto b = limbsOf(base), e = limbsOf(exponent), m = limbsOf(modulus);
  BnModulus prepared;
  bnModulusPrepare(prepared, m.data(), m.size());
  const std::size_t count = prepared.count;
  std::vector<BnLimb> result(kBnMaxLimbs + 1, 0xDEADBEEF);
  EXPECT_TRUE(bnModExp(result.data(), b.data(), e.data(), e.size(), prepared, products)) << "refused an odd modulus";
  EXPECT_EQ(result[count], 0xDEADBEEFu) << "wrote past the modulus's limbs";
  return bytesOf(result.data(), count);
}

// The products' two builds; on a processor without BMI2 both run the plain one.
constexpr BnProducts kBothBuilds[] = {BnProducts::best, BnProducts::plain};

std::string buildName(BnProducts products) {
  return products == BnProducts::best ? " (this processor's build)" : " (plain build)";
}

Bytes odd(Bytes b) {
  b.back() |= 1;
  return b;
}

// Also m - 1 for an odd m.
Bytes even(Bytes b) {
  b.back() &= 0xFE;
  return b;
}

struct Pair {
  std::string name;
  Bytes a, b;
};

// Operand sizes count 32-bit words: 194 words are the longest dividend (97 limbs), 96
// the longest divisor (48 limbs); an odd word count leaves the top limb's high half empty.
TEST(BigNumberTest, DivideMatchesOpenSsl) {
  constexpr std::size_t kDividendLimbs = 2 * kBnMaxLimbs + 1;
  const Bytes big = operand(194), divisorSized = operand(96);
  const Bytes half = {0x80, 0, 0, 0, 0, 0, 0, 0};  // the limb 2^63
  Bytes estimateDividend = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  estimateDividend.insert(estimateDividend.end(), half.begin(), half.end());
  estimateDividend.resize(32, 0);
  Bytes estimateDivisor = half;
  estimateDivisor.resize(24, 0);
  estimateDivisor.back() = 1;
  const std::vector<Pair> cases = {
      {"full sizes", big, operand(96)},
      {"top divisor limb all ones", big, operand(96, 0xFFFFFFFF, 0xFF)},
      {"top divisor limb uses all 64 bits (no shift)", big, operand(60, 0x80000001)},
      {"top divisor limb 1 (widest shift)", big, operand(41, 1)},
      {"dividend all ones", operand(194, 0xFFFFFFFF, 0xFF), operand(96, 0x80000000, 0x00)},
      {"divisor with a zero tail", operand(150), operand(70, 0x80000000, 0x00)},
      {"single limb", big, operand(2)},
      {"single limb all ones", big, operand(2, 0xFFFFFFFF, 0xFF)},
      {"divisor one", operand(20), Bytes{1}},
      {"dividend below divisor", operand(50), operand(51)},
      {"dividend equals divisor", divisorSized, divisorSized},
      // Knuth's example of a quotient limb estimated one too high, added back.
      {"quotient limb estimate too high", estimateDividend, estimateDivisor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = limbsOf(c.a, kDividendLimbs), v = limbsOf(c.b);
    std::vector<BnLimb> q(kDividendLimbs, 0xDEADBEEF), r(kBnMaxLimbs, 0xDEADBEEF);
    bnDivide(q.data(), r.data(), u.data(), u.size(), v.data(), v.size());
    const auto expected = check::sslDivide(c.a, c.b);
    EXPECT_EQ(check::hex(bytesOf(q.data(), q.size())), check::hex(expected.quotient));
    EXPECT_EQ(check::hex(bytesOf(r.data(), r.size())), check::hex(expected.remainder));
    std::vector<BnLimb> alone(kBnMaxLimbs, 0xDEADBEEF);
    bnDivide(nullptr, alone.data(), u.data(), u.size(), v.data(), v.size());
    EXPECT_EQ(alone, r) << "the remainder without a quotient";
  }
}

TEST(BigNumberTest, ModExpMatchesOpenSsl) {
  struct Case {
    std::string name;
    Bytes base, exponent, modulus;
  };
  // Crossed at the sizes RSA keys come in (which have loops of their own length) and at
  // top digits that leave a limb half empty.
  const Bytes modulus = odd(operand(96, 0xC0000001));
  const Bytes allOnes = operand(64, 0xFFFFFFFF, 0xFF);
  const std::vector<Case> cases = {
      {"public exponent, full size", operand(95), {1, 0, 1}, modulus},
      {"full-size exponent", operand(96, 0x3FFFFFFF), operand(96), modulus},
      {"1024 bits, public exponent", operand(31), {1, 0, 1}, odd(operand(32, 0x80000001))},
      {"2048 bits, full-size exponent", operand(63), operand(64), odd(operand(64, 0x9ABCDEF1))},
      {"3072 bits, full-size exponent", operand(95), operand(96), odd(operand(96, 0xE0000003))},
      {"top digit 1, odd digit count", operand(64), operand(65), odd(operand(65, 1))},
      {"top digit 3, even digit count", operand(63), {1, 0, 1}, odd(operand(64, 3))},
      {"modulus top digit all ones", operand(64), {1, 0, 1}, odd(operand(64, 0xFFFFFFFF))},
      {"all-ones modulus, base one below it", even(allOnes), operand(64), allOnes},
      {"single-digit modulus", operand(1, 0x1234), operand(2), Bytes{0x7F, 0xFF, 0xFF, 0xF1}},
      {"exponent zero", operand(10), Bytes{}, modulus},
      {"exponent one", operand(10), Bytes{1}, modulus},
      {"base zero", Bytes{}, {1, 0, 1}, modulus},
      {"modulus one", Bytes{}, Bytes{}, Bytes{1}},
  };
  for (const auto& c : cases) {
    const std::string expected = check::hex(check::sslModExp(c.base, c.exponent, c.modulus));
    for (const BnProducts products : kBothBuilds) {
      SCOPED_TRACE(c.name + buildName(products));
      EXPECT_EQ(check::hex(modExp(c.base, c.exponent, c.modulus, products)), expected);
    }
  }
}

// Montgomery reduction needs an odd modulus, as every RSA modulus is: an even one is
// refused, under both builds, and nothing is written.
TEST(BigNumberTest, ModExpRefusesAnEvenModulus) {
  const std::pair<std::string, Bytes> moduli[] = {
      {"full size", even(operand(96, 0xC0000001))},
      {"odd digit count", even(operand(33, 0x1234))},
      {"single digit", Bytes{0x7F, 0xFF, 0xFF, 0xF0}},
      {"two", Bytes{2}},
      {"zero", Bytes{}},
  };
  for (const auto& [name, modulus] : moduli) {
    const auto m = limbsOf(modulus), b = limbsOf(Bytes{1}), e = limbsOf({1, 0, 1});
    BnModulus prepared;
    bnModulusPrepare(prepared, m.data(), m.size());
    for (const BnProducts products : kBothBuilds) {
      SCOPED_TRACE(name + buildName(products));
      std::vector<BnLimb> result(kBnMaxLimbs, 0xDEADBEEF);
      EXPECT_FALSE(bnModExp(result.data(), b.data(), e.data(), e.size(), prepared, products));
      EXPECT_EQ(std::count(result.begin(), result.end(), BnLimb{0xDEADBEEF}), long(kBnMaxLimbs)) << "wrote a result";
    }
  }
}

// Exponent 2 is one Montgomery squaring between entering and leaving the form, 3 adds one
// product, so each is crossed alone on random operands at every size with a loop of its
// own length (16, 32 and 48 limbs) and at lengths between, beside the largest operands.
TEST(BigNumberTest, SquaresAndProductsMatchOpenSslAtKeySizes) {
  for (const std::size_t digits : {32, 33, 34, 64, 66, 96}) {
    for (int round = 0; round < 20; ++round) {
      // The all-ones modulus and the base one below the modulus give the largest column sums.
      const Bytes m = round == 0 ? operand(digits, 0xFFFFFFFF, 0xFF) : odd(operand(digits));
      const Bytes base = round < 2 ? even(m) : operand(digits - 1);
      for (const Bytes& e : {Bytes{2}, Bytes{3}}) {
        const std::string expected = check::hex(check::sslModExp(base, e, m));
        for (const BnProducts products : kBothBuilds) {
          SCOPED_TRACE(testing::Message() << digits << " digits, round " << round << ", exponent " << int(e[0])
                                          << buildName(products));
          ASSERT_EQ(check::hex(modExp(base, e, m, products)), expected);
        }
      }
    }
  }
}

TEST(BigNumberTest, EncodeDecodeAndCompareAtTheEdges) {
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  BnLimb d[3] = {9, 9, 9};
  bnLimbsFromBytes(d, 3, bytes.data(), bytes.size());
  EXPECT_EQ(d[0], 0x030405060708090Au);
  EXPECT_EQ(d[1], 0x0102u);
  EXPECT_EQ(d[2], 0u);
  bnLimbsFromBytes(d, 1, bytes.data(), bytes.size());  // the most significant bytes do not fit
  EXPECT_EQ(d[0], 0x030405060708090Au);

  BnLimb value[2] = {0x030405060708090A, 0x0102};
  std::uint8_t out[12];
  bnLimbsToBytes(out, 12, value, 2);
  EXPECT_EQ(check::hex(Bytes(out, out + 12)), "00000102030405060708090A");
  bnLimbsToBytes(out, 3, value, 2);
  EXPECT_EQ(check::hex(Bytes(out, out + 3)), "08090A");

  BnLimb zero[2] = {0, 0}, high[2] = {0, 1};
  EXPECT_EQ(bnLimbCount(zero, 2), 0u);
  EXPECT_EQ(bnLimbCount(high, 2), 2u);
  EXPECT_EQ(bnCompare(high, value, 2), -1);
  EXPECT_EQ(bnCompare(value, high, 2), 1);
  EXPECT_EQ(bnCompare(value, value, 2), 0);
  EXPECT_EQ(bnCompare(high, value, 1), -1) << "only the given limbs count";
}

TEST(BigNumberTest, DecimalToBytes) {
  const std::string modulus = check::RsaTestKey::get(2048).modulusDecimal();
  struct Case {
    std::string text;
    std::optional<std::string> hex;
  };
  const std::vector<Case> cases = {
      {"65537", "010001"},
      {"0", "00"},
      {"000", "00"},
      {"000123", "7B"},
      {"256", "0100"},
      {"255", "FF"},
      {"4294967296", "0100000000"},
      {"", ""},
      {modulus, check::hex(check::RsaTestKey::get(2048).modulus())},
      {std::string(1025, '1'), std::nullopt},
      {"12a4", std::nullopt},
      {"-5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    std::vector<std::uint8_t> out(kDecimalMaxBytes, 0xAA);
    const auto length = decimalToBytes(c.text, out);
    ASSERT_EQ(length.has_value(), c.hex.has_value());
    if (length) {
      EXPECT_EQ(check::hex(Bytes(out.begin(), out.begin() + long(*length))), *c.hex);
    }
  }
  EXPECT_EQ(modulus.size(), 617u);
  const std::string longest(kDecimalMaxDigits, '9');  // the work buffer's full size
  std::vector<std::uint8_t> out(kDecimalMaxBytes);
  const auto length = decimalToBytes(longest, out);
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(check::sslToDecimal(Bytes(out.begin(), out.begin() + long(*length))), longest);
  std::uint8_t small[2];
  EXPECT_FALSE(decimalToBytes("65537", small).has_value()) << "output that does not fit is refused";
}

}  // namespace
}  // namespace crypto
