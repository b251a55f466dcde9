#include "crypto/bignum.hpp"

#include <bit>
#include <cstring>

#include "crypto/secure_buffer.hpp"

namespace crypto {
namespace {

// Schoolbook multiplication and Knuth's long division over any limb width, so the
// 32-bit digit interface and the 64-bit limbs that exponentiation runs on share one
// implementation.
template <class Limb, class Wide>
struct Core {
  static constexpr int kBits = 8 * sizeof(Limb);

  static std::size_t significant(const Limb* x, std::size_t n) noexcept {
    while (n > 0 && x[n - 1] == 0) --n;
    return n;
  }

  // out (an + bn limbs, not aliasing a or b) = a * b.
  static void multiply(Limb* out, const Limb* a, std::size_t an, const Limb* b, std::size_t bn) noexcept {
    std::fill(out, out + an + bn, Limb{0});
    for (std::size_t i = 0; i < an; ++i) {
      if (a[i] == 0) continue;
      Limb carry = 0;
#pragma GCC unroll 4
      for (std::size_t j = 0; j < bn; ++j) {
        Wide t = Wide(a[i]) * b[j] + out[i + j] + carry;
        out[i + j] = Limb(t);
        carry = Limb(t >> kBits);
      }
      out[i + bn] = carry;
    }
  }

  // out (2n limbs, not aliasing a) = a * a: each cross product once, doubled, then the squares.
  static void square(Limb* out, const Limb* a, std::size_t n) noexcept {
    std::fill(out, out + 2 * n, Limb{0});
    for (std::size_t i = 0; i + 1 < n; ++i) {
      Limb carry = 0;
#pragma GCC unroll 4
      for (std::size_t j = i + 1; j < n; ++j) {
        Wide t = Wide(a[i]) * a[j] + out[i + j] + carry;
        out[i + j] = Limb(t);
        carry = Limb(t >> kBits);
      }
      out[i + n] = carry;
    }
    Limb top = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
      Limb next = out[i] >> (kBits - 1);
      out[i] = Limb(out[i] << 1) | top;
      top = next;
    }
    Limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      Wide sq = Wide(a[i]) * a[i];
      Wide lo = Wide(out[2 * i]) + Limb(sq) + carry;
      out[2 * i] = Limb(lo);
      Wide hi = Wide(out[2 * i + 1]) + Limb(sq >> kBits) + Limb(lo >> kBits);
      out[2 * i + 1] = Limb(hi);
      carry = Limb(hi >> kBits);
    }
  }

  // quotient (un limbs, may be null) and remainder (dn limbs) of u (un limbs) by v
  // (dn significant limbs, dn >= 1). work holds un + 1 limbs, vn dn limbs; both are
  // wiped by the caller.
  static void divide(Limb* quotient, Limb* remainder, const Limb* u, std::size_t un, const Limb* v,
                     std::size_t dn, Limb* work, Limb* vn) noexcept {
    if (quotient) std::fill(quotient, quotient + un, Limb{0});
    std::fill(remainder, remainder + dn, Limb{0});
    const std::size_t us = significant(u, un);
    if (us < dn) {
      std::copy(u, u + us, remainder);
      return;
    }
    if (dn == 1) {
      Wide rest = 0;
      for (std::size_t i = us; i-- > 0;) {
        Wide cur = (rest << kBits) | u[i];
        if (quotient) quotient[i] = Limb(cur / v[0]);
        rest = cur % v[0];
      }
      remainder[0] = Limb(rest);
      return;
    }
    // Normalise so the divisor's top limb has its high bit set. When it already has,
    // the shift is 0 and must not turn into a shift by the full limb width.
    const int s = std::countl_zero(v[dn - 1]);
    auto shl = [s](Limb hi, Limb lo) { return s == 0 ? hi : Limb(hi << s) | Limb(lo >> (kBits - s)); };
    for (std::size_t i = dn - 1; i > 0; --i) vn[i] = shl(v[i], v[i - 1]);
    vn[0] = Limb(v[0] << s);
    work[us] = s == 0 ? 0 : Limb(u[us - 1] >> (kBits - s));
    for (std::size_t i = us - 1; i > 0; --i) work[i] = shl(u[i], u[i - 1]);
    work[0] = Limb(u[0] << s);

    const Limb vTop = vn[dn - 1], vNext = vn[dn - 2];
    for (std::size_t j = us - dn + 1; j-- > 0;) {
      Wide num = (Wide(work[j + dn]) << kBits) | work[j + dn - 1];
      Wide qhat = num / vTop;
      Wide rhat = num - qhat * vTop;
      while ((qhat >> kBits) != 0 || qhat * vNext > ((rhat << kBits) | work[j + dn - 2])) {
        --qhat;
        rhat += vTop;
        if ((rhat >> kBits) != 0) break;
      }
      // work[j .. j+dn] -= qhat * vn
      Limb carry = 0, borrow = 0;
      for (std::size_t i = 0; i < dn; ++i) {
        Wide p = qhat * vn[i] + carry;
        carry = Limb(p >> kBits);
        Limb lo = Limb(p), x = work[i + j];
        Limb t = x - lo;
        Limb b1 = x < lo;
        work[i + j] = t - borrow;
        borrow = b1 | Limb(t < borrow);
      }
      Limb x = work[j + dn];
      Limb t = x - carry;
      Limb negative = Limb(x < carry) | Limb(t < borrow);
      work[j + dn] = t - borrow;
      Limb q = Limb(qhat);
      if (negative) {  // the estimate was one too high: add the divisor back
        --q;
        Limb c = 0;
        for (std::size_t i = 0; i < dn; ++i) {
          Wide sum = Wide(work[i + j]) + vn[i] + c;
          work[i + j] = Limb(sum);
          c = Limb(sum >> kBits);
        }
        work[j + dn] += c;
      }
      if (quotient) quotient[j] = q;
    }
    for (std::size_t i = 0; i < dn; ++i) {
      remainder[i] = s == 0 ? work[i] : Limb(work[i] >> s) | Limb(work[i + 1] << (kBits - s));
    }
  }
};

using Core32 = Core<std::uint32_t, std::uint64_t>;
__extension__ typedef unsigned __int128 U128;
using Core64 = Core<std::uint64_t, U128>;

constexpr std::size_t kMaxLimbs = (kBnMaxDigits + 1) / 2;

void toLimbs(std::uint64_t* limbs, std::size_t limbCount, const BnDigit* digits, std::size_t count) noexcept {
  for (std::size_t i = 0; i < limbCount; ++i) {
    std::uint64_t lo = 2 * i < count ? digits[2 * i] : 0;
    std::uint64_t hi = 2 * i + 1 < count ? digits[2 * i + 1] : 0;
    limbs[i] = lo | (hi << 32);
  }
}

// Modular arithmetic over 64-bit limbs by long division: the road for even moduli, which
// Montgomery reduction cannot take (RSA moduli are odd; a broken key text need not be).
struct DivisionContext {
  std::uint64_t modulus[kMaxLimbs];
  std::size_t n;  // significant limbs of the modulus
  std::uint64_t product[2 * kMaxLimbs + 1];
  std::uint64_t work[2 * kMaxLimbs + 2];
  std::uint64_t vn[kMaxLimbs];

  void reduce(std::uint64_t* out, std::size_t productLimbs) noexcept {
    Core64::divide(nullptr, out, product, productLimbs, modulus, n, work, vn);
  }
  // Numbers stay plain residues here.
  void enter(std::uint64_t* out, const std::uint64_t* a) noexcept { std::copy(a, a + n, out); }
  void leave(std::uint64_t* out, const std::uint64_t* a) noexcept { std::copy(a, a + n, out); }
  void one(std::uint64_t* out) noexcept {
    std::fill(product, product + n, 0);
    product[0] = 1;
    reduce(out, n);
  }
  void mulMod(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b) noexcept {
    Core64::multiply(product, a, n, b, n);
    reduce(out, 2 * n);
  }
  void sqrMod(std::uint64_t* out, const std::uint64_t* a) noexcept {
    Core64::square(product, a, n);
    reduce(out, 2 * n);
  }
};

// Montgomery arithmetic modulo an odd modulus of n limbs, R = 2^(64n): numbers live as
// x * R mod modulus, and each product is reduced by n multiply-and-add passes instead of
// a division. The constants (-modulus^-1 mod 2^64, R^2 mod modulus) are made once per
// operation, at the cost of about one multiplication.
struct MontgomeryContext {
  std::uint64_t modulus[kMaxLimbs];
  std::size_t n;
  std::uint64_t inverse;         // -modulus^-1 mod 2^64
  std::uint64_t rr[kMaxLimbs];   // R^2 mod modulus
  std::uint64_t product[2 * kMaxLimbs + 1];
  std::uint64_t work[2 * kMaxLimbs + 2];
  std::uint64_t vn[kMaxLimbs];

  void prepare() noexcept {
    // Newton's iteration doubles the correct low bits each step: 1 -> 2 -> ... -> 64
    // (an odd m is its own inverse modulo 8, so start from 3 bits).
    std::uint64_t x = modulus[0];
    for (int i = 0; i < 5; ++i) x *= 2 - modulus[0] * x;
    inverse = ~x + 1;
    std::fill(product, product + 2 * n + 1, 0);
    product[2 * n] = 1;
    Core64::divide(nullptr, rr, product, 2 * n + 1, modulus, n, work, vn);
  }

  // out (n limbs) = product (2n limbs) / R mod modulus; product is consumed.
  void redc(std::uint64_t* out) noexcept {
    std::uint64_t top = 0;  // the carry out of product[i + n], at most 1
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t m = product[i] * inverse;
      std::uint64_t carry = 0;
#pragma GCC unroll 4
      for (std::size_t j = 0; j < n; ++j) {
        const U128 t = U128(m) * modulus[j] + product[i + j] + carry;
        product[i + j] = std::uint64_t(t);
        carry = std::uint64_t(t >> 64);
      }
      const U128 s = U128(product[i + n]) + carry + top;
      product[i + n] = std::uint64_t(s);
      top = std::uint64_t(s >> 64);
    }
    // The value is below 2 * modulus: subtract once when it is not below the modulus,
    // choosing by mask rather than by branch.
    std::uint64_t borrow = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t x = product[n + j], d = x - modulus[j];
      const std::uint64_t b1 = x < modulus[j];
      work[j] = d - borrow;
      borrow = b1 | std::uint64_t(d < borrow);
    }
    const std::uint64_t keep = 0 - std::uint64_t(borrow & (top ^ 1));  // all ones: keep the value as it is
    for (std::size_t j = 0; j < n; ++j) out[j] = (product[n + j] & keep) | (work[j] & ~keep);
  }

  void mulMod(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b) noexcept {
    Core64::multiply(product, a, n, b, n);
    redc(out);
  }
  void sqrMod(std::uint64_t* out, const std::uint64_t* a) noexcept {
    Core64::square(product, a, n);
    redc(out);
  }
  void enter(std::uint64_t* out, const std::uint64_t* a) noexcept { mulMod(out, a, rr); }
  void leave(std::uint64_t* out, const std::uint64_t* a) noexcept {
    std::fill(product, product + 2 * n, 0);
    std::copy(a, a + n, product);
    redc(out);
  }
  void one(std::uint64_t* out) noexcept { leave(out, rr); }  // R mod modulus
};

// Left to right with a fixed 2-bit window: two squarings per group, then one product
// with base^g when g is not 0; the first group takes base^g as it is, and powers no group
// asks for are not made (65537 needs base^1 alone). The exponent is public, so branching
// on it is fine; the window's entry is still read by mask over the whole table, so the
// memory touched does not depend on the exponent's bits.
template <class Context>
void modExp(Context& ctx, std::uint64_t* out, const std::uint64_t* base, const BnDigit* exponent,
            std::size_t eCount, std::uint64_t (&power)[4][kMaxLimbs], std::uint64_t* t,
            std::uint64_t* next) noexcept {
  const std::size_t n = ctx.n;
  unsigned groups = 0;  // bit g set when some 2-bit group of the exponent is g
  for (std::size_t i = 0; i < eCount; ++i) {
    for (int shift = 0; shift < 32; shift += 2) groups |= 1u << ((exponent[i] >> shift) & 3);
  }
  for (auto& p : power) std::fill(p, p + n, 0);
  ctx.enter(power[1], base);
  if (groups & 0b1100) ctx.sqrMod(power[2], power[1]);
  if (groups & 0b1000) ctx.mulMod(power[3], power[2], power[1]);
  bool started = false;  // t would still be 1: its squarings and first product are skipped
  for (std::size_t i = eCount; i-- > 0;) {
    const BnDigit d = exponent[i];
    int bits = 32;
    if (i + 1 == eCount) {
      while (bits > 0 && ((d >> (bits - 2)) & 3) == 0) bits -= 2;
    }
    for (; bits > 0; bits -= 2) {
      if (started) {
        ctx.sqrMod(next, t);
        ctx.sqrMod(t, next);
      }
      const unsigned g = (d >> (bits - 2)) & 3;
      if (g == 0) continue;
      for (std::size_t j = 0; j < n; ++j) {
        std::uint64_t v = 0;
        for (unsigned k = 1; k < 4; ++k) v |= power[k][j] & (0 - std::uint64_t(k == g));
        next[j] = v;
      }
      if (started) {
        ctx.mulMod(t, t, next);
      } else {
        std::copy(next, next + n, t);  // the top group is never 0
        started = true;
      }
    }
  }
  if (!started) ctx.one(t);  // the exponent 0
  ctx.leave(out, t);
}

}  // namespace

void copyBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) noexcept {
  if (length > 0) std::memcpy(destination, source, length);
}

void bnDecode(BnDigit* digits, std::size_t count, const std::uint8_t* bytes, std::size_t byteCount) noexcept {
  std::size_t pos = byteCount;  // bytes are consumed from the least significant end
  for (std::size_t i = 0; i < count; ++i) {
    BnDigit d = 0;
    for (int shift = 0; shift < 32 && pos > 0; shift += 8) d |= BnDigit(bytes[--pos]) << shift;
    digits[i] = d;
  }
}

void bnEncode(std::uint8_t* bytes, std::size_t byteCount, const BnDigit* digits, std::size_t count) noexcept {
  std::size_t pos = byteCount;
  for (std::size_t i = 0; i < count && pos > 0; ++i) {
    for (int shift = 0; shift < 32 && pos > 0; shift += 8) bytes[--pos] = std::uint8_t(digits[i] >> shift);
  }
  if (pos > 0) std::memset(bytes, 0, pos);
}

std::size_t bnDigitCount(const BnDigit* digits, std::size_t count) noexcept {
  return Core32::significant(digits, count);
}

int bnCompare(const BnDigit* a, const BnDigit* b, std::size_t count) noexcept {
  for (std::size_t i = count; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

void bnMultiply(BnDigit* result, const BnDigit* a, const BnDigit* b, std::size_t count) noexcept {
  BnDigit acc[kBnMaxProductDigits];
  ScopedWipe wipe(acc);
  const std::size_t an = bnDigitCount(a, count), bn = bnDigitCount(b, count);
  Core32::multiply(acc, a, an, b, bn);
  std::fill(acc + an + bn, acc + 2 * count, BnDigit{0});
  std::copy(acc, acc + 2 * count, result);
}

void bnDivide(BnDigit* quotient, BnDigit* remainder, const BnDigit* dividend, std::size_t dividendCount,
              const BnDigit* divisor, std::size_t divisorCount) noexcept {
  struct {
    BnDigit q[kBnMaxProductDigits];
    BnDigit r[kBnMaxDigits];
    BnDigit work[kBnMaxProductDigits + 1];
    BnDigit vn[kBnMaxDigits];
  } area;
  ScopedWipe wipe(area);
  const std::size_t dn = bnDigitCount(divisor, divisorCount);
  if (dn == 0) return;  // callers never divide by zero; leave the outputs alone if one does
  Core32::divide(area.q, area.r, dividend, dividendCount, divisor, dn, area.work, area.vn);
  std::copy(area.q, area.q + dividendCount, quotient);
  std::fill(remainder, remainder + divisorCount, BnDigit{0});
  std::copy(area.r, area.r + dn, remainder);
}

void bnModExp(BnDigit* result, const BnDigit* base, const BnDigit* exponent, std::size_t exponentCount,
              const BnDigit* modulus, std::size_t modulusCount) noexcept {
  struct {
    union {
      MontgomeryContext montgomery;
      DivisionContext division;
    };
    std::uint64_t base[kMaxLimbs];
    std::uint64_t power[4][kMaxLimbs];  // base^1 .. base^3 at 1 .. 3, the 2-bit window
    std::uint64_t t[kMaxLimbs];
    std::uint64_t next[kMaxLimbs];
    std::uint64_t value[kMaxLimbs];
  } area;
  ScopedWipe wipe(area);
  const std::size_t mCount = bnDigitCount(modulus, modulusCount);
  std::fill(result, result + modulusCount, BnDigit{0});
  if (mCount == 0) return;
  const std::size_t n = (mCount + 1) / 2;
  toLimbs(area.base, n, base, std::min(modulusCount, 2 * n));
  const std::size_t eCount = bnDigitCount(exponent, exponentCount);
  if (modulus[0] & 1) {
    MontgomeryContext& ctx = area.montgomery;
    ctx.n = n;
    toLimbs(ctx.modulus, n, modulus, mCount);
    ctx.prepare();
    modExp(ctx, area.value, area.base, exponent, eCount, area.power, area.t, area.next);
  } else {
    DivisionContext& ctx = area.division;
    ctx.n = n;
    toLimbs(ctx.modulus, n, modulus, mCount);
    modExp(ctx, area.value, area.base, exponent, eCount, area.power, area.t, area.next);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (2 * i < modulusCount) result[2 * i] = BnDigit(area.value[i]);
    if (2 * i + 1 < modulusCount) result[2 * i + 1] = BnDigit(area.value[i] >> 32);
  }
}

std::optional<std::size_t> decimalToBytes(std::string_view text, std::span<std::uint8_t> out) noexcept {
  if (text.size() > kDecimalMaxDigits) return std::nullopt;
  // Accumulate nine decimal digits at a time into 32-bit digits: the same bytes as
  // halving the text bit by bit, without its quadratic cost.
  struct {
    BnDigit value[(kDecimalMaxBytes + 3) / 4 + 1];
  } area{};
  ScopedWipe wipe(area);
  constexpr std::size_t kCapacity = std::size(area.value);
  std::size_t used = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t take = std::min<std::size_t>(9, text.size() - pos);
    std::uint32_t chunk = 0, scale = 1;
    for (std::size_t i = 0; i < take; ++i, ++pos) {
      const char c = text[pos];
      if (c < '0' || c > '9') return std::nullopt;
      chunk = chunk * 10 + std::uint32_t(c - '0');
      scale *= 10;
    }
    std::uint64_t carry = chunk;
    for (std::size_t i = 0; i < used; ++i) {
      std::uint64_t t = std::uint64_t(area.value[i]) * scale + carry;
      area.value[i] = BnDigit(t);
      carry = t >> 32;
    }
    if (carry != 0 && used < kCapacity) area.value[used++] = BnDigit(carry);
  }
  if (text.empty()) return std::size_t{0};
  std::size_t length = 0;
  if (used > 0) {
    const unsigned topBits = 32 - unsigned(std::countl_zero(area.value[used - 1]));
    length = 4 * (used - 1) + (topBits + 7) / 8;
  } else {
    length = 1;  // a text of zeros is the single byte 00
  }
  if (length > out.size()) return std::nullopt;
  bnEncode(out.data(), length, area.value, used);
  return length;
}

}  // namespace crypto
