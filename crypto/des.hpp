#pragma once
// DES (FIPS 46-3) on single 8-byte blocks and two-key triple DES (keying option 2,
// K3 = K1). ECB only: callers chain nothing and pad themselves. Parity bits are ignored.
// Key schedules belong to the operation that derives them, so any number of threads
// may encipher at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace crypto {

enum class DesDirection { encrypt = 1, decrypt = 2 };

// The 16 round subkeys of one key in one direction, two words per round.
struct desKeySchedule {
  std::array<std::uint32_t, 32> words{};
  ~desKeySchedule();
};

void desSetKey(std::span<const std::uint8_t, 8> key, DesDirection direction, desKeySchedule& schedule) noexcept;
// input and output may be the same 8 bytes.
void desCryptBlock(const desKeySchedule& schedule, const std::uint8_t* input, std::uint8_t* output) noexcept;

// One block under a key whose schedule is derived for this call alone. 0 when the
// input is absent (the output is left alone), else 1.
[[nodiscard]] int desEncryptBlock(std::span<const std::uint8_t, 8> key, const std::uint8_t* input,
                                  std::uint8_t* output) noexcept;
[[nodiscard]] int desDecryptBlock(std::span<const std::uint8_t, 8> key, const std::uint8_t* input,
                                  std::uint8_t* output) noexcept;
// Key bytes 0-7 are K1, 8-15 K2: E(K1) D(K2) E(K1), and the inverse.
[[nodiscard]] int tripleDesEncryptBlock(std::span<const std::uint8_t, 16> key, const std::uint8_t* input,
                                        std::uint8_t* output) noexcept;
[[nodiscard]] int tripleDesDecryptBlock(std::span<const std::uint8_t, 16> key, const std::uint8_t* input,
                                        std::uint8_t* output) noexcept;

// A two-key triple-DES key with its schedules derived once, for every block enciphered
// under it while it lives. Wiped on destruction.
class TripleDes {
 public:
  static constexpr std::size_t kKeyBytes = 16;
  static constexpr std::size_t kBlockBytes = 8;

  explicit TripleDes(std::span<const std::uint8_t, kKeyBytes> key) noexcept;

  void encryptBlock(const std::uint8_t* input, std::uint8_t* output) const noexcept;
  void decryptBlock(const std::uint8_t* input, std::uint8_t* output) const noexcept;
  // ECB over whole blocks in place; a trailing partial block is left untouched.
  void encryptBlocks(std::span<std::uint8_t> data) const noexcept;
  void decryptBlocks(std::span<std::uint8_t> data) const noexcept;

 private:
  desKeySchedule encrypt1_, decrypt2_, decrypt1_, encrypt2_;
};

}  // namespace crypto
