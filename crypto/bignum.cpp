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

// Modular arithmetic over 64-bit limbs with all work areas in one stack record.
struct ModContext {
  std::uint64_t modulus[kMaxLimbs];
  std::size_t n;  // significant limbs of the modulus
  std::uint64_t product[2 * kMaxLimbs];
  std::uint64_t work[2 * kMaxLimbs + 1];
  std::uint64_t vn[kMaxLimbs];

  void reduce(std::uint64_t* out) noexcept { Core64::divide(nullptr, out, product, 2 * n, modulus, n, work, vn); }
  void mulMod(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b) noexcept {
    Core64::multiply(product, a, n, b, n);
    reduce(out);
  }
  void sqrMod(std::uint64_t* out, const std::uint64_t* a) noexcept {
    Core64::square(product, a, n);
    reduce(out);
  }
};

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
    ModContext ctx;
    std::uint64_t power[4][kMaxLimbs];  // base^0 .. base^3, the 2-bit window
    std::uint64_t t[kMaxLimbs];
    std::uint64_t next[kMaxLimbs];
  } area;
  ScopedWipe wipe(area);
  ModContext& ctx = area.ctx;
  const std::size_t mCount = bnDigitCount(modulus, modulusCount);
  std::fill(result, result + modulusCount, BnDigit{0});
  if (mCount == 0) return;
  ctx.n = (mCount + 1) / 2;
  toLimbs(ctx.modulus, ctx.n, modulus, mCount);

  // 1 mod modulus (0 when the modulus is 1).
  std::fill(ctx.product, ctx.product + 2 * ctx.n, 0);
  ctx.product[0] = 1;
  ctx.reduce(area.power[0]);
  toLimbs(area.power[1], ctx.n, base, std::min(modulusCount, 2 * ctx.n));
  ctx.sqrMod(area.power[2], area.power[1]);
  ctx.mulMod(area.power[3], area.power[2], area.power[1]);
  std::copy(area.power[0], area.power[0] + ctx.n, area.t);

  const std::size_t eCount = bnDigitCount(exponent, exponentCount);
  for (std::size_t i = eCount; i-- > 0;) {
    const BnDigit d = exponent[i];
    int bits = 32;
    if (i + 1 == eCount) {
      while (bits > 0 && ((d >> (bits - 2)) & 3) == 0) bits -= 2;
    }
    for (; bits > 0; bits -= 2) {
      ctx.sqrMod(area.next, area.t);
      ctx.sqrMod(area.t, area.next);
      const unsigned g = (d >> (bits - 2)) & 3;
      if (g != 0) {
        ctx.mulMod(area.next, area.t, area.power[g]);
        std::copy(area.next, area.next + ctx.n, area.t);
      }
    }
  }
  for (std::size_t i = 0; i < ctx.n; ++i) {
    if (2 * i < modulusCount) result[2 * i] = BnDigit(area.t[i]);
    if (2 * i + 1 < modulusCount) result[2 * i + 1] = BnDigit(area.t[i] >> 32);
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
