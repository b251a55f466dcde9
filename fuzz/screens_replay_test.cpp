// Each input of the session corpus in a test of its own, so in a process of its own: a
// session's leftovers (timers, sockets, stored settings) can never make the next pass.
#include <cctype>

#include "fuzz/replay.hpp"

namespace qvfuzz {
namespace {

class PluginSessionCorpus : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(PluginSessionCorpus, ReplaysInAFreshSession) { replayFile(GetParam(), fuzzPluginSession); }

std::string testName(const testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, PluginSessionCorpus, testing::ValuesIn(corpusFiles("plugin_session")), testName);

TEST(PluginSessionCorpusFolder, HoldsSeeds) { EXPECT_FALSE(corpusFiles("plugin_session").empty()); }

}  // namespace
}  // namespace qvfuzz
