// The libFuzzer main of one target (QV_FUZZ_ENTRY names its entry). The mode comes from
// QV_FUZZ_MODE: "survive" only calls the code; anything else also checks invariants.
// A target may bring libFuzzer flags of its own (QV_FUZZ_FLAGS, comma-separated): they go
// before the command line's, which can override them.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.hpp"
#include "platform/storage/sandbox.hpp"

namespace {
qvfuzz::Mode mode = qvfuzz::Mode::Invariants;
}

extern "C" int LLVMFuzzerInitialize([[maybe_unused]] int* argc, [[maybe_unused]] char*** argv) {
#ifdef QV_FUZZ_FLAGS
  static std::vector<std::string> flags;
  static std::vector<char*> args;
  for (std::string_view rest = QV_FUZZ_FLAGS; !rest.empty();) {
    const auto end = std::min(rest.find(','), rest.size());
    flags.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  args.push_back((*argv)[0]);
  for (auto& flag : flags) args.push_back(flag.data());
  for (int i = 1; i < *argc; ++i) args.push_back((*argv)[i]);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
#endif
  const char* chosen = std::getenv("QV_FUZZ_MODE");
  if (chosen && std::string_view(chosen) == "survive") mode = qvfuzz::Mode::Survive;
  // Stored files go to a private temporary sandbox, removed at exit.
  platform::AppSandbox::useFreshTemporaryRoot();
  std::atexit([] { platform::AppSandbox::removeTemporaryRoot(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::QV_FUZZ_ENTRY(qvfuzz::Input(data, size), mode);
  return 0;
}
