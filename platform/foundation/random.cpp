#include "platform/foundation/random.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/foundation/log.hpp"

namespace platform {
namespace {
std::mutex g_randomMutex;
RandomSource g_source;
std::vector<std::uint32_t> g_script;
std::size_t g_scriptPos = 0;

void drawFromOpenSsl(std::uint8_t* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) {
    // Without randomness no key may be made: stop rather than hand out a weak one.
    logError("random", "the random source failed");
    std::abort();
  }
}

// Tiny draws (the keypad's shuffle takes four bytes per key) are served from one larger
// draw: each draw from OpenSSL costs a system call of its own (its fork check) and a
// generator round. Bytes are wiped as they are handed out, when the process ends, and in
// a forked child, which must never repeat its parent's bytes.
constexpr std::size_t kPooledDraw = 16;  // larger draws go to OpenSSL directly
struct Pool {
  std::array<std::uint8_t, 128> bytes{};
  std::size_t left = 0;  // unused bytes, at the end of `bytes`
  void wipe() {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    left = 0;
  }
  ~Pool() { wipe(); }
};
Pool g_pool;  // under g_randomMutex

void drawPooled(std::uint8_t* out, std::size_t n) {
  static const bool forkHandled = [] {
    // The child has one thread, and the lock may have been held by another at the fork.
    ::pthread_atfork(nullptr, nullptr, [] { g_pool.wipe(); });
    return true;
  }();
  (void)forkHandled;
  if (g_pool.left < n) {
    g_pool.wipe();
    drawFromOpenSsl(g_pool.bytes.data(), g_pool.bytes.size());
    g_pool.left = g_pool.bytes.size();
  }
  std::uint8_t* from = g_pool.bytes.data() + (g_pool.bytes.size() - g_pool.left);
  std::memcpy(out, from, n);
  OPENSSL_cleanse(from, n);
  g_pool.left -= n;
}
}  // namespace

void randomBytes(std::uint8_t* out, std::size_t n) {
  if (n == 0) return;
  {
    std::lock_guard lock(g_randomMutex);
    if (g_source) {
      g_source(out, n);
      return;
    }
    if (n <= kPooledDraw) return drawPooled(out, n);
  }
  drawFromOpenSsl(out, n);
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
