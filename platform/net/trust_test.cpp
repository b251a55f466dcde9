#include "platform/net/trust.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>

#include "platform/foundation/profile.hpp"
#include "testing/fixture/sandbox_server.hpp"

using platform::net::Bytes;
using platform::net::TrustResult;

namespace {

// The DER chain of a PEM file, the way a server presents it.
std::vector<Bytes> chainOf(const std::string& name) {
  std::vector<Bytes> chain;
  FILE* f = std::fopen(qvtest::certificatePath(name).c_str(), "r");
  if (!f) return chain;
  while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
    int n = i2d_X509(cert, nullptr);
    Bytes der(static_cast<std::size_t>(n));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    chain.push_back(std::move(der));
    X509_free(cert);
  }
  std::fclose(f);
  return chain;
}

}  // namespace

TEST(ServerTrust, EvaluatesChainAndHostAgainstTheProfileAnchors) {
  struct Case {
    const char* certificate;
    const char* host;
    TrustResult expected;
  } cases[] = {
      {"server", "pay.sandbox.qvpay.test", TrustResult::Proceed},
      {"server", "sandbox.qvpay.test", TrustResult::Proceed},
      {"server", "127.0.0.1", TrustResult::Proceed},
      {"server", "localhost", TrustResult::Proceed},
      {"server", "a.b.sandbox.qvpay.test", TrustResult::Deny},  // a wildcard covers one label
      {"server", "127.0.0.2", TrustResult::Deny},
      {"wrong-host", "127.0.0.1", TrustResult::Deny},
      {"untrusted", "127.0.0.1", TrustResult::Deny},
      {"expired", "127.0.0.1", TrustResult::Deny},
      {"no-san", "localhost", TrustResult::Deny},  // named by its common name only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " for " + c.host);
    auto chain = chainOf(c.certificate);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(platform::net::evaluateServerTrust(chain, c.host), c.expected);
  }
  EXPECT_EQ(platform::net::evaluateServerTrust({}, "127.0.0.1"), TrustResult::OtherFailure);
  EXPECT_EQ(platform::net::evaluateServerTrust({Bytes{1, 2, 3}}, "127.0.0.1"), TrustResult::OtherFailure);
}

TEST(ServerTrust, TheSandboxCaIsTrustedOnlyThroughTheProfile) {
  auto chain = chainOf("server");
  platform::installDeployProfile({{"platform", {{"trustAnchors", platform::Json::array()}}}});
  EXPECT_EQ(platform::net::evaluateServerTrust(chain, "127.0.0.1"), TrustResult::Deny);
  platform::installDeployProfile({{"platform", {{"trustAnchors", {qvtest::certificatePem("ca")}}}}});
  EXPECT_EQ(platform::net::evaluateServerTrust(chain, "127.0.0.1"), TrustResult::Proceed);
}
