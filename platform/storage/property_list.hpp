#pragma once
// Property-list values and files (read and atomic write). A PlistValue carries every
// property-list type (text, integer, real, boolean, date, data, array, dictionary) plus
// Null, the one value with no property-list form: writing a value that holds Null
// anywhere fails without touching the file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/json.hpp"
#include "platform/storage/files.hpp"

namespace platform {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;
// Dates keep microseconds, as the file format does.
using PlistDate = std::chrono::sys_time<std::chrono::microseconds>;

struct PlistValue {
  using Storage = std::variant<std::monostate, std::string, std::int64_t, double, bool, PlistDate, Bytes, PlistArray,
                               PlistDictionary>;
  Storage storage;

  PlistValue() = default;  // Null
  PlistValue(std::string text) : storage(std::move(text)) {}
  PlistValue(const char* text) : storage(std::string(text)) {}
  PlistValue(std::int64_t integer) : storage(integer) {}
  PlistValue(int integer) : storage(std::int64_t{integer}) {}
  PlistValue(double real) : storage(real) {}
  PlistValue(bool flag) : storage(flag) {}
  PlistValue(PlistDate date) : storage(date) {}
  PlistValue(Bytes data) : storage(std::move(data)) {}
  PlistValue(PlistArray array) : storage(std::move(array)) {}
  PlistValue(PlistDictionary dictionary) : storage(std::move(dictionary)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(storage); }
  // The value of one type, or nullptr when it holds another.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&storage);
  }
  bool operator==(const PlistValue&) const = default;
};

// JSON null becomes Null; the other JSON types map to text, integer, real, boolean,
// array and dictionary.
PlistValue plistFromJson(const Json& json);
// Dates and data have no JSON form: nullopt when the value holds one.
std::optional<Json> plistToJson(const PlistValue& value);

// Arrays and dictionaries nest at most this deep (as the JSON reader's kMaxJsonDepth), far
// beyond any real file: a deeper list is refused before it is parsed, so no depth can
// exhaust the call stack of the reader or of libplist.
inline constexpr std::size_t kMaxPlistDepth = 512;

// XML or binary property lists; nullopt when the bytes are no property list or nest
// deeper than kMaxPlistDepth.
std::optional<PlistValue> parsePropertyList(std::string_view bytes);
// The XML form writes dates in whole seconds; the binary form keeps microseconds.
enum class PlistFormat { Binary, Xml };
// nullopt when the value holds Null or a date outside 1933-2069.
std::optional<std::string> serializePropertyList(const PlistValue& value, PlistFormat format = PlistFormat::Binary);

std::optional<PlistValue> readPropertyList(const std::filesystem::path& path);
bool writePropertyList(const std::filesystem::path& path, const PlistValue& value,
                       PlistFormat format = PlistFormat::Binary, WriteDurability durability = WriteDurability::Synced);

}  // namespace platform
