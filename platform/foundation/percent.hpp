#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of a hex digit of either case, or -1 for any other character.
int hexDigitValue(char c);
// The URL's unreserved characters (A-Z a-z 0-9 - . _ ~).
extern const std::string_view kUrlUnreservedCharacters;
// Every byte of `text` that is not one of the (ASCII) `allowed` characters becomes
// "%" and two uppercase hex digits.
std::string percentEncode(std::string_view text, std::string_view allowed = kUrlUnreservedCharacters);
// nullopt on a "%" without two hex digits or when the result is no valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace platform
