#pragma once
// The current thread's call stack as the platform describes it (callStackSymbols): one
// text per frame, innermost first, such as
//   "1   QVPayDemo   0x0000000000000000 +[QVPayPlugin open:m:v:d:s:] + 0".
// A native stack of this program names no operations a server could read, so the stand-in
// describes the frames that code announces with a CallFrame for as long as it lives.
#include <string>
#include <vector>

namespace platform {

class CallFrame {
 public:
  // The frame's symbol, e.g. "+[QVPayPlugin callStack5]".
  explicit CallFrame(std::string symbol);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
};

std::vector<std::string> callStackSymbols();

}  // namespace platform
