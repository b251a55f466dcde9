#pragma once
// The payment server's replies in the session fuzz entry (session_targets.cpp): made for
// the command the client actually sends, from one plan of the input and the protocol's
// own reply shapes (fuzz/session_shapes.json).
#include <string>

#include "testing/payment_server/payment_server.hpp"

namespace qvfuzz {

// The answer this plan makes to a request of `command`: a shape changed as the plan says,
// an error reply or a broken one. The session's `sid` goes where the shape names one;
// `delay` is set to the seconds a slow reply is to wait on the session's clock (0 for one
// that goes at once), which the caller holds it for.
qvtest::PaymentStep replyOfPlan(const std::string& command, const std::string& plan, const std::string& sid,
                                double& delay);

}  // namespace qvfuzz
