/*
 * Keeps one process-wide gate token behind a mutex and checks tns against it with HMAC-SHA1 under
 * a 20-byte random key made once per process. Setting the gate computes the tn's digest and stores
 * it, or clears the token when the tn has no digest. gatePasses computes the digest of the tn it
 * is given and compares it with the stored token under the same lock. hmacSha1Hex builds HMAC over
 * 64-byte blocks and writes the result as uppercase hex.
 */
#include "plugin/gate/qv_launch_gate.hpp"

#include <mutex>
#include <vector>

#include "crypto/sha1.hpp"
#include "platform/foundation/random.hpp"

namespace qvgate {
namespace {

// 64 is SHA-1's block size and 20 its digest size, so the process key is exactly one digest long.
constexpr std::size_t kBlock = 64;
constexpr std::size_t kKeyBytes = 20;

std::mutex& gateMutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<std::string>& token() {
  static std::optional<std::string> value;
  return value;
}

// The lambda runs once, on the first call, and the key never leaves the process, so the same tn
// gives a different token in every run.
const std::array<std::uint8_t, kKeyBytes>& processKey() {
  static const std::array<std::uint8_t, kKeyBytes> key = [] {
    std::array<std::uint8_t, kKeyBytes> k{};
    platform::randomBytes(k.data(), k.size());
    return k;
  }();
  return key;
}

// Two digits per byte, high nibble first: 0xB6 becomes "B6", so a 20-byte digest gives 40
// characters.
std::string upperHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0f]);
  }
  return text;
}

// An empty string has no non-blank character either, so it also counts as blank.
bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// Compares without stopping at the first difference.
bool sameText(std::string_view a, std::string_view b) {
  // Differing lengths end the comparison at once; equal lengths always scan every byte.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::string hmacSha1Hex(std::span<const std::uint8_t> key, std::string_view message) {
  std::array<std::uint8_t, kBlock> block{};
  // A key longer than one block is first replaced by its 20-byte SHA-1 digest. Either way the rest
  // of the block stays zero, so a 64-byte key fills it exactly.
  if (key.size() > kBlock) {
    crypto::Sha1Digest shortened;
    shortened.update(key);
    shortened.finish();
    std::copy(shortened.digest().begin(), shortened.digest().end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  std::array<std::uint8_t, kBlock> pad{};
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
  crypto::Sha1Digest inner;
  inner.update(pad);
  inner.update(message);
  inner.finish();
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
  crypto::Sha1Digest outer;
  outer.update(pad);
  outer.update(inner.digest());
  outer.finish();
  // The key block and pad are zeroed before returning.
  block.fill(0);
  pad.fill(0);
  return upperHex(outer.digest());
}

std::optional<std::string> launchDigest(const std::optional<std::string>& tn) {
  if (!tn || isBlank(*tn)) return std::nullopt;
  return hmacSha1Hex(processKey(), *tn);
}

std::optional<std::string> dispatcherLaunchDigest() {
  std::lock_guard lock(gateMutex());
  return token();
}

void setDispatcherLaunchDigest(const std::optional<std::string>& tn) {
  // The digest is computed before the lock is taken, so the HMAC work stays outside the critical
  // section.
  auto digest = launchDigest(tn);
  std::lock_guard lock(gateMutex());
  token() = std::move(digest);
}

void clearDispatcherLaunchDigest() {
  std::lock_guard lock(gateMutex());
  token().reset();
}

bool gatePasses(const std::optional<std::string>& tn) {
  const auto digest = launchDigest(tn);
  std::lock_guard lock(gateMutex());
  // Both sides must exist: a cleared gate or a blank tn fails before any comparison.
  return digest && token() && sameText(*digest, *token());
}

}  // namespace qvgate
