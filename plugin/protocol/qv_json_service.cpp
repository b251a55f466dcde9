#include "plugin/protocol/qv_json_service.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "crypto/secure_buffer.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/text.hpp"

namespace {

std::mutex gJsonLock;
std::shared_ptr<QVJsonService> gJsonService;

// Reads a reply into a tree without the general reader's working buffers, which keep a
// copy of every text token (a card number among them) and give it back to the heap
// unwiped. Texts are unescaped into wiped storage and copied once, at their final size,
// into the tree; what was read of a text that fails is wiped, and the tree is the
// caller's to wipe. It reads what the general reader reads (no comments, a byte-order
// mark skipped, the last of repeated names winning in the first one's place) and refuses
// nesting deeper than any reply has.
class ReplyReader {
 public:
  explicit ReplyReader(std::string_view text) : text_(text) {}

  // The count of bytes read when reading stopped at a fault (the byte it stopped at
  // included), for the log: no part of the text goes into it.
  std::size_t errorPosition() const { return std::min(at_ + 1, text_.size()); }

  std::optional<platform::Json> read() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    platform::Json value;
    if (readValue(value, 0) && (skipSpace(), at_ == text_.size())) return value;
    QVJsonService::wipeTexts(value);
    return std::nullopt;
  }

 private:
  static constexpr int kMaxDepth = 512;

  bool more() const { return at_ < text_.size(); }
  char next() const { return text_[at_]; }
  void skipSpace() {
    while (more() && (next() == ' ' || next() == '\t' || next() == '\n' || next() == '\r')) ++at_;
  }
  bool take(char c) {
    skipSpace();
    if (!more() || next() != c) return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool readValue(platform::Json& out, int depth) {
    skipSpace();
    if (!more()) return false;
    switch (next()) {
      case '{': return readObject(out, depth + 1);
      case '[': return readArray(out, depth + 1);
      case '"': return readText(out);
      case 't': out = true; return word("true");
      case 'f': out = false; return word("false");
      case 'n': out = nullptr; return word("null");
      default: return readNumber(out);
    }
  }

  bool readObject(platform::Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    out = platform::Json::object();
    if (take('}')) return true;
    // The members are gathered apart and moved into the object once, at its final size:
    // an object that grows copies its members (their names are constant, so they cannot
    // move), and the copies' texts would go back to the heap unwiped.
    std::deque<std::pair<std::string, platform::Json>> members;
    std::map<std::string_view, std::size_t> byName;  // into members, whose names stay put
    const auto gathered = [&] {
      do {
        skipSpace();
        crypto::SecureString name;
        if (!more() || next() != '"' || !readString(name) || !take(':')) return false;
        auto [at, added] = byName.try_emplace(name.view(), members.size());
        if (added) {
          members.emplace_back(std::string(name.view()), nullptr);
          // The map's key views the member's own name, which the deque keeps in place.
          byName.erase(at);
          at = byName.emplace(members.back().first, members.size() - 1).first;
        }
        platform::Json& slot = members[at->second].second;
        QVJsonService::wipeTexts(slot);  // a repeated name: the earlier value goes
        if (!readValue(slot, depth)) return false;
      } while (take(','));
      return take('}');
    }();
    if (!gathered) {
      for (auto& [name, value] : members) {
        crypto::secureWipe(name.data(), name.capacity());
        QVJsonService::wipeTexts(value);
      }
      return false;
    }
    auto& object = *out.get_ptr<platform::Json::object_t*>();
    object.reserve(members.size());
    for (auto& [name, value] : members) object.emplace_back(std::move(name), std::move(value));
    return true;
  }

  bool readArray(platform::Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    out = platform::Json::array();
    if (take(']')) return true;
    do {
      out.push_back(nullptr);
      if (!readValue(out.back(), depth)) return false;
    } while (take(','));
    return take(']');
  }

  bool readText(platform::Json& out) {
    crypto::SecureString text;
    if (!readString(text)) return false;
    out = std::string(text.view());
    return true;
  }

  std::optional<char32_t> hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = platform::hexDigitValue(text_[at_++]);
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  // At the opening quotation mark; the unescaped text, which must be UTF-8.
  bool readString(crypto::SecureString& out) {
    ++at_;
    while (more()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return platform::isValidUtf8(out.view());
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (!more()) return false;
      switch (text_[at_++]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto unit = hex4();
          if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
          if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!word("\\u")) return false;
            const auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            *unit = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
          }
          platform::appendUtf8To(out, *unit);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool digits() {
    const std::size_t from = at_;
    while (more() && next() >= '0' && next() <= '9') ++at_;
    return at_ > from;
  }

  bool readNumber(platform::Json& out) {
    const std::size_t from = at_;
    const bool negative = more() && next() == '-';
    if (negative) ++at_;
    if (more() && next() == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (more() && next() == '.') {
      ++at_;
      integral = false;
      if (!digits()) return false;
    }
    if (more() && (next() == 'e' || next() == 'E')) {
      ++at_;
      integral = false;
      if (more() && (next() == '+' || next() == '-')) ++at_;
      if (!digits()) return false;
    }
    const std::string_view number = text_.substr(from, at_ - from);
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc()) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc()) {
          out = value;
          return true;
        }
      }
    }
    // A number past the floating range is refused, not taken as infinite.
    const double value = std::strtod(std::string(number).c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::shared_ptr<QVJsonService> QVJsonService::instance() {
  std::lock_guard lock(gJsonLock);
  if (!gJsonService) gJsonService = std::make_shared<QVJsonService>();
  return gJsonService;
}

void QVJsonService::releaseInstance() {
  std::lock_guard lock(gJsonLock);
  gJsonService.reset();
}

std::optional<platform::Json> QVJsonService::parseJsonString(std::string_view text) const {
  // The position comes from the same reader: the general one would copy the text's
  // tokens (a replacement session key, a card number) into buffers it frees unwiped.
  ReplyReader reader(text);
  auto value = reader.read();
  if (!value) {
    platform::logError("QVJsonService", "-JSONValue failed. Error trace is: syntax error at byte " +
                                            std::to_string(reader.errorPosition()));
  }
  return value;
}

void QVJsonService::wipeTexts(platform::Json& value) noexcept {
  const auto wipe = [](const std::string& text) { crypto::secureWipe(const_cast<char*>(text.data()), text.capacity()); };
  // A walk with its own stack: a reply's depth must not decide the call stack's.
  std::vector<platform::Json*> pending{&value};
  while (!pending.empty()) {
    platform::Json* at = pending.back();
    pending.pop_back();
    if (at->is_string()) {
      wipe(at->get_ref<const std::string&>());
    } else if (at->is_object()) {
      for (auto& member : *at->get_ptr<platform::Json::object_t*>()) {
        wipe(member.first);
        pending.push_back(&member.second);
      }
    } else if (at->is_array()) {
      for (auto& element : *at) pending.push_back(&element);
    }
  }
}
