/*
 * Rebuilds the key text by XOR-ing each of four eight-byte pieces with its matching mask, then
 * NUL-terminating it.
 */
#include "deploy/built_in_key.hpp"

#include "deploy/generated_profile.hpp"

namespace deploy {

void builtInKeyText(char (&out)[33]) {
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 8; ++i) {
      out[p * 8 + i] = static_cast<char>(generated::kKeyPieces[p][i] ^ generated::kKeyMasks[p][i]);
    }
  }
  out[32] = '\0';
}

}  // namespace deploy
