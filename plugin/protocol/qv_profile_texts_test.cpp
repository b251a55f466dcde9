#include "plugin/protocol/qv_profile_texts.hpp"

#include <gtest/gtest.h>

#include "crypto/proguard_util.hpp"

namespace {

// Kept texts answer by their enciphered form: each its own text, every time, and hex
// that does not decipher none, every time.
TEST(ProfileTexts, EachEncipheredTextGivesItsOwnTextEveryTime) {
  const crypto::QVPProguardUtil holder;
  const std::string first = "C0FFEE0123456789", second = "0123456789ABCDEF00";
  const struct {
    std::string pieces;
    std::optional<std::string> text;
  } cases[] = {
      {*holder.encrypt(first), first},
      {*holder.encrypt(second), second},
      {"not hex", std::nullopt},
      {"ABC", std::nullopt},  // not whole blocks
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) EXPECT_EQ(qvprofile::decipheredText(c.pieces), c.text) << c.pieces << " round " << round;
  }
}

}  // namespace
