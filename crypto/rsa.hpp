#pragma once
// The RSA public-key operation with PKCS #1 v1.5 blocks: type 02 encryption (random
// non-zero padding) and type 01 recovery (reading back what a private key signed).
// No heap allocation: keys, blocks and results are fixed-size stack records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "crypto/bignum.hpp"

namespace crypto {

inline constexpr std::size_t kRsaMaxBytes = 384;  // 3,072-bit moduli at most

// Result codes; callers branch on them.
inline constexpr std::uint32_t kRsaOk = 0;
inline constexpr std::uint32_t kRsaDataError = 0x401;    // not below the modulus, or not a type-01 block
inline constexpr std::uint32_t kRsaLengthError = 0x406;  // the input does not fit the block
inline constexpr std::uint32_t kRsaKeyTooLong = 1;       // a key text over kRsaMaxBytes bytes

struct RsaPublicKey {
  std::uint16_t bits = 0;  // modulus length in bits, 8 * its byte length
  std::array<std::uint8_t, kRsaMaxBytes> modulus{};   // big-endian, right-aligned
  std::array<std::uint8_t, kRsaMaxBytes> exponent{};  // big-endian, right-aligned
  std::size_t blockLength() const noexcept { return (bits + 7u) / 8u; }
};

// A result block of at most kRsaMaxBytes bytes, wiped when it goes out of scope.
class RsaBlock {
 public:
  RsaBlock() = default;
  RsaBlock(const RsaBlock& other) noexcept;
  RsaBlock& operator=(const RsaBlock& other) noexcept;
  ~RsaBlock();
  std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.data(), length_}; }
  std::span<std::uint8_t> assign(std::size_t length) noexcept;  // length <= kRsaMaxBytes

 private:
  std::array<std::uint8_t, kRsaMaxBytes> bytes_{};
  std::size_t length_ = 0;
};

struct [[nodiscard]] RsaResult {
  std::uint32_t code = kRsaOk;
  RsaBlock output;  // meaningful only when code is kRsaOk
  bool ok() const noexcept { return code == kRsaOk; }
};

// A key record read once into the form the arithmetic runs on, with the modulus's
// constants made (about one multiplication's work): hold one while the key lives and
// every operation on it skips that set-up. Public values only; copy it freely.
class RsaPreparedKey {
 public:
  explicit RsaPreparedKey(const RsaPublicKey& key) noexcept;
  std::size_t blockLength() const noexcept { return blockLength_; }
  // False when the record's bits claim a block longer than kRsaMaxBytes.
  bool fits() const noexcept { return blockLength_ <= kRsaMaxBytes; }

 private:
  friend RsaResult rsaPublicBlock(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept;
  std::size_t blockLength_ = 0;
  BnModulus modulus_;
  BnLimb exponent_[kBnMaxLimbs] = {};
  std::size_t exponentLimbs_ = 0;
};

// The three operations on a key record give kRsaLengthError when its bits claim a block
// longer than kRsaMaxBytes. Each takes the record as it is (prepared for the one call)
// or prepared beforehand.
// input ^ exponent mod modulus over k bytes; kRsaDataError unless input < modulus, and
// for an even modulus, which no RSA key has.
RsaResult rsaPublicBlock(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept;
RsaResult rsaPublicBlock(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept;
// Type 02 encryption of at most k - 11 bytes into k bytes.
RsaResult rsaPublicEncrypt(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept;
RsaResult rsaPublicEncrypt(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept;
// Whether rsaPublicEncrypt takes that many bytes under the key: the record fits and
// leaves room for the padding. Its block then always falls below a modulus whose top
// byte is not zero, as that of every key read from decimal text.
bool rsaEncryptFits(std::size_t inputBytes, const RsaPreparedKey& key) noexcept;
// Recovers the message carried in a type-01 block (at least 8 padding bytes).
RsaResult rsaPublicDecrypt(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept;
RsaResult rsaPublicDecrypt(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept;

// The key record of decimal texts of modulus and exponent; nullopt when either converts
// to more than kRsaMaxBytes bytes or is not a decimal number. Converting is the costly
// part of a public operation: convert once and prepare the record where a key is used
// more than once.
[[nodiscard]] std::optional<RsaPublicKey> rsaKeyFromDecimal(std::string_view modulusText,
                                                            std::string_view exponentText) noexcept;
// The same with the key given as decimal texts of modulus and exponent; kRsaKeyTooLong
// when either converts to more than kRsaMaxBytes bytes or is not a decimal number.
RsaResult rsaEncryptDecimalKey(std::string_view modulusText, std::string_view exponentText,
                               std::span<const std::uint8_t> input) noexcept;
RsaResult rsaDecryptDecimalKey(std::string_view modulusText, std::string_view exponentText,
                               std::span<const std::uint8_t> input) noexcept;

}  // namespace crypto
