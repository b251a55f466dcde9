/*
 * Wraps nlohmann's ordered JSON in lookups that return nullptr, nullopt or a fallback instead of
 * throwing. Every typed accessor goes through member(), which rejects non-objects. parseJson feeds
 * the library's SAX parser into a tree-builder subclass that counts nesting and stops past
 * kMaxJsonDepth. toJsonText writes compact text.
 */
#include "platform/foundation/json.hpp"

namespace platform {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // The pointer refers into `object` and stays valid only while that object is not changed.
  return it == object.end() ? nullptr : &*it;
}

const Json& memberOrNull(const Json& object, std::string_view key) {
  // One static null shared by all callers, so the returned reference never dangles.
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
  // Both integers and floating numbers pass and are read as double.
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

namespace {

// The reader's own tree builder, stopped at the first array or object that would nest
// too deep: the reader itself keeps any depth, but a value built that deep overflows
// the stack when it is copied or written.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  // With exceptions off, the builder records errors for is_errored() instead of throwing.
  explicit DepthLimitedBuilder(Json& root) : Builder(root, /*allow_exceptions=*/false) {}
  // deeper() runs first and counts even when it fails. Returning false stops the parse, so the
  // count left unbalanced is never used.
  bool start_object(std::size_t elements) { return deeper() && Builder::start_object(elements); }
  bool start_array(std::size_t elements) { return deeper() && Builder::start_array(elements); }
  // The comma operator lowers the depth first and then returns the builder's result.
  bool end_object() { return --depth_, Builder::end_object(); }
  bool end_array() { return --depth_, Builder::end_array(); }

 private:
  // The outermost container is depth 1, so 512 nested arrays pass and the 513th stops the parse.
  bool deeper() { return ++depth_ <= kMaxJsonDepth; }
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
  Json value;
  DepthLimitedBuilder builder(value);
  // sax_parse returns false on a syntax error or when a handler stops it; is_errored() catches
  // errors the builder recorded without stopping.
  if (!Json::sax_parse(text.begin(), text.end(), &builder) || builder.is_errored()) return std::nullopt;
  return value;
}

// An indent of -1 means one line with no blanks. ensure_ascii false keeps non-ASCII as UTF-8, and
// replace substitutes U+FFFD for invalid bytes.
std::string toJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace platform
