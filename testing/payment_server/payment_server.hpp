#pragma once
// The sandbox payment server of the plugin protocol, on the loopback server fixture.
//
//   auto server = qvtest::PaymentServer::start({.certificate = "server", .keyName = "C"});
//   server->play({{.command = "init", .reply = {{"resp", "00"}, {"params", {{"sid", "S1"}}}}},
//                 {.command = "rules", .reply = ...}});
//   ... the client posts to server->baseUrl() + "/app/mobile/json" ...
//   server->seen()[0].envelope ...
//
// It speaks the protocol with OpenSSL alone: it unwraps the "secret" header with the
// private key of its key set (testing/keys/plugin/server-<x>.pem), deciphers the hex
// body (two-key 3DES-ECB, zero padding), checks the envelope, and enciphers replies under
// the session's current key. An init names the session's first key as params "secret":
// the wrapped key, or, for a further init that travels with "sid", the key the session's
// first init wrapped, while the current key (a replacement, once a reply sent one)
// enciphers it. Requests that break the protocol are answered with HTTP 400 and recorded
// with the reason, so a test sees every fault of the client.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/json.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace qvtest {

enum class PaymentFault {
  None,
  Status401,
  Status404,
  Status500,
  // No content, as the status has it.
  Status204,
  // The whole reply as the body of a redirect back to the endpoint.
  Status302,
  EmptyBody,
  NonHexBody,
  OddLengthBody,
  ArrayBody,       // a body that deciphers to a JSON array
  NonJsonBody,     // a body that deciphers to text that is not JSON
  HoldBack,        // the reply waits until releaseHeld() (or the server stops)
  DropConnection,  // the reply's headers and a few body bytes, then the connection closes
  // The request was taken (its step is played) and its connection is cut before any
  // reply byte: closed, reset, or cut inside a TLS record. On a connection the client
  // kept from earlier requests, this is where a client that re-sends on its own would
  // send the command a second time.
  CloseBeforeReply,
  ResetBeforeReply,
  TlsCutBeforeReply,
};

struct PaymentStep {
  std::string command;  // the expected "cmd"; empty answers any command
  // Checks the request's params; empty accepts any.
  std::function<bool(const platform::Json& params)> matcher{};
  platform::Json reply = platform::Json::object();  // {"resp","msg","params"}
  PaymentFault fault = PaymentFault::None;
  int times = 1;  // how many requests in a row this step answers
  double delaySeconds = 0;  // real time the server waits before it answers
  // Builds the answer once the request is there, from its command and params (replies
  // made for whatever the client asks); the reply, fault and delay of what it returns
  // stand for the step's own.
  std::function<PaymentStep(const std::string& command, const platform::Json& params)> respond{};
};

struct SeenRequest {
  RecordedRequest raw;
  std::optional<platform::Json> envelope{};  // the deciphered envelope, when it deciphered
  std::string fault{};                     // empty, or why the server refused it
  // The reply envelope {"resp","msg","params"} the server answers with, when one goes out
  // whole (at once, after a delay, or once released); none for a refusal or a fault.
  std::optional<platform::Json> reply{};
  double seconds = 0;                      // since the server started (real time)
  std::string command() const;
};

// The host name the payment server is reached under by default: one of the plugin's
// server domains, so the plugin trusts it over TLS.
inline constexpr const char* kPaymentServerHost = "pay.sandbox.qvpay.test";

struct PaymentServerOptions {
  // As ServerOptions; empty for plain HTTP, which the plugin speaks only in the
  // development modes "99" and "CF".
  std::string certificate = "server";
  std::string keyName = "C";  // the key set's server key, A-E
  std::string basePath{};     // the endpoint is <basePath>/app/mobile/json
  double lifetimeSeconds = 60;
  // A new payment's init (one without "sid") that the scenario does not expect, after its
  // end or in the middle of it, plays the scenario again from its start: a person paying
  // by hand pays as often as they like, and may leave a payment half done.
  bool replaysForNewPayment = false;
  // A person also goes back and forth: a command that is not the one the scenario
  // expects next is answered from the scenario's step for that command (the nearest
  // before, else after, whose params match), and the scenario goes on from there; a
  // command whose params no step of it accepts (a mistyped PIN or code) gets a bank's
  // refusal, "resp" "01" with a message to read, and the scenario waits where it was.
  bool answersThePayerAnywhere = false;
};

// The server side's cipher, for tests and benchmarks that check the client against it:
// two-key 3DES-ECB under a 32-hex-character key, zero padding, uppercase hex.
std::string opensslEncipherHex(std::string_view keyHex, std::string_view text);
// The deciphered text up to its first zero byte; nothing for a body that is not whole
// blocks of uppercase hex.
std::optional<std::string> opensslDecipherHex(std::string_view keyHex, std::string_view hex);
// The RSA-wrapped session key unwrapped with the private key of server key A-E, as hex.
std::optional<std::string> opensslUnwrapKey(std::string_view keyName, std::string_view wrappedHex);
// The PIN digits of a keypad PIN block (an RSA-wrapped ISO 9564-1 format 0 block, uppercase
// hex) bound to that card number, unwrapped with the sandbox's PIN-block private keys
// (testing/keys/keypad/pin-block-a.pem or -b.pem); nothing when it unwraps under neither
// or is no format 0 block of 1 to 12 digits.
std::optional<std::string> opensslPinOfBlock(std::string_view blockHex, std::string_view cardNumber);

class PaymentServer {
 public:
  static std::unique_ptr<PaymentServer> start(PaymentServerOptions options = {});
  ~PaymentServer();

  // Replaces the scenario; a request after its end is refused.
  void play(std::vector<PaymentStep> steps);
  // The "sid" that the init reply names; the server then expects "sid" alone.
  // Replies that carry params "sid" register it automatically.
  // A replacement key sent as params "secret" of a reply is installed after that reply.
  void releaseHeld();

  std::string baseUrl(std::string_view host = kPaymentServerHost) const;
  std::string endpoint(std::string_view host = kPaymentServerHost) const;
  std::vector<SeenRequest> seen() const;
  std::size_t seenCount() const;  // seen().size() without the copy
  // Waits (real time) until at least `count` requests arrived; on the main thread it runs
  // the main loop meanwhile, where requests over TLS have their trust challenges answered.
  bool waitForRequests(std::size_t count, double seconds = 10) const;
  // How many replies the server holds back now (HoldBack steps not yet released): their
  // requests get no answer, however long a client waits.
  std::size_t holding() const;
  // Whether the whole scenario was played.
  bool finished() const;
  // How often the scenario started from its beginning: by play(), and by a new payment's
  // init when the server replays for one.
  std::size_t starts() const;
  void stop();
  // Forgets the requests seen so far (a long-lived server, one session after another).
  void clearSeen();
  // Forgets the sessions' keys as well: a late request of an ended session is refused as
  // "unknown sid" and takes no step of the next session's scenario.
  void forgetSessions();

  // The payment servers of this process that are running, each with a number of its own
  // for the life of the process, so that a check of the payer's side (the payer check)
  // reads what they were sent wherever the session was started. Not while one of them is
  // being made or destroyed on another thread.
  static void forEachRunning(const std::function<void(std::uint64_t number, const PaymentServer& server)>& visit);

 private:
  struct Impl;
  explicit PaymentServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace qvtest
