#include "platform/storage/property_list.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/text.hpp"

namespace platform {
namespace {

using namespace std::chrono;

// The format counts dates from 2001-01-01 00:00:00 UTC.
constexpr seconds kReferenceDate{978307200};

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, PlistDeleter>;

struct Freed {
  void operator()(void* p) const { std::free(p); }
};

// A date as the library's seconds and microseconds since the reference date; nullopt
// outside the 32-bit seconds it can hold. The lowest of them is left out: the library
// reads every date it cannot hold as that second.
struct DateParts {
  std::int32_t sec, usec;
};
std::optional<DateParts> dateParts(PlistDate date) {
  auto since = date.time_since_epoch() - duration_cast<microseconds>(kReferenceDate);
  auto sec = floor<seconds>(since);
  auto usec = duration_cast<microseconds>(since - sec);
  if (sec.count() <= std::numeric_limits<std::int32_t>::min() || sec.count() > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return DateParts{static_cast<std::int32_t>(sec.count()), static_cast<std::int32_t>(usec.count())};
}

// libplist keeps a date as a double and hands it out truncated: seconds toward zero, then
// the fraction's magnitude in whole microseconds, which floating error leaves one short
// about half the time. Of the dates that fit what it hands out, the one whose written form
// is the node's own is the date; for a finer double than ours the truncated reading
// stands. A date past its 32-bit seconds comes out as garbage (the lowest second, or a
// fraction of a second or more): such a file does not read.
std::optional<PlistDate> dateOf(plist_t node) {
  std::int32_t sec = 0, usec = 0;
  plist_get_date_val(node, &sec, &usec);
  if (usec <= -1000000 || usec >= 1000000) return std::nullopt;
  const auto base = duration_cast<microseconds>(kReferenceDate) + seconds(sec);
  const microseconds magnitude(std::abs(usec));
  std::vector<PlistDate> candidates;
  for (int sign : {sec < 0 ? -1 : 1, sec == 0 ? -1 : 0}) {
    for (microseconds extra : {microseconds(0), microseconds(1)}) {
      if (sign != 0) candidates.emplace_back(base + sign * (magnitude + extra));
    }
  }
  for (PlistDate date : candidates) {
    const auto parts = dateParts(date);
    if (!parts) continue;
    Node written(plist_new_date(parts->sec, parts->usec));
    if (plist_compare_node_value(node, written.get())) return date;
  }
  if (!dateParts(candidates.front())) return std::nullopt;
  return candidates.front();
}

Node toNode(const PlistValue& value) {
  struct Visitor {
    Node operator()(std::monostate) const { return nullptr; }
    Node operator()(const std::string& s) const { return Node(plist_new_string(s.c_str())); }
    Node operator()(std::int64_t i) const { return Node(plist_new_uint(static_cast<std::uint64_t>(i))); }
    Node operator()(double d) const { return Node(plist_new_real(d)); }
    Node operator()(bool b) const { return Node(plist_new_bool(b ? 1 : 0)); }
    Node operator()(PlistDate date) const {
      const auto parts = dateParts(date);
      return parts ? Node(plist_new_date(parts->sec, parts->usec)) : nullptr;
    }
    Node operator()(const Bytes& data) const {
      return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    Node operator()(const PlistArray& array) const {
      Node node(plist_new_array());
      for (const auto& item : array) {
        Node child = toNode(item);
        if (!child) return nullptr;
        plist_array_append_item(node.get(), child.release());
      }
      return node;
    }
    Node operator()(const PlistDictionary& dictionary) const {
      Node node(plist_new_dict());
      for (const auto& [key, item] : dictionary) {
        Node child = toNode(item);
        if (!child) return nullptr;
        plist_dict_set_item(node.get(), key.c_str(), child.release());
      }
      return node;
    }
  };
  return std::visit(Visitor{}, value.storage);
}

std::optional<PlistValue> fromNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      // Read with its length: the library's copying getter aborts on a text holding a
      // NUL, which a binary file can carry. Such a text, or one that is not UTF-8, would
      // come back altered from the next write, so the file does not read.
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      std::string text(s ? s : "", s ? length : 0);
      if (text.find('\0') != std::string::npos || !isValidUtf8(text)) return std::nullopt;
      return PlistValue(std::move(text));
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return PlistValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PlistValue(v);
    }
    case PLIST_BOOLEAN: {
      std::uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return PlistValue(v != 0);
    }
    case PLIST_DATE: {
      auto date = dateOf(node);
      if (!date) return std::nullopt;
      return PlistValue(*date);
    }
    case PLIST_DATA: {
      char* data = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &data, &length);
      std::unique_ptr<char, Freed> owned(data);
      auto* begin = reinterpret_cast<const std::uint8_t*>(data);
      return PlistValue(Bytes(begin, begin + (data ? length : 0)));
    }
    case PLIST_ARRAY: {
      PlistArray array;
      for (std::uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) {
        auto item = fromNode(plist_array_get_item(node, i));
        if (!item) return std::nullopt;
        array.push_back(std::move(*item));
      }
      return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
      PlistDictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      std::unique_ptr<void, Freed> ownedIter(iter);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        std::unique_ptr<char, Freed> ownedKey(key);
        if (!item) break;
        auto value = fromNode(item);
        if (!value || !key || !isValidUtf8(key)) return std::nullopt;
        dictionary.emplace(key, std::move(*value));
      }
      return std::optional<PlistValue>(std::in_place, std::move(dictionary));
    }
    default:
      return std::nullopt;  // keys and UIDs never appear as values of our files
  }
}

// Big-endian unsigned of `width` bytes (1 to 8) at `at`; nullopt past the end.
std::optional<std::uint64_t> bigEndian(std::string_view bytes, std::uint64_t at, std::uint64_t width) {
  if (width == 0 || width > 8 || at > bytes.size() || bytes.size() - at < width) return std::nullopt;
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Whether every text object of a binary list (dictionary keys among them) is free of
// NUL. libplist 2.2 cuts an ASCII text at its NUL, so the file would read altered, and
// aborts when it hands out a UTF-16 key holding one; there is no other way to read a key,
// so such a file is refused here, before the library parses it. A table this walk cannot
// read counts as refused too: the library could only reject it or misread it.
bool binaryTextsFreeOfNul(std::string_view bytes) {
  constexpr std::uint64_t kHeader = 8, kTrailer = 32;
  if (bytes.size() < kHeader + kTrailer) return false;
  const std::uint64_t end = bytes.size() - kTrailer;
  const std::string_view trailer = bytes.substr(end);
  const std::uint64_t offsetWidth = static_cast<unsigned char>(trailer[6]);
  const auto count = bigEndian(trailer, 8, 8), table = bigEndian(trailer, 24, 8);
  if (!count || !table || offsetWidth == 0 || offsetWidth > 8 || *table > end) return false;
  if (*count > (end - *table) / offsetWidth) return false;
  // Where the next NUL byte and the next NUL unit of the same alignment start, so that
  // texts sharing bytes (offsets may point anywhere) cost no more than the file's length.
  const std::size_t n = bytes.size();
  std::vector<std::uint32_t> nextNul(n + 2, static_cast<std::uint32_t>(n)), nextNulUnit(nextNul);
  for (std::size_t i = n; i-- > 0;) {
    nextNul[i] = bytes[i] == '\0' ? static_cast<std::uint32_t>(i) : nextNul[i + 1];
    nextNulUnit[i] = i + 1 < n && bytes[i] == '\0' && bytes[i + 1] == '\0' ? static_cast<std::uint32_t>(i)
                                                                         : nextNulUnit[i + 2];
  }
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto offset = bigEndian(bytes, *table + i * offsetWidth, offsetWidth);
    if (!offset || *offset >= end) return false;
    const auto marker = static_cast<unsigned char>(bytes[*offset]);
    const unsigned kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6) continue;  // ASCII and UTF-16 texts
    std::uint64_t length = marker & 0x0F, at = *offset + 1;
    if (length == 0x0F) {  // the length follows as an integer object
      const auto intMarker = bigEndian(bytes, at, 1);
      if (!intMarker || (*intMarker >> 4) != 0x1 || (*intMarker & 0x0F) > 3) return false;
      const std::uint64_t width = std::uint64_t{1} << (*intMarker & 0x0F);
      const auto extended = bigEndian(bytes, at + 1, width);
      if (!extended) return false;
      length = *extended;
      at += 1 + width;
    }
    const std::uint64_t unit = kind == 0x5 ? 1 : 2;
    if (at > end || length > (end - at) / unit) return false;
    if ((unit == 1 ? nextNul[at] : nextNulUnit[at]) < at + length * unit) return false;
  }
  return true;
}

// Whether the arrays and dictionaries of an XML list nest at most `limit` deep. Tags are
// counted as they open and close; a comment is skipped. Texts hold no raw '<', so every
// other '<' starts a tag.
bool xmlNestingWithin(std::string_view bytes, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
    const std::string_view rest = bytes.substr(at + 1);
    if (rest.starts_with("!--")) {
      const std::size_t end = bytes.find("-->", at + 4);
      if (end == std::string_view::npos) return true;  // the parser refuses it
      at = end + 2;
      continue;
    }
    const bool closing = rest.starts_with('/');
    const std::string_view name = rest.substr(closing ? 1 : 0);
    std::size_t length = name.starts_with("array") ? 5 : name.starts_with("dict") ? 4 : 0;
    if (length == 0 || length >= name.size()) continue;
    const char after = name[length];
    if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/') continue;
    const std::size_t close = bytes.find('>', at);
    if (close == std::string_view::npos) return true;
    if (bytes[close - 1] == '/') continue;  // an empty element such as <array/>
    if (closing) {
      if (depth > 0) --depth;
    } else if (++depth > limit) {
      return false;
    }
  }
  return true;
}

// Whether the arrays, sets and dictionaries of a binary list nest at most `limit` deep,
// counted from its top object over the references of the object table: a walk with its
// own stack that meets every object once. A reference loop, or a table this walk cannot
// read, counts as too deep: the library could only reject it or misread it.
bool binaryNestingWithin(std::string_view bytes, std::size_t limit) {
  constexpr std::uint64_t kHeader = 8, kTrailer = 32;
  if (bytes.size() < kHeader + kTrailer) return false;
  const std::uint64_t end = bytes.size() - kTrailer;
  const std::string_view trailer = bytes.substr(end);
  const std::uint64_t offsetWidth = static_cast<unsigned char>(trailer[6]);
  const std::uint64_t refWidth = static_cast<unsigned char>(trailer[7]);
  const auto count = bigEndian(trailer, 8, 8), top = bigEndian(trailer, 16, 8), table = bigEndian(trailer, 24, 8);
  if (!count || !top || !table || offsetWidth == 0 || offsetWidth > 8 || refWidth == 0 || refWidth > 8 ||
      *table > end || *count > (end - *table) / offsetWidth || *top >= *count) {
    return false;
  }
  // Where the references of a container start and how many there are; none for others.
  struct Refs {
    std::uint64_t at = 0, n = 0;
    bool container = false;
  };
  auto refsOf = [&](std::uint64_t object) -> std::optional<Refs> {
    const auto offset = bigEndian(bytes, *table + object * offsetWidth, offsetWidth);
    if (!offset || *offset >= end) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes[*offset]);
    const unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return Refs{};
    std::uint64_t n = marker & 0x0F, at = *offset + 1;
    if (n == 0x0F) {
      const auto intMarker = bigEndian(bytes, at, 1);
      if (!intMarker || (*intMarker >> 4) != 0x1 || (*intMarker & 0x0F) > 3) return std::nullopt;
      const std::uint64_t width = std::uint64_t{1} << (*intMarker & 0x0F);
      const auto extended = bigEndian(bytes, at + 1, width);
      if (!extended) return std::nullopt;
      n = *extended;
      at += 1 + width;
    }
    if (kind == 0xD) {
      if (n > end / 2) return std::nullopt;
      n *= 2;  // keys, then values
    }
    if (at > end || n > (end - at) / refWidth) return std::nullopt;
    return Refs{at, n, true};
  };
  // Per object: not met, on the walk's path, or done with the depth below it.
  enum : std::uint8_t { kNew, kOnPath, kDone };
  std::vector<std::uint8_t> state(*count, kNew);
  std::vector<std::uint32_t> height(*count, 0);  // levels from the object down, itself included
  struct Frame {
    std::uint64_t object;
    Refs refs;
    std::uint64_t next = 0;
  };
  std::vector<Frame> path;
  auto enter = [&](std::uint64_t object) {
    const auto refs = refsOf(object);
    if (!refs) return false;
    state[object] = kOnPath;
    path.push_back({object, *refs});
    return path.size() <= limit + 1;
  };
  if (!enter(*top)) return false;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.refs.n) {
      const std::uint64_t object = frame.object;
      height[object] = std::max<std::uint32_t>(height[object], frame.refs.container ? 1 : 0);
      state[object] = kDone;
      path.pop_back();
      if (!path.empty()) {
        const std::uint64_t parent = path.back().object;
        height[parent] = std::max(height[parent], height[object] + 1);
        if (height[parent] + path.size() - 1 > limit) return false;
      }
      continue;
    }
    const auto child = bigEndian(bytes, frame.refs.at + frame.next * refWidth, refWidth);
    ++frame.next;
    if (!child || *child >= *count || state[*child] == kOnPath) return false;
    if (state[*child] == kDone) {
      height[frame.object] = std::max(height[frame.object], height[*child] + 1);
      if (height[frame.object] + path.size() - 1 > limit) return false;
      continue;
    }
    if (!enter(*child)) return false;
  }
  return height[*top] <= limit;
}

}  // namespace

PlistValue plistFromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::string: return PlistValue(json.get<std::string>());
    case Json::value_t::boolean: return PlistValue(json.get<bool>());
    case Json::value_t::number_integer: return PlistValue(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = json.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return PlistValue(static_cast<double>(u));
      return PlistValue(static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float: return PlistValue(json.get<double>());
    case Json::value_t::array: {
      PlistArray array;
      for (const auto& item : json) array.push_back(plistFromJson(item));
      return PlistValue(std::move(array));
    }
    case Json::value_t::object: {
      PlistDictionary dictionary;
      for (const auto& [key, item] : json.items()) dictionary.emplace(key, plistFromJson(item));
      return PlistValue(std::move(dictionary));
    }
    default: return PlistValue();
  }
}

std::optional<Json> plistToJson(const PlistValue& value) {
  if (auto* s = value.get<std::string>()) return Json(*s);
  if (auto* i = value.get<std::int64_t>()) return Json(*i);
  if (auto* d = value.get<double>()) return Json(*d);
  if (auto* b = value.get<bool>()) return Json(*b);
  if (auto* array = value.get<PlistArray>()) {
    Json out = Json::array();
    for (const auto& item : *array) {
      auto j = plistToJson(item);
      if (!j) return std::nullopt;
      out.push_back(std::move(*j));
    }
    return out;
  }
  if (auto* dictionary = value.get<PlistDictionary>()) {
    Json out = Json::object();
    for (const auto& [key, item] : *dictionary) {
      auto j = plistToJson(item);
      if (!j) return std::nullopt;
      out[key] = std::move(*j);
    }
    return out;
  }
  return std::nullopt;
}

std::optional<PlistValue> parsePropertyList(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // XML never holds a raw NUL, and libplist would cut a text at it.
  if (bytes.starts_with("bplist")
          ? !binaryTextsFreeOfNul(bytes) || !binaryNestingWithin(bytes, kMaxPlistDepth)
          : bytes.find('\0') != std::string_view::npos || !xmlNestingWithin(bytes, kMaxPlistDepth)) {
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  Node owned(root);
  return fromNode(root);
}

std::optional<std::string> serializePropertyList(const PlistValue& value, PlistFormat format) {
  Node node = toNode(value);
  if (!node) return std::nullopt;
  char* bytes = nullptr;
  std::uint32_t length = 0;
  if (format == PlistFormat::Xml) {
    plist_to_xml(node.get(), &bytes, &length);
  } else {
    plist_to_bin(node.get(), &bytes, &length);
  }
  if (!bytes) return std::nullopt;
  std::string out(bytes, length);
  if (format == PlistFormat::Xml) {
    plist_to_xml_free(bytes);
  } else {
    plist_to_bin_free(bytes);
  }
  return out;
}

std::optional<PlistValue> readPropertyList(const std::filesystem::path& path) {
  auto bytes = readTextFile(path);
  if (!bytes) return std::nullopt;
  return parsePropertyList(*bytes);
}

bool writePropertyList(const std::filesystem::path& path, const PlistValue& value, PlistFormat format,
                       WriteDurability durability) {
  auto bytes = serializePropertyList(value, format);
  return bytes && writeFileAtomically(path, *bytes, durability);
}

}  // namespace platform
