#pragma once
// A text that may be missing: a reply member, a title or a button the server or the host
// left out. Missing and empty differ where the screens show or send them.
#include <optional>
#include <string>

using Text = std::optional<std::string>;
