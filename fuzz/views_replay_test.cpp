/*
 * Replays the stored payment-form fuzz corpus as a test case.
 */
#include "fuzz/replay.hpp"

namespace qvfuzz {
TEST(ViewsCorpus, PaymentForm) { replayCorpus("payment_form", fuzzPaymentForm); }
}  // namespace qvfuzz
