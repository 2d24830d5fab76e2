/*
 * Checks what saving a chapter does to a book folder: the chapter file is written, then the
 * outline, metadata, state and knowledge index are brought in line with it. Some tests go through
 * the dispatcher and others call save_chapter directly to look at the files between saves. The
 * later tests cover citations, whose line ranges are moved onto whole declarations of the source
 * tree before the text is stored. Two helpers act as references, computing the expected outline
 * and the expected citations in a plainer way.
 */
#include "services/books/chapter_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "services/facts/fact_markers.h"
#include "services/facts/fact_snapping.h"
#include "services/source/source_resolution.h"
#include "services/storage/book_folder.h"
#include "services/symbols/symbol_extractor.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The id c1 is listed twice on purpose: a save may mark only the first entry. As a result c2 sits
// at index 2, which later tests rely on.
fs::path make_book(CommandHarness& commands, const Json& meta) {
  Json outline = Json::parse(R"({"chapters": [
    {"id": "c1", "order": 1, "title": "One"}, {"id": "c1", "order": 9}, {"id": "c2", "order": 2, "title": "Two"}]})");
  return commands
      .ok("save_book_outline_command",
          {{"sourcePath", "/src"}, {"meta", meta}, {"outline", outline}, {"glossary", Json::object()}})["bookPath"]
      .get<std::string>();
}

Json save_args(const fs::path& book, const std::string& id, std::uint32_t order, const std::string& title,
               const std::string& content) {
  return {{"bookPath", book.string()}, {"chapterId", id}, {"order", order}, {"title", title}, {"content", content}};
}

TEST(ChapterSaveTest, SavingWritesTheFileAndUpdatesOutlineMetadataStateAndIndex) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = make_book(commands, {{"id", "b"}, {"chapterCount", 2}});
  // An earlier completed id shows that a save appends to the list instead of replacing it.
  write_text(book / "state.json", R"({"phase": "writing", "currentChapterId": "c1", "completedChapterIds": ["c0"]})");

  Json answer = commands.ok("save_chapter_command", save_args(book, "c1", 1, "One: Start", "# One\n[FACT:a.rs:1-2]"));
  // The name is the order padded to two digits plus the title in lower case, with the colon and
  // space together becoming one hyphen.
  fs::path file = book / "chapters" / "01-one-start.md";
  EXPECT_EQ(answer.dump(), Json({{"chapterFile", file.string()}, {"chapterId", "c1"}}).dump());
  EXPECT_EQ(read_text(file), "# One\n[FACT:a.rs:1-2]");

  Json outline = Json::parse(read_text(book / "outline.json"));
  EXPECT_EQ(outline["chapters"][0]["status"], "completed");
  EXPECT_FALSE(outline["chapters"][1].contains("status"));
  EXPECT_FALSE(outline["chapters"][2].contains("status"));

  Json meta = Json::parse(read_text(book / "meta.json"));
  // The count comes from the files in the chapters folder, not from the state: two ids are
  // completed by now, but only one file exists.
  EXPECT_EQ(meta["completedChapterCount"], 1);
  EXPECT_EQ(meta["chapterCount"], 2);
  EXPECT_EQ(meta["status"], "generating");
  ASSERT_TRUE(meta["updatedAt"].is_string());
  EXPECT_TRUE(testing::is_written_time(meta["updatedAt"].get<std::string>())) << meta["updatedAt"];

  // Compared as text to pin the sorted keys, the two-space indent and the missing final newline.
  // The time is the one in meta.json, so one save stamps both files alike.
  EXPECT_EQ(read_text(book / "state.json"),
            "{\n  \"completedChapterIds\": [\n    \"c0\",\n    \"c1\"\n  ],\n  \"currentChapterId\": \"c1\",\n"
            "  \"phase\": \"writing\",\n  \"updatedAt\": " +
                meta["updatedAt"].dump() + "\n}");
  // The index is brought up to date right after the answer; the next command on the book waits for it.
  commands.ok("load_book_command", {{"bookPath", book.string()}});
  EXPECT_TRUE(fs::is_regular_file(book / "knowledge" / "fact-map.json"));

  // Saved again under a new title: a second file, the id still once, both files counted.
  commands.ok("save_chapter_command", save_args(book, "c1", 1, "One", "# One again"));
  EXPECT_EQ(read_text(book / "chapters" / "01-one.md"), "# One again");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(Json::parse(read_text(book / "state.json"))["completedChapterIds"], Json::array({"c0", "c1"}));
  EXPECT_EQ(Json::parse(read_text(book / "meta.json"))["completedChapterCount"], 2);
}

TEST(ChapterSaveTest, MissingBookAndBlankContentAreRefusedBeforeAnythingIsWritten) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir other;
  // The content is blank too, so this answer also shows that the book folder is checked before the
  // content.
  EXPECT_EQ(commands.error("save_chapter_command", save_args(other / "none", "c1", 1, "T", " ")),
            "Book path not found: " + (other / "none").string());
  fs::path book = make_book(commands, {{"id", "b"}});
  std::string outline = read_text(book / "outline.json");
  for (const char* blank : {"", " \n\t", "\u3000"}) {
    EXPECT_EQ(commands.error("save_chapter_command", save_args(book, "c1", 1, "T", blank)),
              "章节正文内容不能为空，拒绝保存空内容。");
  }
  // An empty chapters folder already exists from the outline command; is_empty would throw if it
  // did not.
  EXPECT_TRUE(fs::is_empty(book / "chapters"));
  EXPECT_EQ(read_text(book / "outline.json"), outline);
}

TEST(ChapterSaveTest, RecordFailuresAfterTheChapterIsWrittenAreReturned) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = make_book(commands, {{"id", "b"}});
  // The outline is needed only after the chapter has been written, so the error comes back while
  // the text stays on disk.
  fs::remove(book / "outline.json");
  EXPECT_EQ(commands.error("save_chapter_command", save_args(book, "c1", 1, "T", "text")),
            "IO error: No such file or directory (os error 2)");
  EXPECT_EQ(read_text(book / "chapters" / "01-t.md"), "text");

  write_text(book / "outline.json", "null");
  // A state that does not parse is never rewritten from nothing: the save is refused first.
  write_text(book / "state.json", "{broken");
  std::string refused = commands.error("save_chapter_command", save_args(book, "c2", 2, "U", "more"));
  // Only the start of the message is compared, because the parser's own details follow it. An
  // rfind from position 0 that answers 0 means "starts with".
  EXPECT_EQ(refused.rfind("Failed to parse JSON file " + (book / "state.json").string(), 0), 0u) << refused;
  EXPECT_EQ(read_text(book / "state.json"), "{broken");
  EXPECT_EQ(read_text(book / "outline.json"), "null");
  // The state is parsed before the first write, so a broken one leaves neither a chapter file nor
  // a changed outline.
  EXPECT_FALSE(fs::exists(book / "chapters" / "02-u.md"));

  fs::remove(book / "state.json");
  commands.ok("save_chapter_command", save_args(book, "c1", 1, "T", "text"));
  // An outline of null counts as an empty one: there is no entry to mark, and it is written back
  // as an empty object.
  EXPECT_EQ(read_text(book / "outline.json"), "{}");
  Json state = Json::parse(read_text(book / "state.json"));
  // A missing state file, unlike a broken one, is started afresh with this chapter as its only
  // completed id.
  EXPECT_EQ(state["completedChapterIds"], Json::array({"c1"}));
  EXPECT_EQ(state["phase"], "writing");

  // This parses, yet it is still refused, since the state's fields can only be kept in an object.
  write_text(book / "state.json", "[\"not an object\"]");
  EXPECT_EQ(commands.error("save_chapter_command", save_args(book, "c1", 1, "T", "text")),
            "Expected a JSON object in " + (book / "state.json").string());
}

// The outline as a save from the file alone writes it back.
std::string outline_as_rewritten(const std::string& text) {
  // Passes the text through the outline type and back, then sorts the keys. Text that comes out
  // unchanged is already in the form a save writes, so the tests can compare a file with its own
  // rewrite.
  return dump_pretty(sort_keys(to_json(read_book_outline(sort_keys(Json::parse(text))))));
}

TEST(ChapterSaveTest, EachSaveWritesTheOutlineASaveFromTheFileAloneWrites) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = make_book(commands, {{"id", "b"}});
  // Saves in a row, as a writing run makes them: the first, the next, one saved again.
  const ChapterToSave saves[] = {{"c1", 1, "One", "# One"}, {"c2", 2, "Two", "# Two"}, {"c1", 1, "One", "# One again"}};
  for (const ChapterToSave& chapter : saves) {
    const std::string before = read_text(book / "outline.json");
    // The expectation starts from the file as it was just before this save, so each round checks
    // one step and not the sum of all saves.
    Json expected = Json::parse(before);
    for (Json& listed : expected["chapters"]) {
      if (listed["id"] == chapter.chapter_id) {
        listed["status"] = "completed";
        // Stops at the first match because c1 is listed twice and the second entry must stay
        // unmarked.
        break;
      }
    }
    ASSERT_TRUE(save_chapter(book, chapter));
    const std::string after = read_text(book / "outline.json");
    // This compares the content whatever the key order; the next check compares the exact bytes.
    // The third save repeats c1, which is already completed, so the outline must come out with the
    // same content.
    EXPECT_EQ(sort_keys(Json::parse(after)), sort_keys(expected)) << chapter.chapter_id;
    EXPECT_EQ(after, outline_as_rewritten(after)) << chapter.chapter_id;
  }
}

TEST(ChapterSaveTest, AnOutlineAnotherWriterChangedBetweenSavesIsTheOneUpdated) {
  // What another process may do to the outline between two saves of a writing run.
  struct Between {
    const char* name;
    std::function<void(const fs::path& outline)> apply;
  };
  // Each case changes the outline after a first save. A second save working from a remembered copy
  // would write the old titles back and lose the change.
  const std::vector<Between> cases = {
      {"rewritten whole", [](const fs::path& outline) {
         Json value = Json::parse(read_text(outline));
         value["chapters"][2]["title"] = "Deux";
         value["chapters"][2]["keyFiles"] = {"b.rs"};
         write_text(outline, value.dump(2));
       }},
      // Same size, same inode, the old time put back: its stamp says nothing changed.
      {"edited in place with its stamp put back", [](const fs::path& outline) {
         // Taken before the file is read, so the access time put back later is the old one as
         // well.
         struct stat before {};
         ASSERT_EQ(::lstat(outline.c_str(), &before), 0);
         std::string text = read_text(outline);
         const std::size_t at = text.find("\"Two\"");
         ASSERT_NE(at, std::string::npos);
         // Both titles take five bytes with their quotes, which keeps the file size the same.
         text.replace(at, 5, "\"Six\"");
         // Mode "r+" writes over the existing bytes without truncating or replacing the file, so
         // the inode stays the same.
         std::FILE* file = std::fopen(outline.c_str(), "r+");
         ASSERT_TRUE(file);
         std::fputs(text.c_str(), file);
         std::fclose(file);
         // Access time first, then modification time, as utimensat expects. With size, inode and
         // times all equal, only the content can reveal the edit.
         timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, outline.c_str(), times, 0), 0);
       }},
  };
  for (const Between& between : cases) {
    SCOPED_TRACE(between.name);
    IsolatedHome home;
    CommandHarness commands;
    fs::path book = make_book(commands, {{"id", "b"}});
    // The first save gives the code a chance to remember the outline before the other writer steps
    // in.
    ASSERT_TRUE(save_chapter(book, {"c1", 1, "One", "# One"}));
    between.apply(book / "outline.json");
    Json changed = Json::parse(read_text(book / "outline.json"));

    ASSERT_TRUE(save_chapter(book, {"c2", 2, "Two", "# Two"}));
    // Starting from the other writer's version, the only difference the save may add is the status
    // of c2.
    changed["chapters"][2]["status"] = "completed";
    const std::string after = read_text(book / "outline.json");
    EXPECT_EQ(sort_keys(Json::parse(after)), sort_keys(changed));
    EXPECT_EQ(after, outline_as_rewritten(after));
    // The index follows the outline as it is now.
    const std::string file_index = read_text(book / "knowledge" / "file-index.json");
    // Only the first case adds keyFiles, so b.rs must be in the index there and absent in the
    // second case.
    EXPECT_EQ(file_index.find("b.rs") != std::string::npos, changed["chapters"][2].contains("keyFiles")) << file_index;
  }
}


}  // namespace
}  // namespace lf

namespace lf {
namespace {

// The numbers only say how many lines are made, last - first + 1, and let a caller show where they
// fall in the file. The text itself is the same on each line.
std::string numbered_lines(int first, int last, const std::string& text) {
  std::string out;
  for (int line = first; line <= last; ++line) out += text + "\n";
  return out;
}

TEST(ChapterSaveTest, CitationsMoveOntoNearbyDeclarationsOfFilesInsideTheTree) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source, outside;
  write_text(source / "hundred.txt", numbered_lines(1, 100, "x"));
  // By line: the struct covers 10 to 22 and the method inside it 14 to 19.
  write_text(source / "decl.rs", numbered_lines(1, 9, "// c") + "struct Outer {\n" +
                                     numbered_lines(11, 13, "    // c") + "    fn inner() {\n" +
                                     numbered_lines(15, 18, "        work();") + "    }\n" +
                                     numbered_lines(20, 21, "    // c") + "}\n");
  write_text(source / "ties.rs", numbered_lines(1, 9, "// c") + "fn a() {\n" + numbered_lines(11, 13, "    a();") +
                                     "}\n// between\nfn b() {\n" + numbered_lines(17, 19, "    b();") + "}\n");
  write_text(source / "docs" / "deep.txt", "one\ntwo\nthree\n");
  write_text(outside / "linked.rs", "fn far() {}\n");
  // The link sits in the tree but its target does not, so a citation of it must not be resolved.
  fs::create_symlink(outside / "linked.rs", source / "linked.rs");
  write_text(source / "latin1.rs", "fn caf\xE9() {}\n");
  // Two files share a name, so a citation by bare name is ambiguous and has to stay as written.
  write_text(source / "a" / "dup.rs", "fn d() {}\n");
  write_text(source / "b" / "dup.rs", "fn d() {}\n");

  std::string written =
      "A [FACT:hundred.txt:0-3] B [FACT:hundred.txt:95-108] C [FACT:hundred.txt:95-111]\n"
      "D [FACT:decl.rs:12-20] E [FACT:ties.rs:15] F [FACT:ties.rs:15]\n"
      "G [FACT:deep.txt:2-3] H [FACT:linked.rs:0-1] I [FACT:latin1.rs:0-1] J [FACT:dup.rs:0-1] K [fact:ties.rs:15]";
  fs::path book = make_book(commands, {{"id", "b"}, {"sourcePath", source.path().string()}});
  commands.ok("save_chapter_command", save_args(book, "c1", 1, "T", written));
  EXPECT_EQ(read_text(book / "chapters" / "01-t.md"),
            "A [FACT:hundred.txt:1-3] B [FACT:hundred.txt:95-100] C [FACT:hundred.txt:95-111]\n"
            // 12-20 is the struct's (it holds every cited line), not the nearer method's (6 of 9); a
            // line between two functions belongs to neither and stays as written.
            "D [FACT:decl.rs:10-22] E [FACT:ties.rs:15] F [FACT:ties.rs:15]\n"
            "G [FACT:docs/deep.txt:2-3] H [FACT:linked.rs:0-1] I [FACT:latin1.rs:0-1] J [FACT:dup.rs:0-1] "
            "K [fact:ties.rs:15]");

  // This book's metadata names no source folder, so there is nothing to resolve against and the
  // text is stored unchanged.
  fs::path unsourced = make_book(commands, {{"id", "u"}});
  commands.ok("save_chapter_command", save_args(unsourced, "c1", 1, "T", written));
  EXPECT_EQ(read_text(unsourced / "chapters" / "01-t.md"), written);
}

TEST(ChapterSaveTest, SnappingKeepsEveryCitedLineOfPythonAndTypeScriptSources) {
  TempDir source;
  // The docstring uses the words "class" and "function" in prose, which must not be taken for
  // declarations; citation C covers exactly those lines and stays put.
  write_text(source / "pkg" / "blueprints.py",
             "\"\"\"Blueprints.\n"
             "\n"
             "The class is a group of views; call this function to register them later.\n"
             "\"\"\"\n"
             "\n"
             "def register(app):\n"   // 6
             "    options = {\n"
             "        \"a\": 1,\n"
             "    }\n"                 // 9: formerly the end of register
             "    app.options = options\n"
             "    return app\n"        // 11
             "\n"
             "\n"
             "def later():\n"         // 14
             "    pass\n");
  write_text(source / "src" / "page.ts",
             "import { x } from \"y\";\n"
             "\n"
             "export const page = `\n"  // 3
             "  <style>\n"
             "    body { margin: 0; }\n"  // 5: formerly the end of page
             "  </style>\n"
             "`;\n"                       // 7
             "export type Id = string;\n"  // 8
             "export function find(id: Id) {\n"
             "  const found = lookup(id);\n"
             "  if (!found) {\n"
             "    throw new Error(\"missing\");\n"
             "  }\n"
             "  return found;\n"
             "}\n");  // 15

  // B starts one line inside register and grows from 7-11 to 6-11. F lies within the template
  // string and grows from 4-6 to 3-7. E begins on the one-line type and ends a line short of the
  // function's closing brace, so it becomes 8-15.
  const std::string written =
      "A [FACT:pkg/blueprints.py:6-11] B [FACT:pkg/blueprints.py:7-11] C [FACT:pkg/blueprints.py:1-4]\n"
      "D [FACT:src/page.ts:3-7] E [FACT:src/page.ts:8-14] F [FACT:src/page.ts:4-6]";
  const std::string snapped = snap_chapter_citations(written, source.path());
  EXPECT_EQ(snapped,
            "A [FACT:pkg/blueprints.py:6-11] B [FACT:pkg/blueprints.py:6-11] C [FACT:pkg/blueprints.py:1-4]\n"
            // The one-line type stays in and the function below it comes in whole.
            "D [FACT:src/page.ts:3-7] E [FACT:src/page.ts:8-15] F [FACT:src/page.ts:3-7]");

  std::vector<FactMarker> before = parse_fact_markers(written);
  std::vector<FactMarker> after = parse_fact_markers(snapped);
  ASSERT_EQ(before.size(), after.size());
  // For these citations a range may only widen, so no cited line is lost. This does not hold for a
  // range that runs past the end of its file, which can be shortened.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_LE(after[i].start_line, before[i].start_line) << before[i].raw;
    EXPECT_GE(after[i].end_line, before[i].end_line) << before[i].raw;
  }
}

// The rewrite as one replacement per citation, every copy of its marker at a time: the meaning the
// one-pass rewrite must keep.
std::string snap_one_citation_at_a_time(std::string_view content, const fs::path& source) {
  // The markers are read from the original content while the replacements go into this copy, so
  // the loop is not disturbed by its own edits.
  std::string text(content);
  for (const FactMarker& citation : parse_fact_markers(content)) {
    Result<ResolvedSourceFile> resolved = resolve_source_file(source, citation.path);
    if (!resolved) continue;
    Result<std::string> bytes = read_file_bytes(resolved->file);
    if (!bytes || !is_valid_utf8(*bytes)) continue;
    LineRange range =
        snap_fact_range(citation.start_line, citation.end_line, count_lines(*bytes), extract_file_symbols(resolved->file, *bytes));
    bool moved = range.start_line != citation.start_line || range.end_line != citation.end_line;
    // A range that did not move still needs a rewrite when the file was found under a fuller path
    // than the one cited.
    if (!moved && resolved->relative_path == citation.path) continue;
    std::string replacement = "[FACT:" + resolved->relative_path + ":" + std::to_string(range.start_line) + "-" +
                              std::to_string(range.end_line) + "]";
    // Replaces all copies of the marker at once; when the loop reaches a repeat of it, that text
    // is usually gone and nothing more happens.
    if (replacement != citation.raw) text = replace_all(text, citation.raw, replacement);
  }
  return text;
}

TEST(ChapterSaveTest, ManyCitationsAreRewrittenInOnePassAsIfOneAtATime) {
  TempDir source;
  std::string functions;
  // Each function takes five lines with the blank one after it, so f0 covers 1 to 4, f1 covers 6
  // to 9, and every fifth line belongs to no function. Twenty of them make 100 lines.
  for (int f = 0; f < 20; ++f) functions += "fn f" + std::to_string(f) + "() {\n    work();\n    more();\n}\n\n";
  for (int i = 0; i < 12; ++i) write_text(source / ("src/m" + std::to_string(i) + ".rs"), functions);
  write_text(source / "deep/only/here.rs", functions);
  write_text(source / "latin1.rs", "fn caf\xE9() {}\n");

  // Citations of every kind, many repeated: snapped, already exact, found by name, unresolved,
  // lower-case openings, a nested opening, a path with spaces and a reversed range.
  std::string chapter;
  for (int i = 0; i < 3000; ++i) {
    // Runs from 1 to 97, so even line + 3 stays within the 100 lines of a file.
    const int line = i % 97 + 1;
    switch (i % 9) {
      case 0: chapter += "[FACT:src/m" + std::to_string(i % 12) + ".rs:" + std::to_string(line) + "-" + std::to_string(line + 1) + "]"; break;
      case 1: chapter += "[FACT:src/m1.rs:1-4]"; break;
      case 2: chapter += "[FACT:here.rs:" + std::to_string(line) + "]"; break;
      case 3: chapter += "[FACT:missing.rs:" + std::to_string(line) + "]"; break;
      case 4: chapter += "[fact:src/m2.rs:" + std::to_string(line) + "]"; break;
      case 5: chapter += "[FACT:broken [FACT:src/m3.rs:7-8]"; break;
      case 6: chapter += "[FACT: src/m4.rs : L" + std::to_string(line + 3) + "-L" + std::to_string(line) + " ]"; break;
      case 7: chapter += "[FACT:latin1.rs:1]"; break;
      default: chapter += "[FACT:./src/m5.rs#" + std::to_string(line) + "]"; break;
    }
    chapter += i % 5 == 0 ? "\n\n" : " claim ";
  }
  const std::string snapped = snap_chapter_citations(chapter, source.path());
  // Guards the comparison below, which would also hold if neither rewrite changed anything.
  EXPECT_NE(snapped, chapter);
  EXPECT_EQ(snapped, snap_one_citation_at_a_time(chapter, source.path()));
  // Snapping what is snapped changes nothing.
  EXPECT_EQ(snap_chapter_citations(snapped, source.path()), snapped);
}

}  // namespace
}  // namespace lf
