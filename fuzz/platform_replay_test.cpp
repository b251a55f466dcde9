/*
 * Replays the committed corpus of each of the three platform fuzz targets as one test per target,
 * running every input in both modes.
 */
#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(PlatformCorpus, PropertyList) { replayCorpus("property_list", fuzzPropertyList); }
TEST(PlatformCorpus, PageBridge) { replayCorpus("page_bridge", fuzzPageBridge); }
TEST(PlatformCorpus, TextDecoding) { replayCorpus("text_decoding", fuzzTextDecoding); }
}  // namespace qvfuzz
