#pragma once
// One pair of the request's params fragment: the name and the value as JSON strings
// (escaped), a colon between them, no braces.
#include <string>

#include "platform/foundation/json.hpp"

inline std::string paramsPair(const std::string& name, const std::string& value) {
  return platform::toJsonText(platform::Json(name)) + ":" + platform::toJsonText(platform::Json(value));
}
