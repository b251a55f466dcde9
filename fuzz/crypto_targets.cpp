// Hostile hex, cipher texts and RSA blocks against the cryptographic primitives.
#include <array>
#include <cctype>
#include <string>

#include "crypto/hex.hpp"
#include "crypto/rsa.hpp"
#include "crypto/session_cipher.hpp"
#include "fuzz/targets.hpp"

namespace qvfuzz {
namespace {

bool isHexText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string upper(std::string_view text) {
  std::string u(text);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// A 512-bit modulus; with exponent 1 the block the fuzzer writes is the block the
// padding check reads, so every branch of type-01 recovery is reachable.
constexpr std::string_view kModulus =
    "100732785039798456192596521694879514496012787625361499038713896179087785197487"
    "92085100279312844243520143712545244583989211871888754520544019629236738897981";

// The message of a well-formed type-01 block of k bytes, told apart independently.
std::optional<std::string> typeOneMessage(Input block, std::size_t k) {
  if (block.size() != k || k < 11 || block[0] != 0x00 || block[1] != 0x01) return std::nullopt;
  std::size_t i = 2;
  while (i < k && block[i] == 0xFF) ++i;
  if (i == k || block[i] != 0x00 || i - 2 < 8) return std::nullopt;
  return std::string(block.begin() + static_cast<std::ptrdiff_t>(i) + 1, block.end());
}

}  // namespace

void fuzzHexDecoding(Input input, Mode mode) {
  Reader in(input);
  const std::string_view text = in.rest();
  const crypto::SecureBytes bytes = crypto::hexToBytes(text);
  if (mode == Mode::Survive) return;
  expect(bytes.size() == (text.size() + 1) / 2, "hex gives (n + 1) / 2 bytes");
  if (text.size() % 2 == 0 && isHexText(text)) {
    expect(std::string_view(crypto::bytesToHexUpper(bytes)) == upper(text), "hex reads back as written");
  }
}

void fuzzSessionDecrypt(Input input, Mode mode) {
  Reader in(input);
  crypto::SessionCipher cipher;
  const bool keyed = in.byte() & 1;
  if (keyed) cipher.setKey(in.text(crypto::SessionCipher::kKeyLength));
  const std::string_view hex = in.field();
  const std::string_view plain = in.rest();
  const std::optional<crypto::SecureString> text = cipher.decrypt(hex);
  if (mode == Mode::Survive) return;
  const bool wholeBlocks = !hex.empty() && hex.size() % 16 == 0;
  expect(text.has_value() == (cipher.hasKey() && wholeBlocks), "decrypt answers exactly for keyed whole blocks");
  if (text) {
    expect(text->size() <= hex.size() / 2, "no more text than cipher bytes");
    expect(std::string_view(*text).find('\0') == std::string_view::npos, "text ends at the first zero byte");
  }
  if (!cipher.hasKey()) return;
  const std::string_view clear = plain.substr(0, plain.find('\0'));
  const std::optional<std::string> sealed = cipher.encrypt(clear);
  expect(sealed.has_value(), "a keyed cipher enciphers");
  if (clear.empty()) return;
  const std::optional<crypto::SecureString> opened = cipher.decrypt(*sealed);
  expect(opened && std::string_view(*opened) == clear, "decrypt inverts encrypt");
}

void fuzzRsaRecovery(Input input, Mode mode) {
  Reader in(input);
  const std::uint8_t how = in.byte();
  if (how % 4 == 0) {
    // The key texts themselves are hostile too. The kit's exponents are short built-in
    // numbers; a long one only makes the run slow.
    const std::string_view modulus = in.field();
    const std::string_view exponent = in.field().substr(0, 8);
    const Input block = in.restBytes();
    const crypto::RsaResult result = crypto::rsaDecryptDecimalKey(modulus, exponent, block);
    if (mode == Mode::Invariants && result.ok()) {
      expect(result.output.bytes().size() + 11 <= crypto::kRsaMaxBytes, "a message leaves room for padding");
    }
    return;
  }
  if (how % 4 == 1) {
    // The hex road, under the usual public exponent.
    crypto::SessionCipher cipher;
    cipher.setPublicKey(kModulus);
    const std::optional<std::string> message = cipher.rsaDecrypt(in.rest());
    if (mode == Mode::Invariants && message) {
      expect(!message->empty() && isHexText(*message), "a recovered message is hex");
    }
    return;
  }
  const Input block = in.restBytes();
  const crypto::RsaResult result = crypto::rsaDecryptDecimalKey(kModulus, "1", block);
  if (mode == Mode::Survive) return;
  constexpr std::size_t k = 64;
  // Short blocks are read as numbers, right-aligned in k bytes.
  std::array<std::uint8_t, k> padded{};
  const bool fits = block.size() <= k;
  if (fits) std::copy(block.begin(), block.end(), padded.end() - static_cast<std::ptrdiff_t>(block.size()));
  // Below the modulus whenever its top byte is below the modulus's (0xC0...).
  const bool belowModulus = padded[0] < 0xC0;
  if (!fits || !belowModulus) return;
  const std::optional<std::string> expected = typeOneMessage(padded, k);
  expect(result.ok() == expected.has_value(), "recovery accepts exactly the type-01 blocks");
  if (expected) {
    const auto out = result.output.bytes();
    expect(std::string(out.begin(), out.end()) == *expected, "recovery returns the block's message");
  }
}

}  // namespace qvfuzz
