/*
 * Plays the payment control's configuration server on loopback. start brings up the origin server,
 * records every mode it answers for and installs their origins. It then routes each conf request
 * through readTn, which tries each mode's private key on the tn, and answerFor, which signs the
 * scripted list under the key set that worked. The script sits behind a shared mutex so script()
 * may replace it while requests are being answered. decipheredTns and callAppReports read the
 * recorded requests afterwards, deciphering tns the same way.
 */
#include "testing/config_server/config_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdio>
#include <mutex>

#include "platform/foundation/profile.hpp"
#include "platform/net/url.hpp"

namespace qvtest {

using platform::Json;

namespace {

using KeyRef = std::shared_ptr<EVP_PKEY>;
using CtxRef = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Reads the PEM private key of a key set from the build's key directory. It gives null when the
// file is missing, and a pointer holding null when the PEM does not parse; callers test both the
// same way.
KeyRef privateKey(int keySet) {
  const std::string path = std::string(QV_KEYS_DIR) + "/conf_set" + std::to_string(keySet) + ".pem";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return nullptr;
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  return KeyRef(key, EVP_PKEY_free);
}

std::string hex(const unsigned char* bytes, std::size_t size, bool upper) {
  static const char* digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[upper][bytes[i] >> 4];
    out += digits[upper][bytes[i] & 15];
  }
  return out;
}

// Odd-length text, or a pair sscanf cannot read as hex, yields nothing rather than a partial
// string.
std::optional<std::string> unhex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return std::nullopt;
    out += static_cast<char>(value);
  }
  return out;
}

std::string base64(const std::string& text) {
  // EVP_EncodeBlock writes four characters per started three-byte group, then a NUL: 5 bytes need
  // 8 characters and a 9-byte buffer, and the resize drops the NUL.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(length);
  return out;
}

// A type-01 block over the 40 lowercase hex digits of the content's SHA-1, as hex.
std::string sign(const std::string& content, int keySet) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  const std::string message = hex(digest, sizeof digest, false);
  KeyRef key = privateKey(keySet);
  if (!key) return {};
  CtxRef ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  // No digest is set on the context, so the hex text is padded and signed as it is; the first call
  // only asks for the size, and any failure gives an empty signature.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, data, message.size()) <= 0)
    return {};
  std::vector<unsigned char> signature(length);
  if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, data, message.size()) <= 0) return {};
  return hex(signature.data(), length, true);
}

std::optional<std::string> decipher(const std::string& hexText, int keySet) {
  auto block = unhex(hexText);
  KeyRef key = privateKey(keySet);
  if (!block || !key) return std::nullopt;
  CtxRef ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(block->data());
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &length, data, block->size()) <= 0)
    return std::nullopt;
  std::string out(length, '\0');
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, data, block->size()) <= 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace

std::optional<std::string> decipherUnderKeySet(const std::string& hex, int keySet) { return decipher(hex, keySet); }

void installConfOrigin(const std::vector<std::string>& modes, const std::string& origin) {
  // Reads the profile in force, rewrites only the confOrigins entries of the given modes and
  // installs the whole profile back, so other sections are kept.
  Json profile = platform::deployProfile();
  for (const auto& mode : modes) profile["paycontrol"]["confOrigins"][mode] = origin;
  platform::installDeployProfile(profile);
}

std::unique_ptr<SandboxServer> startConfOriginServer(const std::string& mode, const std::string& certificate,
                                                     std::string& origin, double lifetimeSeconds) {
  // Mode "02" uses the endpoint of "00", so both get HTTPS and the same host.
  const std::string endpointMode = mode == "02" ? "00" : mode;
  const bool https = endpointMode == "00" || endpointMode == "95" || endpointMode == "01";
  std::string host = "127.0.0.1";
  // The host comes from the origin the profile already gives the endpoint mode; the port is always
  // the server's own.
  if (const Json* origins = platform::objectMember(platform::deploySection("paycontrol"), "confOrigins")) {
    const auto url = platform::net::Url::parse(platform::stringMember(*origins, endpointMode).value_or(""));
    if (url.isValid() && !url.host().empty()) host = url.host();
  }
  auto server = SandboxServer::start({.certificate = https ? certificate : "", .lifetimeSeconds = lifetimeSeconds});
  if (!server) return nullptr;
  const std::string root = server->url("/", host);
  origin = root.substr(0, root.size() - 1);
  return server;
}

int keySetForMode(const std::string& mode) {
  if (mode == "00" || mode == "95") return 4;
  if (mode == "01") return 2;
  return 3;
}

std::string ConfigServer::answerFor(const ConfigScript& script, const std::string& tn, int keySet) {
  const std::string configs = platform::toJsonText(script.configs);
  std::string content = configs;
  // The rules are signed whenever the answer carries them, even when they decode to blanks:
  // only an empty member leaves them out, and base64 of any text is never empty.
  if (script.centerRulesConf && !script.centerRulesConf->empty()) content += *script.centerRulesConf;
  // Picks a set certain to differ from keySet: 7, or 9 when keySet itself is 7.
  const int signingSet = script.fault == ConfigFault::WrongKeySet ? (keySet == 7 ? 9 : 7) : keySet;
  // The signed text is the list, then the rules, then the tn; WrongTn appends a "0", so the
  // signature covers a tn the client did not send.
  content += script.fault == ConfigFault::WrongTn ? tn + "0" : tn;
  Json answer = Json::object();
  switch (script.fault) {
    // The signature still covers the original list, while the list that is sent carries one extra
    // wap entry.
    case ConfigFault::ChangedConfigs: {
      Json changed = script.configs;
      changed.push_back(Json{{"type", "wap"}, {"sort", "0"}, {"url", "http://127.0.0.1:9/injected"}});
      answer["configs"] = base64(platform::toJsonText(changed));
      break;
    }
    // Not base64 at all, while the signature stays over the real list.
    case ConfigFault::BadBase64:
      answer["configs"] = "%%%%";
      break;
    default:
      answer["configs"] = base64(configs);
  }
  if (script.centerRulesConf) answer["centerRulesConf"] = base64(*script.centerRulesConf);
  answer["sign"] = sign(content, signingSet);
  return platform::toJsonText(answer);
}

std::unique_ptr<ConfigServer> ConfigServer::start(const std::string& mode, ConfigServerOptions options) {
  std::unique_ptr<ConfigServer> peer(new ConfigServer());
  peer->server_ = startConfOriginServer(mode, options.certificate, peer->origin_, options.lifetimeSeconds);
  if (!peer->server_) return nullptr;
  peer->script_ = std::make_shared<ConfigScript>();
  peer->mutex_ = std::make_shared<std::mutex>();
  peer->modes_ = std::move(options.alsoModes);
  // The primary mode goes first: readTn tries it first and falls back to its key set.
  peer->modes_.insert(peer->modes_.begin(), mode);
  installConfOrigin(peer->modes_, peer->origin());

  ConfigServer* self = peer.get();
  peer->server_->route("POST", "/app/mobile/conf", [self](const RecordedRequest& request) {
    ConfigScript script;
    {
      // Copied under the lock, so a concurrent script() cannot change the answer midway.
      std::lock_guard lock(*self->mutex_);
      script = *self->script_;
    }
    if (script.fault == ConfigFault::HtmlErrorPage) {
      return Reply{.status = 500, .body = "<html><body><h1>500 Internal Server Error</h1></body></html>",
                   .contentType = "text/html"};
    }
    auto body = platform::parseJson(request.body);
    // A body that is not JSON goes through readTn with an empty tn, giving "" and the first mode's
    // key set.
    const auto [tn, keySet] = self->readTn(body ? platform::stringOr(*body, "tn") : "");
    return Reply{.status = 200,
                 .body = answerFor(script, tn, keySet),
                 .contentType = "application/json",
                 .delaySeconds = script.never ? 3600 : script.delaySeconds};
  });
  // Launch reports get a fixed empty-object answer; callAppReports reads their bodies from the
  // recorded requests.
  peer->server_->route("POST", "/app/mobile/callapp", Reply{.status = 200, .body = "{}", .contentType = "application/json"});
  return peer;
}

void ConfigServer::script(ConfigScript script) {
  std::lock_guard lock(*mutex_);
  *script_ = std::move(script);
}

std::string ConfigServer::origin() const { return origin_; }

std::pair<std::string, int> ConfigServer::readTn(const std::string& hexText) const {
  const int first = keySetForMode(modes_.front());
  if (hexText.empty()) return {"", first};
  // Example: with modes "00" then "02" (key sets 4 and 3), a tn enciphered under set 3 fails the
  // first key and deciphers with the second, so the answer is signed under set 3.
  for (const auto& mode : modes_) {
    if (auto tn = decipher(hexText, keySetForMode(mode))) return {*tn, keySetForMode(mode)};
  }
  // When nothing deciphers, "?" stands for the tn and signing falls back to the first mode's set.
  return {"?", first};
}

std::vector<std::string> ConfigServer::decipheredTns() const {
  std::vector<std::string> tns;
  for (const auto& request : server_->requests()) {
    if (request.path != "/app/mobile/conf") continue;
    auto body = platform::parseJson(request.body);
    tns.push_back(decipherTn(body ? platform::stringOr(*body, "tn") : ""));
  }
  return tns;
}

std::vector<Json> ConfigServer::callAppReports() const {
  std::vector<Json> reports;
  for (const auto& request : server_->requests()) {
    if (request.path != "/app/mobile/callapp") continue;
    // A body that does not parse becomes an empty object and still gets a "tn" member; a JSON body
    // that is not an object is kept untouched.
    Json body = platform::parseJson(request.body).value_or(Json::object());
    if (body.is_object()) body["tn"] = decipherTn(platform::stringOr(body, "tn"));
    reports.push_back(body);
  }
  return reports;
}

}  // namespace qvtest
