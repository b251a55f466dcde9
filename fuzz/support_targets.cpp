// Hostile input against the payment control's codec and the page store.
#include <algorithm>
#include <filesystem>

#include "fuzz/targets.hpp"
#include "paycontrol/support/qv_codec_util.hpp"
#include "paycontrol/support/qv_web_interface.hpp"
#include "platform/foundation/text.hpp"
#include "platform/storage/files.hpp"

namespace qvfuzz {

// The first input byte modulo 3 picks one of three checks: base64 decoding (0), 3DES decryption
// with a round trip (1), or signature verification of a configuration answer (2). Survive mode
// only makes the calls, and Invariants mode also checks what they promise.
void fuzzCodecDecoding(Input input, Mode mode) {
  using paycontrol::QVCodecUtil;
  Reader in(input);
  const std::uint8_t how = in.byte();
  if (how % 3 == 0) {
    // The same remaining bytes feed both the byte decoder and the string decoder, so their two
    // results can be compared below.
    const Input bytes = in.restBytes();
    const std::string text(bytes.begin(), bytes.end());
    const std::vector<std::uint8_t> data = QVCodecUtil::base64DecodeData(bytes);
    const std::optional<std::string> decoded = QVCodecUtil::base64DecodeString(text);
    if (mode == Mode::Survive) return;
    // Four base64 characters give at most three bytes, and the +3 allows for a trailing partial
    // group. For example, 10 input bytes allow at most (30+3)/4, which is 8 decoded bytes.
    expect(data.size() * 4 <= bytes.size() * 3 + 3, "base64 gives about 3 bytes per 4");
    expect(!decoded || *decoded == std::string(data.begin(), data.end()), "text and data decoding agree");
    // This encodes the raw input bytes, not the decoded ones, so the round trip must give back
    // every input byte exactly.
    const std::string again = QVCodecUtil::base64EncodeData(bytes);
    const std::vector<std::uint8_t> back =
        QVCodecUtil::base64DecodeData(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    expect(back.size() == bytes.size() && std::equal(back.begin(), back.end(), bytes.begin()),
           "base64 decoding inverts encoding");
    return;
  }
  if (how % 3 == 1) {
    // A key read shorter than 16 characters must yield no plaintext, as the next check requires.
    const std::string_view key = in.text(16);
    const std::string_view hex = in.field();
    const std::string_view plain = in.rest();
    const std::optional<std::string> text = QVCodecUtil::tripleDESDecrypt(hex, key);
    if (mode == Mode::Survive) return;
    // For example, 12 hex characters, or any key that is not 16 bytes long, must give no text.
    if (key.size() != 16 || hex.empty() || hex.size() % 8 != 0) expect(!text, "no text for a bad key or length");
    if (text) expect(platform::isValidUtf8(*text) && text->find('\0') == std::string::npos, "3DES text is clean UTF-8");
    // The plaintext is cut at its first NUL, because decrypted text may hold none, so the round
    // trip compares against that prefix.
    const std::string_view clear = plain.substr(0, plain.find('\0'));
    // A key of 16 bytes is a key of 16 characters only in ASCII.
    const bool asciiKey = std::all_of(key.begin(), key.end(), [](char c) { return (c & 0x80) == 0; });
    // The round trip runs only for a 16-byte, all-ASCII key and plaintext that is non-empty, valid
    // UTF-8; every other input ends here.
    if (key.size() != 16 || !asciiKey || clear.empty() || !platform::isValidUtf8(clear)) return;
    const std::optional<std::string> sealed = QVCodecUtil::tripleDESEncrypt(clear, key);
    expect(sealed.has_value(), "a 16-character key enciphers");
    expect(QVCodecUtil::tripleDESDecrypt(*sealed, key) == std::string(clear), "3DES decrypt inverts encrypt");
    return;
  }
  // A signed configuration answer: signature, then content.
  QVCodecUtil codec;
  // The first two characters choose which server key the codec verifies against.
  codec.selectServerKeyForMode(in.text(2));
  const std::string_view signature = in.field();
  const std::string_view content = in.rest();
  const std::optional<std::string> verdict = codec.verifySignature(signature, content);
  // In Survive mode the verdict is dropped, and only the call's survival matters.
  if (mode == Mode::Invariants) expect(!verdict || *verdict == "1", "a verdict is \"1\" or absent");
}

// Starts from either no store file or one holding arbitrary bytes. It then looks up a key, saves
// the rest as JSON and removes the key. Refusals must leave the file unchanged, and saved members
// must read back.
void fuzzPageStore(Input input, Mode mode) {
  using paycontrol::QVWebInterface;
  Reader in(input);
  const std::filesystem::path store = QVWebInterface::infoPath();
  std::error_code ignored;
  // Removing the file first keeps each run free of the previous input's file; a missing file is
  // fine, since the error code is ignored.
  std::filesystem::remove(store, ignored);
  // Whatever bytes are on disk: a stored file or garbage.
  if (in.byte() & 1) platform::writeFileAtomically(store, in.field());
  const std::string_view key = in.field();
  const std::string_view json = in.rest();

  // The file's content before the save is kept so that a refused save can be compared against it.
  const std::optional<std::string> before = platform::readTextFile(store);
  (void)QVWebInterface::getDataForKey(key);
  std::optional<paycontrol::QVWebError> error;
  const bool saved = QVWebInterface::saveData(json, &error);
  if (mode == Mode::Invariants) {
    const std::optional<platform::Json> parsed = platform::parseJson(json);
    if (!parsed || !parsed->is_object()) {
      expect(!saved && error.has_value(), "text that is no JSON object is refused with an error");
    }
    if (!saved) expect(platform::readTextFile(store) == before, "a refused save leaves the store untouched");
    if (saved) {
      // parsed holds an object here: in Invariants mode, a save of anything else has already
      // failed the check above.
      for (const auto& [name, value] : parsed->items()) {
        const std::optional<platform::Json> kept = QVWebInterface::getDataForKey(name);
        expect(kept.has_value(), "a saved key reads back");
        // Only strings, booleans and integers must read back equal; floating-point and nested
        // values need only exist.
        if (value.is_string() || value.is_boolean() || value.is_number_integer()) {
          expect(*kept == value, "a saved value reads back as it was");
        }
      }
    }
  }
  // Removal runs in both modes, and in Invariants mode a key reported as removed must no longer be
  // found.
  const bool removed = QVWebInterface::removeData(key);
  if (mode == Mode::Invariants && removed) expect(!QVWebInterface::getDataForKey(key), "a removed key is gone");
}

}  // namespace qvfuzz
