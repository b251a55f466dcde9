#pragma once
// Texts of the deployment profile kept enciphered under the built-in key: the payment
// server's public keys, the keypad's PIN-block keys and the second production endpoint.
// Every payment needs them again (deciphering the server key would be the larger part of
// the plugin's opening), so each is deciphered once and kept for the life of the process. None
// of them is a secret (public keys, an address every request shows), so nothing secret
// is held in the clear. Callable from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace qvprofile {

// The text that the enciphered hex (joined pieces) holds; none when it does not decipher.
// Keyed by the enciphered text, so a profile installed later gets its own texts.
std::optional<std::string> decipheredText(std::string_view enciphered);

}  // namespace qvprofile
