#pragma once
// Replays a target's committed corpus (fuzz/corpus/<name>/) in both modes, without
// libFuzzer: the found crashes stay fixed and the seeds keep meaning what they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/targets.hpp"

namespace qvfuzz {

inline std::filesystem::path corpusFolder(const char* name) {
  return std::filesystem::path(QV_SOURCE_DIR) / "fuzz" / "corpus" / name;
}

// The corpus files of a target, sorted (none when the folder is missing).
inline std::vector<std::filesystem::path> corpusFiles(const char* name) {
  std::vector<std::filesystem::path> files;
  std::error_code missing;
  for (const auto& file : std::filesystem::directory_iterator(corpusFolder(name), missing)) files.push_back(file.path());
  std::sort(files.begin(), files.end());
  return files;
}

inline void replayFile(const std::filesystem::path& path, Entry entry) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  SCOPED_TRACE(path.filename().string());
  entry(bytes, Mode::Survive);
  entry(bytes, Mode::Invariants);
}

inline void replayCorpus(const char* name, Entry entry) {
  const auto files = corpusFiles(name);
  for (const auto& file : files) replayFile(file, entry);
  EXPECT_GT(files.size(), 0u) << "empty corpus " << corpusFolder(name);
}

}  // namespace qvfuzz
