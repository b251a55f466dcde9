/*
 * Splits an http or https URL into a lower-cased scheme and host, a port, a path and a query, and
 * marks it valid only when every step passes. Any failure returns early with the original text
 * kept and valid_ never set; the fragment and any user info are dropped.
 */
#include "platform/net/url.hpp"

#include <algorithm>
#include <cctype>

namespace platform::net {
namespace {

// tolower gets each byte as unsigned char, so bytes above 127 never reach it as negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Characters a URL may carry literally or as the lead of a %XX escape; anything else
// (spaces, controls, non-ASCII bytes) makes the text invalid, as the platform refuses it.
bool isUrlChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

bool validEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!isUrlChar(static_cast<unsigned char>(s[i]))) return false;
    // Each % needs two hex digits after it: for "a%2" the index check fails, for "%zz" the digit
    // check does.
    if (s[i] == '%' && (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                        !std::isxdigit(static_cast<unsigned char>(s[i + 2]))))
      return false;
  }
  return true;
}

bool validRegName(std::string_view host) {
  // 253 characters is the longest DNS name in text form; underscores are accepted as well.
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; });
}

}  // namespace

Url Url::parse(std::string_view text) {
  Url url;
  url.text_ = std::string(text);
  if (!validEscapes(text)) return url;

  auto colon = text.find("://");
  if (colon == std::string_view::npos) return url;
  url.scheme_ = lower(text.substr(0, colon));
  if (url.scheme_ != "http" && url.scheme_ != "https") return url;
  std::string_view rest = text.substr(colon + 3);

  auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // The last @ ends the user info, so "u@x@host" leaves "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);

  std::string_view host = authority, port;
  // A bracketed IPv6 literal may hold only hex digits, colons and dots, and after ']' comes
  // nothing or ":port".
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return url;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return url;
      port = after.substr(1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
      return url;
  } else {
    // The last colon splits off the port; "host:" gives an empty port, which keeps the default.
    if (auto c = authority.rfind(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
    if (!validRegName(host)) return url;
  }
  url.host_ = lower(host);

  url.port_ = url.scheme_ == "https" ? 443 : 80;
  if (!port.empty()) {
    // At most five digits are passed to stoul, so it cannot overflow; 0 and values such as 70000
    // are then refused.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return url;
    unsigned long value = std::stoul(std::string(port));
    if (value == 0 || value > 65535) return url;
    url.port_ = static_cast<std::uint16_t>(value);
    url.explicitPort_ = true;
  }

  // The fragment is cut first so that a '?' inside it is not taken for the query.
  tail = tail.substr(0, tail.find('#'));
  auto q = tail.find('?');
  std::string_view path = tail.substr(0, q);
  url.path_ = path.empty() ? "/" : std::string(path);
  if (q != std::string_view::npos) url.query_ = std::string(tail.substr(q + 1));
  url.valid_ = true;
  return url;
}

}  // namespace platform::net
