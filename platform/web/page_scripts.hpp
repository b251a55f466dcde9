#pragma once
// The inline scripts of an HTML page, in document order. This is no HTML parser: it
// finds <script> elements outside comments, keeps those without a `src` and with no
// type or a JavaScript type, and takes their text up to the next </script>. Pages are
// never laid out, so the rest of the markup is ignored.
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

std::vector<std::string> inlineScripts(std::string_view html);

}  // namespace platform::web
