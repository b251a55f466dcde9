#pragma once
// Small text helpers of the payment control.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paycontrol {

// The payment control's emptiness test: absent, of length 0, or only white space and
// line breaks.
bool isEmpty(std::string_view text);
inline bool isEmpty(const std::string& text) { return isEmpty(std::string_view(text)); }
inline bool isEmpty(const char* text) { return isEmpty(std::string_view(text)); }
inline bool isEmpty(const std::optional<std::string>& text) { return !text || isEmpty(std::string_view(*text)); }

// The text with its ASCII letters in lowercase (schemes and host names compare so).
std::string asciiLowercase(std::string text);

// The integer value of a text by its leading digits (after blanks and a sign); 0 when
// it has none; saturates instead of overflowing.
std::int64_t leadingInteger(std::string_view text);

// A URL query split at "&": each pair's key is the text before its first "=", its value
// the text after its last "=" (both the whole pair when it has none).
struct QueryPair {
  std::string key;
  std::string value;
};
// Absent when the URL has no "?".
std::optional<std::vector<QueryPair>> queryPairs(std::string_view url);

}  // namespace paycontrol
