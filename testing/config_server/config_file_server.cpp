/*
 * Serves scripted scan and direct-app configuration files for one mode. start brings up the mode's
 * configuration origin server and points that mode's origin at it, serve fixes one reply per file
 * path from a FileAnswer, and paths reads back what was requested. serve and paths go through the
 * server that start made, so they need a start that did not return null.
 */
#include "testing/config_server/config_file_server.hpp"

namespace qvtest {

std::unique_ptr<ConfigFileServer> ConfigFileServer::start(const std::string& mode) {
  std::unique_ptr<ConfigFileServer> peer(new ConfigFileServer());
  std::string origin;
  peer->server_ = startConfOriginServer(mode, "server", origin);
  if (!peer->server_) return nullptr;
  peer->mode_ = mode;
  installConfOrigin({mode}, origin);
  return peer;
}

std::string ConfigFileServer::path(ConfigFileKind kind, const std::string& file) {
  return std::string(kind == ConfigFileKind::Scan ? "/app/mobile/scan/" : "/app/mobile/directapp/") + file;
}

void ConfigFileServer::serve(ConfigFileKind kind, const std::string& file, FileAnswer answer) {
  Reply reply{.status = answer.status, .contentType = "application/json"};
  if (answer.status == 200) {
    // An empty tn makes the signature cover only the list and any rules.
    reply.body = ConfigServer::answerFor(answer.script, "", keySetForMode(mode_));
  } else {
    reply.body = "<html><body>" + std::to_string(answer.status) + "</body></html>";
    reply.contentType = "text/html";
  }
  reply.delaySeconds = answer.script.never ? 3600 : answer.script.delaySeconds;
  // Half the body, rounded down: a 41-byte body is cut after 20 bytes.
  if (answer.dropped) reply.dropAfter = reply.body.size() / 2;
  if (answer.trickleSeconds > 0) {
    reply.chunked = true;
    reply.chunkSize = 16;
    reply.chunkDelaySeconds = answer.trickleSeconds;
  }
  server_->route("GET", path(kind, file), std::move(reply));
}

std::vector<std::string> ConfigFileServer::paths() const {
  std::vector<std::string> paths;
  for (const auto& request : server_->requests()) paths.push_back(request.path);
  return paths;
}

}  // namespace qvtest
