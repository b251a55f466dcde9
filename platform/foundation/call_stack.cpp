/*
 * Keeps a per-thread stack of symbols pushed by CallFrame objects and renders it innermost first,
 * ending with a fixed outermost frame. Frames must be destroyed in reverse order of creation, as
 * scoped objects are, since the destructor pops the last entry.
 */
#include "platform/foundation/call_stack.hpp"

#include <cstdio>

namespace platform {

namespace {
std::vector<std::string>& frames() {
  thread_local std::vector<std::string> announced;
  return announced;
}
}  // namespace

CallFrame::CallFrame(std::string symbol) { frames().push_back(std::move(symbol)); }
CallFrame::~CallFrame() { frames().pop_back(); }

std::vector<std::string> callStackSymbols() {
  const auto& announced = frames();
  std::vector<std::string> out;
  out.reserve(announced.size() + 1);
  for (std::size_t i = 0; i < announced.size(); ++i) {
    char number[32];
    // Left-aligned index padded to four columns, for example "0   ".
    std::snprintf(number, sizeof number, "%-4zu", i);
    out.push_back(std::string(number) + "QVPayDemo   0x0000000000000000 " + announced[announced.size() - 1 - i] + " + 0");
  }
  // The outermost frame of every thread: no operation of the kit.
  char number[32];
  // The closing frame takes the next index after the announced ones.
  std::snprintf(number, sizeof number, "%-4zu", announced.size());
  out.push_back(std::string(number) + "libdyld.dylib   0x0000000000000000 start + 1");
  return out;
}

}  // namespace platform
