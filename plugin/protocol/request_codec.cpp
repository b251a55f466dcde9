/*
 * Builds the plugin's JSON requests and encrypts them with one shared codec. Each codec makes a
 * session key when it is created. buildInit sends that key as "secret" inside the enciphered
 * request, and wrapSessionKey can also wrap it with a server public key that selectKeySet installs
 * from the deploy section, so wrapSessionKey answers none until selectKeySet has succeeded. head
 * opens the {"v","cmd","reqtm"} object, and envelope adds a params object built with
 * ParamsFragment, whose members are escaped by appendJsonQuoted. instance creates the codec on
 * first use, release drops it, and exists checks for it without creating one.
 */
#include "plugin/protocol/request_codec.hpp"

#include <array>
#include <cstdio>

#include "platform/foundation/json.hpp"
#include "platform/foundation/profile.hpp"
#include "platform/foundation/text.hpp"
#include "plugin/protocol/qv_profile_texts.hpp"

namespace {

// A function-local static, so the shared codec slot exists before its first use. It stays empty
// until instance() is called.
std::shared_ptr<RequestCodec>& sharedCodec() {
  static std::shared_ptr<RequestCodec> codec;
  return codec;
}

// The name of the server key a KeySet number installs, or nothing.
const char* serverKeyName(int keySet) {
  // Some names are reached from two KeySet numbers, and numbers outside these cases install
  // nothing.
  switch (keySet) {
    case 2: case 5: return "A";
    case 3: case 6: return "B";
    case 4: case 8: return "C";
    case 7: return "D";
    case 9: return "E";
    default: return nullptr;
  }
}

}  // namespace

void appendJsonQuoted(crypto::SecureString& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      // A request is JSON, which is UTF-8: a byte that begins no whole sequence (typed
      // text from a hostile keyboard, a cut server text) becomes U+FFFD.
      if (const std::size_t length = platform::utf8SequenceLength(text, at)) {
        out.append(text.substr(at, length));
        // One less than the sequence length, because the loop's own step adds the last byte.
        at += length - 1;
      } else {
        out.append("\xEF\xBF\xBD");
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
          out.append(escaped);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Writes "name":"value" pairs separated by commas, with no braces; envelope supplies those. For
// example, add("card","6222") on an empty fragment gives "card":"6222".
ParamsFragment& ParamsFragment::add(std::string_view name, std::string_view value) {
  if (!text_.empty()) text_.push_back(',');
  appendJsonQuoted(text_, name);
  text_.push_back(':');
  appendJsonQuoted(text_, value);
  return *this;
}

// The fragment goes in unescaped, so it must already be JSON members. An empty one is skipped, so
// it leaves no stray comma.
ParamsFragment& ParamsFragment::append(std::string_view fragment) {
  if (fragment.empty()) return *this;
  if (!text_.empty()) text_.push_back(',');
  text_.append(fragment);
  return *this;
}

// The swap hands over the text and leaves the fragment empty and ready to fill again.
crypto::SecureString ParamsFragment::take() {
  crypto::SecureString out;
  std::swap(out, text_);
  return out;
}

std::string requestTimestamp() { return platform::currentDateTime14(); }

std::shared_ptr<RequestCodec> RequestCodec::instance() {
  auto& codec = sharedCodec();
  if (!codec) codec.reset(new RequestCodec());
  return codec;
}

void RequestCodec::release() { sharedCodec().reset(); }

bool RequestCodec::exists() { return sharedCodec() != nullptr; }

// The key is made at once, so a new codec can answer wrapSessionKey and buildInit straight away.
RequestCodec::RequestCodec() { renewSessionKey(); }

RequestCodec::~RequestCodec() { sessionKeyText.clear(); }

// The stored text and the cipher's key are set together. The text is what buildInit and
// wrapSessionKey send, so the two must agree.
void RequestCodec::renewSessionKey() {
  sessionKeyText = cipher_.generateKey();
  cipher_.setKey(sessionKeyText.view());
}

// An unknown number, a missing "serverKeys" entry or a missing name leaves the current public key
// as it was. Pieces are joined in order, and pieces that are not strings are skipped.
void RequestCodec::selectKeySet(int keySet) {
  const char* name = serverKeyName(keySet);
  if (!name) return;
  const platform::Json* keys = platform::objectMember(platform::deploySection("plugin"), "serverKeys");
  const platform::Json* pieces = keys ? platform::arrayMember(*keys, name) : nullptr;
  if (!pieces) return;
  std::string joined;
  for (const auto& piece : *pieces) {
    if (piece.is_string()) joined += piece.get_ref<const std::string&>();
  }
  installServerKey(joined);
}

void RequestCodec::installServerKey(std::string_view joinedPieces) {
  // If the joined text cannot be deciphered, the public key stays as it was.
  if (const auto modulus = qvprofile::decipheredText(joinedPieces)) cipher_.setPublicKey(*modulus);
}

// At most the first nine characters are kept: "1.2.3.4.5.6" becomes "1.2.3.4.5".
void RequestCodec::setVersion(std::string_view version) { versionText_ = std::string(version.substr(0, 9)); }

// Answers 1 when a key was given and 0 when none was. Only the cipher's key changes;
// sessionKeyText, which wrapSessionKey and buildInit send, stays as it was.
int RequestCodec::setSessionKey(std::optional<std::string_view> keyText) {
  if (!keyText) return 0;
  cipher_.setKey(*keyText);
  return 1;
}

std::optional<std::string> RequestCodec::wrapSessionKey() const {
  if (!cipher_.hasPublicKey()) return std::nullopt;
  return cipher_.rsaEncrypt(sessionKeyText.view());
}

std::optional<crypto::SecureString> RequestCodec::decryptResponse(std::string_view body) const {
  return cipher_.decrypt(body);
}

// The object is left open so that callers can add params and close it. For example, "rules" with
// version 1.0 gives {"v":"1.0","cmd":"rules","reqtm":"…".
crypto::SecureString RequestCodec::head(std::string_view command) const {
  crypto::SecureString text("{\"v\":");
  appendJsonQuoted(text, versionText_);
  text.append(",\"cmd\":");
  appendJsonQuoted(text, command);
  text.append(",\"reqtm\":\"");
  text.append(requestTimestamp());
  text.append("\"");
  return text;
}

// The fragment is placed between the braces unchanged, so it must already be escaped members, as
// ParamsFragment builds them.
crypto::SecureString RequestCodec::envelope(std::string_view command, std::string_view fragment) const {
  crypto::SecureString text = head(command);
  text.append(",\"params\":{");
  text.append(fragment);
  text.append("}}");
  return text;
}

std::optional<std::string> RequestCodec::encipher(const crypto::SecureString& envelope) const {
  return cipher_.encrypt(envelope.view());
}

// The session key comes first in params, as "secret", ahead of the caller's members.
std::optional<std::string> RequestCodec::buildInit(std::string_view fragment) {
  crypto::SecureString text = head("init");
  text.append(",\"params\":{\"secret\":\"");
  text.append(sessionKeyText.view());
  text.append("\",");
  text.append(fragment);
  text.append("}}");
  return encipher(text);
}

std::optional<std::string> RequestCodec::buildUnbindCard(std::string_view cardId) {
  return encipher(envelope("unbindcard", ParamsFragment().add("card", cardId).text()));
}

std::optional<std::string> RequestCodec::buildRules(std::string_view fragment) {
  return encipher(envelope("rules", fragment));
}

std::optional<std::string> RequestCodec::buildFollowRules(std::string_view fragment) {
  return encipher(envelope("followrules", fragment));
}

std::optional<std::string> RequestCodec::buildOpenRules(std::string_view firstPayFlag, std::string_view fragment) {
  crypto::SecureString text = head("openrules");
  text.append(",\"params\":{");
  text.append(ParamsFragment().add("first_pay_flag", firstPayFlag).text());
  // The server's parser has always seen this one blank; keep it byte for byte.
  text.append(", ");
  text.append(fragment);
  text.append("}}");
  return encipher(text);
}

// This command carries no params, so a single brace closes what head opened.
std::optional<std::string> RequestCodec::buildGetLoginRules() {
  crypto::SecureString text = head("getloginrules");
  text.append("}");
  return encipher(text);
}

std::optional<std::string> RequestCodec::buildGetUserInfo(std::string_view fragment) {
  return encipher(envelope("getuserinfo", fragment));
}

std::optional<std::string> RequestCodec::buildRequest(std::string_view command, std::string_view fragment) {
  return encipher(envelope(command, fragment));
}
