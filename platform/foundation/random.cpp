#include "platform/foundation/random.hpp"

#include <openssl/rand.h>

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
  {
    std::lock_guard lock(g_randomMutex);
    if (!g_script.empty()) {
      std::uint32_t value = g_script[g_scriptPos % g_script.size()];
      ++g_scriptPos;
      return value;
    }
  }
  std::uint8_t b[4];
  randomBytes(b, 4);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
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
