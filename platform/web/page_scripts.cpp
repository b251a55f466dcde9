/*
 * Finds inline JavaScript blocks in HTML text without building a tree. inlineScripts searches a
 * lowercased copy for tags and comments but cuts attribute and script text from the original, so
 * case is kept; readAttributes reports whether a start tag has src and what its type is, and
 * isJavaScript accepts an absent or empty type or one of five names.
 */
#include "platform/web/page_scripts.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace platform::web {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

struct ScriptTag {
  bool hasSource = false;
  std::optional<std::string> type;
};

// The attributes of a start tag's text (between the element name and '>').
ScriptTag readAttributes(std::string_view text) {
  ScriptTag tag;
  std::size_t i = 0;
  // Each round reads one attribute: it skips blanks and slashes, reads a name up to a space, '='
  // or '/', then an optional quoted or bare value.
  while (i < text.size()) {
    while (i < text.size() && (isSpace(text[i]) || text[i] == '/')) ++i;
    std::size_t nameStart = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '/') ++i;
    std::string name = lowered(text.substr(nameStart, i - nameStart));
    while (i < text.size() && isSpace(text[i])) ++i;
    std::string value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && isSpace(text[i])) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        char quote = text[i++];
        std::size_t end = text.find(quote, i);
        // An unclosed quote runs the value to the end of the text; i then passes the end and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        value = text.substr(i, end - i);
        i = end + 1;
      } else {
        std::size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        value = text.substr(start, i - start);
      }
    }
    if (name == "src") tag.hasSource = true;
    if (name == "type") tag.type = lowered(value);
    // Ensures progress: a round that consumed nothing skips one character.
    if (name.empty() && i == nameStart) ++i;
  }
  return tag;
}

bool isJavaScript(const ScriptTag& tag) {
  // A missing or empty type means JavaScript; types are compared after lowercasing, so
  // "TEXT/JavaScript" matches.
  if (!tag.type || tag.type->empty()) return true;
  for (std::string_view known : {"text/javascript", "application/javascript", "application/x-javascript", "text/ecmascript",
                                 "application/ecmascript"}) {
    if (*tag.type == known) return true;
  }
  return false;
}

// The '>' that closes a start tag, skipping quoted attribute values.
std::size_t endOfTag(std::string_view text, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> inlineScripts(std::string_view html) {
  // Lowercasing keeps every byte in place, so positions found in folded are valid in html.
  const std::string folded = lowered(html);
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while (at < folded.size()) {
    std::size_t open = folded.find('<', at);
    if (open == std::string::npos) break;
    // A comment hides everything up to its '-->'; an unclosed comment ends the scan.
    if (folded.compare(open, 4, "<!--") == 0) {
      std::size_t close = folded.find("-->", open + 4);
      if (close == std::string::npos) break;
      at = close + 3;
      continue;
    }
    // '<script' must be followed by the end of the text, a space, '>' or '/', so '<scripts>' does
    // not count.
    bool isScript = folded.compare(open, 7, "<script") == 0 &&
                    (open + 7 == folded.size() || isSpace(folded[open + 7]) || folded[open + 7] == '>' || folded[open + 7] == '/');
    if (!isScript) {
      at = open + 1;
      continue;
    }
    std::size_t tagEnd = endOfTag(folded, open + 7);
    // A start tag without '>' ends the scan and takes nothing, so '<script' alone yields no
    // script.
    if (tagEnd == std::string::npos) break;
    // The body runs to the next '</script' whatever it contains; without one it runs to the end of
    // the text, so an unterminated script is still returned.
    std::size_t end = folded.find("</script", tagEnd + 1);
    if (end == std::string::npos) end = folded.size();
    ScriptTag tag = readAttributes(html.substr(open + 7, tagEnd - open - 7));
    if (!tag.hasSource && isJavaScript(tag)) scripts.emplace_back(html.substr(tagEnd + 1, end - tagEnd - 1));
    // Scanning resumes after the '>' of the closing tag.
    std::size_t after = folded.find('>', end);
    at = after == std::string::npos ? folded.size() : after + 1;
  }
  return scripts;
}

}  // namespace platform::web
