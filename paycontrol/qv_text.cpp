/*
 * Shared text helpers: a blank-only test, ASCII lowercasing, a saturating parse of a leading
 * integer, and a split of a URL's query into key and value pairs.
 */
#include "paycontrol/qv_text.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace paycontrol {

bool isEmpty(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

std::string asciiLowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Skips leading white space and takes one optional sign, then reads digits until the first
// non-digit. For example, "  -42abc" gives -42, and "abc" gives 0.
std::int64_t leadingInteger(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\n\r\v\f");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Stops before value * 10 + digit can pass kMax. For example, at value 922337203685477580 with
    // digit 8, (kMax - 8) / 10 is 922337203685477579, so the result saturates to kMax; a negative
    // sign gives -kMax.
    if (value > (kMax - digit) / 10) return negative ? -kMax : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The query is everything after the first "?". "a?x=1=2&y" gives {x, 2} and {y, y}. "a?" gives one
// pair of empty texts, and a trailing "&" adds another.
std::optional<std::vector<QueryPair>> queryPairs(std::string_view url) {
  const std::size_t mark = url.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(mark + 1);
  std::vector<QueryPair> pairs;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = query.find('&', start);
    std::string_view pair = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::size_t first = pair.find('=');
    const std::size_t last = pair.rfind('=');
    pairs.push_back({std::string(pair.substr(0, first)),
                     std::string(last == std::string_view::npos ? pair : pair.substr(last + 1))});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pairs;
}

}  // namespace paycontrol
