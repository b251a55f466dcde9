#include "crypto/rsa.hpp"

#include <optional>

#include "crypto/bignum.hpp"
#include "crypto/secure_buffer.hpp"
#include "platform/foundation/random.hpp"

namespace crypto {

RsaBlock::RsaBlock(const RsaBlock& other) noexcept : bytes_(other.bytes_), length_(other.length_) {}

RsaBlock& RsaBlock::operator=(const RsaBlock& other) noexcept {
  bytes_ = other.bytes_;
  length_ = other.length_;
  return *this;
}

RsaBlock::~RsaBlock() { secureWipe(bytes_.data(), bytes_.size()); }

std::span<std::uint8_t> RsaBlock::assign(std::size_t length) noexcept {
  length_ = std::min(length, bytes_.size());
  return {bytes_.data(), length_};
}

namespace {

// The record is public, so its bit count may claim a block longer than the buffers
// that every operation here sizes for the largest modulus.
bool fitsKeyRecord(const RsaPublicKey& key) noexcept { return key.blockLength() <= kRsaMaxBytes; }

// Input bytes above what a number holds would be dropped by the decoding; any non-zero
// one makes the input at least as large as every modulus that fits.
bool exceedsCapacity(std::span<const std::uint8_t> input) noexcept {
  constexpr std::size_t capacity = kBnMaxDigits * sizeof(BnDigit);
  if (input.size() <= capacity) return false;
  for (std::size_t i = 0; i < input.size() - capacity; ++i) {
    if (input[i] != 0) return true;
  }
  return false;
}

}  // namespace

RsaResult rsaPublicBlock(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept {
  RsaResult result;
  if (!fitsKeyRecord(key)) return RsaResult{kRsaLengthError, {}};
  if (exceedsCapacity(input)) return RsaResult{kRsaDataError, {}};
  struct {
    BnDigit message[kBnMaxDigits];
    BnDigit modulus[kBnMaxDigits];
    BnDigit exponent[kBnMaxDigits];
    BnDigit value[kBnMaxDigits];
  } n;
  ScopedWipe wipe(n);
  bnDecode(n.message, kBnMaxDigits, input.data(), input.size());
  bnDecode(n.modulus, kBnMaxDigits, key.modulus.data(), key.modulus.size());
  bnDecode(n.exponent, kBnMaxDigits, key.exponent.data(), key.exponent.size());
  const std::size_t modulusDigits = bnDigitCount(n.modulus, kBnMaxDigits);
  const std::size_t exponentDigits = bnDigitCount(n.exponent, kBnMaxDigits);
  // Also covers input digits above the modulus's top digit.
  if (bnDigitCount(n.message, kBnMaxDigits) > modulusDigits ||
      bnCompare(n.message, n.modulus, modulusDigits) >= 0) {
    result.code = kRsaDataError;
    return result;
  }
  bnModExp(n.value, n.message, n.exponent, exponentDigits, n.modulus, modulusDigits);
  const std::size_t k = key.blockLength();
  bnEncode(result.output.assign(k).data(), k, n.value, modulusDigits);
  return result;
}

RsaResult rsaPublicEncrypt(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept {
  const std::size_t k = key.blockLength();
  if (!fitsKeyRecord(key) || k < 11 || input.size() > k - 11) return RsaResult{kRsaLengthError, {}};
  std::array<std::uint8_t, kRsaMaxBytes> block{};
  ScopedWipe wipe(block);
  const std::size_t padding = k - input.size() - 3;
  block[0] = 0x00;
  block[1] = 0x02;
  platform::randomBytes(block.data() + 2, padding);
  for (std::size_t i = 2; i < 2 + padding; ++i) {
    if (block[i] == 0) block[i] = 0x0F;
  }
  block[2 + padding] = 0x00;
  copyBytes(block.data() + 3 + padding, input.data(), input.size());
  return rsaPublicBlock(std::span(block).first(k), key);
}

RsaResult rsaPublicDecrypt(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept {
  const std::size_t k = key.blockLength();
  if (!fitsKeyRecord(key) || input.size() > k) return RsaResult{kRsaLengthError, {}};
  RsaResult block = rsaPublicBlock(input, key);
  if (!block.ok()) return block;
  std::span<const std::uint8_t> b = block.output.bytes();
  RsaResult result{kRsaDataError, {}};
  if (k < 3 || b[0] != 0x00 || b[1] != 0x01) return result;
  std::size_t i = 2;
  while (i < k - 1 && b[i] == 0xFF) ++i;
  if (b[i] != 0x00) return result;
  const std::size_t message = k - (i + 1);
  if (message + 11 > k) return result;  // fewer than 8 padding bytes
  copyBytes(result.output.assign(message).data(), b.data() + i + 1, message);
  result.code = kRsaOk;
  return result;
}

namespace {

// Converts a decimal text right-aligned into a key field; the byte count, or nullopt
// when the text is not a number that fits.
std::optional<std::size_t> decimalField(std::string_view text, std::array<std::uint8_t, kRsaMaxBytes>& field) {
  std::array<std::uint8_t, kDecimalMaxBytes> bytes{};
  ScopedWipe wipe(bytes);
  std::optional<std::size_t> length = decimalToBytes(text, bytes);
  if (!length || *length > field.size()) return std::nullopt;
  copyBytes(field.data() + field.size() - *length, bytes.data(), *length);
  return length;
}

template <class Operation>
RsaResult withDecimalKey(std::string_view modulusText, std::string_view exponentText,
                         std::span<const std::uint8_t> input, Operation operation) noexcept {
  RsaPublicKey key;
  std::optional<std::size_t> modulusBytes = decimalField(modulusText, key.modulus);
  if (!modulusBytes || !decimalField(exponentText, key.exponent)) return RsaResult{kRsaKeyTooLong, {}};
  key.bits = static_cast<std::uint16_t>(8 * *modulusBytes);
  return operation(input, key);
}

}  // namespace

RsaResult rsaEncryptDecimalKey(std::string_view modulusText, std::string_view exponentText,
                               std::span<const std::uint8_t> input) noexcept {
  return withDecimalKey(modulusText, exponentText, input, rsaPublicEncrypt);
}

RsaResult rsaDecryptDecimalKey(std::string_view modulusText, std::string_view exponentText,
                               std::span<const std::uint8_t> input) noexcept {
  return withDecimalKey(modulusText, exponentText, input, rsaPublicDecrypt);
}

}  // namespace crypto
