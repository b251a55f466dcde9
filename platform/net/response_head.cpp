/*
 * Folds libcurl's header lines into a UrlResponse one at a time, and reports when a final head is
 * complete.
 */
#include "platform/net/response_head.hpp"

#include <cstdlib>
#include <string>

namespace platform::net {

bool readHeadLine(std::string_view line, const Url& url, UrlResponse& response) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    response = UrlResponse{url, 0, -1, {}};
    auto space = line.find(' ');
    if (space != std::string_view::npos)
      response.statusCode = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return false;
  }
  if (!line.empty()) {
    auto colon = line.find(':');
    // A line without a colon is ignored.
    if (colon == std::string_view::npos) return false;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    auto& slot = response.headers[name];
    slot = slot.empty() ? std::string(value) : slot + ", " + std::string(value);
    return false;
  }
  // The blank line after a 1xx head (e.g. 100) is not the end. The next status line resets the
  // response.
  if (response.statusCode < 200) return false;
  if (auto length = response.headers.find("Content-Length"); length != response.headers.end()) {
    char* end = nullptr;
    long long v = std::strtoll(length->second.c_str(), &end, 10);
    // Only a value that is all digits and not negative is taken; otherwise the length stays −1.
    if (end && *end == '\0' && v >= 0) response.expectedContentLength = v;
  }
  return true;
}

}  // namespace platform::net
