#pragma once
// The head of an HTTP reply as libcurl hands it over, one line at a time.
#include <string_view>

#include "platform/net/url_connection.hpp"

namespace platform::net {

// Reads one line of a reply's head (its line end included or not) into `response`: a
// status line starts the response afresh (a 1xx block is replaced by the next one),
// header lines join repeated names with ", ", and the empty line ends the head. True at
// the end of a final (2xx and above) head, whose announced length is then set.
bool readHeadLine(std::string_view line, const Url& url, UrlResponse& response);

}  // namespace platform::net
