#pragma once
// The platform's cryptographically secure random source (SecRandomCopyBytes and
// arc4random). Tests may script it; scripted sources are process-wide.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform {

// Fills `out` with `n` random bytes.
void randomBytes(std::uint8_t* out, std::size_t n);
// A uniformly random 32-bit number (arc4random).
std::uint32_t random32();
// As many numbers as random32() called that many times gives, drawn from the source in
// one request rather than one a number.
void random32s(std::span<std::uint32_t> out);

// Testing seam: replaces the byte source (random32() then draws 4 bytes from it,
// big-endian) until resetRandomSource(). An empty function restores the real source.
using RandomSource = std::function<void(std::uint8_t* out, std::size_t n)>;
void setRandomSource(RandomSource source);
void resetRandomSource();
// Testing seam for random32() alone (the keypad's shuffle): the numbers are taken in
// order and repeat from the start when used up. Empty restores the byte source.
void setRandom32Script(std::vector<std::uint32_t> numbers);

}  // namespace platform
