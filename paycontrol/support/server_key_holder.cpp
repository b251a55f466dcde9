/*
 * Keeps the process-wide holder's key set and installs the matching server key. The set number
 * maps to a stored name, and the name picks six text pieces under "serverKeys" in the "paycontrol"
 * deploy section. The deciphered join becomes the cipher's public key.
 */
#include "paycontrol/support/server_key_holder.hpp"

#include "crypto/proguard_util.hpp"
#include "platform/foundation/profile.hpp"

namespace paycontrol {

namespace {

// Sets 2 and 5, 3 and 6, 4 and 8 share a key each; 7 and 9 have their own.
const char* storedKeyName(std::int32_t keySet) {
  switch (keySet) {
    case 2:
    case 5:
      return "set2";
    case 3:
    case 6:
      return "set3";
    case 4:
    case 8:
      return "set4";
    case 7:
      return "set7";
    case 9:
      return "set9";
    default:
      return nullptr;
  }
}

}  // namespace

ServerKeyHolder& ServerKeyHolder::instance() {
  static ServerKeyHolder holder;
  return holder;
}

void ServerKeyHolder::selectKeySet(std::int32_t keySet) {
  keySet_ = keySet;
  // Numbers outside 2 to 9 are stored but install nothing.
  if (keySet >= 2 && keySet <= 9) installServerKey(keySet);
}

void ServerKeyHolder::installServerKey(std::int32_t keySet) {
  const char* name = storedKeyName(keySet);
  const platform::Json* keys = platform::objectMember(platform::deploySection("paycontrol"), "serverKeys");
  const platform::Json* pieces = name && keys ? platform::arrayMember(*keys, name) : nullptr;
  // A missing name, section or array, or a count other than six, returns with the previous key
  // left in place; so does a non-string piece below.
  if (!pieces || pieces->size() != 6) return;
  std::string joined;
  for (const platform::Json& piece : *pieces) {
    if (!piece.is_string()) return;
    joined += piece.get<std::string>();
  }
  if (auto modulus = crypto::QVPProguardUtil(0).decrypt(joined)) cipher_.setPublicKey(modulus->view());
}

}  // namespace paycontrol
