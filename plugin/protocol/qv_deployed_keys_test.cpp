#include "plugin/protocol/qv_deployed_keys.hpp"

#include <gtest/gtest.h>

#include "crypto/proguard_util.hpp"

namespace {

// Kept keys answer by their enciphered text: each text its own key, every time, and a
// text that does not decipher none, every time.
TEST(DeployedKeys, EachEncipheredTextGivesItsOwnKeyEveryTime) {
  const crypto::QVPProguardUtil holder;
  const std::string first = "C0FFEE0123456789", second = "0123456789ABCDEF00";
  const struct {
    std::string pieces;
    std::optional<std::string> key;
  } cases[] = {
      {*holder.encrypt(first), first},
      {*holder.encrypt(second), second},
      {"not hex", std::nullopt},
      {"ABC", std::nullopt},  // not whole blocks
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) EXPECT_EQ(qvkeys::decipheredPublicKey(c.pieces), c.key) << c.pieces << " round " << round;
  }
}

}  // namespace
