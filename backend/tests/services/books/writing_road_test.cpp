// The writing road of a book through the dispatcher, on a fresh home and a three-file source tree:
// outline, two chapter saves (with citations snapped onto declarations), the phase "done" and the
// merge, checked against the expected files.

#include <gtest/gtest.h>

#include <regex>

#include "core/text.h"
#include "core/time.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr const char* kMainRs = R"(use std::io;

pub fn main() {
    let config = load();
    run(config);
}

pub fn run(config: Config) {
    println!("{}", config.name);
}
)";

constexpr const char* kConfigRs = R"(pub struct Config {
    pub name: String,
}

pub fn load() -> Config {
    Config { name: String::from("demo") }
}
)";

// Three lines and no declarations, so citations into this file have nothing to snap onto and never
// show up in the book links.
constexpr const char* kReadme = "# Demo\n\nA demo project.\n";

// Chapter 1: a bare file name found by the name search, and a range moved onto a struct.
constexpr const char* kChapterOne = R"(# Setup

The program starts in main [FACT:main.rs:4-5] and loads settings.

Settings live in a struct [FACT:src/config.rs:1-2].)";

// Chapter 2: an exact citation written with a blank, line 0, a range far past the end of the file
// and a lower-case opening.
constexpr const char* kChapterTwo = R"(Running happens in run [FACT: src/main.rs:8-10], which is already exact.

Line zero [FACT:README.md:0-2] is raised to one. Far away [FACT:README.md:2-40] stays. Lower case [fact:src/config.rs:5-6] is found but never rewritten.
)";

// main.rs:4-5 lies inside main, so it gains its folder and widens to 3-6; config.rs:1-2 lies
// inside the struct and widens to 1-3. The rest of the text is unchanged.
constexpr const char* kExpectedChapterOne = R"(# Setup

The program starts in main [FACT:src/main.rs:3-6] and loads settings.

Settings live in a struct [FACT:src/config.rs:1-3].)";

// Only the 0-2 range differs from the input. The blank after "FACT:" survives because an exact
// citation is not rewritten, and 2-40 is not cut to the three lines of the file.
constexpr const char* kExpectedChapterTwo = R"(Running happens in run [FACT: src/main.rs:8-10], which is already exact.

Line zero [FACT:README.md:1-2] is raised to one. Far away [FACT:README.md:2-40] stays. Lower case [fact:src/config.rs:5-6] is found but never rewritten.
)";

// The page sends neither completedChapterCount, status nor the two timestamps; they are filled in
// by the time the road ends. The placeholders in angle brackets stand where normalized() and the
// tree hash replacement put them.
constexpr const char* kExpectedMeta = R"({
  "chapterCount": 2,
  "completedChapterCount": 2,
  "createdAt": "<time>",
  "id": "b1",
  "projectName": "demo",
  "sourceHash": "<tree hash>",
  "sourcePath": "<source>",
  "status": "completed",
  "title": "Demo Guide",
  "updatedAt": "<time>",
  "version": 1
})";

constexpr const char* kExpectedState = R"({
  "bookId": "b1",
  "completedChapterIds": [
    "c1",
    "c2"
  ],
  "failedChapterIds": [],
  "phase": "done"
})";

// Facts are numbered per chapter from 1, in the order of their citations. The heading counts as a
// block, so the first paragraph of chapter 1 is c1#block-2. A snippet is the paragraph without the
// fact's own citation, which leaves two blanks in a row, while other citations in it stay. The
// lower-case citation is still a fact, c2-fact-4, but carries no paragraphId or contextSnippet.
constexpr const char* kExpectedFactMap = R"({
  "facts": [
    {
      "id": "c1-fact-1",
      "chapterId": "c1",
      "chapterTitle": "Setup",
      "filePath": "src/main.rs",
      "startLine": 3,
      "endLine": 6,
      "paragraphId": "c1#block-2",
      "contextSnippet": "The program starts in main  and loads settings."
    },
    {
      "id": "c1-fact-2",
      "chapterId": "c1",
      "chapterTitle": "Setup",
      "filePath": "src/config.rs",
      "startLine": 1,
      "endLine": 3,
      "paragraphId": "c1#block-3",
      "contextSnippet": "Settings live in a struct ."
    },
    {
      "id": "c2-fact-1",
      "chapterId": "c2",
      "chapterTitle": "Running",
      "filePath": "src/main.rs",
      "startLine": 8,
      "endLine": 10,
      "paragraphId": "c2#block-1",
      "contextSnippet": "Running happens in run , which is already exact."
    },
    {
      "id": "c2-fact-2",
      "chapterId": "c2",
      "chapterTitle": "Running",
      "filePath": "README.md",
      "startLine": 1,
      "endLine": 2,
      "paragraphId": "c2#block-2",
      "contextSnippet": "Line zero  is raised to one. Far away [FACT:README.md:2-40] stays. Lower case [fact:src/config.rs:5-6] is found but never rewritten."
    },
    {
      "id": "c2-fact-3",
      "chapterId": "c2",
      "chapterTitle": "Running",
      "filePath": "README.md",
      "startLine": 2,
      "endLine": 40,
      "paragraphId": "c2#block-2",
      "contextSnippet": "Line zero [FACT:README.md:1-2] is raised to one. Far away  stays. Lower case [fact:src/config.rs:5-6] is found but never rewritten."
    },
    {
      "id": "c2-fact-4",
      "chapterId": "c2",
      "chapterTitle": "Running",
      "filePath": "src/config.rs",
      "startLine": 5,
      "endLine": 6
    }
  ]
})";

// Entries come by file path and then by start line. README.md gives no symbols, so four entries
// cover the two Rust files.
constexpr const char* kExpectedSymbolIndex = R"({
  "symbols": [
    {
      "filePath": "src/config.rs",
      "name": "Config",
      "kind": "struct",
      "startLine": 1,
      "endLine": 3
    },
    {
      "filePath": "src/config.rs",
      "name": "load",
      "kind": "function",
      "startLine": 5,
      "endLine": 7
    },
    {
      "filePath": "src/main.rs",
      "name": "main",
      "kind": "function",
      "startLine": 3,
      "endLine": 6
    },
    {
      "filePath": "src/main.rs",
      "name": "run",
      "kind": "function",
      "startLine": 8,
      "endLine": 10
    }
  ]
})";

// The newline at the end of a file does not add a line: the README counts 3, not 4.
constexpr const char* kExpectedFileIndex = R"({
  "files": [
    {
      "path": "README.md",
      "lineCount": 3,
      "language": "markdown"
    },
    {
      "path": "src/config.rs",
      "lineCount": 7,
      "language": "rust"
    },
    {
      "path": "src/main.rs",
      "lineCount": 10,
      "language": "rust"
    }
  ]
})";

constexpr const char* kExpectedBookLinks = R"({
  "links": [
    {
      "filePath": "src/config.rs",
      "name": "Config",
      "kind": "struct",
      "startLine": 1,
      "endLine": 3,
      "chapterIds": [
        "c1"
      ],
      "factIds": [
        "c1-fact-2"
      ]
    },
    {
      "filePath": "src/config.rs",
      "name": "load",
      "kind": "function",
      "startLine": 5,
      "endLine": 7,
      "chapterIds": [
        "c2"
      ],
      "factIds": [
        "c2-fact-4"
      ]
    },
    {
      "filePath": "src/main.rs",
      "name": "main",
      "kind": "function",
      "startLine": 3,
      "endLine": 6,
      "chapterIds": [
        "c1"
      ],
      "factIds": [
        "c1-fact-1"
      ]
    },
    {
      "filePath": "src/main.rs",
      "name": "run",
      "kind": "function",
      "startLine": 8,
      "endLine": 10,
      "chapterIds": [
        "c2"
      ],
      "factIds": [
        "c2-fact-1"
      ]
    }
  ]
})";

// The counts have to agree with the three lists above: 2 + 4 facts, 4 symbols and 3 files.
constexpr const char* kExpectedKnowledgeMeta = R"({
  "version": 1,
  "sourceHash": "<tree hash>",
  "lastBuiltAt": "<time>",
  "factCount": 6,
  "symbolCount": 4,
  "fileCount": 3
})";

// The file name is the title in lower case with a hyphen for the blank, followed by the date that
// normalized() replaces.
constexpr const char* kExpectedIndex = R"([
  {
    "fileName": "demo-guide_<date>.md",
    "id": "b1",
    "sourceHash": "<tree hash>",
    "title": "Demo Guide",
    "updatedAt": "<time>"
  }
])";

// Parts are joined by a chapter break with a blank line on each side. The preface and the glossary
// appear trimmed, and the empty prerequisites appendix leaves no part and no extra break. Chapter
// text goes in as saved: chapter 2 ends with its own newline, so three newlines stand before the
// next break. Each chapter also gets a numbered heading, even though chapter 1 already opens with
// one.
std::string expected_full_book() {
  return std::string("Intro\n\n<!-- chapter-break -->\n\n## 第 1 章 Setup\n\n") + kExpectedChapterOne +
         "\n\n<!-- chapter-break -->\n\n## 第 2 章 Running\n\n" + kExpectedChapterTwo +
         "\n\n<!-- chapter-break -->\n\nTerms\n\n<!-- chapter-break -->\n\nAbout";
}

// Picks the digits out of the RFC 3339 text, so 2031-04-05T... becomes 20310405. It uses the same
// clock function as the timestamps rather than a separate local date.
std::string today() {
  std::string now = now_rfc3339();
  return now.substr(0, 4) + now.substr(5, 2) + now.substr(8, 2);
}

// The file's text with the variable parts named: timestamps, the source folder and today's date.
std::string normalized(const fs::path& file, const fs::path& source) {
  // Only a +00:00 offset matches, with or without a fraction. A timestamp in another form stays in
  // the text and makes the comparison fail.
  static const std::regex timestamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?\+00:00)");
  std::string text = std::regex_replace(read_text(file), timestamp, "<time>");
  text = replace_all(text, source.string(), "<source>");
  // The date is replaced only between "_" and ".md", so the same eight digits elsewhere in a file
  // stay visible to the comparison.
  return replace_all(text, "_" + today() + ".md", "_<date>.md");
}

TEST(WritingRoadTest, OutlineChaptersDoneAndMergeGiveTheExpectedFiles) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  write_text(source / "src" / "main.rs", kMainRs);
  write_text(source / "src" / "config.rs", kConfigRs);
  write_text(source / "README.md", kReadme);

  // "h1" is the hash as the page knows it. The checks further down expect the stored book to carry
  // a different one.
  Json meta = {
      {"id", "b1"},         {"title", "Demo Guide"}, {"projectName", "demo"}, {"sourcePath", source.path().string()},
      {"sourceHash", "h1"}, {"version", 1},          {"chapterCount", 2}};
  // The key files are deliberately spelled with "./" and with a backslash, so the outline is saved
  // with paths that are not in plain form.
  Json outline = Json::parse(R"({"bookTitle": "Demo Guide", "chapters": [
    {"id": "c1", "order": 1, "title": "Setup", "keyFiles": ["src/main.rs", "./src/config.rs"]},
    {"id": "c2", "order": 2, "title": "Running", "keyFiles": ["src\\main.rs"]}]})");
  // The reply's bookPath is the handle for the rest of the test: the chapter saves, the state
  // update and the merge all take it.
  fs::path book = commands
                      .ok("save_book_outline_command", {{"sourcePath", source.path().string()},
                                                        {"meta", meta},
                                                        {"outline", outline},
                                                        {"glossary", {{"terms", Json::array()}}}})["bookPath"]
                      .get<std::string>();

  commands.ok(
      "save_chapter_command",
      {{"bookPath", book.string()}, {"chapterId", "c1"}, {"order", 1}, {"title", "Setup"}, {"content", kChapterOne}});
  commands.ok(
      "save_chapter_command",
      {{"bookPath", book.string()}, {"chapterId", "c2"}, {"order", 2}, {"title", "Running"}, {"content", kChapterTwo}});
  // Citations are already rewritten when the save returns, before the phase changes or anything is
  // merged. The file name is the two-digit order and the lower-case title.
  EXPECT_EQ(read_text(book / "chapters" / "01-setup.md"), kExpectedChapterOne);
  EXPECT_EQ(read_text(book / "chapters" / "02-running.md"), kExpectedChapterTwo);

  // Both chapters are listed as completed. The expected meta.json shows the matching outcome, a
  // completed count of 2 and the status "completed".
  Json state = {
      {"bookId", "b1"}, {"phase", "done"}, {"completedChapterIds", {"c1", "c2"}}, {"failedChapterIds", Json::array()}};
  commands.ok("update_generation_state_command", {{"bookPath", book.string()}, {"state", state}});
  // The blanks around "Intro", the empty appendix and the newline after "Terms" are there to
  // exercise the trimming and skipping that expected_full_book() spells out.
  Json merged = commands.ok("merge_full_book_command", {{"bookPath", book.string()},
                                                        {"prefaceMd", "  Intro  "},
                                                        {"prerequisitesAppendixMd", ""},
                                                        {"glossaryAppendixMd", "Terms\n"},
                                                        {"aboutProjectMd", "About"},
                                                        {"readingPath", {"preface", "c1", "c2", "glossary", "about"}}});
  // The reading path has five entries, but chapterCount covers only the two chapters, not the
  // preface, glossary or about part.
  EXPECT_EQ(merged.dump(), Json({{"fullBookPath", (book / "full-book.md").string()}, {"chapterCount", 2}}).dump());

  // The book stores the change check's fingerprint of the tree it was made from, not the page's "h1";
  // the files that copy it (the knowledge index, the published index) carry the same.
  const std::string tree_hash = Json::parse(read_text(book / "meta.json"))["sourceHash"].get<std::string>();
  // A SHA-256 digest in hex has 64 digits, so this also shows that "h1" was not kept. It guards
  // the replacement below as well, which needs a real digest to search for.
  EXPECT_EQ(tree_hash.size(), 64u);
  // Used only for the files that hold the hash. The digest comes from meta.json itself, so the
  // other files match the expected text only if they carry the very same value.
  auto with_tree_hash = [&](const fs::path& file) { return replace_all(normalized(file, source.path()), tree_hash, "<tree hash>"); };
  EXPECT_EQ(with_tree_hash(book / "meta.json"), kExpectedMeta);
  EXPECT_EQ(normalized(book / "state.json", source.path()), kExpectedState);
  EXPECT_EQ(read_text(book / "full-book.md"), expected_full_book());
  fs::path knowledge = book / "knowledge";
  EXPECT_EQ(read_text(knowledge / "fact-map.json"), kExpectedFactMap);
  EXPECT_EQ(read_text(knowledge / "symbol-index.json"), kExpectedSymbolIndex);
  EXPECT_EQ(read_text(knowledge / "file-index.json"), kExpectedFileIndex);
  EXPECT_EQ(read_text(knowledge / "book-links.json"), kExpectedBookLinks);
  EXPECT_EQ(with_tree_hash(knowledge / "meta.json"), kExpectedKnowledgeMeta);

  // The published copy lands inside the source tree, in a folder whose name starts with a dot. The
  // fingerprint leaves hidden entries out, so publishing does not change the hash of the tree.
  fs::path published = source / ".lanternfly" / "books";
  EXPECT_EQ(read_text(published / ("demo-guide_" + today() + ".md")), expected_full_book());
  EXPECT_EQ(with_tree_hash(published / "index.json"), kExpectedIndex);
  // The merge also records the reading path in the outline, which was saved without one.
  EXPECT_EQ(Json::parse(read_text(book / "outline.json"))["readingPath"],
            Json::array({"preface", "c1", "c2", "glossary", "about"}));
}

}  // namespace
}  // namespace lf
