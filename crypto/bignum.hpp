#pragma once
// Fixed-capacity unsigned big numbers for the RSA public operation: 64-bit limbs, least
// significant first, with the limb count passed beside each array, and decimal text to
// bytes for keys written in decimal. Nothing here allocates; every work area is on the
// caller's stack.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace crypto {

// The largest decimal text decimalToBytes takes, and the most bytes it can write.
inline constexpr std::size_t kDecimalMaxDigits = 1024;
inline constexpr std::size_t kDecimalMaxBytes = 426;  // ceil(1024 * log2(10) / 8)

void copyBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) noexcept;

using BnLimb = std::uint64_t;
inline constexpr std::size_t kBnMaxLimbs = 48;  // a 3,072-bit modulus

// Big-endian bytes to limbs; limbs beyond the bytes become 0, bytes beyond 8 * count
// (the most significant ones) are ignored.
void bnLimbsFromBytes(BnLimb* limbs, std::size_t count, const std::uint8_t* bytes, std::size_t byteCount) noexcept;
// Limbs to big-endian bytes, zero-filled on the left; limbs that do not fit are dropped.
void bnLimbsToBytes(std::uint8_t* bytes, std::size_t byteCount, const BnLimb* limbs, std::size_t count) noexcept;
// Index of the highest non-zero limb plus one; 0 for zero.
std::size_t bnLimbCount(const BnLimb* limbs, std::size_t count) noexcept;
// 1, -1 or 0 as a > b, a < b or a == b over count limbs.
int bnCompare(const BnLimb* a, const BnLimb* b, std::size_t count) noexcept;
// quotient (dividendCount limbs; may be null) and remainder (divisorCount limbs) of
// dividend / divisor: Knuth's long division, which makes R^2 mod a modulus below. The
// divisor is non-zero (a zero one leaves the outputs alone); dividendCount <=
// 2 * kBnMaxLimbs + 1, divisorCount <= kBnMaxLimbs.
void bnDivide(BnLimb* quotient, BnLimb* remainder, const BnLimb* dividend, std::size_t dividendCount,
              const BnLimb* divisor, std::size_t divisorCount) noexcept;

// A modulus with the constants its arithmetic needs, made once by bnModulusPrepare and
// then shared by every exponentiation under it. Public values only.
struct BnModulus {
  BnLimb limbs[kBnMaxLimbs] = {};
  BnLimb rr[kBnMaxLimbs] = {};  // R^2 mod the modulus, R = 2^(64 * length); odd moduli only
  BnLimb inverse = 0;           // -modulus^-1 mod 2^64; odd moduli only
  std::size_t count = 0;        // significant limbs; 0 for the modulus 0
  std::size_t length = 0;       // limbs the arithmetic runs on (16, 32 or 48); 0 for even moduli
};
// Takes count (<= kBnMaxLimbs) limbs of modulus.
void bnModulusPrepare(BnModulus& modulus, const BnLimb* limbs, std::size_t count) noexcept;
// The products of an exponentiation are built twice: for processors with BMI2 (x86-64
// since about 2013) and for any. `best` runs the one for this processor, `plain` the one
// for any; both give the same numbers, which the tests check.
enum class BnProducts { best, plain };
// result (modulus.count limbs) = base ^ exponent mod modulus, base (modulus.count limbs)
// below the modulus; the time and memory pattern depend on the exponent and the modulus,
// not on the base. False, with nothing written, for an even modulus (0 included): no
// RSA modulus is even.
[[nodiscard]] bool bnModExp(BnLimb* result, const BnLimb* base, const BnLimb* exponent, std::size_t exponentCount,
                            const BnModulus& modulus, BnProducts products = BnProducts::best) noexcept;

// Decimal text to big-endian bytes of minimal length ("0" gives 00, "" nothing). Refuses
// (nullopt) text over kDecimalMaxDigits characters, any character but 0-9, and output
// that would not fit `out`.
[[nodiscard]] std::optional<std::size_t> decimalToBytes(std::string_view text, std::span<std::uint8_t> out) noexcept;

}  // namespace crypto
