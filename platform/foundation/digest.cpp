/*
 * Computes MD5 and SHA-1 through OpenSSL's one-shot EVP_Digest. The text overloads view the
 * characters as bytes without copying them. A library failure logs and aborts instead of
 * returning.
 */
#include "platform/foundation/digest.hpp"

#include <openssl/evp.h>

#include <cstdlib>

#include "platform/foundation/log.hpp"

namespace platform {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* type, std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, N> out{};
  unsigned int length = 0;
  // The written length must also equal N, so a digest of an unexpected size aborts too.
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, type, nullptr) != 1 || length != N) {
    // A digest cannot fail on valid input; going on would compare against garbage.
    logError("digest", "the crypto library failed to hash");
    std::abort();
  }
  return out;
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  // Only a view over the same characters, so the text must outlive the span.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> bytes) { return digest<16>(EVP_md5(), bytes); }
std::array<std::uint8_t, 16> md5(std::string_view bytes) { return md5(asBytes(bytes)); }
std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) { return digest<20>(EVP_sha1(), bytes); }
std::array<std::uint8_t, 20> sha1(std::string_view bytes) { return sha1(asBytes(bytes)); }

}  // namespace platform
