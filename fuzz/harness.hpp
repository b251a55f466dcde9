#pragma once
// What every fuzz target shares: the two modes, the invariant check, and a reader that
// splits one fuzz input into the pieces an entry needs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvfuzz {

// Survive only calls the code; Invariants also checks what it returned or kept.
enum class Mode { Survive, Invariants };
using Input = std::span<const std::uint8_t>;
using Entry = void (*)(Input, Mode);

// Aborts with the broken invariant, so that libFuzzer and the replay tests report it.
void expect(bool holds, const char* invariant);

class Reader {
 public:
  explicit Reader(Input input) : input_(input) {}
  bool empty() const { return input_.empty(); }
  std::uint8_t byte() {
    if (input_.empty()) return 0;
    std::uint8_t b = input_.front();
    input_ = input_.subspan(1);
    return b;
  }
  // Up to n bytes as text.
  std::string_view text(std::size_t n) {
    n = std::min(n, input_.size());
    std::string_view t(reinterpret_cast<const char*>(input_.data()), n);
    input_ = input_.subspan(n);
    return t;
  }
  // The text up to the next NUL (consumed) or the end.
  std::string_view field() {
    auto end = std::find(input_.begin(), input_.end(), std::uint8_t{0});
    std::string_view t = text(static_cast<std::size_t>(end - input_.begin()));
    byte();
    return t;
  }
  std::string_view rest() { return text(input_.size()); }
  Input restBytes() {
    Input r = input_;
    input_ = {};
    return r;
  }

 private:
  Input input_;
};

// One of a list's entries, by the next byte.
template <class T, std::size_t N>
const T& pick(Reader& in, const T (&list)[N]) {
  return list[in.byte() % N];
}

}  // namespace qvfuzz
