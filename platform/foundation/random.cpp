/*
 * Hands out random bytes and 32-bit numbers from OpenSSL's RAND_bytes unless a test has set a byte
 * source or a script of numbers, both kept behind one mutex. Numbers come from the script when it
 * is non-empty, otherwise from bytes drawn through randomBytes, so a byte source feeds them too.
 */
#include "platform/foundation/random.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/log.hpp"

namespace platform {
namespace {
std::mutex g_randomMutex;
RandomSource g_source;
std::vector<std::uint32_t> g_script;
std::size_t g_scriptPos = 0;
}  // namespace

void randomBytes(std::uint8_t* out, std::size_t n) {
  if (n == 0) return;
  {
    std::lock_guard lock(g_randomMutex);
    if (g_source) {
      g_source(out, n);
      return;
    }
  }
  if (RAND_bytes(out, static_cast<int>(n)) != 1) {
    // Without randomness no key may be made: stop rather than hand out a weak one.
    logError("random", "the random source failed");
    std::abort();
  }
}

std::uint32_t random32() {
  std::uint32_t value;
  random32s({&value, 1});
  return value;
}

void random32s(std::span<std::uint32_t> out) {
  {
    std::lock_guard lock(g_randomMutex);
    if (!g_script.empty()) {
      // The position persists across calls and wraps: with the script {7, 9}, three numbers give
      // 7, 9, 7, and the next call starts at 9.
      for (auto& value : out) value = g_script[g_scriptPos++ % g_script.size()];
      return;
    }
  }
  // Each number is four bytes of the source, big-endian.
  constexpr std::size_t kChunk = 16;
  std::uint8_t b[4 * kChunk];
  for (std::size_t i = 0; i < out.size(); i += kChunk) {
    // At most 16 numbers (64 bytes) per request: 20 numbers take one request of 64 bytes, then one
    // of 16.
    const std::size_t n = std::min(kChunk, out.size() - i);
    randomBytes(b, 4 * n);
    for (std::size_t k = 0; k < n; ++k) {
      out[i + k] = (std::uint32_t{b[4 * k]} << 24) | (std::uint32_t{b[4 * k + 1]} << 16) |
                   (std::uint32_t{b[4 * k + 2]} << 8) | b[4 * k + 3];
    }
  }
}

void setRandomSource(RandomSource source) {
  std::lock_guard lock(g_randomMutex);
  g_source = std::move(source);
}

void resetRandomSource() {
  std::lock_guard lock(g_randomMutex);
  g_source = nullptr;
  g_script.clear();
  g_scriptPos = 0;
}

void setRandom32Script(std::vector<std::uint32_t> numbers) {
  std::lock_guard lock(g_randomMutex);
  g_script = std::move(numbers);
  g_scriptPos = 0;
}

}  // namespace platform
