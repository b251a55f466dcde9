#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(ScreensCorpus, PluginSession) { replayCorpus("plugin_session", fuzzPluginSession); }
}  // namespace qvfuzz
