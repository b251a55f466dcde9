#pragma once
// The plugin's entry gate, `dispatcherLaunchDigest`: the payment control's build linked
// into the demo host sets it from the tn whenever a payment starts and clears it when
// the plugin's result arrives; the plugin opens only for a tn whose digest equals it.
//
// The digest is HMAC-SHA1 of the tn's UTF-8 bytes under a 20-byte key drawn from the
// platform's secure random source on first use and kept for the process, written as
// 40 uppercase hex digits. Keyed, so the token can neither be computed from a tn by
// code outside this process nor carried over from an earlier run; and two different
// tns never share a token in practice. A tn that is absent or holds only blanks has no
// digest: setting the gate from it clears the gate, and it never passes.
//
// Main thread in the kit; the state is guarded anyway, so a stray caller cannot tear it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qvgate {

// HMAC-SHA1 of `message` under `key` (any length), uppercase hex.
std::string hmacSha1Hex(std::span<const std::uint8_t> key, std::string_view message);

// The digest rule both sides use; absent for an absent or blank tn.
std::optional<std::string> launchDigest(const std::optional<std::string>& tn);

// The gate token as it stands (absent while cleared).
std::optional<std::string> dispatcherLaunchDigest();
// Sets the token from `tn` (clears it for a tn without a digest).
void setDispatcherLaunchDigest(const std::optional<std::string>& tn);
void clearDispatcherLaunchDigest();
// The entry's check: the token is set and equals the digest of `tn`.
bool gatePasses(const std::optional<std::string>& tn);

}  // namespace qvgate
