/*
 * Checks inlineScripts against a table of markup pieces, each listing the scripts it expects in
 * order: tags in any case, non-JavaScript types, src attributes, comments, look-alike element
 * names, '<' and '>' inside scripts and attribute values, and unterminated or empty input.
 */
#include "platform/web/page_scripts.hpp"

#include <gtest/gtest.h>

namespace platform::web {
namespace {

TEST(PageScripts, InlineJavaScriptBlocksInDocumentOrder) {
  struct Case {
    const char* html;
    std::vector<std::string> expected;
  } cases[] = {
      {"<html><head><script>var a = 1;</script></head><body><SCRIPT type='text/javascript'>b()</SCRIPT></body>",
       {"var a = 1;", "b()"}},
      {"<script type=\"application/json\">{\"x\":1}</script><script type=text/template><p></script><script>run()</script>",
       {"run()"}},
      {"<script src=\"lib.js\"></script><script defer src=lib.js></script><script async>inline()</script>", {"inline()"}},
      {"<!-- <script>commented()</script> --><script>live()</script>", {"live()"}},
      {"<scripts>no</scripts><noscript>no</noscript><script>if (a < b && '<' !== '>') yes();</script>",
       {"if (a < b && '<' !== '>') yes();"}},
      {"<script>var s = '<b>bold</b>';</script>", {"var s = '<b>bold</b>';"}},
      {"<script data-x='a>b' type=\"text/javascript\">tricky()</script>", {"tricky()"}},
      {"<p>no scripts</p>", {}},
      {"<script>unterminated();", {"unterminated();"}},
      {"<script", {}},
      {"", {}},
  };
  // Streaming the html names the failing case when a comparison fails.
  for (const auto& c : cases) EXPECT_EQ(inlineScripts(c.html), c.expected) << c.html;
}

}  // namespace
}  // namespace platform::web
