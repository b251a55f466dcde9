#include "plugin/protocol/qv_deployed_keys.hpp"

#include <map>
#include <mutex>

#include "crypto/proguard_util.hpp"

namespace qvkeys {

std::optional<std::string> decipheredPublicKey(std::string_view joinedPieces) {
  static std::mutex lock;
  static std::map<std::string, std::optional<std::string>, std::less<>> deciphered;
  // A profile holds a handful of keys; tests that install many profiles stay bounded.
  constexpr std::size_t kKept = 32;
  std::lock_guard hold(lock);
  if (const auto it = deciphered.find(joinedPieces); it != deciphered.end()) return it->second;
  std::optional<std::string> key;
  if (const auto text = crypto::QVPProguardUtil(0).decrypt(joinedPieces)) key = std::string(text->view());
  if (deciphered.size() >= kKept) deciphered.clear();
  deciphered.emplace(std::string(joinedPieces), key);
  return key;
}

}  // namespace qvkeys
