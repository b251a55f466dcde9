#pragma once
// The fuzz entries: each takes one arbitrary input and, in Invariants mode, aborts on a
// broken promise of the code it drives. libFuzzer drives them under fuzz/; the replay
// tests of each area feed them the committed corpus.
#include "fuzz/harness.hpp"

namespace qvfuzz {

// crypto
void fuzzHexDecoding(Input input, Mode mode);
void fuzzSessionDecrypt(Input input, Mode mode);
void fuzzRsaRecovery(Input input, Mode mode);
// paycontrol support
void fuzzCodecDecoding(Input input, Mode mode);
void fuzzPageStore(Input input, Mode mode);
// payment control
void fuzzConfigAnswer(Input input, Mode mode);
void fuzzDiscoveryAnswer(Input input, Mode mode);
void fuzzPaymentResult(Input input, Mode mode);
void fuzzCashierHandlers(Input input, Mode mode);
// plugin protocol
void fuzzReplyPath(Input input, Mode mode);
void fuzzSettingsFile(Input input, Mode mode);
void fuzzMpReply(Input input, Mode mode);
// plugin views
void fuzzPaymentForm(Input input, Mode mode);
// plugin screens
void fuzzPluginSession(Input input, Mode mode);
// platform
void fuzzPropertyList(Input input, Mode mode);
void fuzzTextDecoding(Input input, Mode mode);
void fuzzPageBridge(Input input, Mode mode);

}  // namespace qvfuzz
