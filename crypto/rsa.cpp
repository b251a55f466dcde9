/*
 * Implements the RSA public operation on fixed-size stack buffers. RsaPreparedKey turns a key
 * record into limbs and a prepared modulus, and rsaPublicBlock does the range checks and the
 * modular exponentiation. Type-02 encryption and type-01 recovery wrap rsaPublicBlock, building or
 * checking the padding byte by byte. Decimal-text entry points first convert the texts to a record
 * with rsaKeyFromDecimal. Scratch buffers that hold message data are wiped on scope exit.
 */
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
  // Clamps to the 384-byte capacity, so a writer never runs past bytes_.
  length_ = std::min(length, bytes_.size());
  return {bytes_.data(), length_};
}

RsaPreparedKey::RsaPreparedKey(const RsaPublicKey& key) noexcept : blockLength_(key.blockLength()) {
  // The record is public, so its bit count may claim a block longer than the buffers
  // that every operation here sizes for the largest modulus.
  if (!fits()) return;
  BnLimb limbs[kBnMaxLimbs];
  bnLimbsFromBytes(limbs, kBnMaxLimbs, key.modulus.data(), key.modulus.size());
  bnModulusPrepare(modulus_, limbs, kBnMaxLimbs);
  bnLimbsFromBytes(exponent_, kBnMaxLimbs, key.exponent.data(), key.exponent.size());
  exponentLimbs_ = bnLimbCount(exponent_, kBnMaxLimbs);
}

RsaResult rsaPublicBlock(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept {
  if (!key.fits()) return RsaResult{kRsaLengthError, {}};
  // Leading zero bytes do not change the number; beyond them, more bytes than any
  // modulus has make a number at least as large as every modulus.
  while (!input.empty() && input.front() == 0) input = input.subspan(1);
  // Past the stripped zeros the first byte is non-zero, so 385 or more bytes make at least
  // 256^384, above any 384-byte modulus.
  if (input.size() > kRsaMaxBytes) return RsaResult{kRsaDataError, {}};
  struct {
    BnLimb message[kBnMaxLimbs];
    BnLimb value[kBnMaxLimbs];
  } n;
  ScopedWipe wipe(n);
  bnLimbsFromBytes(n.message, kBnMaxLimbs, input.data(), input.size());
  const BnModulus& modulus = key.modulus_;
  // Also covers input limbs above the modulus's top limb, and the modulus 0.
  if (bnLimbCount(n.message, kBnMaxLimbs) > modulus.count ||
      bnCompare(n.message, modulus.limbs, modulus.count) >= 0) {
    return RsaResult{kRsaDataError, {}};
  }
  // bnModExp fails for an even modulus, and that too is reported as the data error.
  if (!bnModExp(n.value, n.message, key.exponent_, key.exponentLimbs_, modulus)) return RsaResult{kRsaDataError, {}};
  RsaResult result;
  const std::size_t k = key.blockLength();
  // The value is written as exactly k big-endian bytes, zero-filled on the left: k = 256 for a
  // 2048-bit key.
  bnLimbsToBytes(result.output.assign(k).data(), k, n.value, modulus.count);
  return result;
}

RsaResult rsaPublicBlock(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept {
  return rsaPublicBlock(input, RsaPreparedKey(key));
}

bool rsaEncryptFits(std::size_t inputBytes, const RsaPreparedKey& key) noexcept {
  const std::size_t k = key.blockLength();
  // The 11 bytes are the header, the separator and at least 8 padding bytes: k = 256 takes at most
  // 245 input bytes.
  return key.fits() && k >= 11 && inputBytes <= k - 11;
}

RsaResult rsaPublicEncrypt(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept {
  const std::size_t k = key.blockLength();
  if (!rsaEncryptFits(input.size(), key)) return RsaResult{kRsaLengthError, {}};
  std::array<std::uint8_t, kRsaMaxBytes> block{};
  ScopedWipe wipe(block);
  // The padding length is k - len - 3, which is at least 8 given the check above: k = 256 and 245
  // bytes give 8.
  const std::size_t padding = k - input.size() - 3;
  block[0] = 0x00;
  block[1] = 0x02;
  platform::randomBytes(block.data() + 2, padding);
  for (std::size_t i = 2; i < 2 + padding; ++i) {
    // Type-02 padding must hold no zero byte, or a reader would take that byte for the separator;
    // zeros become 0x0F.
    if (block[i] == 0) block[i] = 0x0F;
  }
  block[2 + padding] = 0x00;
  copyBytes(block.data() + 3 + padding, input.data(), input.size());
  // The leading 0x00 keeps the block below 256^(k-1), and so below a modulus whose top byte is not
  // zero.
  return rsaPublicBlock(std::span(block).first(k), key);
}

RsaResult rsaPublicEncrypt(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept {
  return rsaPublicEncrypt(input, RsaPreparedKey(key));
}

RsaResult rsaPublicDecrypt(std::span<const std::uint8_t> input, const RsaPreparedKey& key) noexcept {
  const std::size_t k = key.blockLength();
  if (!key.fits() || input.size() > k) return RsaResult{kRsaLengthError, {}};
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
  // With k = 256 and eight 0xFF bytes, the separator sits at i = 10 and the message is the last
  // 245 bytes.
  copyBytes(result.output.assign(message).data(), b.data() + i + 1, message);
  result.code = kRsaOk;
  return result;
}

RsaResult rsaPublicDecrypt(std::span<const std::uint8_t> input, const RsaPublicKey& key) noexcept {
  return rsaPublicDecrypt(input, RsaPreparedKey(key));
}

namespace {

// Converts a decimal text right-aligned into a key field; the byte count, or nullopt
// when the text is not a number that fits.
std::optional<std::size_t> decimalField(std::string_view text, std::array<std::uint8_t, kRsaMaxBytes>& field) {
  std::array<std::uint8_t, kDecimalMaxBytes> bytes{};
  ScopedWipe wipe(bytes);
  std::optional<std::size_t> length = decimalToBytes(text, bytes);
  if (!length || *length > field.size()) return std::nullopt;
  // Right-aligned copy: a 2-byte number lands in the field's last 2 bytes, and the rest stays
  // zero.
  copyBytes(field.data() + field.size() - *length, bytes.data(), *length);
  return length;
}

}  // namespace

std::optional<RsaPublicKey> rsaKeyFromDecimal(std::string_view modulusText, std::string_view exponentText) noexcept {
  RsaPublicKey key;
  std::optional<std::size_t> modulusBytes = decimalField(modulusText, key.modulus);
  if (!modulusBytes || !decimalField(exponentText, key.exponent)) return std::nullopt;
  // bits is 8 times the converted length, at most 3072, so blockLength gives that length back.
  key.bits = static_cast<std::uint16_t>(8 * *modulusBytes);
  return key;
}

namespace {

RsaResult withDecimalKey(std::string_view modulusText, std::string_view exponentText,
                         std::span<const std::uint8_t> input,
                         RsaResult (*operation)(std::span<const std::uint8_t>, const RsaPublicKey&) noexcept) noexcept {
  const std::optional<RsaPublicKey> key = rsaKeyFromDecimal(modulusText, exponentText);
  return key ? operation(input, *key) : RsaResult{kRsaKeyTooLong, {}};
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
