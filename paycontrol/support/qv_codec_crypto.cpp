// The codec's digests, triple DES and RSA: thin layers over the platform's digests and
// the shared cryptographic primitives.
#include <algorithm>
#include <array>

#include "crypto/des.hpp"
#include "crypto/hex.hpp"
#include "crypto/secure_buffer.hpp"
#include "paycontrol/support/qv_codec_util.hpp"
#include "paycontrol/support/server_key_holder.hpp"
#include "platform/foundation/deploy_mode.hpp"
#include "platform/foundation/digest.hpp"
#include "platform/foundation/text.hpp"

namespace paycontrol {

namespace {

// The 16 key bytes: K1 then K2. Absent unless the key has exactly 16 characters.
std::optional<std::array<std::uint8_t, 16>> tripleDesKey(std::string_view key) {
  // The key must be 16 UTF-16 units long and hold at least 16 bytes. Only its first 16 bytes are
  // used, first K1 and then K2.
  if (platform::utf16Length(key) != 16 || key.size() < 16) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::copy(key.begin(), key.begin() + 16, bytes.begin());
  return bytes;
}

}  // namespace

std::string QVCodecUtil::md5HexString(std::string_view text) {
  auto digest = platform::md5(text);
  // The hex is uppercase, 32 characters for the 16-byte digest, and is also given for the empty
  // text.
  return hexEncodeString({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

std::optional<std::string> QVCodecUtil::sha1HexString(std::string_view text) {
  // An empty text gives no digest at all, not the digest of nothing, so verifySignature fails for
  // empty content.
  if (text.empty()) return std::nullopt;
  auto digest = platform::sha1(text);
  std::string hex = hexEncodeString({reinterpret_cast<const char*>(digest.data()), digest.size()});
  // Unlike md5HexString this is lowercased, and verifySignature compares against this lowercase
  // text.
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

std::string QVCodecUtil::base64EncodeString(std::string_view text) { return platform::base64Encode(text); }

std::string QVCodecUtil::base64EncodeData(std::span<const std::uint8_t> bytes) { return platform::base64Encode(bytes); }

std::optional<std::string> QVCodecUtil::tripleDESEncrypt(std::string_view text, std::string_view key) {
  auto k = tripleDesKey(key);
  // The text ends at its first NUL, so "\0abc" counts as empty and is refused.
  text = text.substr(0, text.find('\0'));
  if (!k || text.empty()) return std::nullopt;
  // The text is zero-padded to whole 8-byte blocks: 9 bytes become 16, giving 32 hex characters,
  // while exactly 8 bytes stay one block.
  std::vector<std::uint8_t> block((text.size() + 7) / 8 * 8, 0);
  std::copy(text.begin(), text.end(), block.begin());
  crypto::TripleDes(*k).encryptBlocks(block);  // one schedule for the whole message
  std::string hex(crypto::bytesToHexUpper(block).view());
  // The key bytes are wiped once the whole message is enciphered.
  crypto::secureWipe(k->data(), k->size());
  return hex;
}

std::optional<std::string> QVCodecUtil::tripleDESDecrypt(std::string_view hex, std::string_view key) {
  auto k = tripleDesKey(key);
  // The hex must be non-empty and a multiple of 8 characters long, so a 12-character input is
  // refused.
  if (!k || hex.empty() || hex.size() % 8 != 0) return std::nullopt;
  crypto::SecureBytes bytes = crypto::hexToBytes(hex);
  // The decoded bytes are copied into a zero-filled buffer rounded up to whole blocks.
  crypto::SecureBytes plain((bytes.size() + 7) / 8 * 8, 0);
  std::copy(bytes.begin(), bytes.end(), plain.begin());
  crypto::TripleDes(*k).decryptBlocks(plain);  // one schedule for the whole message
  crypto::secureWipe(k->data(), k->size());
  std::string text(reinterpret_cast<const char*>(plain.data()), plain.size());
  // The zero padding added by encryption is cut at the first NUL, so a plain text carrying a NUL
  // comes back shortened.
  text.resize(std::min(text.find('\0'), text.size()));
  // Deciphered bytes that are not valid UTF-8, as from a wrong key, give nothing.
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

// The mode maps to a key set through the platform's DeployMode. Selecting it changes the shared
// ServerKeyHolder, which the RSA and signature calls below all use.
int QVCodecUtil::serverKeySetForMode(std::string_view mode) { return platform::DeployMode(mode).configKeySet(); }

void QVCodecUtil::selectServerKeyForMode(std::string_view mode) {
  ServerKeyHolder::instance().selectKeySet(serverKeySetForMode(mode));
}

std::optional<std::string> QVCodecUtil::rsaEncryptString(std::string_view hex) {
  return ServerKeyHolder::instance().rsaEncrypt(hex);
}

std::optional<std::string> QVCodecUtil::rsaPublicDecryptString(std::string_view hex) {
  return ServerKeyHolder::instance().rsaDecrypt(hex);
}

std::optional<std::string> QVCodecUtil::verifySignature(std::string_view signature, std::string_view content) {
  // The RSA block is expected to hold the hex of the lowercase SHA-1 text. So the content goes
  // through SHA-1 to 40 lowercase characters, then to their 80-character uppercase hex.
  std::optional<std::string> expected = hexEncodeUTF8String(sha1HexString(content));
  std::optional<std::string> signedText = ServerKeyHolder::instance().rsaDecrypt(signature);
  // Any absent value or any mismatch gives nullopt, and success is the text "1".
  if (!expected || !signedText || *expected != *signedText) return std::nullopt;
  return std::string("1");
}

}  // namespace paycontrol
