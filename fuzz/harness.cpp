/*
 * Prints the broken invariant to stderr and aborts, stopping the fuzzer or replay run.
 */
#include "fuzz/harness.hpp"

#include <cstdio>
#include <cstdlib>

namespace qvfuzz {

void expect(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace qvfuzz
