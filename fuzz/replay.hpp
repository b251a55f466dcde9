#pragma once
// Replays a target's committed corpus (fuzz/corpus/<name>/) in both modes, without
// libFuzzer: the found crashes stay fixed and the seeds keep meaning what they did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/targets.hpp"

namespace qvfuzz {

inline void replayCorpus(const char* name, Entry entry) {
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "fuzz" / "corpus" / name;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t count = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(file.path().filename().string());
    entry(bytes, Mode::Survive);
    entry(bytes, Mode::Invariants);
    ++count;
  }
  EXPECT_GT(count, 0u) << "empty corpus " << folder;
}

}  // namespace qvfuzz
