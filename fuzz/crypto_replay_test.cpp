/*
 * Replays each saved corpus through its matching crypto fuzz target, one test per target.
 */
#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(CryptoCorpus, HexDecoding) { replayCorpus("hex_decoding", fuzzHexDecoding); }
TEST(CryptoCorpus, SessionDecrypt) { replayCorpus("session_decrypt", fuzzSessionDecrypt); }
TEST(CryptoCorpus, RsaRecovery) { replayCorpus("rsa_recovery", fuzzRsaRecovery); }
}  // namespace qvfuzz
