#include "crypto/des.hpp"

#include <bit>
#include <iterator>
#include <utility>

#include "crypto/secure_buffer.hpp"

namespace crypto {
namespace {

// Bit positions are numbered as in FIPS 46-3: bit 1 is the most significant.
constexpr std::uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Cumulative left rotations of C and D after each round.
constexpr std::uint8_t kRotations[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1, 5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2, 8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8, 15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6, 1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7, 1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2, 0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5, 6,  11}};

// Picks bits of a `from`-bit value (right-aligned) into an out-bit value by a FIPS table.
template <std::size_t N>
constexpr std::uint64_t permute(std::uint64_t in, int from, const std::uint8_t (&table)[N]) {
  std::uint64_t out = 0;
  for (std::size_t j = 0; j < N; ++j) out = (out << 1) | ((in >> (from - table[j])) & 1);
  return out;
}

// The initial permutation as five exchanges of bit groups between the halves; each
// exchange is its own inverse, so the final permutation runs them backwards. A lookup
// indexed by block bytes would let the cache lines it touches tell which byte values a
// block holds (the first byte of a keystroke block is the digit typed).
struct BitExchange {
  bool fromLeft;  // the group moves down from the left half into the right one
  int shift;
  std::uint32_t mask;
};
constexpr BitExchange kInitialExchanges[5] = {
    {true, 4, 0x0F0F0F0F}, {true, 16, 0x0000FFFF}, {false, 2, 0x33333333},
    {false, 8, 0x00FF00FF}, {true, 1, 0x55555555}};

// Exchanges the bits of `low` selected by the mask with those of `high` shift places up.
// The exchange is a template argument so that each one compiles to a few register steps.
template <BitExchange e>
constexpr void exchange(std::uint32_t& l, std::uint32_t& r) noexcept {
  std::uint32_t& high = e.fromLeft ? l : r;
  std::uint32_t& low = e.fromLeft ? r : l;
  const std::uint32_t t = ((high >> e.shift) ^ low) & e.mask;
  low ^= t;
  high ^= t << e.shift;
}

template <std::size_t... I>
constexpr void initialPermutation(std::uint32_t& l, std::uint32_t& r, std::index_sequence<I...>) noexcept {
  (exchange<kInitialExchanges[I]>(l, r), ...);
}

template <std::size_t... I>
constexpr void finalPermutation(std::uint32_t& l, std::uint32_t& r, std::index_sequence<I...>) noexcept {
  (exchange<kInitialExchanges[sizeof...(I) - 1 - I]>(l, r), ...);
}

constexpr auto kExchangeSteps = std::make_index_sequence<std::size(kInitialExchanges)>();

constexpr void initialPermutation(std::uint32_t& l, std::uint32_t& r) noexcept {
  initialPermutation(l, r, kExchangeSteps);
}

constexpr void finalPermutation(std::uint32_t& l, std::uint32_t& r) noexcept {
  finalPermutation(l, r, kExchangeSteps);
}

// Both permutations only move bits, so agreeing with the table on every single-bit
// block proves them equal on all blocks.
constexpr bool matchesTables() {
  std::uint8_t inverse[64] = {};
  for (int j = 0; j < 64; ++j) inverse[kIp[j] - 1] = std::uint8_t(j + 1);
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t in = std::uint64_t{1} << bit;
    std::uint32_t l = std::uint32_t(in >> 32), r = std::uint32_t(in);
    initialPermutation(l, r);
    if (((std::uint64_t(l) << 32) | r) != permute(in, 64, kIp)) return false;
    l = std::uint32_t(in >> 32), r = std::uint32_t(in);
    finalPermutation(l, r);
    if (((std::uint64_t(l) << 32) | r) != permute(in, 64, inverse)) return false;
  }
  return true;
}
static_assert(matchesTables());

// S-box i followed by P, indexed by the 6-bit group.
constexpr std::array<std::array<std::uint32_t, 64>, 8> makeSpBoxes() {
  std::array<std::array<std::uint32_t, 64>, 8> sp{};
  for (int i = 0; i < 8; ++i) {
    for (int v = 0; v < 64; ++v) {
      const int row = ((v >> 4) & 2) | (v & 1), column = (v >> 1) & 15;
      const std::uint64_t s = std::uint64_t(kS[i][16 * row + column]) << (28 - 4 * i);
      sp[i][v] = std::uint32_t(permute(s, 32, kP));
    }
  }
  return sp;
}

constexpr auto kSp = makeSpBoxes();

std::uint64_t desLoadBlock(const std::uint8_t* b) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
  return v;
}

void desStoreBlock(std::uint64_t v, std::uint8_t* b) noexcept {
  for (int i = 7; i >= 0; --i, v >>= 8) b[i] = std::uint8_t(v);
}

// Sixteen Feistel rounds on the halves of N blocks at once (already through the initial
// permutation), ending with the halves swapped as the standard's pre-output block. A
// round waits on the one before it; blocks side by side give the processor independent
// work to overlap with that wait.
template <std::size_t N>
void desRounds(std::array<std::uint32_t, N>& left, std::array<std::uint32_t, N>& right,
               const desKeySchedule& schedule) noexcept {
  std::array<std::uint32_t, N> l = left, r = right;
  const std::uint32_t* k = schedule.words.data();
  for (int round = 0; round < 16; ++round, k += 2) {
    // Unrolled, the halves stay in registers.
#pragma GCC unroll 4
    for (std::size_t n = 0; n < N; ++n) {
      // Expansion: the 6-bit group i of E(r) is r rotated left by 5 + 4i, low six bits.
      const std::uint32_t a = std::rotl(r[n], 5) ^ k[0];
      const std::uint32_t b = std::rotl(r[n], 9) ^ k[1];
      const std::uint32_t f = kSp[0][a & 63] | kSp[6][(a >> 8) & 63] | kSp[4][(a >> 16) & 63] |
                              kSp[2][(a >> 24) & 63] | kSp[1][b & 63] | kSp[7][(b >> 8) & 63] |
                              kSp[5][(b >> 16) & 63] | kSp[3][(b >> 24) & 63];
      const std::uint32_t next = l[n] ^ f;
      l[n] = r[n];
      r[n] = next;
    }
  }
  left = r;
  right = l;
}

// Runs N consecutive blocks through one or more schedules; the final and initial
// permutations between consecutive DES steps cancel, so they are applied only at the ends.
template <std::size_t N, class... Schedules>
void cryptChain(const std::uint8_t* input, std::uint8_t* output, const Schedules&... schedules) noexcept {
  std::array<std::uint32_t, N> l, r;
  for (std::size_t n = 0; n < N; ++n) {
    const std::uint64_t v = desLoadBlock(input + 8 * n);
    l[n] = std::uint32_t(v >> 32), r[n] = std::uint32_t(v);
    initialPermutation(l[n], r[n]);
  }
  (desRounds(l, r, schedules), ...);
  for (std::size_t n = 0; n < N; ++n) {
    finalPermutation(l[n], r[n]);
    desStoreBlock((std::uint64_t(l[n]) << 32) | r[n], output + 8 * n);
  }
}

// ECB in place over whole blocks, two at a time while two are left.
template <class... Schedules>
void cryptBlocks(std::span<std::uint8_t> data, const Schedules&... schedules) noexcept {
  constexpr std::size_t kPair = 16;
  std::size_t i = 0;
  for (; i + kPair <= data.size(); i += kPair) cryptChain<2>(&data[i], &data[i], schedules...);
  if (i + 8 <= data.size()) cryptChain<1>(&data[i], &data[i], schedules...);
}

// Arranges a 48-bit subkey into the two words the round expects: groups 0, 6, 4, 2
// and 1, 7, 5, 3 in bytes 0 to 3.
void desCookKey(std::uint64_t subkey, std::uint32_t* words) noexcept {
  auto group = [subkey](int i) { return std::uint32_t((subkey >> (42 - 6 * i)) & 63); };
  words[0] = group(0) | group(6) << 8 | group(4) << 16 | group(2) << 24;
  words[1] = group(1) | group(7) << 8 | group(5) << 16 | group(3) << 24;
}

std::uint32_t rotl28(std::uint32_t v, int n) noexcept { return ((v << n) | (v >> (28 - n))) & 0x0FFFFFFF; }

}  // namespace

desKeySchedule::~desKeySchedule() { secureWipe(words.data(), sizeof(words)); }

void desSetKey(std::span<const std::uint8_t, 8> key, DesDirection direction, desKeySchedule& schedule) noexcept {
  const std::uint64_t cd = permute(desLoadBlock(key.data()), 64, kPc1);
  const std::uint32_t c = std::uint32_t(cd >> 28), d = std::uint32_t(cd & 0x0FFFFFFF);
  for (int round = 0; round < 16; ++round) {
    const std::uint64_t shifted =
        (std::uint64_t(rotl28(c, kRotations[round] % 28)) << 28) | rotl28(d, kRotations[round] % 28);
    const int slot = direction == DesDirection::encrypt ? round : 15 - round;
    desCookKey(permute(shifted, 56, kPc2), &schedule.words[2 * slot]);
  }
}

void desCryptBlock(const desKeySchedule& schedule, const std::uint8_t* input, std::uint8_t* output) noexcept {
  cryptChain<1>(input, output, schedule);
}

namespace {
int singleDes(std::span<const std::uint8_t, 8> key, DesDirection direction, const std::uint8_t* input,
              std::uint8_t* output) noexcept {
  if (input == nullptr) return 0;
  desKeySchedule schedule;
  desSetKey(key, direction, schedule);
  desCryptBlock(schedule, input, output);
  return 1;
}
}  // namespace

int desEncryptBlock(std::span<const std::uint8_t, 8> key, const std::uint8_t* input, std::uint8_t* output) noexcept {
  return singleDes(key, DesDirection::encrypt, input, output);
}

int desDecryptBlock(std::span<const std::uint8_t, 8> key, const std::uint8_t* input, std::uint8_t* output) noexcept {
  return singleDes(key, DesDirection::decrypt, input, output);
}

namespace {
// Deciphering takes the same subkeys in the opposite order.
void reverseRounds(const desKeySchedule& encrypt, desKeySchedule& decrypt) noexcept {
  for (int round = 0; round < 16; ++round) {
    decrypt.words[2 * (15 - round)] = encrypt.words[2 * round];
    decrypt.words[2 * (15 - round) + 1] = encrypt.words[2 * round + 1];
  }
}
}  // namespace

TripleDes::TripleDes(std::span<const std::uint8_t, kKeyBytes> key) noexcept {
  desSetKey(key.first<8>(), DesDirection::encrypt, encrypt1_);
  desSetKey(key.last<8>(), DesDirection::encrypt, encrypt2_);
  reverseRounds(encrypt1_, decrypt1_);
  reverseRounds(encrypt2_, decrypt2_);
}

void TripleDes::encryptBlock(const std::uint8_t* input, std::uint8_t* output) const noexcept {
  cryptChain<1>(input, output, encrypt1_, decrypt2_, encrypt1_);
}

void TripleDes::decryptBlock(const std::uint8_t* input, std::uint8_t* output) const noexcept {
  cryptChain<1>(input, output, decrypt1_, encrypt2_, decrypt1_);
}

void TripleDes::encryptBlocks(std::span<std::uint8_t> data) const noexcept {
  cryptBlocks(data, encrypt1_, decrypt2_, encrypt1_);
}

void TripleDes::decryptBlocks(std::span<std::uint8_t> data) const noexcept {
  cryptBlocks(data, decrypt1_, encrypt2_, decrypt1_);
}

int tripleDesEncryptBlock(std::span<const std::uint8_t, 16> key, const std::uint8_t* input,
                          std::uint8_t* output) noexcept {
  if (input == nullptr) return 0;
  TripleDes(key).encryptBlock(input, output);
  return 1;
}

int tripleDesDecryptBlock(std::span<const std::uint8_t, 16> key, const std::uint8_t* input,
                          std::uint8_t* output) noexcept {
  if (input == nullptr) return 0;
  TripleDes(key).decryptBlock(input, output);
  return 1;
}

}  // namespace crypto
