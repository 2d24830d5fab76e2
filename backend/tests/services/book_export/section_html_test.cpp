// Rendering a section's Markdown to export XHTML: markers, the two extensions, escaping and the
// filtering of raw HTML from model-written chapters.

#include "services/book_export/section_html.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace lf {
namespace {

const std::map<std::string, std::string> kNoImages;
// In the ImageFiles form only the key reaches the page, as images/flow-1.png; the bytes stored
// under it do not appear in the HTML.
const std::map<std::string, std::string> kFlowImage = {{"flow-1", "\x89PNG"}};

std::string render(std::string_view markdown, const std::map<std::string, std::string>& images = kNoImages) {
  return render_section_html(markdown, MermaidImages{MermaidImages::Form::ImageFiles, images}, export_texts("zh-CN"));
}

TEST(FactReference, CitationsBecomePlainReferences) {
  struct Case {
    std::string citation;
    std::optional<std::string> reference;
  };
  const Case cases[] = {
      {"src/main.rs:10-20", "📎 src/main.rs:10-20"},
      {"src\\app\\mod.rs#L30-L12", "📎 src/app/mod.rs:12-30"},
      {"./lib.rs:7", "📎 lib.rs:7"},
      {"././lib.rs:7", "📎 lib.rs:7"},
      {"lib.rs#L7-L7", "📎 lib.rs:7"},
      {"C:\\src\\a.rs:5", "📎 C:/src/a.rs:5"},
      {"a.rs:10#L3", "📎 a.rs:10:3"},
      {"a.rs#LL12", "📎 a.rs:12"},
      {"a.rs:L10 - L20", "📎 a.rs:10-20"},
      {"a.rs:+3", "📎 a.rs:3"},
      {"a.rs:0", "📎 a.rs:0"},
      {"  a.rs:4294967295  ", "📎 a.rs:4294967295"},
      {"README.md", std::nullopt},
      {":12", std::nullopt},
      {"a.rs:x", std::nullopt},
      {"a.rs:-3", std::nullopt},
      {"a.rs:3-", std::nullopt},
      {"a.rs:4294967296", std::nullopt},
      {"a.rs:1 2", std::nullopt},
  };
  // A citation without a path and readable line numbers leaves its marker as written.
  for (const Case& c : cases) {
    const std::string marker = "[FACT:" + c.citation + "]";
    // A case without a reference expects the marker itself back, unchanged.
    EXPECT_EQ(replace_export_markers(marker, export_texts("zh-CN")), c.reference.value_or(marker)) << c.citation;
  }
}

// INFERENCE must be in capitals and stand alone in its brackets, while FACT is also accepted in
// lower case. A marker that cannot be read as a citation stays in the text as typed.
TEST(SectionHtml, MarkersAreReplacedBeforeRendering) {
  struct Case {
    std::string markdown;
    std::string html;
  };
  const Case cases[] = {
      {"[INFERENCE] This is inferred.", "<p><strong>〔推断〕</strong> This is inferred.</p>\n"},
      {"[inference] stays", "<p>[inference] stays</p>\n"},
      {"[Inference: maybe] stays", "<p>[Inference: maybe] stays</p>\n"},
      {"See [FACT: src/main.rs:10-20] here.", "<p>See 📎 src/main.rs:10-20 here.</p>\n"},
      {"[fact:src\\app\\mod.rs#L30-L12]", "<p>📎 src/app/mod.rs:12-30</p>\n"},
      {"[FACT: README.md] stays", "<p>[FACT: README.md] stays</p>\n"},
      {"[FACT:] stays", "<p>[FACT:] stays</p>\n"},
      // The path shows as written, not as emphasis or markup.
      {"[FACT: src/__init__.py:3]", "<p>📎 src/__init__.py:3</p>\n"},
      {"[FACT: <img src=x onerror=alert(1)>.rs:3]", "<p>📎 &lt;img src=x onerror=alert(1)&gt;.rs:3</p>\n"},
      // Replaced inside code too, since the text is rewritten before it is parsed.
      {"`[FACT: a.rs:1]`", "<p><code>📎 a.rs:1</code></p>\n"},
      // An unclosed marker takes everything up to the next "]".
      {"[FACT: a.rs:1\nmore] end", "<p>[FACT: a.rs:1\nmore] end</p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.markdown), c.html) << c.markdown;
}

TEST(SectionHtml, DiagramMarkersCutTheTextIntoSeparatelyRenderedPieces) {
  const std::string text = "A\n\n[[MERMAID:flow-1]]\n\nB";
  // Each piece is rendered alone and the results are joined. The diagram's own HTML ends without a
  // newline, so the paragraph for B follows it directly.
  EXPECT_EQ(render(text, kFlowImage),
            "<p>A</p>\n<p class=\"mermaid-export\"><img src=\"images/flow-1.png\" alt=\"Mermaid 图表\" /></p><p>B</p>\n");
  // A diagram without an image disappears with no placeholder, but its marker still splits the
  // text.
  EXPECT_EQ(render(text), "<p>A</p>\n<p>B</p>\n");

  // In the Embedded form the map holds Base64 text, which goes straight into a data URL, and the
  // wrapper is a figure instead of a paragraph.
  const std::map<std::string, std::string> embedded = {{"flow-1", "iVBORw0KGgo="}};
  EXPECT_EQ(render_section_html(text, MermaidImages{MermaidImages::Form::Embedded, embedded}, export_texts("zh-CN")),
            "<p>A</p>\n<figure class=\"mermaid-export\"><img src=\"data:image/png;base64,iVBORw0KGgo=\" "
            "alt=\"Mermaid 图表\" /></figure><p>B</p>\n");
  // Embedded text cannot leave its attribute.
  const std::map<std::string, std::string> hostile = {{"flow-1", "x\" onerror=\"alert(1)"}};
  EXPECT_EQ(render_section_html("[[MERMAID:flow-1]]", MermaidImages{MermaidImages::Form::Embedded, hostile},
                                export_texts("zh-CN")),
            "<figure class=\"mermaid-export\"><img src=\"data:image/png;base64,x&quot; onerror=&quot;alert(1)\" "
            "alt=\"Mermaid 图表\" /></figure>");

  // The marker's keyword is case-sensitive and its id may not contain a space; otherwise the
  // brackets remain ordinary text.
  EXPECT_EQ(render("[[mermaid:flow-1]] and [[MERMAID:flow 1]]", kFlowImage),
            "<p>[[mermaid:flow-1]] and [[MERMAID:flow 1]]</p>\n");
  // A marker inside a fence ends the block; the old closing fence opens a new one.
  EXPECT_EQ(render("```\ncode\n[[MERMAID:flow-1]]\n```\nafter"),
            "<pre><code>code\n</code></pre>\n<pre><code>after\n</code></pre>\n");
  // Blank text, and text made only of markers without images, gives an empty string and no empty
  // paragraph.
  EXPECT_EQ(render(" \n\t"), "");
  EXPECT_EQ(render("[[MERMAID:a]][[MERMAID:b]]"), "");
}

TEST(SectionHtml, SplitKeepsMarkerOrderWithoutEmptyPieces) {
  // Text between markers is trimmed and dropped when empty, so nothing stands between b and c and
  // four segments remain. For a diagram segment the text field holds the id.
  auto segments = split_mermaid_segments("[[MERMAID:a]]\n text \n[[MERMAID:b]][[MERMAID:c]]");
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].text, "a");
  EXPECT_EQ(segments[1].kind, ExportSegment::Kind::Markdown);
  EXPECT_EQ(segments[1].text, "text");
  EXPECT_EQ(segments[2].text, "b");
  EXPECT_EQ(segments[3].text, "c");
}

// Task boxes, footnotes, bare web addresses and typographic quotes are left as typed, so enabling
// another extension in the parser would show up here.
TEST(SectionHtml, OnlyTablesAndStrikethroughAreEnabled) {
  struct Case {
    std::string markdown;
    std::string html;
  };
  // Some output is simpler than the Markdown: a list that starts at 3 loses its start number, and
  // only the first word after a fence names the language. A quote is removed when filtering leaves
  // nothing in it, even through two levels.
  const Case cases[] = {
      {"| a | b |\n|:--|--:|\n| 1 | 2 |",
       "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n"
       "<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td align=\"right\">2</td>\n</tr>\n</tbody>\n</table>\n"},
      // A table of only its header row still has the body XHTML 1.1 requires.
      {"| a |\n|---|", "<table>\n<tbody>\n<tr>\n<th>a</th>\n</tr>\n</tbody>\n</table>\n"},
      {"~~gone~~ and ~one~", "<p><del>gone</del> and <del>one</del></p>\n"},
      {"- [ ] task", "<ul>\n<li>[ ] task\n</li>\n</ul>\n"},
      {"Note[^1]", "<p>Note[^1]</p>\n"},
      {"www.example.com", "<p>www.example.com</p>\n"},
      {"\"quotes\" -- dash", "<p>\"quotes\" -- dash</p>\n"},
      {"3. three\n4. four", "<ol>\n<li>three\n</li>\n<li>four\n</li>\n</ol>\n"},
      {"> quote", "<blockquote>\n<p>quote</p>\n</blockquote>\n"},
      {">", ""},
      {"> <script>x</script>\n\nafter", "<p>after</p>\n"},
      {"> > <!-- only a comment -->", ""},
      {"# T\n\n---", "<h1>T</h1>\n<hr />\n"},
      {"```rust extra\nfn a() -> B<C> {}\n```", "<pre><code class=\"language-rust\">fn a() -&gt; B&lt;C&gt; {}\n</code></pre>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.markdown), c.html) << c.markdown;
}

// Links keep https and mailto targets; for the others tried here, relative files and anchors
// included, just the link text remains. An image is kept only if its path names a supplied
// diagram, and is otherwise replaced by its alt text. Emphasis inside alt text is flattened, as an
// attribute cannot hold elements.
TEST(SectionHtml, LinksAndImagesStayInsideThePackage) {
  struct Case {
    std::string markdown;
    std::string html;
  };
  const Case cases[] = {
      {"[site](https://example.com \"T\")", "<p><a href=\"https://example.com\" title=\"T\">site</a></p>\n"},
      {"[mail](mailto:a@example.com)", "<p><a href=\"mailto:a@example.com\">mail</a></p>\n"},
      {"[x](javascript:alert(1))", "<p>x</p>\n"},
      {"[x](other.md) [y](#anchor)", "<p>x y</p>\n"},
      {"![diagram *one*](images/flow-1.png)", "<p><img src=\"images/flow-1.png\" alt=\"diagram one\" /></p>\n"},
      {"![remote](https://example.com/a.png)", "<p>remote</p>\n"},
      {"![other](images/flow-2.png)", "<p>other</p>\n"},
      {"![up](images/../x.png)", "<p>up</p>\n"},
  };
  // Only flow-1 is supplied, which is why flow-2 falls back to its text although its path has the
  // right form.
  for (const Case& c : cases) EXPECT_EQ(render(c.markdown, kFlowImage), c.html) << c.markdown;
}

// Elements meet one of three ends: kept with few attributes, as b keeps class and title but loses
// id and style; unwrapped with their text kept, as mark and u; or removed with their content, as
// script, style and svg. Balancing respects the container: in the em case the open b is closed
// before the em ends, and the later end tag is then a stray one and dropped.
TEST(SectionHtml, RawHtmlIsFilteredIntoWellFormedSafeXhtml) {
  struct Case {
    std::string markdown;
    std::string html;
  };
  // Known entities become characters, and the ampersand of an unknown one is escaped. A control
  // character from a reference vanishes in text but becomes U+FFFD in an attribute, and code zero
  // becomes U+FFFD in text too. The literal with the control character is split in two because a
  // C++ hex escape would also take in the c of "char".
  const Case cases[] = {
      {"line<br>break", "<p>line<br />break</p>\n"},
      {"a&nbsp;b &copy; &#8212; &#x1F4CE; &bogus; AT&T", "<p>a\u00a0b © — 📎 &amp;bogus; AT&amp;T</p>\n"},
      {"x <script>alert(1)</script> y", "<p>x  y</p>\n"},
      {"<script>\nalert(1)\n</script>\n\nafter", "<p>after</p>\n"},
      {"<img src=x onerror=\"alert(1)\"> ok", "<p> ok</p>\n"},
      {"<b onclick=\"x()\" style=\"color:red\" id=\"i\" class=\"c\">bold</b>", "<p><b class=\"c\">bold</b></p>\n"},
      {"<a href=\"javascript:alert(1)\">x</a>", "<p>x</p>\n"},
      {"<a href=\"https://example.com\" onclick=\"x\">x</a>", "<p><a href=\"https://example.com\">x</a></p>\n"},
      {"<div onclick=\"x\">\n<p>para</p>\n<iframe src=\"y\"></iframe>\n</div>",
       "<div><div>\n<p>para</p>\n\n</div>\n</div>\n"},
      // Blocks inside a paragraph are unwrapped; unknown elements keep their text.
      {"a <div>b</div> <mark>c</mark> <u>d</u>", "<p>a b c d</p>\n"},
      // Unclosed and stray tags are balanced within their container.
      {"<b>open", "<p><b>open</b></p>\n"},
      // Links never nest, whichever side opened the outer one.
      {"<a href=\"https://a.x\">[in](https://b.x)</a>", "<p><a href=\"https://a.x\">in</a></p>\n"},
      {"[<a href=\"https://a.x\">in</a>](https://b.x)", "<p><a href=\"https://b.x\">in</a></p>\n"},
      {"stray</b> end", "<p>stray end</p>\n"},
      {"*a<b>x*</b> done", "<p><em>a<b>x</b></em> done</p>\n"},
      // A line that begins with a comment or declaration is an HTML block of its own.
      {"<!-- a -- b --> text", "<div> text\n</div>\n"},
      {"<![CDATA[x]]> <?php y ?> text", "<div>  text\n</div>\n"},
      {"x <!-- note --> y <?php z ?>", "<p>x  y </p>\n"},
      {"<svg><circle/><text>t</text></svg>after", "<p>after</p>\n"},
      {"<style>p{}</style>", ""},
      {"x < y & z", "<p>x &lt; y &amp; z</p>\n"},
      {"ctrl\x01" "char", "<p>ctrlchar</p>\n"},
      {"&#0; &#1;", "<p>\uFFFD </p>\n"},
      {"<b title=\"&#1;\">t</b>", "<p><b title=\"\uFFFD\">t</b></p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.markdown), c.html) << c.markdown;
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

TEST(SectionHtml, RendersTheSameOnManyThreadsAtOnce) {
  // One input that needs the table extension, strikethrough inside and outside a cell, and the
  // marker rewriting.
  const std::string markdown = "| a | b |\n|---|---|\n| ~~x~~ | y |\n\n~~gone~~ [FACT: a.rs:1]";
  const std::string expected = render(markdown);
  // Makes sure the reference output itself has strikethrough. Without this, a renderer that had
  // lost the extension would agree with itself everywhere and pass.
  ASSERT_NE(expected.find("<del>gone</del>"), std::string::npos);
  std::vector<std::thread> threads;
  std::atomic<int> differing{0};
  for (int thread = 0; thread < 8; ++thread) {
    // The lambda captures by reference, which is valid because every thread is joined before the
    // locals it uses go out of scope.
    threads.emplace_back([&] {
      for (int round = 0; round < 300; ++round) {
        // Threads only count differences, in an atomic since eight of them write to it; the
        // assertion follows on the main thread after 8 * 300 = 2400 renders.
        if (render(markdown) != expected) ++differing;
      }
    });
  }
  // Joining is required: destroying a std::thread that is still joinable ends the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
}

}  // namespace
}  // namespace lf
