#pragma once
// The payment control's encoding and cryptography facade: hex, base64 and form URL
// encoding, MD5 and SHA-1 digests as hex, two-key triple DES of text under a
// 16-character key, the launch session key and its scrambled form, and the RSA
// operations with the configuration server's key (ServerKeyHolder).
//
// Failures are absent results. The class operations keep no shared state and may run on
// any thread; the RSA operations share the process-wide ServerKeyHolder and run on the
// main thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace paycontrol {

class QVCodecUtil {
 public:
  // Each UTF-8 byte as two uppercase hex digits.
  static std::string hexEncodeString(std::string_view text);
  [[nodiscard]] static std::optional<std::string> hexEncodeUTF8String(const std::optional<std::string>& text);
  // 32 uppercase hex digits.
  static std::string md5HexString(std::string_view text);
  // 40 lowercase hex digits; absent for the empty text.
  [[nodiscard]] static std::optional<std::string> sha1HexString(std::string_view text);

  static std::string base64EncodeString(std::string_view text);
  static std::string base64EncodeData(std::span<const std::uint8_t> bytes);
  // Lenient: bytes outside the alphabet are skipped, the first "=" ends the input, an
  // unpadded last group is dropped. Absent input gives the empty text; decoded bytes
  // that are not UTF-8 give absent.
  [[nodiscard]] static std::optional<std::string> base64DecodeString(const std::optional<std::string>& text);
  static std::vector<std::uint8_t> base64DecodeData(std::span<const std::uint8_t> bytes);

  // Form URL encoding: unreserved bytes kept, blank "+", the rest "%XX".
  static std::string urlEncodeString(std::string_view text);

  // Two-key 3DES-ECB with zero padding; the key must have exactly 16 characters.
  [[nodiscard]] static std::optional<std::string> tripleDESEncrypt(std::string_view text, std::string_view key);
  [[nodiscard]] static std::optional<std::string> tripleDESDecrypt(std::string_view hex, std::string_view key);

  // The deployment's 2-digit prefix and the local time "yyyyMMddHHmmss": 16 digits.
  [[nodiscard]] static std::optional<std::string> newSessionKey();
  // 16 digits to the 20-digit form the payment app inverts, and back. Absent for an
  // argument of another length or with a character that is not a digit.
  [[nodiscard]] static std::optional<std::string> scrambleSessionKey(std::string_view key);
  [[nodiscard]] static std::optional<std::string> unscrambleSessionKey(std::string_view text);

  // The scramble's steps.
  static std::string interleaveString(std::string_view first, std::string_view second);
  static std::string deinterleaveString(std::string_view text);
  static std::string reverseString(std::string_view text);
  static std::string scrambleGroup(std::string_view group, int divisor);
  // Absent when the value does not fit four digits (not a scrambled group).
  [[nodiscard]] static std::optional<std::string> unscrambleGroup(std::string_view group, int divisor);

  // The configuration server's key set of a mode (DeployMode::configKeySet): "00" and
  // "95" set 4, "01" set 2, every other mode set 3.
  static int serverKeySetForMode(std::string_view mode);

  // Instance operations on the process-wide ServerKeyHolder (main thread).
  // Selects the key set of the mode (serverKeySetForMode).
  void selectServerKeyForMode(std::string_view mode);
  [[nodiscard]] std::optional<std::string> rsaEncryptString(std::string_view hex);
  [[nodiscard]] std::optional<std::string> rsaPublicDecryptString(std::string_view hex);
  // "1" when the signature carries the hex text of the SHA-1 of the content, else absent.
  [[nodiscard]] std::optional<std::string> verifySignature(std::string_view signature, std::string_view content);
};

}  // namespace paycontrol
