#include "plugin/protocol/qv_profile_texts.hpp"

#include <map>
#include <mutex>

#include "crypto/proguard_util.hpp"

namespace qvprofile {

std::optional<std::string> decipheredText(std::string_view enciphered) {
  static std::mutex lock;
  static std::map<std::string, std::optional<std::string>, std::less<>> deciphered;
  // A profile holds a handful of such texts; tests that install many profiles stay bounded.
  constexpr std::size_t kKept = 32;
  std::lock_guard hold(lock);
  if (const auto it = deciphered.find(enciphered); it != deciphered.end()) return it->second;
  std::optional<std::string> text;
  if (const auto clear = crypto::QVPProguardUtil(0).decrypt(enciphered)) text = std::string(clear->view());
  if (deciphered.size() >= kKept) deciphered.clear();
  deciphered.emplace(std::string(enciphered), text);
  return text;
}

}  // namespace qvprofile
