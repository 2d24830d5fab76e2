// Seeded random sections made of the constructs that break pages (raw HTML, entities, markers,
// unbalanced emphasis, tables, fences): every fragment must stay well-formed and script-free.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "services/book_export/hostile_markdown.h"
#include "services/book_export/section_html.h"

namespace lf {
namespace {

// A small well-formedness check of an XHTML fragment: tags balance, attribute values are quoted,
// and "&" starts only the five XML references or a numeric one. Returns the first problem.
std::string xml_problem(const std::string& xml) {
  // Names of the elements still open, innermost last. An end tag must match the last one, and
  // anything left at the end is a problem.
  std::vector<std::string> open;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '&') {
      // The reference runs to the next semicolon, however far away: "a & b; c" is reported as an
      // entity named " b".
      std::size_t end = xml.find(';', i);
      if (end == std::string::npos) return "bare & at " + std::to_string(i);
      std::string name = xml.substr(i + 1, end - i - 1);
      const bool numeric = name.size() > 1 && name[0] == '#';
      if (!numeric && name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") {
        return "entity &" + name + "; at " + std::to_string(i);
      }
      // The index stays on the ampersand, so the characters of the reference are still checked one
      // by one as ordinary text.
      continue;
    }
    if (xml[i] == '>') return "bare > at " + std::to_string(i);
    if (xml[i] != '<') continue;
    std::size_t end = i + 1;
    bool in_quote = false;
    // A > inside double quotes does not end the tag. An odd quote therefore runs to the end of the
    // text and is reported as an unclosed tag.
    while (end < xml.size() && (in_quote || xml[end] != '>')) {
      if (xml[end] == '"') in_quote = !in_quote;
      if (!in_quote && xml[end] == '<') return "< inside a tag at " + std::to_string(end);
      ++end;
    }
    if (end >= xml.size()) return "unclosed tag at " + std::to_string(i);
    std::string tag = xml.substr(i + 1, end - i - 1);
    // Moves to the closing >, so the loop goes on with the character after the tag.
    i = end;
    if (tag.empty()) return "empty tag";
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return "mismatched </" + tag.substr(1) + ">";
      open.pop_back();
      continue;
    }
    // Without a space or slash the search gives npos, and substr then takes the whole tag as the
    // name.
    std::string name = tag.substr(0, tag.find_first_of(" /"));
    if (name == "script" || name == "style" || name == "iframe" || name == "object" || name == "embed") {
      return "forbidden <" + name + ">";
    }
    if (tag.find(" on") != std::string::npos || tag.find("javascript:") != std::string::npos) {
      return "handler or script URL in <" + tag + ">";
    }
    // The whole stack is searched, since a link may not sit inside another at any depth.
    if (name == "a" && std::find(open.begin(), open.end(), "a") != open.end()) return "nested <a>";
    // A tag ending in a slash is complete by itself. A bare br is pushed and later reported, as
    // XHTML requires.
    if (tag.back() != '/') open.push_back(name);
  }
  return open.empty() ? "" : "unclosed <" + open.back() + ">";
}

// Tests the checker itself, because one that found nothing would let the random test pass whatever
// the renderer produced.
TEST(SectionHtmlFuzz, TheCheckCatchesWhatBreaksAPage) {
  EXPECT_EQ(xml_problem("<p><b>x</b><br />&amp;&#160;</p>"), "");
  for (const char* broken : {"<p>&nbsp;</p>", "<p><b></p></b>", "<p>", "<br>", "a & b", "<script>x</script>",
                             "<b onclick=\"x\">t</b>", "<a href=\"javascript:x\">t</a>"}) {
    EXPECT_NE(xml_problem(broken), "") << broken;
  }
}

TEST(SectionHtmlFuzz, RandomHostileSectionsStayWellFormed) {
  // Only the diagram "d" exists, so the random pieces cover both known and unknown diagrams and
  // images.
  const std::map<std::string, std::string> images = {{"d", "png"}};
  // The fixed seed gives the same sections on each run with the same standard library, so a
  // failing round can be repeated.
  std::mt19937 random(20261216);
  for (int round = 0; round < 3000; ++round) {
    const std::string markdown = testing::random_hostile_markdown(random, 40);
    for (auto form : {MermaidImages::Form::ImageFiles, MermaidImages::Form::Embedded}) {
      const std::string html = render_section_html(markdown, MermaidImages{form, images}, export_texts("zh-CN"));
      const std::string problem = xml_problem(html);
      // Stops at the first failure and prints the input with its output, enough to turn it into a
      // fixed case.
      ASSERT_EQ(problem, "") << "markdown: " << markdown << "\nhtml: " << html;
    }
  }
}

}  // namespace
}  // namespace lf
