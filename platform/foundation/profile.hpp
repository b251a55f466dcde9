#pragma once
// The deployment profile (deploy/*.json, compiled in): endpoints, keys stored enciphered,
// domains and addresses. Tests may install another profile (for ephemeral ports).
#include "platform/foundation/json.hpp"

namespace platform {

// The profile in force. Install a test profile before starting work that reads it.
const Json& deployProfile();
// The profile a section of the kit reads, e.g. deploySection("plugin"); an empty object
// when the profile has none.
const Json& deploySection(std::string_view name);

// Testing seam: replaces the profile until resetDeployProfile().
void installDeployProfile(Json profile);
void resetDeployProfile();

}  // namespace platform
