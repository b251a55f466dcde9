#pragma once
// The built-in two-key 3DES key of the deployment, joined from its pieces on each call.
// Standard library only: the cryptographic primitives use it.
namespace deploy {
// Writes the 32 uppercase hex characters of the key and a NUL into `out`. The caller
// wipes `out` when done.
void builtInKeyText(char (&out)[33]);
}  // namespace deploy
