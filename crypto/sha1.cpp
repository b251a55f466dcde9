/*
 * Computes SHA-1 incrementally: reset loads the starting chaining value and clears the bit count,
 * and update gathers input into 64-byte blocks, compressing each one through transform. finish
 * pads the message, writes the 20-byte digest, then wipes the buffer, the chaining value and the
 * message schedule, after which formatDigest renders digest_ as text. Because finish leaves state_
 * at zero, a new message needs reset first.
 */
#include "crypto/sha1.hpp"

#include <bit>
#include <cstdio>
#include <cstring>

namespace crypto {

// reset replaces any unfinished chaining value with the public starting constants before the other
// buffers are zeroed.
Sha1Digest::~Sha1Digest() {
  reset();
  secureWipe(digest_.data(), digest_.size());
  secureWipe(buffer_.data(), buffer_.size());
  secureWipe(workspace_.data(), sizeof(workspace_));
}

void Sha1Digest::reset() noexcept {
  state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  bitCountLow_ = bitCountHigh_ = 0;
}

void Sha1Digest::transform(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) noexcept {
  std::uint32_t* w = workspace_.data();
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
           std::uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  // The next word of the message schedule, rolled through the 16 words of w.
  auto expand = [w](int t) {
    // The indices taken modulo 16 stand for t-3, t-8, t-14 and t-16; for t = 16 this reads w[13],
    // w[8], w[2] and w[0] and stores the result into w[0].
    const std::uint32_t word = std::rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = word;
    return word;
  };
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
    const std::uint32_t next = std::rotl(a, 5) + f + e + k + word;
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  };
  // The groups of steps are separate, fully unrolled loops so no step branches.
#pragma GCC unroll 16
  for (int t = 0; t < 16; ++t) step(d ^ (b & (c ^ d)), 0x5A827999, w[t]);  // Ch
#pragma GCC unroll 4
  for (int t = 16; t < 20; ++t) step(d ^ (b & (c ^ d)), 0x5A827999, expand(t));
#pragma GCC unroll 20
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1, expand(t));  // Parity
#pragma GCC unroll 20
  for (int t = 40; t < 60; ++t) step((b & c) | (d & (b | c)), 0x8F1BBCDC, expand(t));  // Maj
#pragma GCC unroll 20
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6, expand(t));  // Parity
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void Sha1Digest::update(std::span<const std::uint8_t> bytes) noexcept {
  // The number of bytes already buffered is (count / 8) mod 64, which needs only bits 3 to 8 of
  // the low word.
  std::size_t used = (bitCountLow_ >> 3) & 63;
  const std::uint64_t bits = std::uint64_t(bytes.size()) * 8;
  const std::uint32_t low = bitCountLow_ + std::uint32_t(bits);
  // Carries into the high word when the low one wraps: 0xFFFFFFF8 + 16 gives 8, which is less than
  // before, so 1 is added.
  bitCountHigh_ += std::uint32_t(bits >> 32) + (low < bitCountLow_ ? 1 : 0);
  bitCountLow_ = low;

  std::size_t i = 0;
  // For example, with 60 bytes buffered and 10 new ones, 4 complete the buffer, no whole block
  // follows, and the other 6 are copied to the buffer's start.
  if (used + bytes.size() >= 64) {
    i = 64 - used;
    std::memcpy(buffer_.data() + used, bytes.data(), i);
    transform(state_, buffer_.data());
    for (; i + 64 <= bytes.size(); i += 64) transform(state_, bytes.data() + i);
    used = 0;
  }
  if (i < bytes.size()) std::memcpy(buffer_.data() + used, bytes.data() + i, bytes.size() - i);
}

void Sha1Digest::finish() noexcept {
  std::uint8_t count[8];
  for (int i = 0; i < 4; ++i) {
    count[i] = std::uint8_t(bitCountHigh_ >> (24 - 8 * i));
    count[4 + i] = std::uint8_t(bitCountLow_ >> (24 - 8 * i));
  }
  static constexpr std::uint8_t kPad[64] = {0x80};
  const std::size_t used = (bitCountLow_ >> 3) & 63;
  // Pads to 56 mod 64, leaving room for the 8-byte count: with 55 bytes used it adds 1 byte, with
  // 56 it adds 64. The count was captured first because these updates raise it.
  update(std::span(kPad, used < 56 ? 56 - used : 120 - used));
  update(std::span(count, 8));
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) digest_[4 * i + j] = std::uint8_t(state_[i] >> (24 - 8 * j));
  }
  secureWipe(buffer_.data(), buffer_.size());
  secureWipe(state_.data(), sizeof(state_));
  bitCountLow_ = bitCountHigh_ = 0;
  // One more compression over the zeroed buffer overwrites the message schedule; it runs
  // on scratch so the chaining value stays zero.
  std::array<std::uint32_t, 5> scratch{};
  transform(scratch, buffer_.data());
  secureWipe(scratch.data(), sizeof(scratch));
}

std::optional<SecureString> Sha1Digest::formatDigest(int mode) const {
  const char* first;
  const char* further;
  switch (mode) {
    case kSpacedHex: first = "%02X", further = " %02X"; break;
    case kSpacedDecimal: first = "%u", further = " %u"; break;
    case kHex: first = "%02X", further = "%02X"; break;
    default: return std::nullopt;
  }
  // 80 fits the longest layout, spaced decimal: 3 + 19 × 4 = 79 characters plus the terminator.
  char text[80];
  std::size_t length = 0;
  for (std::size_t i = 0; i < kDigestBytes; ++i) {
    length += std::size_t(std::snprintf(text + length, sizeof(text) - length, i == 0 ? first : further,
                                        unsigned(digest_[i])));
  }
  SecureString result(text, length);
  secureWipe(text, sizeof(text));
  return result;
}

}  // namespace crypto
