/*
 * Provides text codecs and the session-key scheme: uppercase hex, Base64 decoding, URL encoding,
 * and a reversible scramble of a 16-digit key. A session key is a two-digit deployment prefix
 * followed by the formatted wall-clock time. scrambleSessionKey interleaves the key's two halves
 * and reverses the result. It then turns each four-digit group into a four-digit quotient and a
 * one-digit remainder by one of four configured divisors. unscrambleSessionKey undoes these steps
 * in reverse order. Both read the divisors from the deployment on every call.
 */
#include "paycontrol/support/qv_codec_util.hpp"

#include <algorithm>
#include <array>

#include "platform/foundation/device.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/text.hpp"

namespace paycontrol {

namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";

// An empty text counts as all digits, so callers check the length first.
bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// This maps the standard Base64 alphabet: 'A' is 0, 'a' is 26, '0' is 52. Any other byte gives -1.
int sextet(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The four divisors shared with the payment app; absent when the deployment has none
// usable (each a single digit of at least 2).
std::optional<std::array<int, 4>> divisors() {
  // The divisors are read from the "paycontrol" deployment section each time; there must be
  // exactly four of them.
  const platform::Json* list = platform::arrayMember(platform::deploySection("paycontrol"), "launchKeyDivisors");
  if (!list || list->size() != 4) return std::nullopt;
  std::array<int, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const platform::Json& d = (*list)[i];
    // Each divisor must lie between 2 and 9, so every remainder is a single digit and a scrambled
    // group is always five characters.
    if (!d.is_number_integer() || d.get<int>() < 2 || d.get<int>() > 9) return std::nullopt;
    out[i] = d.get<int>();
  }
  return out;
}

// This left-pads with zeros to four digits: 176 becomes "0176", and longer numbers stay as they
// are.
std::string padded4(int value) {
  std::string text = std::to_string(value);
  return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

}  // namespace

// Each byte becomes two uppercase digits, high nibble first, so "A" gives "41".
std::string QVCodecUtil::hexEncodeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
  }
  return out;
}

std::optional<std::string> QVCodecUtil::hexEncodeUTF8String(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return hexEncodeString(*text);
}

std::optional<std::string> QVCodecUtil::base64DecodeString(const std::optional<std::string>& text) {
  // An absent input gives an empty string, not nullopt. Only decoded bytes that are not UTF-8 give
  // nullopt.
  if (!text) return std::string();
  std::vector<std::uint8_t> bytes = base64DecodeData({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
  std::string decoded(bytes.begin(), bytes.end());
  if (!platform::isValidUtf8(decoded)) return std::nullopt;
  return decoded;
}

std::vector<std::uint8_t> QVCodecUtil::base64DecodeData(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  int group[4];
  int count = 0;
  bool padded = false;
  for (std::uint8_t c : bytes) {
    if (c == '=') {
      padded = true;
      break;
    }
    int value = sextet(c);
    // Bytes outside the alphabet, such as line breaks, are skipped and do not break up a group.
    if (value < 0) continue;
    group[count++] = value;
    if (count == 4) {
      // Four sextets, 24 bits, become three bytes.
      out.push_back(static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4));
      out.push_back(static_cast<std::uint8_t>(group[1] << 4 | group[2] >> 2));
      out.push_back(static_cast<std::uint8_t>(group[2] << 6 | group[3]));
      count = 0;
    }
  }
  // Only a padded input finishes its last group; without "=" a partial group is dropped.
  if (padded && count >= 1) {
    if (count == 1) group[1] = 0;
    out.push_back(static_cast<std::uint8_t>(group[0] << 2 | group[1] >> 4));
    // A padded group of two sextets yields one byte, and a group of three yields two.
    if (count == 3) out.push_back(static_cast<std::uint8_t>(group[1] << 4 | group[2] >> 2));
  }
  return out;
}

std::string QVCodecUtil::urlEncodeString(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // Unreserved characters pass unchanged, a space becomes '+', and every other byte becomes %XX
    // in uppercase, so "a b/" gives "a+b%2F".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
  }
  return out;
}

std::optional<std::string> QVCodecUtil::newSessionKey() {
  std::optional<std::string> prefix = platform::stringMember(platform::deploySection("paycontrol"), "launchKeyPrefix");
  // The prefix must be exactly two digits, or no key is made.
  if (!prefix || prefix->size() != 2 || !allDigits(*prefix)) return std::nullopt;
  return *prefix + platform::formatDateTime14(platform::RunLoop::main().wallNow(), platform::Device::profile().timeZone);
}

// Characters are taken alternately, and the longer text's rest is appended: "abc" and "12" give
// "a1b2c".
std::string QVCodecUtil::interleaveString(std::string_view first, std::string_view second) {
  std::string out;
  for (size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
    if (i < first.size()) out += first[i];
    if (i < second.size()) out += second[i];
  }
  return out;
}

// Characters at even positions come first, then odd ones. For two halves of equal length this
// inverts interleaveString: "a1b2" gives "ab12".
std::string QVCodecUtil::deinterleaveString(std::string_view text) {
  std::string even, odd;
  for (size_t i = 0; i < text.size(); ++i) (i % 2 ? odd : even) += text[i];
  return even + odd;
}

std::string QVCodecUtil::reverseString(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

std::string QVCodecUtil::scrambleGroup(std::string_view group, int divisor) {
  int n = std::stoi(std::string(group));
  // For example, "1234" with divisor 7 gives 176 remainder 2, so the result is "01762".
  return padded4(n / divisor) + std::to_string(n % divisor);
}

std::optional<std::string> QVCodecUtil::unscrambleGroup(std::string_view group, int divisor) {
  // The first four digits times the divisor, plus the last digit, rebuild the value: "01762" with
  // 7 gives 176*7+2 = 1234.
  int value = std::stoi(std::string(group.substr(0, 4))) * divisor + (group[4] - '0');
  // A value above 9999 cannot come from a four-digit group, so it is refused.
  if (value > 9999) return std::nullopt;
  return padded4(value);
}

std::optional<std::string> QVCodecUtil::scrambleSessionKey(std::string_view key) {
  auto d = divisors();
  if (key.size() != 16 || !allDigits(key) || !d) return std::nullopt;
  // For "0123456789012345", interleaving gives "0819203142536475", and reversing gives
  // "5746352413029180".
  std::string mixed = reverseString(interleaveString(key.substr(0, 8), key.substr(8)));
  std::string out;
  // Each of the four groups uses its own divisor, so the output is 20 digits.
  for (size_t i = 0; i < 4; ++i) out += scrambleGroup(std::string_view(mixed).substr(i * 4, 4), (*d)[i]);
  return out;
}

std::optional<std::string> QVCodecUtil::unscrambleSessionKey(std::string_view text) {
  auto d = divisors();
  // The input must be exactly 20 digits, five per group.
  if (text.size() != 20 || !allDigits(text) || !d) return std::nullopt;
  std::string joined;
  for (size_t i = 0; i < 4; ++i) {
    std::optional<std::string> group = unscrambleGroup(text.substr(i * 5, 5), (*d)[i]);
    if (!group) return std::nullopt;
    joined += *group;
  }
  // The steps run in reverse order: reverse the four rebuilt groups, then split even and odd
  // positions back into the two halves.
  return deinterleaveString(reverseString(joined));
}

}  // namespace paycontrol
