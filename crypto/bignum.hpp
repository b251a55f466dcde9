#pragma once
// Fixed-capacity unsigned big numbers for the RSA public operation: 32-bit digits,
// least significant first, with the digit count passed beside each array. Nothing
// here allocates; every work area is on the caller's stack.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace crypto {

using BnDigit = std::uint32_t;
// A 3,072-bit modulus plus one spare digit; products have twice that.
inline constexpr std::size_t kBnMaxDigits = 97;
inline constexpr std::size_t kBnMaxProductDigits = 2 * kBnMaxDigits;
// The largest decimal text decimalToBytes takes, and the most bytes it can write.
inline constexpr std::size_t kDecimalMaxDigits = 1024;
inline constexpr std::size_t kDecimalMaxBytes = 426;  // ceil(1024 * log2(10) / 8)

void copyBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t length) noexcept;

// Big-endian bytes to digits; digits beyond the bytes become 0, bytes beyond 4 * count
// (the most significant ones) are ignored.
void bnDecode(BnDigit* digits, std::size_t count, const std::uint8_t* bytes, std::size_t byteCount) noexcept;
// Digits to big-endian bytes, zero-filled on the left; digits that do not fit are dropped.
void bnEncode(std::uint8_t* bytes, std::size_t byteCount, const BnDigit* digits, std::size_t count) noexcept;
// Index of the highest non-zero digit plus one; 0 for zero.
std::size_t bnDigitCount(const BnDigit* digits, std::size_t count) noexcept;
// 1, -1 or 0 as a > b, a < b or a == b over count digits.
int bnCompare(const BnDigit* a, const BnDigit* b, std::size_t count) noexcept;
// result (2 * count digits) = a * b; count <= kBnMaxDigits.
void bnMultiply(BnDigit* result, const BnDigit* a, const BnDigit* b, std::size_t count) noexcept;
// quotient (dividendCount digits) and remainder (divisorCount digits) of dividend / divisor.
// The divisor is non-zero; dividendCount <= kBnMaxProductDigits, divisorCount <= kBnMaxDigits.
void bnDivide(BnDigit* quotient, BnDigit* remainder, const BnDigit* dividend, std::size_t dividendCount,
              const BnDigit* divisor, std::size_t divisorCount) noexcept;
// result (modulusCount digits) = base ^ exponent mod modulus, base < modulus,
// base and modulus both modulusCount digits long.
void bnModExp(BnDigit* result, const BnDigit* base, const BnDigit* exponent, std::size_t exponentCount,
              const BnDigit* modulus, std::size_t modulusCount) noexcept;

// Decimal text to big-endian bytes of minimal length ("0" gives 00, "" nothing). Refuses
// (nullopt) text over kDecimalMaxDigits characters, any character but 0-9, and output
// that would not fit `out`.
std::optional<std::size_t> decimalToBytes(std::string_view text, std::span<std::uint8_t> out) noexcept;

}  // namespace crypto
