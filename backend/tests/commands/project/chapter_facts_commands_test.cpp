// validate_chapter_facts_command as the writing pipeline calls it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Each test writes its source files below root_ and passes the chapter as text, so no book is
// needed on disk.
class ChapterFactsTest : public ::testing::Test {
 protected:
  Json validate(const std::string& markdown) {
    return harness_.ok("validate_chapter_facts_command",
                       Json{{"sourcePath", root_.path().string()}, {"chapterMarkdown", markdown}});
  }
  testing::TempDir root_;
  testing::CommandHarness harness_;
};

std::string numbered_lines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

TEST_F(ChapterFactsTest, ResolvesValidMarkersAndReportsMissingFiles) {
  testing::write_text(root_ / "src/main.rs", "a\nb\nc\n");
  // The lines are written backwards and come out as 1-2, and the path loses its "./" and
  // backslash. The raw text keeps the author's spelling, with only the word "fact" put in
  // capitals.
  Json answer = validate("A [fact: ./src\\main.rs#L2-L1] B [FACT:nope.rs:1] C");
  EXPECT_EQ(dump_compact(answer),
            R"J({"valid":[{"path":"src/main.rs","startLine":1,"endLine":2,"raw":"[FACT: ./src\\main.rs#L2-L1]"}],)J"
            R"J("invalid":[{"marker":{"path":"nope.rs","startLine":1,"endLine":1,"raw":"[FACT:nope.rs:1]"},)J"
            R"J("reason":"文件不存在","reasonCode":"fileMissing"}]})J");
}

TEST_F(ChapterFactsTest, ToleratesEndsJustPastTheFile) {
  testing::write_text(root_ / "f.txt", numbered_lines(100));
  Json answer = validate("[FACT:f.txt:95-108] [FACT:f.txt:95-111] [FACT:f.txt:0-3]");
  EXPECT_EQ(dump_compact(answer["valid"]),
            R"J([{"path":"f.txt","startLine":95,"endLine":100,"raw":"[FACT:f.txt:95-108]"},)J"
            R"J({"path":"f.txt","startLine":1,"endLine":3,"raw":"[FACT:f.txt:0-3]"}])J");
  // The reason text contains a bracket followed by a quote, which would end a plain raw string
  // early; the J delimiter prevents that.
  EXPECT_EQ(dump_compact(answer["invalid"]),
            R"J([{"marker":{"path":"f.txt","startLine":95,"endLine":111,"raw":"[FACT:f.txt:95-111]"},)J"
            R"J("reason":"行号超出范围 (文件共 100 行)","reasonCode":"lineOutOfRange","lineCount":100}])J");
}

TEST_F(ChapterFactsTest, SnapsOntoTheClosestDeclaration) {
  std::string text = numbered_lines(9);
  text += "class Store {\n";              // 10
  text += "  save(item) {\n";            // 11
  for (int line = 12; line <= 18; ++line) text += "    step();\n";
  text += "  }\n";                         // 19
  text += "}\n";                           // 20
  text += numbered_lines(10);
  testing::write_text(root_ / "web/store.ts", text);
  Json answer = validate("[FACT:store.ts:12-18] and again [FACT:store.ts:12-18]");
  // The bare file name is found by search; the entry names the full path; repeats stay separate.
  ASSERT_EQ(answer["valid"].size(), 2u);
  for (const Json& marker : answer["valid"]) {
    EXPECT_EQ(dump_compact(marker), R"J({"path":"web/store.ts","startLine":11,"endLine":19,"raw":"[FACT:store.ts:12-18]"})J");
  }
}

TEST_F(ChapterFactsTest, ProseAndDataKeepTheirCitedLines) {
  // A line of prose that the textual rules would read as a declaration ("interface that").
  const std::string prose = "# Title\n\nIntro line.\n\n\nIt offers a simple interface that hides the protocol.\n\nMore.\n";
  testing::write_text(root_ / "README.md", prose);
  testing::write_text(root_ / "src/notes.rs", prose);
  Json answer = validate("[FACT:README.md:1-3] [FACT:src/notes.rs:1-3] [FACT:README.md:6]");
  ASSERT_EQ(answer["valid"].size(), 3u);
  EXPECT_EQ(answer["valid"][0]["startLine"], 1);
  EXPECT_EQ(answer["valid"][0]["endLine"], 3);
  EXPECT_EQ(answer["valid"][2]["startLine"], 6);
  // The same text in a Rust file does declare something there, and that one-line declaration is
  // still no reason to move lines 1-3 onto it.
  EXPECT_EQ(answer["valid"][1]["startLine"], 1);
  EXPECT_EQ(answer["valid"][1]["endLine"], 3);
}

TEST_F(ChapterFactsTest, InvalidEntriesShowTheMarkerAsParsed) {
  testing::write_text(root_ / "empty.rs", "");
  // The same bare name in two folders leaves the search without a single answer, so the marker
  // counts as missing and neither file is picked.
  testing::write_text(root_ / "a/dup.rs", "x\n");
  testing::write_text(root_ / "b/dup.rs", "x\n");
  // The file lies next to the root folder, not in it. Its name includes the root's own name, so
  // that tests running side by side do not share it.
  fs::path outside = root_.path().parent_path() / ("outside-" + root_.path().filename().string() + ".rs");
  testing::write_text(outside, "secret\n");
  fs::create_symlink(outside, root_ / "link.rs");
  // Opening a pipe for reading waits until something writes to it. The command has to notice that
  // this is no regular file before it opens it, or the test would hang.
  ASSERT_EQ(::mkfifo((root_ / "pipe.rs").c_str(), 0600), 0);

  Json answer = validate(
      "[fact:empty.rs:0-2] [FACT:dup.rs:1] [FACT:../" + outside.filename().string() +
      ":1] [FACT:link.rs:1] [FACT:pipe.rs:1] [FACT:" + outside.string() + ":1]");
  // The temporary folder does not cover this file, so it is removed by hand, before the checks,
  // since a failing ASSERT leaves the test at once.
  fs::remove(outside);
  EXPECT_TRUE(answer["valid"].empty());
  ASSERT_EQ(answer["invalid"].size(), 6u);
  // Start 0 is checked as line 1 but shown as written; an empty file has 0 lines.
  EXPECT_EQ(dump_compact(answer["invalid"][0]),
            R"J({"marker":{"path":"empty.rs","startLine":0,"endLine":2,"raw":"[FACT:empty.rs:0-2]"},)J"
            R"J("reason":"行号超出范围 (文件共 0 行)","reasonCode":"lineOutOfRange","lineCount":0})J");
  for (std::size_t i = 1; i < 6; ++i) {
    // Paths that lead outside the root get the same answer as files that do not exist, whether by
    // "..", by a link or by an absolute path.
    EXPECT_EQ(answer["invalid"][i]["reason"], "文件不存在") << answer["invalid"][i]["marker"]["raw"];
    EXPECT_EQ(answer["invalid"][i]["reasonCode"], "fileMissing") << answer["invalid"][i]["marker"]["raw"];
  }
}

TEST_F(ChapterFactsTest, AMissingSourceFolderMakesEveryMarkerInvalid) {
  // The missing folder is not an error of the command: each marker is reported as a missing file.
  Json answer = harness_.ok("validate_chapter_facts_command",
                            Json{{"sourcePath", (root_ / "missing").string()}, {"chapterMarkdown", "[FACT:a.rs:1]"}});
  EXPECT_EQ(dump_compact(answer),
            R"J({"valid":[],"invalid":[{"marker":{"path":"a.rs","startLine":1,"endLine":1,"raw":"[FACT:a.rs:1]"},)J"
            R"J("reason":"文件不存在","reasonCode":"fileMissing"}]})J");
  // Without markers both lists are still present, just empty.
  EXPECT_EQ(dump_compact(harness_.ok("validate_chapter_facts_command",
                                     Json{{"sourcePath", root_.path().string()}, {"chapterMarkdown", "no markers"}})),
            R"J({"valid":[],"invalid":[]})J");
  // Leaving out chapterMarkdown is an error, unlike a chapter without markers. Only the presence
  // of a message is checked, not its wording.
  EXPECT_NE(harness_.error("validate_chapter_facts_command", Json{{"sourcePath", root_.path().string()}}), "");
}

}  // namespace
}  // namespace lf
