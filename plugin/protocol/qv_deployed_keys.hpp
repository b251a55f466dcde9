#pragma once
// The public keys of the deployment profile (the payment server's, the keypad's PIN-block
// keys) are kept as pieces enciphered under the built-in key. Every payment needs them
// again, and deciphering one costs more than the rest of the plugin's start, so the
// deciphered text is kept for the life of the process. It is a public key: nothing
// secret is held in the clear. Callable from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace qvkeys {

// The key that the joined enciphered pieces hold; none when they do not decipher.
// Keyed by the enciphered text, so a profile installed later gets its own keys.
std::optional<std::string> decipheredPublicKey(std::string_view joinedPieces);

}  // namespace qvkeys
