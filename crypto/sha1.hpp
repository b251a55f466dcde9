#pragma once
// SHA-1 (FIPS 180-4) with the text forms the keystroke store reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "crypto/secure_buffer.hpp"

namespace crypto {

class Sha1Digest {
 public:
  static constexpr std::size_t kDigestBytes = 20;
  enum FormatMode : int {
    kSpacedHex = 0,      // "DA 39 A3 ..."
    kSpacedDecimal = 1,  // "218 57 163 ..."
    kHex = 2,            // "DA39A3..."
  };

  Sha1Digest() noexcept { reset(); }
  ~Sha1Digest();
  Sha1Digest(const Sha1Digest&) = default;
  Sha1Digest& operator=(const Sha1Digest&) = default;

  void reset() noexcept;
  void update(std::span<const std::uint8_t> bytes) noexcept;
  void update(std::string_view text) noexcept {
    update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // Pads and stores the digest, then leaves state, buffer and bit count zero; call
  // reset() before digesting another message.
  void finish() noexcept;

  const std::array<std::uint8_t, kDigestBytes>& digest() const noexcept { return digest_; }
  // The digest in one of the FormatMode forms; nullopt for any other mode.
  [[nodiscard]] std::optional<SecureString> formatDigest(int mode) const;

  // The compression function over one 64-byte block.
  void transform(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) noexcept;

  // Read access for checks that nothing of a message is left behind.
  const std::array<std::uint32_t, 5>& state() const noexcept { return state_; }
  std::uint64_t bitCount() const noexcept { return (std::uint64_t(bitCountHigh_) << 32) | bitCountLow_; }
  const std::array<std::uint8_t, 64>& buffer() const noexcept { return buffer_; }

 private:
  std::array<std::uint32_t, 5> state_{};
  std::uint32_t bitCountLow_ = 0, bitCountHigh_ = 0;
  std::array<std::uint8_t, 64> buffer_{};
  std::array<std::uint8_t, kDigestBytes> digest_{};
  std::array<std::uint32_t, 16> workspace_{};  // the message schedule, rolled in 16 words
};

}  // namespace crypto
