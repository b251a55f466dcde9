/*
 * Runs a sandbox server that speaks the plugin's enciphered JSON protocol and answers from a
 * scripted list of steps. A POST to basePath + "/app/mobile/json" finds its session key, either
 * through the "sid" header in `sessionKeys` or by RSA-unwrapping the "secret" header with the
 * server's private key. The server then deciphers the uppercase-hex body with two-key triple DES,
 * checks the envelope and picks the current `PaymentStep`. `play()` records the request, and
 * `answer()` enciphers the step's reply or acts out its fault. All scenario state sits in `Impl`
 * under one mutex, with a condition variable that wakes callers waiting on new requests, held
 * replies and stop.
 */
#include "testing/payment_server/payment_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/foundation/run_loop.hpp"

namespace qvtest {
namespace {

using platform::Json;

// Writes two uppercase digits per byte; for example, bytes 0x0A 0xF3 become "0AF3".
std::string hexUpper(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Strict reading: the client writes uppercase hex only.
std::optional<std::string> fromUpperHex(std::string_view hex) {
  // An odd digit count, a lowercase letter or any other character gives nullopt. For example, "3F"
  // becomes the byte 3·16+15 = 63.
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Two-key triple DES in ECB mode with zero padding, through OpenSSL.
std::optional<std::string> des3(bool encipher, const std::string& key, std::string data) {
  if (key.size() != 16) return std::nullopt;
  // Enciphering pads with zero bytes to the next multiple of 8, so 13 bytes become 16; deciphering
  // refuses any input that is not whole blocks.
  if (encipher) data.resize((data.size() + 7) / 8 * 8, '\0');
  if (data.size() % 8) return std::nullopt;
  // Fetched once: an implicit fetch on every init costs as much as a short reply's cipher.
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE-ECB", nullptr);
  if (!cipher) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The 8 spare bytes give room for a final block, and the resize below trims the output to what
  // OpenSSL reports; with padding off that equals the input length.
  std::string out(data.size() + 8, '\0');
  int n = 0, tail = 0;
  bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                              nullptr, encipher ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                             reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
            EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

std::string encipherHex(const std::string& key, const std::string& text) {
  auto data = des3(true, key, text);
  // A failed cipher gives an empty string, so the client then receives an empty body.
  return data ? hexUpper(reinterpret_cast<const unsigned char*>(data->data()), data->size()) : std::string();
}

bool isDigits(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Returns nullptr when the file is missing or holds no private key; the caller owns and frees the
// key.
EVP_PKEY* loadPemKey(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return key;
}

// Reading a PEM key costs OpenSSL far more than one private-key operation with it, so
// the sandbox's fixed keys are read once per process and kept for its lifetime (never
// freed: OpenSSL may be cleaned up before static objects are destroyed); a key file that
// does not read is tried again next time.
EVP_PKEY* keptKey(const std::string& path) {
  static std::mutex mutex;
  static auto* keys = new std::map<std::string, EVP_PKEY*>;
  std::lock_guard lock(mutex);
  auto it = keys->find(path);
  if (it != keys->end()) return it->second;
  EVP_PKEY* key = loadPemKey(path);
  // Only keys that read are cached, so a missing file is tried again on the next call.
  if (key) keys->emplace(path, key);
  return key;
}

EVP_PKEY* pinBlockKey(int index) {
  // Index 0 selects the "a" key, and any other index selects "b".
  return keptKey(std::string(QV_KEYPAD_KEYS_DIR) + (index == 0 ? "/pin-block-a.pem" : "/pin-block-b.pem"));
}

EVP_PKEY* loadPrivateKey(std::string_view keyName) {
  // Only one letter from A to E is accepted, and it names a lowercase file, so "C" reads
  // "server-c.pem". Unlike `keptKey`, every call reads the file again and hands ownership to the
  // caller.
  if (keyName.size() != 1 || keyName[0] < 'A' || keyName[0] > 'E') return nullptr;
  const char letter = static_cast<char>(keyName[0] - 'A' + 'a');
  return loadPemKey(std::string(QV_PLUGIN_KEYS_DIR) + "/server-" + letter + ".pem");
}

// ISO 9564-1 format 0: the PIN field (length nibble pair, digits, F fill) XOR the PAN
// field (00 00, then the twelve card digits left of the check digit, zero-filled on the
// left for a short number).
std::optional<std::string> pinOfClearBlock(const std::string& block, std::string_view cardNumber) {
  if (block.size() != 8) return std::nullopt;
  std::string pan(12, '0');
  // For a 16-digit card "4111111111111111", the check digit is dropped and the last 12 of the
  // remaining 15 digits give the PAN field "0000111111111111". An empty card number leaves it all
  // zeros.
  const std::string_view body = cardNumber.empty() ? cardNumber : cardNumber.substr(0, cardNumber.size() - 1);
  const std::string_view digits = body.size() > 12 ? body.substr(body.size() - 12) : body;
  pan.replace(12 - digits.size(), digits.size(), digits);
  auto panField = fromUpperHex("0000" + pan);
  if (!panField) return std::nullopt;
  std::string nibbles;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = static_cast<unsigned char>(block[i] ^ (*panField)[i]);
    nibbles += "0123456789ABCDEF"[byte >> 4];
    nibbles += "0123456789ABCDEF"[byte & 15];
  }
  // For PIN 1234 the clear PIN field reads "041234FFFFFFFFFF": a first nibble of 0 for format 0,
  // then the length, the digits and F fill. A first nibble other than 0 or a length outside 1 to
  // 12 is refused.
  const std::size_t length = std::stoul(nibbles.substr(0, 2), nullptr, 16);
  if (nibbles[0] != '0' || length < 1 || length > 12) return std::nullopt;
  const std::string pin = nibbles.substr(2, length);
  if (pin.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // Every nibble after the PIN must be F, which is what tells the right key's block from the noise
  // a wrong key yields.
  if (nibbles.find_first_not_of('F', 2 + length) != std::string::npos) return std::nullopt;
  return pin;
}

// PKCS#1 v1.5 decryption into a 512-byte buffer, large enough for keys up to 4096 bits. Bad hex or
// a null key gives nullopt before any context is made.
std::optional<std::string> rsaUnwrap(EVP_PKEY* privateKey, const std::string& hex) {
  auto block = fromUpperHex(hex);
  if (!block || !privateKey) return std::nullopt;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(privateKey, nullptr);
  std::string out(512, '\0');
  std::size_t n = out.size();
  bool ok = EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                             reinterpret_cast<const unsigned char*>(block->data()), block->size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(n);
  return out;
}

}  // namespace

// The key comes as uppercase hex, 32 digits for two-key triple DES; key hex that does not parse
// gives an empty string.
std::string opensslEncipherHex(std::string_view keyHex, std::string_view text) {
  auto key = fromUpperHex(keyHex);
  return key ? encipherHex(*key, std::string(text)) : std::string();
}

std::optional<std::string> opensslDecipherHex(std::string_view keyHex, std::string_view hex) {
  auto key = fromUpperHex(keyHex);
  auto data = fromUpperHex(hex);
  if (!key || !data || data->empty()) return std::nullopt;
  auto plain = des3(false, *key, *data);
  // The text is cut at its first NUL, the same rule `handle` applies to request bodies.
  if (plain) plain->resize(std::min(plain->find('\0'), plain->size()));
  return plain;
}

std::optional<std::string> opensslUnwrapKey(std::string_view keyName, std::string_view wrappedHex) {
  // The PEM is read again on every call and freed right after; freeing a null key does nothing in
  // OpenSSL.
  EVP_PKEY* key = loadPrivateKey(keyName);
  auto out = rsaUnwrap(key, std::string(wrappedHex));
  EVP_PKEY_free(key);
  if (!out) return std::nullopt;
  return hexUpper(reinterpret_cast<const unsigned char*>(out->data()), out->size());
}

std::optional<std::string> opensslPinOfBlock(std::string_view blockHex, std::string_view cardNumber) {
  // The key that gave the last PIN goes first: a keypad keeps its key set, so most
  // blocks need one private-key operation, not two.
  static std::atomic<int> lastGood{0};
  const int first = lastGood.load(std::memory_order_relaxed);
  // With `first` = 1 the keys are tried in the order 1, then 0. Relaxed ordering is enough because
  // `lastGood` only chooses which key to try first, never which result is accepted.
  for (int turn = 0; turn < 2; ++turn) {
    const int index = (first + turn) % 2;
    auto block = rsaUnwrap(pinBlockKey(index), std::string(blockHex));
    // The wrong key gives an error, or (implicit rejection) bytes of no format 0 block.
    if (auto pin = block ? pinOfClearBlock(*block, cardNumber) : std::nullopt) {
      lastGood.store(index, std::memory_order_relaxed);
      return pin;
    }
  }
  return std::nullopt;
}

std::string SeenRequest::command() const {
  // A request refused before its body deciphered has no envelope, so its command is empty.
  return envelope ? platform::stringOr(*envelope, "cmd") : std::string();
}

// Holds the whole scenario. The fields from `steps` to `holding` change only under `mutex`, and
// `changed` is notified when a request is recorded, a held reply is released or the server stops.
struct PaymentServer::Impl {
  std::unique_ptr<SandboxServer> server;
  EVP_PKEY* privateKey = nullptr;
  std::string basePath;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<PaymentStep> steps;
  // `stepIndex` is the step the next request should match, and `stepUses` counts how many requests
  // that step has answered so far out of its `times`.
  std::size_t stepIndex = 0;
  int stepUses = 0;
  bool replaysForNewPayment = false;
  bool answersThePayerAnywhere = false;
  // Counts scenario starts: each `play()` call and each rewind for a new payment.
  std::size_t starts = 0;
  std::map<std::string, std::string> sessionKeys;  // sid -> current key bytes
  // sid -> the key the session's first init wrapped: every init of the session names it
  // as "secret", also once a replacement key enciphers the traffic.
  std::map<std::string, std::string> firstKeys;
  std::vector<SeenRequest> seen;
  bool releaseHeld = false;
  bool stopping = false;
  // The number of requests currently waiting in a HoldBack step.
  std::size_t holding = 0;

  ~Impl() { EVP_PKEY_free(privateKey); }

  std::optional<std::string> unwrap(const std::string& hex) const { return rsaUnwrap(privateKey, hex); }

  // The session key of the request (bytes), or the reason it has none.
  std::optional<std::string> keyOf(const RecordedRequest& request, std::string& fault) const {
    auto sid = request.header("sid");
    auto secret = request.header("secret");
    if (sid) {
      if (secret || request.header("magic_number")) fault = "sid together with a wrapped key";
      auto it = sessionKeys.find(*sid);
      if (it == sessionKeys.end()) {
        fault = "unknown sid";
        return std::nullopt;
      }
      return it->second;
    }
    if (!secret) {
      fault = "neither sid nor secret";
      return std::nullopt;
    }
    auto magic = request.header("magic_number");
    // Only these two magic_number values are accepted.
    if (!magic || (*magic != "20150423" && *magic != "20131120")) fault = "bad magic_number";
    auto key = unwrap(*secret);
    if (!key) {
      fault = "secret does not unwrap";
      return std::nullopt;
    }
    if (key->size() != 16) {
      fault = "wrapped key is not 16 bytes";
      return std::nullopt;
    }
    return key;
  }

  Reply handle(const RecordedRequest& request) {
    // The lock is held for the whole request, so steps advance and sessions change in the order
    // requests arrive; waits in `answer` release it.
    std::unique_lock lock(mutex);
    SeenRequest record{.raw = request};
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Each refusal is recorded with its reason and answered with status 400 and the body
    // "refused".
    auto refuse = [&](std::string why) {
      record.fault = std::move(why);
      seen.push_back(std::move(record));
      changed.notify_all();
      return Reply{.status = 400, .body = "refused"};
    };

    std::string fault;
    auto key = keyOf(request, fault);
    if (!key) return refuse(fault);
    // Whole 8-byte cipher blocks mean a multiple of 16 hex digits.
    if (request.body.empty() || request.body.size() % 16) return refuse("body is not whole hex blocks");
    auto cipherBytes = fromUpperHex(request.body);
    if (!cipherBytes) return refuse("body is not uppercase hex");
    auto plain = des3(false, *key, *cipherBytes);
    if (!plain) return refuse("body does not decipher");
    plain->resize(std::min(plain->find('\0'), plain->size()));
    auto envelope = platform::parseJson(*plain);
    if (!envelope || !envelope->is_object()) return refuse("envelope is not a JSON object");
    record.envelope = envelope;
    // This is the deferred fault from `keyOf`, raised now that the envelope is on record.
    if (!fault.empty()) return refuse(fault);

    const std::string cmd = platform::stringOr(*envelope, "cmd");
    if (!platform::stringMember(*envelope, "v") || cmd.empty()) return refuse("envelope lacks v or cmd");
    if (!isDigits(platform::stringOr(*envelope, "reqtm"), 14)) return refuse("reqtm is not 14 digits");
    const Json* params = platform::objectMember(*envelope, "params");
    // Only "getloginrules" may leave out params.
    if (!params && cmd != "getloginrules") return refuse("envelope lacks params");
    const auto sid = request.header("sid");
    // `at` cannot throw here: `keyOf` found the sid in `sessionKeys`, and `answer` and
    // `forgetSessions` set and clear both maps together.
    const std::string firstKey = sid ? firstKeys.at(*sid) : *key;  // keyOf() knows the sid
    // `params` is non-null here because a missing params object was already refused for every
    // command except "getloginrules". An init's "secret" must equal the uppercase hex of the
    // session's first key, even after a replacement key has taken over the traffic.
    if (cmd == "init" && platform::stringOr(*params, "secret") !=
                             hexUpper(reinterpret_cast<const unsigned char*>(firstKey.data()), firstKey.size()))
      return refuse(sid ? "init secret differs from the session's first key" : "init secret differs from the wrapped key");
    const bool initExpected = stepIndex < steps.size() && steps[stepIndex].command == "init";
    // A sid-less init that arrives when the script is not expecting one, in a script that starts
    // with init, rewinds to the first step and counts a new start.
    if (replaysForNewPayment && cmd == "init" && !sid && !initExpected && !steps.empty() && steps.front().command == "init") {
      stepIndex = 0;
      stepUses = 0;
      ++starts;
    }
    const Json none = Json::object();
    const Json& given = params ? *params : none;
    const auto accepts = [&](const PaymentStep& s) { return (s.command.empty() || s.command == cmd) && (!s.matcher || s.matcher(given)); };
    // When the current step does not take this request, the nearest step that does becomes
    // current. If the command appears in the script but no step for it accepts these params, a
    // "01" reply is played without moving, with its message chosen by whether the params carry
    // "pin".
    if (answersThePayerAnywhere && (stepIndex >= steps.size() || !accepts(steps[stepIndex]))) {
      if (auto found = stepFor(cmd, accepts)) {
        stepIndex = *found;
        stepUses = 0;
      } else if (std::any_of(steps.begin(), steps.end(), [&](const PaymentStep& s) { return s.command == cmd; })) {
        const bool pin = given.contains("pin");
        const PaymentStep refusal{.command = cmd,
                                  .reply = {{"resp", "01"},
                                            {"msg", pin ? "银行卡密码错误，请重新输入" : "信息有误，请核对后重新输入"},
                                            {"params", Json::object()}}};
        return play(refusal, std::move(record), *key, firstKey, lock);
      }
    }
    if (stepIndex >= steps.size()) return refuse("request after the end of the scenario");
    // `step` refers into `steps` only until `answer` waits; that is why `answer` copies a step it
    // will wait on.
    PaymentStep& step = steps[stepIndex];
    if (!step.command.empty() && step.command != cmd) return refuse("expected " + step.command + ", got " + cmd);
    if (step.matcher && !step.matcher(params ? *params : Json::object())) return refuse("params do not match");
    // With `times` = 3 the step answers three requests before `stepIndex` moves on; a `times` of 0
    // or 1 answers one.
    if (++stepUses >= step.times) {
      ++stepIndex;
      stepUses = 0;
    }
    // A `respond` step builds its reply from the command and params, and that built step decides
    // the fault, delay and keys.
    if (step.respond) return play(step.respond(cmd, given), std::move(record), *key, firstKey, lock);
    return play(step, std::move(record), *key, firstKey, lock);
  }

  // Notes the request with the reply its step sends whole, then answers it.
  Reply play(const PaymentStep& step, SeenRequest record, const std::string& key, const std::string& firstKey,
             std::unique_lock<std::mutex>& lock) {
    // Only replies that go out as written are kept in the record; other faults leave
    // `record.reply` empty.
    if (step.fault == PaymentFault::None || step.fault == PaymentFault::HoldBack) record.reply = step.reply;
    seen.push_back(std::move(record));
    changed.notify_all();
    return answer(step, key, firstKey, lock);
  }

  // The step for a command out of turn: the nearest before the expected one, else after.
  template <class Accepts>
  std::optional<std::size_t> stepFor(const std::string& cmd, const Accepts& accepts) const {
    // Searches backward from `stepIndex` − 1 down to 0, then forward from `stepIndex` + 1. With
    // `stepIndex` 3 the order is 2, 1, 0, 4, 5 and so on; the current step is skipped because it
    // was already found not to accept.
    for (std::size_t i = std::min(stepIndex, steps.size()); i-- > 0;) {
      if (steps[i].command == cmd && accepts(steps[i])) return i;
    }
    for (std::size_t i = stepIndex + 1; i < steps.size(); ++i) {
      if (steps[i].command == cmd && accepts(steps[i])) return i;
    }
    return std::nullopt;
  }

  Reply answer(const PaymentStep& given, const std::string& key, const std::string& firstKey,
               std::unique_lock<std::mutex>& lock) {
    // A wait lets go of the lock, and play() may replace the steps meanwhile.
    std::optional<PaymentStep> kept;
    if (given.delaySeconds > 0 || given.fault == PaymentFault::HoldBack) kept = given;
    const PaymentStep& step = kept ? *kept : given;
    // The delay ends early when `stop()` sets `stopping`.
    if (step.delaySeconds > 0) changed.wait_for(lock, std::chrono::duration<double>(step.delaySeconds), [&] { return stopping; });
    const std::string replyText = step.reply.dump();
    // The reply is enciphered with the key the request came with, even when it hands out a
    // replacement key.
    Reply reply{.status = 200, .body = encipherHex(key, replyText)};
    switch (step.fault) {
      case PaymentFault::None: break;
      case PaymentFault::Status401: return Reply{.status = 401, .body = reply.body};
      case PaymentFault::Status404: return Reply{.status = 404};
      case PaymentFault::Status500: return Reply{.status = 500};
      case PaymentFault::Status204: return Reply{.status = 204};
      case PaymentFault::Status302:
        return Reply{.status = 302, .body = reply.body, .headers = {{"Location", basePath + "/app/mobile/json"}}};
      case PaymentFault::EmptyBody: return Reply{};
      case PaymentFault::NonHexBody: return Reply{.body = "NOT HEX AT ALL!!"};
      // Dropping the last hex digit leaves an odd-length body.
      case PaymentFault::OddLengthBody: return Reply{.body = reply.body.substr(0, reply.body.size() - 1)};
      case PaymentFault::ArrayBody: return Reply{.body = encipherHex(key, "[" + replyText + "]")};
      case PaymentFault::NonJsonBody: return Reply{.body = encipherHex(key, "resp=00")};
      case PaymentFault::HoldBack:
        ++holding;
        // One release frees one held reply: the first waiter to see `releaseHeld` clears it under
        // the lock before the others check again. The held reply is then sent normally and can
        // still move the session keys.
        changed.wait(lock, [&] { return releaseHeld || stopping; });
        --holding;
        releaseHeld = false;
        break;
      case PaymentFault::DropConnection: return Reply{.body = reply.body + std::string(64, '0'), .dropAfter = 8};
      case PaymentFault::CloseBeforeReply: return Reply{.cutBeforeReply = Cut::Close};
      case PaymentFault::ResetBeforeReply: return Reply{.cutBeforeReply = Cut::Reset};
      case PaymentFault::TlsCutBeforeReply: return Reply{.cutBeforeReply = Cut::TlsRecord};
    }
    // The session's keys move only with a reply that went out whole.
    if (const Json* params = platform::objectMember(step.reply, "params")) {
      auto sid = platform::stringMember(*params, "sid");
      if (sid) {
        sessionKeys[*sid] = key;
        firstKeys[*sid] = firstKey;
      }
      auto replacement = platform::stringMember(*params, "secret");
      auto replacementBytes = replacement ? fromUpperHex(*replacement) : std::nullopt;
      if (sid && replacementBytes && replacementBytes->size() == 16) sessionKeys[*sid] = *replacementBytes;
    }
    return reply;
  }
};

// Returns nullptr if the named private key does not load or the sandbox server does not start.
std::unique_ptr<PaymentServer> PaymentServer::start(PaymentServerOptions options) {
  auto impl = std::make_shared<Impl>();
  impl->basePath = options.basePath;
  impl->replaysForNewPayment = options.replaysForNewPayment;
  impl->answersThePayerAnywhere = options.answersThePayerAnywhere;
  impl->privateKey = loadPrivateKey(options.keyName);
  if (!impl->privateKey) return nullptr;
  impl->server = SandboxServer::start({.certificate = options.certificate, .lifetimeSeconds = options.lifetimeSeconds});
  if (!impl->server) return nullptr;
  std::weak_ptr<Impl> weak = impl;
  impl->server->route("POST", options.basePath + "/app/mobile/json", [weak](const RecordedRequest& request) {
    auto self = weak.lock();
    // Once `Impl` is gone, a late request gets 503 instead of touching freed state.
    return self ? self->handle(request) : Reply{.status = 503};
  });
  return std::unique_ptr<PaymentServer>(new PaymentServer(std::move(impl)));
}

namespace {
// Registry of live servers, numbered from 1 in the order they were made; numbers are never reused.
struct Running {
  std::mutex mutex;
  std::uint64_t next = 0;
  std::vector<std::pair<std::uint64_t, const PaymentServer*>> servers;
};
Running& running() {
  static Running all;
  return all;
}
}  // namespace

// `visit` runs under the registry lock, so it must not create or destroy a `PaymentServer`, which
// would lock the same mutex again.
void PaymentServer::forEachRunning(const std::function<void(std::uint64_t, const PaymentServer&)>& visit) {
  auto& all = running();
  std::lock_guard lock(all.mutex);
  for (const auto& [number, server] : all.servers) visit(number, *server);
}

PaymentServer::PaymentServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {
  auto& all = running();
  std::lock_guard lock(all.mutex);
  all.servers.emplace_back(++all.next, this);
}

// The sandbox server goes with this object, not with the last request that still holds
// its state: destroying it joins its workers, so no answer is left enciphering while the
// process exits and OpenSSL is torn down under it.
PaymentServer::~PaymentServer() {
  {
    // The server leaves the registry before stopping, so `forEachRunning` never visits one that is
    // being torn down.
    auto& all = running();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.servers, [this](const auto& entry) { return entry.second == this; });
  }
  stop();
  impl_->server.reset();
}

void PaymentServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // `stopping` is set under the lock before notifying, so a waiter cannot miss it between
    // checking its predicate and sleeping.
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server->stop();
}

// Replaces the script and rewinds it, but keeps the sessions and the recorded requests.
void PaymentServer::play(std::vector<PaymentStep> steps) {
  std::lock_guard lock(impl_->mutex);
  impl_->steps = std::move(steps);
  impl_->stepIndex = 0;
  impl_->stepUses = 0;
  ++impl_->starts;
}

void PaymentServer::releaseHeld() {
  {
    std::lock_guard lock(impl_->mutex);
    // With no reply held, the flag stays set and the next HoldBack step passes straight through.
    impl_->releaseHeld = true;
  }
  impl_->changed.notify_all();
}

std::string PaymentServer::baseUrl(std::string_view host) const {
  return impl_->server->url("", host) + impl_->basePath;
}

std::string PaymentServer::endpoint(std::string_view host) const { return baseUrl(host) + "/app/mobile/json"; }

std::vector<SeenRequest> PaymentServer::seen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::size_t PaymentServer::seenCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen.size();
}

bool PaymentServer::waitForRequests(std::size_t count, double seconds) const {
  // On the main thread the loop runs meanwhile: a request over TLS reaches the server only
  // once its delegate has answered the trust challenge there.
  if (platform::RunLoop::main().isMainThread())
    return platform::RunLoop::main().runUntil([&] { return seenCount() >= count; }, seconds);
  std::unique_lock lock(impl_->mutex);
  // Off the main thread, the condition variable that `handle` notifies wakes this wait as requests
  // are recorded.
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return impl_->seen.size() >= count; });
}

std::size_t PaymentServer::holding() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->holding;
}

bool PaymentServer::finished() const {
  std::lock_guard lock(impl_->mutex);
  // This is also true for an empty script.
  return impl_->stepIndex >= impl_->steps.size();
}

std::size_t PaymentServer::starts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->starts;
}

void PaymentServer::clearSeen() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->seen.clear();
  }
  // The transport's own log of the same requests is never read here.
  impl_->server->clearRequests();
}

void PaymentServer::forgetSessions() {
  std::lock_guard lock(impl_->mutex);
  // After this, a request with an old sid is refused as "unknown sid" until a new init makes the
  // session again.
  impl_->sessionKeys.clear();
  impl_->firstKeys.clear();
}

}  // namespace qvtest
