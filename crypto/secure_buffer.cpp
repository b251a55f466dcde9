#include "crypto/secure_buffer.hpp"

#include <atomic>
#include <cstring>

namespace crypto {
namespace {
std::atomic<WipeObserver> g_observer{nullptr};
}

void secureWipe(void* p, std::size_t n) noexcept {
  if (p == nullptr) return;
  std::memset(p, 0, n);
  // The empty statement claims to read the memory, so the stores above cannot be
  // dropped as dead, while memset keeps its full speed on large work areas.
  __asm__ __volatile__("" : : "r"(p) : "memory");
  if (WipeObserver observer = g_observer.load(std::memory_order_acquire)) observer(p, n);
}

void setWipeObserver(WipeObserver observer) noexcept { g_observer.store(observer, std::memory_order_release); }

}  // namespace crypto
