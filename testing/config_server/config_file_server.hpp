#pragma once
// The sandbox scan and direct-app configuration files of one server mode, on the
// loopback fixture (HTTPS or plain HTTP as the configuration server of the mode): GET <origin>/app/mobile/scan/<file> and .../directapp/<file>. Each
// file path answers as scripted: a configuration answer signed as the configuration
// server signs it (without a tn) under the mode's key set, or another status, after a
// real-time delay, never, cut off mid-body, or trickled in slow chunks that stop once
// the client has gone. Unscripted files answer 404. OpenSSL on this side only.
#include <memory>
#include <string>
#include <vector>

#include "testing/config_server/config_server.hpp"

namespace qvtest {

enum class ConfigFileKind { Scan, DirectApp };

struct FileAnswer {
  int status = 200;  // 200: the signed answer of `script`; any other: a plain error page
  // The list, rules, delay or never, and faults (WrongKeySet: a bad signature).
  ConfigScript script{};
  bool dropped = false;             // announce the whole answer, send half, close
  double trickleSeconds = 0;        // > 0: 16-byte chunks this far apart
};

class ConfigFileServer {
 public:
  // Serves `mode` and installs its origin into the deployment profile in force.
  static std::unique_ptr<ConfigFileServer> start(const std::string& mode);

  void serve(ConfigFileKind kind, const std::string& file, FileAnswer answer);
  static std::string path(ConfigFileKind kind, const std::string& file);
  // The paths requested, in order.
  std::vector<std::string> paths() const;
  SandboxServer& server() { return *server_; }

 private:
  ConfigFileServer() = default;
  std::string mode_;
  std::unique_ptr<SandboxServer> server_;
};

}  // namespace qvtest
