#pragma once
// What the payment control's fuzz entries share: a clean dispatcher for one payment and
// the strict reading of a signed list.
#include <memory>
#include <optional>
#include <string>

#include "paycontrol/qv_payment_control.hpp"
#include "platform/foundation/json.hpp"

namespace qvfuzz {

// A fresh dispatcher (run loop emptied) for a payment of `tn` in `mode`.
std::shared_ptr<paycontrol::QVPaymentControl> controlForPayment(const std::string& tn, const std::string& mode);

// The decoded "configs" list of an answer or cache, decoded here on its own (strictly).
std::optional<platform::Json> carriedList(const platform::Json& answer);

// A built-in resource parsed as JSON (an empty list when missing or unreadable).
platform::Json resourceList(int number);

}  // namespace qvfuzz
