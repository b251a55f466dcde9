// The libFuzzer main of one target (QV_FUZZ_ENTRY names its entry). The mode comes from
// QV_FUZZ_MODE: "survive" only calls the code; anything else also checks invariants.
#include <cstdlib>
#include <string_view>

#include "fuzz/targets.hpp"
#include "platform/storage/sandbox.hpp"

namespace {
qvfuzz::Mode mode = qvfuzz::Mode::Invariants;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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
