/*
 * Checks Url::parse and the host map. Valid URLs must split into scheme, host, port, path and
 * query while their absolute string keeps the text as given; malformed or unsupported ones must
 * yield an invalid Url that still keeps its text. The host map must give an address only for
 * loopback addresses and names under the sandbox domain installed by the deploy profile, refusing
 * every other host.
 */
#include "platform/net/url.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/profile.hpp"
#include "platform/net/host_map.hpp"

using platform::net::Url;

// Scheme and host come out lower-cased, a missing port becomes 80 or 443, an empty path becomes
// "/", a fragment and user info are left out, and IPv6 brackets are stripped.
TEST(Url, ParsesTheParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* query;
  } cases[] = {
      {"https://Pay.Sandbox.QVPay.test/app/mobile/json", "https", "pay.sandbox.qvpay.test", 443, "/app/mobile/json", ""},
      {"http://127.0.0.1:8083/app/mobile/conf?a=1&b=%20x#frag", "http", "127.0.0.1", 8083, "/app/mobile/conf", "a=1&b=%20x"},
      {"HTTP://localhost", "http", "localhost", 80, "/", ""},
      {"http://[::1]:9000?q", "http", "::1", 9000, "/", "q"},
      {"https://user:pw@host.test:8443/p", "https", "host.test", 8443, "/p", ""},
  };
  for (const auto& c : cases) {
    Url url = Url::parse(c.text);
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.absoluteString(), c.text);
    EXPECT_EQ(url.scheme(), c.scheme);
    EXPECT_EQ(url.host(), c.host);
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.query(), c.query);
  }
}

// A default Url is invalid too, and so is text with no scheme, an unsupported scheme, no host, a
// port outside 1 to 65535, spaces, bad percent escapes or an unclosed bracket.
TEST(Url, InvalidOrAbsentAddressesAreTestableValues) {
  EXPECT_FALSE(Url().isValid());
  for (const char* text : {"", "app/mobile/conf", "ftp://host/x", "http://", "http:///path", "http://host:0/", "http://host:65536/",
                           "http://host:8a/", "http://ho st/", "http://host/a b", "http://host/%G1", "http://host/%4", "http://[::1/"}) {
    SCOPED_TRACE(text);
    Url url = Url::parse(text);
    EXPECT_FALSE(url.isValid());
    EXPECT_EQ(url.absoluteString(), text);
  }
}

TEST(HostMap, OnlyLoopbackAndSandboxNamesAreReachable) {
  // Sets the sandbox domain the host map accepts.
  platform::installDeployProfile({{"sandboxDomain", "sandbox.qvpay.test"}});
  struct Case {
    const char* host;
    const char* address;  // nullptr: refused
  } cases[] = {
      {"sandbox.qvpay.test", "127.0.0.1"}, {"pay.sandbox.qvpay.test", "127.0.0.1"}, {"localhost", "127.0.0.1"},
      {"127.0.0.1", "127.0.0.1"},          {"127.4.5.6", "127.4.5.6"},             {"::1", "::1"},
      {"evilsandbox.qvpay.test", nullptr}, {"sandbox.qvpay.test.example", nullptr}, {"qvpay.test", nullptr},
      {"10.0.0.1", nullptr},               {"128.0.0.1", nullptr},                 {"example.com", nullptr},
      {"0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1"}, {"127.1", nullptr},                  {"127.0.0.1.", nullptr},
      {"::ffff:127.0.0.1", nullptr},       {"127.0.0.1x", nullptr},                {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto address = platform::net::loopbackAddressFor(c.host);
    if (c.address) {
      ASSERT_TRUE(address);
      EXPECT_EQ(*address, c.address);
    } else {
      EXPECT_FALSE(address);
    }
  }
}
