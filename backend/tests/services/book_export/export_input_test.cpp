// The export input record and how a book's sections are gathered: the front end's sections, else
// full-book.md, else the chapter files.

#include "services/book_export/export_input.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

using testing::TempDir;
using testing::write_text;

// Returns the error's detail, or a marker text that equals none of the expected complaints, so a
// value accepted by mistake fails its case.
std::string complaint(const Json& value) {
  Result<BookExportInput> input = read_book_export_input(value);
  return input ? std::string("<accepted>") : input.error().detail;
}

// Fields are checked in order: the empty object lacks both, yet only "sections" is named. An array
// is read as a record by position, so its complaint is about length. Null counts as a wrong type
// and not as a missing field.
TEST(BookExportInputReader, ComplaintsNameTheFirstProblem) {
  struct Case {
    Json value;
    std::string complaint;
  };
  const Case cases[] = {
      {Json::object(), "missing field `sections`"},
      {Json{{"sections", Json::array()}}, "missing field `mermaidAssets`"},
      {Json{{"sections", nullptr}, {"mermaidAssets", Json::array()}}, "invalid type: null, expected a sequence"},
      {Json{{"sections", Json::array()}, {"mermaidAssets", Json::object()}}, "invalid type: map, expected a sequence"},
      {"text", "invalid type: string \"text\", expected struct BookExportInput"},
      {Json::array({Json::array()}), "invalid length 1, expected struct BookExportInput with 2 elements"},
      {Json{{"sections", {Json{{"title", nullptr}, {"markdown", ""}}}}, {"mermaidAssets", Json::array()}},
       "invalid type: null, expected a string"},
      {Json{{"sections", {5}}, {"mermaidAssets", Json::array()}},
       "invalid type: integer `5`, expected struct BookExportSection"},
      {Json{{"sections", Json::array()}, {"mermaidAssets", {Json{{"id", "a"}}}}}, "missing field `pngBase64`"},
      {Json{{"sections", Json::array()}, {"mermaidAssets", {true}}},
       "invalid type: boolean `true`, expected struct MermaidExportAsset"},
  };
  for (const Case& c : cases) EXPECT_EQ(complaint(c.value), c.complaint) << dump_compact(c.value);
}

TEST(BookExportInputReader, AcceptsObjectsOrPairsAndIgnoresExtraMembers) {
  // Json::array is spelled out for the asset pair because a nested brace list of pairs that begin
  // with a string would become a JSON object instead.
  Json value = {{"sections", {Json{{"title", "T"}, {"markdown", ""}, {"extra", 1}}, Json::array({"U", "body"})}},
                {"mermaidAssets", Json::array({Json::array({"flow-1", "AAAA"})})},
                {"other", nullptr}};
  Result<BookExportInput> input = read_book_export_input(value);
  ASSERT_TRUE(input) << input.error().detail;
  ASSERT_EQ(input->sections.size(), 2u);
  EXPECT_EQ(input->sections[0].title, "T");
  EXPECT_EQ(input->sections[0].markdown, "");
  EXPECT_EQ(input->sections[1].markdown, "body");
  ASSERT_EQ(input->mermaid_assets.size(), 1u);
  EXPECT_EQ(input->mermaid_assets[0].png_base64, "AAAA");
}

// The search goes line by line without parsing Markdown, so even a heading inside a code fence
// counts. The hashes need a plain space after them; a tab or a wide space does not do. Deeper
// headings are skipped, and without a match the title comes from the position passed in, here 4.
TEST(SectionTitle, FirstOneOrTwoLevelHeadingElsePosition) {
  struct Case {
    std::string markdown;
    std::string title;
  };
  const Case cases[] = {
      {"text\n# Title  \nmore", "Title"},
      {"### deep\n## Second", "Second"},
      {"#NoSpace", "第 4 节"},
      {"#\tTab", "第 4 节"},
      {"#\u3000Wide", "第 4 节"},
      {"   ## Indented ", "Indented"},
      {"```\n# in code\n```", "in code"},
  };
  for (const Case& c : cases) EXPECT_EQ(section_title_from_markdown(c.markdown, 4, export_texts("zh-CN")), c.title) << c.markdown;
}

TEST(MergedText, CutAtChapterBreaksAndNumberedAfterDroppingBlankPieces) {
  // The first two breaks give three pieces. The middle one holds only spaces, one of them the wide
  // U+3000, and is dropped. The last two comments differ in case or spacing from the exact marker,
  // so they cut nothing and stay in the text.
  auto sections = cut_merged_text(
      "one line\n<!-- chapter-break -->\n  \u3000 \n<!-- chapter-break -->\n# Word\nbody\n"
      "<!-- Chapter-break --><!--  chapter-break -->",
      export_texts("zh-CN"));
  ASSERT_EQ(sections.size(), 2u);
  // This piece has no heading, so it is named by its position; the next one takes its title from
  // "# Word".
  EXPECT_EQ(sections[0].title, "第 1 节");
  EXPECT_EQ(sections[0].markdown, "one line");
  EXPECT_EQ(sections[1].title, "Word");
  EXPECT_EQ(sections[1].markdown, "# Word\nbody\n<!-- Chapter-break --><!--  chapter-break -->");
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and sees no files from the others.
class CollectSections : public ::testing::Test {
 protected:
  std::filesystem::path book() const { return folder_ / "book"; }
  TempDir folder_;
};

// A non-null input decides alone: its sections pass through unchanged, spaces and empty Markdown
// included, and full-book.md is not used. The title still comes from meta.json, where an empty
// string is accepted as it is.
TEST_F(CollectSections, FrontEndSectionsWinAndAnEmptyListIsRefused) {
  write_text(book() / "full-book.md", "# Merged");
  write_text(book() / "meta.json", R"({"title": ""})");
  BookExportInput input{{{"  kept as is ", ""}}, {}};
  Result<ExportMaterial> material = collect_export_sections(book(), &input);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->title, "");
  ASSERT_EQ(material->sections.size(), 1u);
  EXPECT_EQ(material->sections[0].title, "  kept as is ");

  // Only a null pointer leads to the files on disk. An input without sections is refused although
  // full-book.md is there.
  BookExportInput empty;
  Result<ExportMaterial> refused = collect_export_sections(book(), &empty);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::message("没有可导出的章节内容。"));
}

TEST_F(CollectSections, MergedBookBeforeChapters) {
  // A title that is not a string is ignored, and "book" takes its place, which is also the
  // folder's name here.
  write_text(book() / "meta.json", R"({"title": 5})");
  write_text(book() / "chapters" / "01-a.md", "chapter text");
  write_text(book() / "full-book.md", "# Preface\n<!-- chapter-break -->\n## Two\n");
  Result<ExportMaterial> material = collect_export_sections(book(), nullptr);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->title, "book");
  ASSERT_EQ(material->sections.size(), 2u);
  EXPECT_EQ(material->sections[1].title, "Two");

  // The merged file holds nothing but a break, so no piece is left. The result is an error; the
  // chapter file written above is not tried instead.
  write_text(book() / "full-book.md", " <!-- chapter-break --> ");
  EXPECT_EQ(collect_export_sections(book(), nullptr).error(), AppError::message("没有可导出的章节内容。"));

  // The byte 0xFF cannot occur in UTF-8, and the failure is reported as an Io error, not as
  // missing content.
  write_text(book() / "full-book.md", "bad \xff utf-8");
  EXPECT_EQ(collect_export_sections(book(), nullptr).error().kind, AppError::Kind::Io);
}

TEST_F(CollectSections, ChaptersBecomeHeadedSections) {
  write_text(book() / "meta.json", R"({"title": "My Book"})");
  // With neither a merged book nor chapters the answer is the same refusal as for empty content.
  EXPECT_EQ(collect_export_sections(book(), nullptr).error(), AppError::message("没有可导出的章节内容。"));

  write_text(book() / "chapters" / "01-start.md", "First text\n\n");
  // The break inside this chapter starts a section of its own, so two files give three sections.
  write_text(book() / "chapters" / "02-next.md", "Second\n<!-- chapter-break -->\nextra piece");
  Result<ExportMaterial> material = collect_export_sections(book(), nullptr);
  ASSERT_TRUE(material) << material.error().detail;
  EXPECT_EQ(material->title, "My Book");
  ASSERT_EQ(material->sections.size(), 3u);
  EXPECT_EQ(material->sections[0].title, "第 1 章 01-start");
  // The number and the file's stem form a heading put before the text, and the trailing blank
  // lines are trimmed.
  EXPECT_EQ(material->sections[0].markdown, "## 第 1 章 01-start\n\nFirst text");
  EXPECT_EQ(material->sections[1].title, "第 2 章 02-next");
  // The extra piece has no heading and is numbered by its place in the whole list, not within its
  // chapter.
  EXPECT_EQ(material->sections[2].title, "第 3 节");
}

}  // namespace
}  // namespace lf
