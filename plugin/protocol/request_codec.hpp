#pragma once
// The plugin protocol's request encoder: the session key of the current plugin session,
// the protocol version, the server key that the KeySet names, and the envelope of every
// command enciphered as the uppercase-hex body that the transport posts.
//
// One codec per plugin session: created by the first instance() (the KeySet choice of the
// entry), destroyed by release() at the plugin's exit, so each session draws a new key.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/secure_buffer.hpp"
#include "crypto/session_cipher.hpp"

// Appends the JSON string literal of the text (with its quotation marks): quotation mark,
// reverse solidus and control characters escaped, bytes that are no UTF-8 as U+FFFD.
// Every name and value of a params
// fragment is written this way.
void appendJsonQuoted(crypto::SecureString& out, std::string_view text);

// A params fragment: comma-joined "name":"value" members, without braces. It carries
// what the payer typed (card number, CVN2, expiry, SMS code, PIN block), so its text
// lives in wiped storage, as every fragment built from it does up to the envelope.
class ParamsFragment {
 public:
  ParamsFragment& add(std::string_view name, std::string_view value);
  // Joins a ready-made fragment (a form's, a box's, an offer's); an empty one writes
  // nothing, so no fragment ever carries a dangling or doubled comma.
  ParamsFragment& append(std::string_view fragment);
  const crypto::SecureString& text() const { return text_; }
  // Hands the text over and leaves the fragment empty.
  crypto::SecureString take();

 private:
  crypto::SecureString text_;
};

// The run loop's wall-clock time in the device's time zone as "yyyyMMddHHmmss".
std::string requestTimestamp();

class RequestCodec {
 public:
  static std::shared_ptr<RequestCodec> instance();
  static void release();
  // Whether a codec exists (without creating one).
  static bool exists();

  ~RequestCodec();
  RequestCodec(const RequestCodec&) = delete;
  RequestCodec& operator=(const RequestCodec&) = delete;

  void renewSessionKey();
  // 2 or 5: key A; 3 or 6: B; 4 or 8: C; 7: D; 9: E; any other number changes nothing.
  void selectKeySet(int keySet);
  // The server key's modulus stored as enciphered hex pieces under the built-in key.
  void installServerKey(std::string_view joinedPieces);
  // At most 9 characters are kept.
  void setVersion(std::string_view version);
  const std::string& versionText() const { return versionText_; }
  // A replacement key of exactly 32 characters is installed for all later requests and
  // replies; any other text is ignored. Returns 1 for a text, 0 for none. The drawn key
  // (sent by init as "secret") never changes.
  int setSessionKey(std::optional<std::string_view> keyText);
  // The drawn key wrapped with the server key as uppercase hex; nothing without one.
  [[nodiscard]] std::optional<std::string> wrapSessionKey() const;
  [[nodiscard]] std::optional<crypto::SecureString> decryptResponse(std::string_view body) const;

  // Each gives the enciphered envelope as uppercase hex, or nothing when enciphering
  // fails. A fragment is inserted unchanged inside the braces of "params".
  [[nodiscard]] std::optional<std::string> buildInit(std::string_view fragment);
  [[nodiscard]] std::optional<std::string> buildUnbindCard(std::string_view cardId);
  [[nodiscard]] std::optional<std::string> buildRules(std::string_view fragment);
  [[nodiscard]] std::optional<std::string> buildFollowRules(std::string_view fragment);
  [[nodiscard]] std::optional<std::string> buildOpenRules(std::string_view firstPayFlag, std::string_view fragment);
  [[nodiscard]] std::optional<std::string> buildGetLoginRules();
  [[nodiscard]] std::optional<std::string> buildGetUserInfo(std::string_view fragment);
  [[nodiscard]] std::optional<std::string> buildRequest(std::string_view command, std::string_view fragment);

  // The plain envelope of a command with a params object holding the fragment (what
  // buildRequest enciphers); the benchmark and the tests look at it.
  crypto::SecureString envelope(std::string_view command, std::string_view fragment) const;

 private:
  RequestCodec();
  crypto::SecureString head(std::string_view command) const;
  [[nodiscard]] std::optional<std::string> encipher(const crypto::SecureString& envelope) const;

  crypto::SecureString sessionKeyText;
  std::string versionText_ = "1.4";
  crypto::SessionCipher cipher_;
};
