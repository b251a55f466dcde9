#pragma once
// One pair of the request's params fragment: the name and the value as JSON strings
// (escaped), a colon between them, no braces. A pair that may carry what the payer typed
// is a wiped text (`secretPair`); an offer's or a box's pair may be plain text.
#include <string>
#include <string_view>

#include "crypto/secure_buffer.hpp"
#include "plugin/protocol/request_codec.hpp"

inline crypto::SecureString secretPair(std::string_view name, std::string_view value) {
  return ParamsFragment().add(name, value).take();
}

inline std::string paramsPair(std::string_view name, std::string_view value) { return std::string(secretPair(name, value).view()); }
