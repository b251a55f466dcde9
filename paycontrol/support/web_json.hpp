#pragma once
// Internal to the page services: the JSON object a handler was given.
#include <optional>
#include <string_view>

#include "paycontrol/support/qv_web_interface.hpp"

namespace paycontrol {
// The parsed object; else absent, with the platform's JSON reading error in `error`.
std::optional<platform::Json> parseJsonObject(std::string_view text, std::optional<QVWebError>* error);
}  // namespace paycontrol
