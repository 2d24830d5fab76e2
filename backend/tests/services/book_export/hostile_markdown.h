#pragma once

// Random model-written Markdown built from the constructs that break export pages: raw HTML (kept,
// unknown, dropped, unbalanced), entities, markers, unbalanced emphasis, tables, fences and quotes.

#include <random>
#include <string>
#include <vector>

namespace lf::testing {

inline const std::vector<std::string>& hostile_markdown_pieces() {
  static const std::vector<std::string> pieces = {
      "text ", "\n", "\n\n", "*", "**", "_", "~~", "`", "```\n", "> ", "- ", "1. ", "# ", "| a | b |\n|---|---|\n",
      "| c |", "<br>", "<br/>", "&nbsp;", "&copy;", "&bogus;", "&#0;", "&#x110000;", "&", "<", ">", "\"", "'",
      "<b>", "</b>", "<i>", "</p>", "<p>", "<div>", "</div>", "<span class=\"x\" onclick=\"a()\">", "</span>",
      "<script>", "alert(1)", "</script>", "<style>", "</style>", "<img src=x onerror=alert(1)>",
      "<img src=\"images/d.png\">", "<a href=\"javascript:x\">", "<a href=\"https://e.x/?a=1&b=2\">", "</a>",
      "<a href='mailto:a@b.c'>", "[l](javascript:x)", "[l](https://e.x)", "![i](images/d.png)", "![i](x.png)",
      "<!--", "-->", "<![CDATA[", "]]>", "<?x ?>", "[FACT: src/a_b.rs:1-2]", "[fact: <x>.rs#L3]", "[INFERENCE]",
      "[[MERMAID:d]]", "[[MERMAID:e]]", "<table><tr><td>", "</td></tr></table>", "<svg><g>", "</svg>", "<math>",
      "<textarea>", "\x01", "\t", "<h2>", "</h2>", "<hr>", "<ul><li>", "</li></ul>", "<pre>", "</pre>", "<q>",
      "<sub>", "<blockquote>", "</blockquote>", "    indented code\n", "* * *\n", "1) x\n", "<del>", "<ins>",
      "<p>\n\n", "\n<div>\n\n*md*\n\n</div>\n", "<details><summary>s</summary>", "</details>", "<center>",
      "<font color=red>", "<abbr title=\"t\">", "<kbd>", "<code>", "</code>", "<h1 id=\"x\">", "<p id=a>",
      "<div class=\"c\" style=\"x\">", "<dl><dt>", "</dd></dl>", "\n- a\n  > q\n", "\n1. x\n\n   ```\n   c\n   ```\n"};
  return pieces;
}

// One section of 1 to `max_pieces` random pieces. The diagram "d" is the one a test supplies.
inline std::string random_hostile_markdown(std::mt19937& random, int max_pieces) {
  const auto& pieces = hostile_markdown_pieces();
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, max_pieces);
  std::string markdown;
  for (int count = length(random); count > 0; --count) markdown += pieces[pick(random)];
  return markdown;
}

}  // namespace lf::testing
