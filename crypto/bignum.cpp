#include "crypto/bignum.hpp"

#include <bit>
#include <cstddef>
#include <cstring>

#include "crypto/secure_buffer.hpp"

namespace crypto {
namespace {

__extension__ typedef unsigned __int128 U128;

// Knuth's long division on 64-bit limbs.
struct Core64 {
  using Limb = std::uint64_t;
  using Wide = U128;
  static constexpr int kBits = 64;

  static std::size_t significant(const Limb* x, std::size_t n) noexcept {
    while (n > 0 && x[n - 1] == 0) --n;
    return n;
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

// Big-endian bytes to and from digits of either width.
template <class D>
void decodeBytes(D* digits, std::size_t count, const std::uint8_t* bytes, std::size_t byteCount) noexcept {
  std::size_t pos = byteCount;  // bytes are consumed from the least significant end
  for (std::size_t i = 0; i < count; ++i) {
    D d = 0;
    for (unsigned shift = 0; shift < 8 * sizeof(D) && pos > 0; shift += 8) d |= D(bytes[--pos]) << shift;
    digits[i] = d;
  }
}

template <class D>
void encodeBytes(std::uint8_t* bytes, std::size_t byteCount, const D* digits, std::size_t count) noexcept {
  std::size_t pos = byteCount;
  for (std::size_t i = 0; i < count && pos > 0; ++i) {
    for (unsigned shift = 0; shift < 8 * sizeof(D) && pos > 0; shift += 8) bytes[--pos] = std::uint8_t(digits[i] >> shift);
  }
  if (pos > 0) std::memset(bytes, 0, pos);
}

template <class D>
int compare(const D* a, const D* b, std::size_t count) noexcept {
  for (std::size_t i = count; i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

// A three-limb column sum for product scanning: every product of one column is added
// into registers before a single limb of the result leaves, so no product array is
// read and written back per step.
struct Column {
  U128 low = 0;
  std::uint64_t top = 0;

  [[gnu::always_inline]] void add(std::uint64_t x, std::uint64_t y) noexcept {
    const U128 p = U128(x) * y;
    low += p;
    top += low < p;
  }
  [[gnu::always_inline]] void add(const Column& c) noexcept {
    low += c.low;
    top += (low < c.low) + c.top;
  }
  [[gnu::always_inline]] void add(std::uint64_t x) noexcept {
    low += x;
    top += low < x;
  }
  // Adds twice the other column (the cross products of a square, each made once).
  [[gnu::always_inline]] void addTwice(const Column& c) noexcept {
    const U128 d = c.low << 1;
    low += d;
    top += (low < d) + (c.top << 1) + std::uint64_t(c.low >> 127);
  }
  // The column's lowest limb, the rest carried to the next column.
  [[gnu::always_inline]] std::uint64_t next() noexcept {
    const std::uint64_t out = std::uint64_t(low);
    low = (low >> 64) | (U128(top) << 64);
    top = 0;
    return out;
  }
};

// Montgomery arithmetic modulo an odd modulus of n limbs: numbers live as x * R mod m,
// and a product's reduction (adding q * m so that the low n limbs vanish) is scanned
// column by column together with the product itself. The bodies are inlined into one
// copy per common key size, where the compiler knows n.
struct Montgomery {
  // out = t mod m for t = carry * R + out < 2m: one subtraction, kept or dropped by a
  // mask rather than a branch.
  [[gnu::always_inline]] static void finish(std::uint64_t* out, std::uint64_t carry, const std::uint64_t* m,
                                            std::size_t n, std::uint64_t* diff) noexcept {
    std::uint64_t borrow = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t x = out[j], d = x - m[j];
      const std::uint64_t b1 = x < m[j];
      diff[j] = d - borrow;
      borrow = b1 | std::uint64_t(d < borrow);
    }
    const std::uint64_t keep = 0 - std::uint64_t(borrow & (carry ^ 1));  // all ones: t < m already
    for (std::size_t j = 0; j < n; ++j) out[j] = (out[j] & keep) | (diff[j] & ~keep);
  }

  // Column k holds the reduction terms q[i] * m[k - i] for i in [first, last).
  static std::size_t first(std::size_t k, std::size_t n) noexcept { return k < n ? 0 : k - n + 1; }
  static std::size_t last(std::size_t k, std::size_t n) noexcept { return k < n ? k : n; }

  // Ends column k: in a low column q[k] is chosen so that adding q[k] * m makes the
  // column's limb 0; a high column's limb is limb k - n of the result.
  [[gnu::always_inline]] static void endColumn(Column& c, std::size_t k, std::uint64_t* out, const std::uint64_t* m,
                                               std::uint64_t inverse, std::size_t n, std::uint64_t* q) noexcept {
    if (k < n) {
      q[k] = std::uint64_t(c.low) * inverse;
      c.add(q[k], m[0]);
      c.next();
    } else {
      out[k - n] = c.next();
    }
  }

  // After the last column: the top limb, then the result brought below m.
  [[gnu::always_inline]] static void end(Column& c, std::uint64_t* out, const std::uint64_t* m, std::size_t n,
                                         std::uint64_t* q) noexcept {
    out[n - 1] = c.next();
    finish(out, std::uint64_t(c.low), m, n, q);
  }

  // out = a * b / R mod m. out may be a or b: limb j of out is written in column n + j,
  // after which no column reads limbs below j + 2 of either. q takes n limbs of scratch.
  [[gnu::always_inline]] static void mul(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                                         const std::uint64_t* m, std::uint64_t inverse, std::size_t n,
                                         std::uint64_t* q) noexcept {
    // The product and the reduction terms run as two carry chains, joined per column.
    Column c;
    for (std::size_t k = 0; k < 2 * n - 1; ++k) {
      Column r;
#pragma GCC unroll 8
      for (std::size_t i = first(k, n); i < last(k, n); ++i) {
        c.add(a[i], b[k - i]);
        r.add(q[i], m[k - i]);
      }
      if (k < n) c.add(a[k], b[0]);
      c.add(r);
      endColumn(c, k, out, m, inverse, n, q);
    }
    end(c, out, m, n, q);
  }

  // out = a * a / R mod m, out may be a: each cross product a[i] * a[j] (i < j) is made
  // once and doubled, which saves a quarter of the multiplications. An exponentiation is
  // nearly all squarings, so this one is unrolled whole: with n known, every column's
  // bounds and every address are constants and no loop is left to keep.
  [[gnu::always_inline]] static void sqr(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* m,
                                         std::uint64_t inverse, std::size_t n, std::uint64_t* q) noexcept {
    Column c;
#pragma GCC unroll 128
    for (std::size_t k = 0; k < 2 * n - 1; ++k) {
      Column cross;
#pragma GCC unroll 64
      for (std::size_t i = first(k, n); 2 * i < k; ++i) cross.add(a[i], a[k - i]);
      c.addTwice(cross);
      if (k % 2 == 0) c.add(a[k / 2], a[k / 2]);
#pragma GCC unroll 64
      for (std::size_t i = first(k, n); i < last(k, n); ++i) c.add(q[i], m[k - i]);
      endColumn(c, k, out, m, inverse, n, q);
    }
    end(c, out, m, n, q);
  }

  // out = a / R mod m: the reduction alone, for leaving the Montgomery form.
  [[gnu::always_inline]] static void reduce(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* m,
                                            std::uint64_t inverse, std::size_t n, std::uint64_t* q) noexcept {
    Column c;
    for (std::size_t k = 0; k < 2 * n - 1; ++k) {
#pragma GCC unroll 8
      for (std::size_t i = first(k, n); i < last(k, n); ++i) c.add(q[i], m[k - i]);
      if (k < n) c.add(a[k]);
      endColumn(c, k, out, m, inverse, n, q);
    }
    end(c, out, m, n, q);
  }
};

// The Montgomery operations at n limbs, built for any processor.
struct PlainProducts {
  template <std::size_t N>
  static void mul(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b, const std::uint64_t* m,
                  std::uint64_t inverse, std::uint64_t* q) noexcept {
    Montgomery::mul(out, a, b, m, inverse, N, q);
  }
  template <std::size_t N>
  static void sqr(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* m, std::uint64_t inverse,
                  std::uint64_t* q) noexcept {
    Montgomery::sqr(out, a, m, inverse, N, q);
  }
  template <std::size_t N>
  static void reduce(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* m, std::uint64_t inverse,
                     std::uint64_t* q) noexcept {
    Montgomery::reduce(out, a, m, inverse, N, q);
  }
};

#if defined(__x86_64__)
// The same operations for processors with BMI2. Its mulx makes the same 128-bit product
// but leaves the flags alone and writes any two registers, so the carry chains of the
// unrolled columns need no moves around it: an exponentiation takes about a quarter less
// time. bnModExp asks the processor once which build to run.
struct MulxProducts {
  template <std::size_t N>
  [[gnu::target("bmi2")]] static void mul(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                                          const std::uint64_t* m, std::uint64_t inverse, std::uint64_t* q) noexcept {
    Montgomery::mul(out, a, b, m, inverse, N, q);
  }
  template <std::size_t N>
  [[gnu::target("bmi2")]] static void sqr(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* m,
                                          std::uint64_t inverse, std::uint64_t* q) noexcept {
    Montgomery::sqr(out, a, m, inverse, N, q);
  }
  template <std::size_t N>
  [[gnu::target("bmi2")]] static void reduce(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* m,
                                             std::uint64_t inverse, std::uint64_t* q) noexcept {
    Montgomery::reduce(out, a, m, inverse, N, q);
  }
};

bool processorHasMulx() noexcept {
  static const bool has = __builtin_cpu_supports("bmi2");
  return has;
}
#endif

// The Montgomery operations at one of the lengths moduli are worked at, fixed at
// compile time, in one build of the products.
template <std::size_t N, class Products>
struct MontgomeryContext {
  static constexpr std::size_t n = N;
  const BnModulus& modulus;
  const std::uint64_t* m;  // the modulus's limbs, copied beside the numbers
  std::uint64_t* q;        // n limbs of scratch

  void mulMod(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b) noexcept {
    Products::template mul<N>(out, a, b, m, modulus.inverse, q);
  }
  void sqrMod(std::uint64_t* out, const std::uint64_t* a) noexcept {
    Products::template sqr<N>(out, a, m, modulus.inverse, q);
  }
  // Into the Montgomery form by one product with R^2.
  void enter(std::uint64_t* out, const std::uint64_t* a) noexcept { mulMod(out, a, modulus.rr); }
  void leave(std::uint64_t* out, const std::uint64_t* a) noexcept {
    Products::template reduce<N>(out, a, m, modulus.inverse, q);
  }
  void one(std::uint64_t* out) noexcept { leave(out, modulus.rr); }  // R mod m
};

// Runs `run` with the context for N limbs in the build asked for.
template <std::size_t N, class Run>
void inMontgomery(Run&& run, BnProducts products, const BnModulus& modulus, const std::uint64_t* m,
                  std::uint64_t* q) noexcept {
#if defined(__x86_64__)
  if (products == BnProducts::best && processorHasMulx()) return run(MontgomeryContext<N, MulxProducts>{modulus, m, q});
#endif
  run(MontgomeryContext<N, PlainProducts>{modulus, m, q});
}

// Left to right with a fixed 2-bit window: two squarings per group, then one product
// with base^g when g is not 0; the first group takes base^g as it is, and powers no group
// asks for are not made (65537 needs base^1 alone). The exponent is public, so branching
// on it is fine; the window's entry is still read by mask over the whole table, so the
// memory touched does not depend on the exponent's bits.
template <class Context>
void modExp(Context& ctx, std::uint64_t* out, const std::uint64_t* base, const std::uint64_t* exponent,
            std::size_t eCount, std::uint64_t (&power)[4][kBnMaxLimbs], std::uint64_t* t,
            std::uint64_t* next) noexcept {
  const std::size_t n = ctx.n;
  unsigned groups = 0;  // bit g set when some 2-bit group of the exponent is g
  for (std::size_t i = 0; i < eCount; ++i) {
    for (int shift = 0; shift < 64; shift += 2) groups |= 1u << ((exponent[i] >> shift) & 3);
  }
  for (auto& p : power) std::fill(p, p + n, 0);
  ctx.enter(power[1], base);
  if (groups & 0b1100) ctx.sqrMod(power[2], power[1]);
  if (groups & 0b1000) ctx.mulMod(power[3], power[2], power[1]);
  bool started = false;  // t would still be 1: its squarings and first product are skipped
  for (std::size_t i = eCount; i-- > 0;) {
    const std::uint64_t d = exponent[i];
    int bits = 64;
    if (i + 1 == eCount) {
      while (bits > 0 && ((d >> (bits - 2)) & 3) == 0) bits -= 2;
    }
    for (; bits > 0; bits -= 2) {
      if (started) {
        ctx.sqrMod(next, t);
        ctx.sqrMod(t, next);
      }
      const unsigned g = unsigned(d >> (bits - 2)) & 3;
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

void bnLimbsFromBytes(BnLimb* limbs, std::size_t count, const std::uint8_t* bytes, std::size_t byteCount) noexcept {
  decodeBytes(limbs, count, bytes, byteCount);
}

void bnLimbsToBytes(std::uint8_t* bytes, std::size_t byteCount, const BnLimb* limbs, std::size_t count) noexcept {
  encodeBytes(bytes, byteCount, limbs, count);
}

std::size_t bnLimbCount(const BnLimb* limbs, std::size_t count) noexcept { return Core64::significant(limbs, count); }

int bnCompare(const BnLimb* a, const BnLimb* b, std::size_t count) noexcept { return compare(a, b, count); }

void bnDivide(BnLimb* quotient, BnLimb* remainder, const BnLimb* dividend, std::size_t dividendCount,
              const BnLimb* divisor, std::size_t divisorCount) noexcept {
  struct {
    BnLimb q[2 * kBnMaxLimbs + 1];
    BnLimb r[kBnMaxLimbs];
    BnLimb work[2 * kBnMaxLimbs + 2];
    BnLimb vn[kBnMaxLimbs];
  } area;
  ScopedWipe wipe(area);
  const std::size_t dn = bnLimbCount(divisor, divisorCount);
  if (dn == 0) return;  // callers never divide by zero; leave the outputs alone if one does
  Core64::divide(quotient ? area.q : nullptr, area.r, dividend, dividendCount, divisor, dn, area.work, area.vn);
  if (quotient) std::copy(area.q, area.q + dividendCount, quotient);
  std::fill(remainder, remainder + divisorCount, BnLimb{0});
  std::copy(area.r, area.r + dn, remainder);
}

void bnModulusPrepare(BnModulus& modulus, const BnLimb* limbs, std::size_t count) noexcept {
  modulus = BnModulus{};
  modulus.count = bnLimbCount(limbs, std::min(count, kBnMaxLimbs));
  const std::size_t n = modulus.count;
  std::copy(limbs, limbs + n, modulus.limbs);
  if (n == 0 || (limbs[0] & 1) == 0) return;
  // Montgomery reduction holds for any R above the modulus, so a modulus between the
  // key sizes is worked at the next one up, with its top limbs 0.
  modulus.length = n <= 16 ? 16 : n <= 32 ? 32 : 48;
  // Newton's iteration doubles the correct low bits each step: 3 -> 6 -> ... -> 96
  // (an odd m is its own inverse modulo 8).
  std::uint64_t x = limbs[0];
  for (int i = 0; i < 5; ++i) x *= 2 - limbs[0] * x;
  modulus.inverse = ~x + 1;
  const std::size_t top = 2 * modulus.length;  // R^2 = 2^(64 * top)
  BnLimb power[2 * kBnMaxLimbs + 1] = {};
  power[top] = 1;
  bnDivide(nullptr, modulus.rr, power, top + 1, modulus.limbs, n);
}

bool bnModExp(BnLimb* result, const BnLimb* base, const BnLimb* exponent, std::size_t exponentCount,
              const BnModulus& modulus, BnProducts products) noexcept {
  // Every number the products read and write lies within one 4 KiB span, modulus
  // included: a load whose address matches an earlier store's in the low 12 bits waits
  // for that store, and a key record elsewhere in memory could fall at such a distance.
  struct {
    std::uint64_t q[kBnMaxLimbs];
    std::uint64_t m[kBnMaxLimbs];
    std::uint64_t t[kBnMaxLimbs];
    std::uint64_t next[kBnMaxLimbs];
    std::uint64_t power[4][kBnMaxLimbs];  // base^1 .. base^3 at 1 .. 3, the 2-bit window
    std::uint64_t base[kBnMaxLimbs];
    std::uint64_t value[kBnMaxLimbs];
  } area;
  static_assert(sizeof(area) <= 4096);
  // Montgomery reduction needs an odd modulus, and an RSA modulus is odd: an even one
  // (0 included) is a broken key, refused rather than worked another way.
  if (modulus.length == 0) return false;
  ScopedWipe wipe(area);
  const std::size_t n = modulus.count;
  std::fill(area.base, area.base + kBnMaxLimbs, 0);
  std::copy(base, base + n, area.base);
  std::copy(modulus.limbs, modulus.limbs + kBnMaxLimbs, area.m);
  const std::size_t eCount = bnLimbCount(exponent, exponentCount);
  auto run = [&](auto&& ctx) {
    modExp(ctx, area.value, area.base, exponent, eCount, area.power, area.t, area.next);
    std::copy(area.value, area.value + n, result);
  };
  switch (modulus.length) {
    case 16: inMontgomery<16>(run, products, modulus, area.m, area.q); break;
    case 32: inMontgomery<32>(run, products, modulus, area.m, area.q); break;
    default: inMontgomery<48>(run, products, modulus, area.m, area.q); break;
  }
  return true;
}

std::optional<std::size_t> decimalToBytes(std::string_view text, std::span<std::uint8_t> out) noexcept {
  if (text.size() > kDecimalMaxDigits) return std::nullopt;
  // Accumulate nine decimal digits at a time into 32-bit words: the same bytes as
  // halving the text bit by bit, without its quadratic cost.
  struct {
    std::uint32_t value[(kDecimalMaxBytes + 3) / 4 + 1];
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
      area.value[i] = std::uint32_t(t);
      carry = t >> 32;
    }
    if (carry != 0 && used < kCapacity) area.value[used++] = std::uint32_t(carry);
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
  encodeBytes(out.data(), length, area.value, used);
  return length;
}

}  // namespace crypto
