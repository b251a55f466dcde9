/*
 * Replays the committed corpus of each protocol fuzz target, reply path, settings file and service
 * reply, as one test apiece.
 */
#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(ProtocolCorpus, ReplyPath) { replayCorpus("reply_path", fuzzReplyPath); }
TEST(ProtocolCorpus, SettingsFile) { replayCorpus("settings_file", fuzzSettingsFile); }
TEST(ProtocolCorpus, MpReply) { replayCorpus("mp_reply", fuzzMpReply); }
}  // namespace qvfuzz
