#include "crypto/secure_buffer.hpp"

#include <atomic>

namespace crypto {
namespace {
std::atomic<WipeObserver> g_observer{nullptr};
}

void secureWipe(void* p, std::size_t n) noexcept {
  if (p == nullptr) return;
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
  if (WipeObserver observer = g_observer.load(std::memory_order_acquire)) observer(p, n);
}

void setWipeObserver(WipeObserver observer) noexcept { g_observer.store(observer, std::memory_order_release); }

}  // namespace crypto
