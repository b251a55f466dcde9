#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(PaycontrolCorpus, CashierHandlers) { replayCorpus("cashier_handlers", fuzzCashierHandlers); }
}  // namespace qvfuzz
