/*
 * Runs each payment control fuzz entry over its named corpus as a test, one test per entry, so
 * saved inputs are replayed by the ordinary test runner.
 */
#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(PaycontrolCorpus, ConfigAnswer) { replayCorpus("config_answer", fuzzConfigAnswer); }
TEST(PaycontrolCorpus, DiscoveryAnswer) { replayCorpus("discovery_answer", fuzzDiscoveryAnswer); }
TEST(PaycontrolCorpus, PaymentResult) { replayCorpus("payment_result", fuzzPaymentResult); }
TEST(PaycontrolCorpus, CashierHandlers) { replayCorpus("cashier_handlers", fuzzCashierHandlers); }
}  // namespace qvfuzz
