#include "platform/foundation/json.hpp"

namespace platform {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& memberOrNull(const Json& object, std::string_view key) {
  static const Json none;
  const Json* m = member(object, key);
  return m ? *m : none;
}

std::optional<std::string> stringMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::optional<bool> boolMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

std::optional<double> numberMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m || !m->is_number()) return std::nullopt;
  return m->get<double>();
}

std::optional<std::int64_t> integerMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  if (!m || !m->is_number_integer()) return std::nullopt;
  return m->get<std::int64_t>();
}

const Json* objectMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  return m && m->is_object() ? m : nullptr;
}

const Json* arrayMember(const Json& object, std::string_view key) {
  const Json* m = member(object, key);
  return m && m->is_array() ? m : nullptr;
}

std::string stringOr(const Json& object, std::string_view key, std::string_view fallback) {
  auto s = stringMember(object, key);
  return s ? *s : std::string(fallback);
}

std::optional<Json> parseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string toJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace platform
