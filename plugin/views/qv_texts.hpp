#pragma once
// The texts the plugin shows: by number from the locale table, and as the server's JSON
// objects carry them (a member of the wrong type reads as absent, so a broken reply
// shows nothing rather than throwing).
#include <optional>
#include <string>

#include "platform/foundation/json.hpp"
#include "plugin/protocol/qv_locale.hpp"

namespace qvtext {

inline std::string text(int id) { return QVLocale::instance()->getStringById(id); }
// The text member `key` of `object`, or "" when absent or no text.
inline std::string text(const platform::Json& object, const char* key) { return platform::stringOr(object, key); }
// The member `key` of `object`, or a null value.
inline const platform::Json& member(const platform::Json& object, const char* key) { return platform::memberOrNull(object, key); }

inline bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }
// The text, or nullopt where it is empty: an empty label or action counts as none.
inline std::optional<std::string> unlessEmpty(std::optional<std::string> text) {
  return nonEmpty(text) ? text : std::nullopt;
}

}  // namespace qvtext
