#pragma once
// The dictionary and array type of the kit (JSON objects keep their member order), and
// typed accessors that treat a member of the wrong type as absent: a broken or hostile
// reply never throws.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::ordered_json;

// The member `key` of `object`, or nullptr when `object` is no object or lacks it.
const Json* member(const Json& object, std::string_view key);
// Typed reads: nullopt when absent or of another JSON type.
std::optional<std::string> stringMember(const Json& object, std::string_view key);
std::optional<bool> boolMember(const Json& object, std::string_view key);
std::optional<double> numberMember(const Json& object, std::string_view key);
std::optional<std::int64_t> integerMember(const Json& object, std::string_view key);
const Json* objectMember(const Json& object, std::string_view key);
const Json* arrayMember(const Json& object, std::string_view key);
// A text member, or the fallback when absent or not a text.
std::string stringOr(const Json& object, std::string_view key, std::string_view fallback = {});
// The member `key` of `object`, or a null value when `object` is no object or lacks it.
const Json& memberOrNull(const Json& object, std::string_view key);

// The deepest nesting of arrays and objects a text may have: far above any real reply or
// page message, far below what copying or writing a value out (recursive) can survive.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses without throwing; nullopt on any syntax error and on nesting deeper than
// kMaxJsonDepth.
std::optional<Json> parseJson(std::string_view text);
// Compact serialisation (no blanks), invalid UTF-8 replaced rather than thrown.
std::string toJsonText(const Json& value);

}  // namespace platform
