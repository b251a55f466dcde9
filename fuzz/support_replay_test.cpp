/*
 * Replays the stored codec-decoding and page-store fuzz corpora as test cases.
 */
#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(SupportCorpus, CodecDecoding) { replayCorpus("codec_decoding", fuzzCodecDecoding); }
TEST(SupportCorpus, PageStore) { replayCorpus("page_store", fuzzPageStore); }
}  // namespace qvfuzz
