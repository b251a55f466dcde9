#pragma once
// Absolute http/https URLs (the phone platform's URL object). An address that does not
// parse is still a value: isValid() is false and a connection to it fails with BadUrl.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::net {

class Url {
 public:
  Url() = default;  // invalid (absent address)
  static Url parse(std::string_view text);

  bool isValid() const { return valid_; }
  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lowercase "http" or "https"
  const std::string& host() const { return host_; }      // lowercase, IPv6 without brackets
  // The explicit port, or the scheme's default (80, 443).
  std::uint16_t port() const { return port_; }
  bool hasExplicitPort() const { return explicitPort_; }
  const std::string& path() const { return path_; }    // "/" when the text has none
  const std::string& query() const { return query_; }  // raw, without "?"; empty when absent
  bool isHttps() const { return scheme_ == "https"; }

  friend bool operator==(const Url& a, const Url& b) { return a.valid_ == b.valid_ && a.text_ == b.text_; }

 private:
  bool valid_ = false;
  bool explicitPort_ = false;
  std::uint16_t port_ = 0;
  std::string text_, scheme_, host_, path_, query_;
};

}  // namespace platform::net
