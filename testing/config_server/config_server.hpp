#pragma once
// The sandbox configuration server of the payment control, one per server mode, on the
// loopback fixture, over HTTPS for the modes whose configuration endpoint is HTTPS
// ("00", "02", "95", "01") and plain HTTP for the others. It deciphers the request's tn with the private key of its mode's key
// set, signs the scripted configuration list over the list, the optional rules and the
// tn, and answers after a scripted real-time delay, never, or with a scripted fault. It
// also takes the launch reports. OpenSSL on this side only.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/json.hpp"
#include "testing/fixture/sandbox_server.hpp"

namespace qvtest {

enum class ConfigFault {
  None,
  WrongKeySet,     // signed with the key of another set
  WrongTn,         // signed over another tn
  ChangedConfigs,  // the list changed after signing
  BadBase64,       // "configs" that decodes to no list
  HtmlErrorPage,   // a 500 error page instead of an answer
};

struct ConfigScript {
  platform::Json configs = platform::Json::array();
  std::optional<std::string> centerRulesConf{};
  double delaySeconds = 0;
  bool never = false;  // hold the answer until the server stops
  ConfigFault fault = ConfigFault::None;
};

// Points the configuration origin of every mode in `modes` at `origin` in the
// deployment profile in force.
void installConfOrigin(const std::vector<std::string>& modes, const std::string& origin);

// A loopback server for the configuration origin of `mode`, on an ephemeral port: HTTPS
// with testing/certs/<certificate> when the mode's endpoint is HTTPS, else plain HTTP.
// `origin` receives its address under the host that the profile in force gives the mode
// (127.0.0.1 when it gives none), so the trust check sees the deployment's host names.
// It stops by itself after `lifetimeSeconds`.
std::unique_ptr<SandboxServer> startConfOriginServer(const std::string& mode, const std::string& certificate,
                                                     std::string& origin, double lifetimeSeconds = 120);

struct ConfigServerOptions {
  std::vector<std::string> alsoModes{};  // further modes whose origin points at this server
  std::string certificate = "server";    // the certificate of an HTTPS origin
  double lifetimeSeconds = 120;          // as ServerOptions
};

// The key set of a server mode: "00" and "95" 4, "01" 2, any other 3.
int keySetForMode(const std::string& mode);

// A PKCS #1 v1.5 block (uppercase hex) deciphered with the sandbox private key of a key
// set; absent when it does not decipher.
std::optional<std::string> decipherUnderKeySet(const std::string& hex, int keySet);

class ConfigServer {
 public:
  // Serves `mode` and installs its origin (and that of every mode in `alsoModes`) into
  // the deployment profile in force. A request is answered under the key set of the
  // first of these modes whose key deciphers its tn (mode "02" shares the origin of
  // "00" but not its key set).
  static std::unique_ptr<ConfigServer> start(const std::string& mode, ConfigServerOptions options = {});

  void script(ConfigScript script);
  // The tns the requests carried, deciphered ("" for an empty one, "?" when the text
  // does not decipher).
  std::vector<std::string> decipheredTns() const;
  // The launch reports' bodies, parsed, with "tn" deciphered.
  std::vector<platform::Json> callAppReports() const;
  SandboxServer& server() { return *server_; }
  std::string origin() const;
  // A tn or page address enciphered under the key set of one of the server's modes,
  // deciphered.
  std::string decipherTn(const std::string& hex) const { return readTn(hex).first; }

  // A signed answer as this server sends it (also used to prepare caches in tests).
  static std::string answerFor(const ConfigScript& script, const std::string& tn, int keySet);

 private:
  ConfigServer() = default;
  // The tn and the key set that deciphered it (the first mode's when none does).
  std::pair<std::string, int> readTn(const std::string& hex) const;
  std::vector<std::string> modes_;
  std::string origin_;
  std::shared_ptr<ConfigScript> script_;
  mutable std::shared_ptr<std::mutex> mutex_;
  // Last, so it stops (and its handlers end) before the state they read goes away.
  std::unique_ptr<SandboxServer> server_;
};

}  // namespace qvtest
