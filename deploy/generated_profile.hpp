#pragma once
// What deploy/gen_profile writes: the built-in key as masked pieces and the profile
// (without the key, stored values already enciphered) as JSON text.
namespace deploy::generated {
extern const unsigned char kKeyPieces[4][8];
extern const unsigned char kKeyMasks[4][8];
extern const char kProfileJson[];
}  // namespace deploy::generated
