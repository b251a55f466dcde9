#pragma once
// Buffers for secrets (key texts, PIN data, cipher blocks): their storage is wiped
// before it goes back to the heap, by a write the optimiser may not drop.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

// Zeroes n bytes at p behind a compiler barrier, so the store survives dead-store
// elimination even right before the memory is freed.
void secureWipe(void* p, std::size_t n) noexcept;

// Lets a test see each wipe as it happens (after zeroing, before the memory is freed).
// Process-wide; nullptr switches it off.
using WipeObserver = void (*)(const void* p, std::size_t n);
void setWipeObserver(WipeObserver observer) noexcept;

// An allocator that wipes every block it frees, so also the old storage a growing
// container leaves behind.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept {
    secureWipe(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Text for secrets. Unlike std::string it has no in-object short buffer, so even a
// four-digit PIN lives in wiped heap storage. Always NUL-terminated.
class SecureString {
 public:
  SecureString() { chars_.push_back('\0'); }
  explicit SecureString(std::string_view text) {
    chars_.reserve(text.size() + 1);
    chars_.assign(text.begin(), text.end());
    chars_.push_back('\0');
  }
  SecureString(std::size_t n, char fill) : chars_(n + 1, fill) { chars_[n] = '\0'; }
  // Takes n characters starting at p (p may hold embedded zero bytes).
  SecureString(const char* p, std::size_t n) : SecureString(std::string_view(p, n)) {}

  const char* c_str() const noexcept { return chars_.data(); }
  const char* data() const noexcept { return chars_.data(); }
  char* data() noexcept { return chars_.data(); }
  std::size_t size() const noexcept { return chars_.size() - 1; }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {chars_.data(), size()}; }
  operator std::string_view() const noexcept { return view(); }

  void append(std::string_view more) {
    chars_.pop_back();
    chars_.insert(chars_.end(), more.begin(), more.end());
    chars_.push_back('\0');
  }
  void push_back(char c) {
    chars_.back() = c;
    chars_.push_back('\0');
  }
  // Room for n characters, so that appending up to them moves nothing.
  void reserve(std::size_t n) { chars_.reserve(n + 1); }
  void clear() noexcept {
    secureWipe(chars_.data(), chars_.size());
    chars_.resize(1);
  }

  friend bool operator==(const SecureString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SecureString& a, const SecureString& b) noexcept { return a.view() == b.view(); }

 private:
  std::vector<char, WipingAllocator<char>> chars_;
};

// Wipes a fixed-size object (a key schedule, a stack block) when it leaves scope.
template <class T>
class ScopedWipe {
 public:
  explicit ScopedWipe(T& object) noexcept : object_(object) {}
  ~ScopedWipe() { secureWipe(&object_, sizeof(T)); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  T& object_;
};

}  // namespace crypto
