// The entry gate: the digest rule against OpenSSL's HMAC, and which tns pass.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <vector>

#include "plugin/gate/qv_launch_gate.hpp"

namespace qvgate {
namespace {

// A reference digest from OpenSSL, written as two uppercase hex digits per byte so it compares as
// text with hmacSha1Hex.
std::string opensslHmacHex(const std::vector<std::uint8_t>& key, const std::string& message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), out, &length);
  std::string hex;
  char digits[3];
  for (unsigned int i = 0; i < length; ++i) {
    // The three-byte buffer holds the two digits and the terminating NUL.
    std::snprintf(digits, sizeof digits, "%02X", out[i]);
    hex += digits;
  }
  return hex;
}

TEST(LaunchGateTest, DigestIsHmacSha1AsOpenSslComputesIt) {
  // The keys cover empty, 20 bytes, exactly one 64-byte block and 131 bytes, which takes the
  // hash-the-key path; the messages cover empty, digits, 200 characters and multi-byte UTF-8.
  const std::vector<std::vector<std::uint8_t>> keys = {
      {}, std::vector<std::uint8_t>(20, 0x0b), std::vector<std::uint8_t>(64, 0xaa), std::vector<std::uint8_t>(131, 0x5c)};
  const std::vector<std::string> messages = {"", "201612150001", std::string(200, '7'), "交易号"};
  for (const auto& key : keys) {
    for (const auto& message : messages) {
      EXPECT_EQ(hmacSha1Hex(key, message), opensslHmacHex(key, message)) << key.size() << " / " << message.size();
    }
  }
  // RFC 2202 case 1.
  EXPECT_EQ(hmacSha1Hex(std::vector<std::uint8_t>(20, 0x0b), "Hi There"), "B617318655057264E28BC0B6FB378C8EF146BE00");
}

TEST(LaunchGateTest, OnlyTheTnTheGateWasSetFromPasses) {
  clearDispatcherLaunchDigest();
  EXPECT_FALSE(gatePasses("T1")) << "a cleared gate";

  setDispatcherLaunchDigest("T1");
  ASSERT_TRUE(dispatcherLaunchDigest());
  // 40 is the 20-byte digest in hex.
  EXPECT_EQ(dispatcherLaunchDigest()->size(), 40u);
  EXPECT_EQ(*dispatcherLaunchDigest(), *launchDigest("T1")) << "the rule is stable within the process";
  EXPECT_TRUE(gatePasses("T1"));
  EXPECT_FALSE(gatePasses("T2"));
  // Blanks are not trimmed, so a trailing space makes a different tn.
  EXPECT_FALSE(gatePasses("T1 "));
  EXPECT_FALSE(gatePasses(std::nullopt));

  setDispatcherLaunchDigest("T2");
  EXPECT_FALSE(gatePasses("T1")) << "a later payment replaces the token";
  EXPECT_TRUE(gatePasses("T2"));

  clearDispatcherLaunchDigest();
  EXPECT_FALSE(gatePasses("T2"));
}

TEST(LaunchGateTest, AbsentOrBlankTnNeverPasses) {
  for (const std::optional<std::string>& tn : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>(" \n\t")}) {
    // The gate is set from T1 first, so each row shows that an absent or blank tn clears a token
    // that was there.
    setDispatcherLaunchDigest("T1");
    setDispatcherLaunchDigest(tn);
    EXPECT_FALSE(dispatcherLaunchDigest()) << "a payment without a tn clears the gate";
    EXPECT_FALSE(gatePasses(tn));
    EXPECT_FALSE(launchDigest(tn));
  }
}

}  // namespace
}  // namespace qvgate
