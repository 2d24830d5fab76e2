/*
 * Runs the building of a book's knowledge index against real temporary folders: key files and
 * chapter citations go in, and the JSON files in the book's knowledge folder are compared. The
 * first tests go through the application's commands and cover file handling, errors and the
 * linking of facts to symbols. The later ones save chapters and check that an update reusing
 * stored results gives the same files as a build with nothing to reuse. That reuse hangs on file
 * stamps, so these tests age files, put old times back and move whole books to control what a
 * build may take over.
 */
#include "services/knowledge/knowledge_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>

#include "core/time.h"
#include "services/books/chapter_save.h"
#include "services/storage/chapter_files.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Seven lines: alpha spans 1 to 3 and Beta 5 to 7. The tests rely on these numbers.
constexpr const char* kRustFile = "pub fn alpha() {\n    one();\n}\n\npub struct Beta {\n    x: u32,\n}\n";

// Creates the book through the save command and answers its folder. Without a source, the meta has
// no sourcePath, and the command gets a path that is not meant to exist. The outline has one real
// chapter, c1 of order 1, and a string where a chapter should be, which the index has to pass
// over.
fs::path make_book(CommandHarness& commands, const std::optional<std::string>& source, const Json& key_files,
                   const std::string& id = "b") {
  Json meta = {{"id", id}};
  if (source) meta["sourcePath"] = *source;
  Json outline = {{"chapters", Json::array({{{"id", "c1"}, {"order", 1}, {"keyFiles", key_files}}, "odd entry"})}};
  return commands
      .ok("save_book_outline_command", {{"sourcePath", source.value_or("/nowhere")},
                                        {"meta", meta},
                                        {"outline", outline},
                                        {"glossary", Json::object()}})["bookPath"]
      .get<std::string>();
}

std::string knowledge(const fs::path& book, const char* file) { return read_text(book / "knowledge" / file); }

TEST(KnowledgeIndexTest, KeyFilesAreIndexedOnceWithLinesLanguageAndSymbols) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source, outside;
  write_text(source / "src" / "lib.rs", kRustFile);
  write_text(source / "two.py", "a = 1\nb = 2\n");
  // Without a line break at its end the file still counts two lines, the same as two.py.
  write_text(source / "two_open.py", "a = 1\nb = 2");
  write_text(source / "empty.go", "");
  // The byte 0xE9 makes this file malformed UTF-8. It is listed with 0 lines and gives no symbols,
  // although it reads like a function.
  write_text(source / "latin1.rs", "pub fn caf\xE9() {}\n");
  fs::create_directory(source / "folder.rs");
  write_text(outside / "secret.rs", "pub fn secret() {}\n");
  // Two ways out of the source folder lead to the same file: this link and the "../" path below.
  // Both entries are listed with 0 lines, and the function behind them must not show up among the
  // symbols.
  fs::create_symlink(outside / "secret.rs", source / "linked.rs");
  std::string escaping = "../" + outside.path().filename().string() + "/secret.rs";
  // Eleven entries give nine files. The first two are spellings of one path, src/lib.rs, and the
  // number 7 is no path at all.
  fs::path book = make_book(commands, source.path().string(),
                            {"./src/lib.rs", " src\\lib.rs ", "two.py", "two_open.py", "empty.go", "latin1.rs",
                             "folder.rs", "missing.ts", escaping, "linked.rs", 7});

  Json answer = commands.ok("rebuild_knowledge_index_command", {{"bookPath", book.string()}});
  EXPECT_EQ(answer.dump(), R"({"factCount":0,"symbolCount":2,"fileCount":9,"rebuilt":true})");
  // Sorted by path, byte by byte: the "../" path comes before the letters, and two.py before
  // two_open.py because a dot sorts before an underscore. Files that could not be read still get
  // their language from the extension.
  EXPECT_EQ(Json::parse(knowledge(book, "file-index.json")), Json::parse(R"({"files": [
    {"path": ")" + escaping + R"(", "lineCount": 0, "language": "rust"},
    {"path": "empty.go", "lineCount": 0, "language": "go"},
    {"path": "folder.rs", "lineCount": 0, "language": "rust"},
    {"path": "latin1.rs", "lineCount": 0, "language": "rust"},
    {"path": "linked.rs", "lineCount": 0, "language": "rust"},
    {"path": "missing.ts", "lineCount": 0, "language": "typescript"},
    {"path": "src/lib.rs", "lineCount": 7, "language": "rust"},
    {"path": "two.py", "lineCount": 2, "language": "python"},
    {"path": "two_open.py", "lineCount": 2, "language": "python"}
  ]})"));
  // Compared as text, so the layout and the order by start line are checked along with the values.
  EXPECT_EQ(knowledge(book, "symbol-index.json"), R"({
  "symbols": [
    {
      "filePath": "src/lib.rs",
      "name": "alpha",
      "kind": "function",
      "startLine": 1,
      "endLine": 3
    },
    {
      "filePath": "src/lib.rs",
      "name": "Beta",
      "kind": "struct",
      "startLine": 5,
      "endLine": 7
    }
  ]
})");
  // The book has no chapter files yet, hence no citations and nothing to link.
  EXPECT_EQ(knowledge(book, "fact-map.json"), "{\n  \"facts\": []\n}");
  EXPECT_EQ(knowledge(book, "book-links.json"), "{\n  \"links\": []\n}");
  Json meta = Json::parse(knowledge(book, "meta.json"));
  // The book made from the tree holds the change check's fingerprint of it, copied into the index.
  EXPECT_EQ(meta["sourceHash"], Json::parse(read_text(book / "meta.json"))["sourceHash"]);
  EXPECT_EQ(meta["sourceHash"].get<std::string>().size(), 64u);
  EXPECT_TRUE(testing::is_written_time(meta["lastBuiltAt"].get<std::string>())) << meta["lastBuiltAt"];
  EXPECT_EQ(meta["version"], 1);
  EXPECT_EQ(meta["factCount"], 0);
  EXPECT_EQ(meta["symbolCount"], 2);
  EXPECT_EQ(meta["fileCount"], 9);
}

TEST(KnowledgeIndexTest, WithoutAnySourceFolderFilesAreKnownByPathOnly) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  write_text(source / "lib.rs", kRustFile);
  fs::path book = make_book(commands, std::nullopt, {"lib.rs"});
  // Replaces the meta the command wrote, so the source hash is known and no sourcePath can be
  // found in it.
  write_text(book / "meta.json", R"({"id": "b", "sourceHash": "abc"})");
  EXPECT_EQ(
      commands.ok("rebuild_knowledge_index_command", {{"bookPath", book.string()}, {"sourcePath", nullptr}}).dump(),
      R"({"factCount":0,"symbolCount":0,"fileCount":1,"rebuilt":true})");
  // With no source folder the language is "text" in spite of the extension, unlike the missing
  // file of the test above, which had a folder.
  EXPECT_EQ(Json::parse(knowledge(book, "file-index.json"))["files"][0].dump(),
            R"({"path":"lib.rs","lineCount":0,"language":"text"})");
  EXPECT_EQ(Json::parse(knowledge(book, "meta.json"))["sourceHash"], "abc");

  // The source folder given to the command wins over the book's own (here: none).
  EXPECT_EQ(commands.ok("rebuild_knowledge_index_command",
                        {{"bookPath", book.string()}, {"sourcePath", source.path().string()}})["symbolCount"],
            2);
}

TEST(KnowledgeIndexTest, EnsureBuildsOnceAndThenCountsWhatIsThere) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  write_text(source / "lib.rs", kRustFile);
  fs::path book = make_book(commands, source.path().string(), {"lib.rs"});
  Json args = {{"bookPath", book.string()}};
  EXPECT_EQ(commands.ok("ensure_knowledge_index_command", args).dump(),
            R"({"factCount":0,"symbolCount":2,"fileCount":1,"rebuilt":true})");
  // With the source gone, a rebuild would find no symbols. The unchanged count of 2 shows that the
  // answer comes from the stored index.
  fs::remove(source / "lib.rs");
  EXPECT_EQ(commands.ok("ensure_knowledge_index_command", args).dump(),
            R"({"factCount":0,"symbolCount":2,"fileCount":1,"rebuilt":false})");

  fs::path symbols = book / "knowledge" / "symbol-index.json";
  fs::remove(symbols);
  // One file missing from an index that is otherwise there is an error; ensure does not repair it
  // by building again.
  EXPECT_EQ(commands.error("ensure_knowledge_index_command", args), "IO error: No such file or directory (os error 2)");
  write_text(symbols, R"({"symbols": [{"filePath": "a"}]})");
  EXPECT_EQ(commands.error("ensure_knowledge_index_command", args),
            "Failed to parse JSON file " + symbols.string() + ": missing field `name` (line 1 col 14)");
  // A rebuild does not depend on the broken file and writes a new one. The count is 0 because
  // lib.rs was removed above.
  EXPECT_EQ(commands.ok("rebuild_knowledge_index_command", args)["symbolCount"], 0);
  EXPECT_EQ(commands.ok("ensure_knowledge_index_command", args)["rebuilt"], false);
}

TEST(KnowledgeIndexTest, MissingBooksAndUnreadableChaptersFailTheBuild) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir other;
  for (const char* command : {"rebuild_knowledge_index_command", "ensure_knowledge_index_command"}) {
    // Both commands check the book's folder before anything else and give the same message.
    EXPECT_EQ(commands.error(command, {{"bookPath", (other / "none").string()}}),
              "Book path not found: " + (other / "none").string());
  }
  fs::path book = make_book(commands, other.path().string(), Json::array());
  // The byte 0xC3 opens a two-byte character that never ends. A malformed chapter fails the build
  // and is named in the error, whereas a malformed source file is merely listed without lines.
  write_text(book / "chapters" / "01-a.md", "\xC3");
  EXPECT_EQ(commands.error("rebuild_knowledge_index_command", {{"bookPath", book.string()}}),
            "IO error: stream did not contain valid UTF-8 (" + (book / "chapters" / "01-a.md").string() + ")");
  // Nothing of the index is written (the folder itself holds the tree's manifest since the book was made).
  for (const char* file : {"fact-map.json", "symbol-index.json", "file-index.json", "book-links.json", "meta.json",
                           "index-stamps.json"}) {
    // The chapter is met before any file of the index is written, so a failed build leaves no
    // half-finished index behind.
    EXPECT_FALSE(fs::exists(book / "knowledge" / file)) << file;
  }
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// Fact citations of chapter text, their paragraph blocks and the symbols they link to.
class KnowledgeFactsTest : public ::testing::Test {
 protected:
  // Writes the chapters (file name, content) and source files, rebuilds, and answers the facts.
  Json build(const std::vector<std::pair<std::string, std::string>>& chapters,
             const std::vector<std::pair<std::string, std::string>>& files) {
    // The key files are empty on purpose: what gets indexed then comes from the citations in the
    // chapters alone.
    book_ = make_book(commands_, source_.path().string(), Json::array());
    for (const auto& [name, content] : chapters) write_text(book_ / "chapters" / name, content);
    for (const auto& [name, content] : files) write_text(source_ / name, content);
    // Fails the test if the rebuild reports an error, so the facts read next belong to this build.
    commands_.ok("rebuild_knowledge_index_command", {{"bookPath", book_.string()}});
    return Json::parse(knowledge(book_, "fact-map.json"))["facts"];
  }
  // Reads the links of the last build, so build must have run first; until then book_ is empty.
  Json links() { return Json::parse(knowledge(book_, "book-links.json"))["links"]; }

  IsolatedHome home_;
  CommandHarness commands_;
  TempDir source_;
  fs::path book_;
};

TEST_F(KnowledgeFactsTest, FactsNameTheFirstParagraphBlockHoldingTheirMarker) {
  // Longer than a snippet may be, to show where it is cut.
  std::string long_text(250, 'e');
  Json facts = build({{"01-a.md",
                       "Intro [FACT:a.rs:1-1]\n\n[FACT:a.rs:2-3]\n\n"
                       "Twice [FACT:a.rs:4-4] and [FACT:a.rs:4-4] and [FACT:b.rs:1-1]\n\n\n\n"
                       "Block four [fact:a.rs:5-5]\n\nAgain [FACT:a.rs:2-3]"},
                      {"02-b.md", "One [FACT:./a.rs:1-1]\r\n\r\nTwo [FACT:a.rs#L9-L12]"},
                      {"03-c.md", "\u00e9" + long_text + " [FACT:a.rs:1-1]"}},
                     {});
  // Gives id, block and snippet in one string, with a dash for a member that is missing.
  auto block_of = [&](std::size_t index) {
    const Json& fact = facts.at(index);
    std::string block = fact.contains("paragraphId") ? fact["paragraphId"].get<std::string>() : "-";
    std::string snippet = fact.contains("contextSnippet") ? fact["contextSnippet"].get<std::string>() : "-";
    return fact["id"].get<std::string>() + " " + block + " " + snippet;
  };
  // Seven facts from the first chapter, two from the second and one from the third. Repeated
  // citations count separately.
  ASSERT_EQ(facts.size(), 10u);
  EXPECT_EQ(block_of(0), "c1-fact-1 c1#block-1 Intro");
  // The block holds nothing but the marker, so no text is left for a snippet.
  EXPECT_EQ(block_of(1), "c1-fact-2 c1#block-2 -");
  // Every occurrence of the fact's own marker is cut out, which leaves double spaces, while the
  // marker of another fact stays. The fourth fact repeats the third and gets the same block and
  // snippet.
  EXPECT_EQ(block_of(2), "c1-fact-3 c1#block-3 Twice  and  and [FACT:b.rs:1-1]");
  EXPECT_EQ(block_of(3), "c1-fact-4 c1#block-3 Twice  and  and [FACT:b.rs:1-1]");
  EXPECT_EQ(block_of(4), "c1-fact-5 c1#block-3 Twice [FACT:a.rs:4-4] and [FACT:a.rs:4-4] and");
  // The lower-case marker counts as a fact and takes a number, but it gets neither block nor
  // snippet.
  EXPECT_EQ(block_of(5), "c1-fact-6 - -");
  // The citation stands in the last block, yet the fact names block 2, where the same marker
  // occurs first.
  EXPECT_EQ(block_of(6), "c1-fact-7 c1#block-2 -");
  // Blank lines with carriage returns do not part blocks, so both facts share block 1. The outline
  // does not list this chapter, so its id is the file name without the extension.
  EXPECT_EQ(block_of(7), "02-b-fact-1 02-b#block-1 One \r\n\r\nTwo [FACT:a.rs#L9-L12]");
  EXPECT_EQ(block_of(8), "02-b-fact-2 02-b#block-1 One [FACT:./a.rs:1-1]\r\n\r\nTwo");
  EXPECT_EQ(facts[7]["filePath"], "a.rs");
  // The cut falls after 200 characters, not bytes: the accented letter and 199 times e make 201
  // bytes in UTF-8.
  EXPECT_EQ(facts[9]["contextSnippet"], "\u00e9" + std::string(199, 'e'));
}

TEST_F(KnowledgeFactsTest, LinksJoinEachSymbolWithTheFactsOverlappingIt) {
  std::string source_text = "trait Outer {\n";  // lines 1..22: Outer 1-22 holds inner 12-20
  for (int line = 2; line <= 11; ++line) source_text += "    // filler\n";
  source_text += "    fn inner() {\n";
  for (int line = 13; line <= 19; ++line) source_text += "        work();\n";
  source_text += "    }\n    // 21\n}\nfn after() {}\nfn next() {}\n";
  std::string chapter;
  for (int k = 1; k <= 9; ++k) chapter += "[FACT:x.rs:" + std::string(k == 2 ? "10-12" : "23-23") + "]\n\n";
  // Facts 10 to 12 cite a line inside inner, the end of Outer below inner, and the two one-line
  // functions together.
  chapter += "[FACT:x.rs:16-16]\n\n[FACT:x.rs:21-22]\n\n[FACT:x.rs:23-24]";
  build({{"01-a.md", chapter}}, {{"x.rs", source_text}});
  Json links = this->links();
  std::vector<std::string> summary;
  // Reduces each link to name, range and fact ids, so a failure shows the whole picture at once.
  for (const Json& link : links) {
    std::string line = link["name"].get<std::string>() + " " + std::to_string(link["startLine"].get<int>()) + "-" +
                       std::to_string(link["endLine"].get<int>()) + ":";
    for (const Json& id : link["factIds"]) line += " " + id.get<std::string>();
    summary.push_back(line);
  }
  EXPECT_EQ(summary, (std::vector<std::string>{
                         "Outer 1-22: c1-fact-10 c1-fact-11 c1-fact-2",
                         "inner 12-20: c1-fact-10 c1-fact-2",
                         "after 23-23: c1-fact-1 c1-fact-12 c1-fact-3 c1-fact-4 c1-fact-5 c1-fact-6 "
                         "c1-fact-7 c1-fact-8 c1-fact-9",
                         "next 24-24: c1-fact-12",
                     }));
  // Three facts of the same chapter name it once.
  EXPECT_EQ(links[0]["chapterIds"], Json::array({"c1"}));
}


// Sets a file's modification time well before now, as for a tree checked out earlier.
void age(const fs::path& file, int seconds) {
  // Works on the path itself and not on a link's target, both here and when the times are set.
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  // utimensat sets both times in one call, so the access time is read and moved along with the
  // other.
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Collects what two builds must agree on, by file name. The build time is taken out of the meta
// because it differs from build to build, and the stamps file is left out as it records how the
// index was made, not what it says.
std::map<std::string, std::string> index_files(const fs::path& book) {
  std::map<std::string, std::string> files;
  for (const char* name : {"fact-map.json", "symbol-index.json", "file-index.json", "book-links.json"}) {
    files[name] = knowledge(book, name);
  }
  Json meta = Json::parse(knowledge(book, "meta.json"));
  meta.erase("lastBuiltAt");
  files["meta.json"] = meta.dump();
  return files;
}

TEST(KnowledgeIndexTest, SavesUpdateTheIndexExactlyAsAFullRebuildWould) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  write_text(source / "src/a.rs", kRustFile);
  write_text(source / "src/b.rs", "fn gamma() {\n    g();\n}\n");
  write_text(source / "tools/c.py", "def delta():\n    return 1\n");
  // Old times, so that these files look settled and their stamps can be relied on by the next
  // build.
  for (const char* name : {"src/a.rs", "src/b.rs", "tools/c.py"}) age(source / name, 120);
  // The missing key file has to survive each update as an entry known by path.
  fs::path book = make_book(commands, source.path().string(), {"src/a.rs", "missing.rs"});

  ASSERT_TRUE(save_chapter(book, {"c1", 1, "One", "Alpha [FACT:src/a.rs:1-3].\n\nBeta [FACT:src/a.rs:5-7]."}));
  ASSERT_TRUE(save_chapter(book, {"c2", 2, "Two", "Gamma [FACT:src/b.rs:1-3] and alpha [FACT:src/a.rs:1-3]."}));
  // An edited file (new size and time) is read again by the next save.
  write_text(source / "src/b.rs", "fn gamma() {\n    g();\n}\n\nfn epsilon() {\n    e();\n}\n");
  // Aged by less than the first time, so the file's time differs from the recorded one as its size
  // does.
  age(source / "src/b.rs", 60);
  ASSERT_TRUE(save_chapter(book, {"c3", 3, "Three", "Epsilon [FACT:src/b.rs:5-7]; delta [FACT:tools/c.py:1-2]."}));
  // Saves c2 a second time without its citation of src/a.rs; the fact and its link have to go from
  // the index.
  ASSERT_TRUE(save_chapter(book, {"c2", 2, "Two", "Gamma again [FACT:src/b.rs:1-3]."}));
  ASSERT_TRUE(fs::exists(book / "knowledge/index-stamps.json"));
  // Taken now, because the full build below writes over the same files.
  std::map<std::string, std::string> after_saves = index_files(book);
  // The function was added after the first two saves, so finding it shows that the edited source
  // was read again.
  EXPECT_NE(after_saves["symbol-index.json"].find("epsilon"), std::string::npos);

  // The same book indexed from nothing.
  fs::remove(book / "knowledge/index-stamps.json");
  ASSERT_TRUE(build_knowledge_index(book, std::nullopt));
  EXPECT_EQ(after_saves, index_files(book));
}

// Ages every chapter file and brings the index up to date, so the next save finds the other
// chapters with settled stamps and takes their facts from the stored index.
// Moves the book to a folder beside it, keeping every file's stamp: a build there has only the
// stored index to go by.
fs::path moved_book(const fs::path& book) {
  // A rename beside the old folder keeps inodes, sizes and modification times, so recorded stamps
  // still match. Moving a book twice gives "-moved-moved", and the caller must go on with the
  // answered path.
  fs::path moved = book.string() + "-moved";
  fs::rename(book, moved);
  return moved;
}

void settle_chapters(const fs::path& book) {
  // Aging changes the stamps, so the update that follows is needed to record the new ones. Without
  // it, the next save would find every chapter changed and read them all.
  for (const fs::directory_entry& entry : fs::directory_iterator(book / "chapters")) age(entry.path(), 120);
  update_index_after_save(book);
}

TEST(KnowledgeIndexTest, EachEditThenASaveGivesTheIndexOfAFullRebuild) {
  // The edits get both folders, since some change the book and others the source tree.
  struct Edit {
    const char* name;
    std::function<void(const fs::path& book, const fs::path& source)> apply;
  };
  // Every edit ends in a chapter save, because that is what brings the index up to date. Where the
  // edit itself touches another file, c3 is saved, so the update has to notice the other change by
  // itself.
  const std::vector<Edit> edits = {
      {"a new chapter", [](const fs::path& book, const fs::path&) {
         ASSERT_TRUE(save_chapter(book, {"c4", 4, "Four", "New [FACT:src/b.rs:1-3] and [FACT:tools/c.py:1-2]."}));
       }},
      {"a rewritten chapter", [](const fs::path& book, const fs::path&) {
         ASSERT_TRUE(save_chapter(book, {"c2", 2, "Two", "Rewritten.\n\nNow [FACT:tools/c.py:1-2] only."}));
       }},
      {"a removed citation", [](const fs::path& book, const fs::path&) {
         ASSERT_TRUE(save_chapter(book, {"c1", 1, "One", "Alpha [FACT:src/a.rs:1-3].\n\nBeta is gone."}));
       }},
      {"a cited file renamed in the tree", [](const fs::path& book, const fs::path& source) {
         // Chapter c2 still cites src/b.rs, which no longer exists under that name, so symbols
         // recorded for it must not linger.
         fs::rename(source / "src/b.rs", source / "src/renamed.rs");
         ASSERT_TRUE(save_chapter(book, {"c3", 3, "Three", "Delta [FACT:tools/c.py:1-2]."}));
       }},
      {"a chapter file deleted", [](const fs::path& book, const fs::path&) {
         // Removed behind the back of the save functions: the facts of c2 must go although its
         // stored records are still there.
         fs::remove(book / "chapters" / chapter_file_name(2, "Two"));
         ASSERT_TRUE(save_chapter(book, {"c3", 3, "Three", "Delta [FACT:tools/c.py:1-2]."}));
       }},
      {"a chapter retitled in the outline", [](const fs::path& book, const fs::path&) {
         // The file of c1 stays untouched and its stamp still matches, so facts taken over from
         // the stored index must not bring the old title with them.
         Json outline = Json::parse(read_text(book / "outline.json"));
         outline["chapters"][0]["title"] = "One, retitled";
         write_text(book / "outline.json", outline.dump());
         ASSERT_TRUE(save_chapter(book, {"c3", 3, "Three", "Delta [FACT:tools/c.py:1-2]."}));
       }},
  };
  // Each edit once with the previous build still in this process and once with only the stored
  // index to go by (the book moved to a folder this process never built).
  for (bool from_stored_index : {false, true}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + (from_stored_index ? ", from the stored index" : ""));
      // Everything is made anew for each run, so no edit or stored index reaches the next one.
      IsolatedHome home;
      CommandHarness commands;
      TempDir source;
      write_text(source / "src/a.rs", kRustFile);
      write_text(source / "src/b.rs", "fn gamma() {\n    g();\n}\n");
      write_text(source / "tools/c.py", "def delta():\n    return 1\n");
      for (const char* name : {"src/a.rs", "src/b.rs", "tools/c.py"}) age(source / name, 120);
      fs::path book = make_book(commands, source.path().string(), {"src/a.rs", "missing.rs"});
      ASSERT_TRUE(save_chapter(book, {"c1", 1, "One", "Alpha [FACT:src/a.rs:1-3].\n\nBeta [FACT:src/a.rs:5-7]."}));
      ASSERT_TRUE(save_chapter(book, {"c2", 2, "Two", "Gamma [FACT:src/b.rs:1-3] and alpha [FACT:src/a.rs:1-3]."}));
      ASSERT_TRUE(save_chapter(book, {"c3", 3, "Three", "Gamma [FACT:src/b.rs:1-3]; delta [FACT:tools/c.py:1-2]."}));
      // From here on the three chapters have recorded, settled stamps, which is what lets the
      // coming save take over their facts.
      settle_chapters(book);
      if (from_stored_index) book = moved_book(book);

      edit.apply(book, source.path());
      // Read before the move below, after which this path no longer exists.
      std::map<std::string, std::string> after_save = index_files(book);

      fs::remove(book / "knowledge/index-stamps.json");
      // Without the stamps file and under a path not built before, this build has neither stored
      // records nor earlier results to take over. It is the measure for the update.
      ASSERT_TRUE(build_knowledge_index(moved_book(book), std::nullopt));
      // When the book had been moved before, this is the second move, so the path ends in
      // "-moved-moved".
      EXPECT_EQ(after_save, index_files(book.string() + "-moved"));
    }
  }
}

TEST(KnowledgeIndexTest, TheFollowUpTakesWhatTheSaveListedOnlyWhileTheBookIsAsSaved) {
  // What changes between the save's records and its index follow-up, as another process could
  // once the save has let go of the book.
  struct Between {
    // Names the case in the trace of a failure.
    const char* name;
    std::function<void(const fs::path& book)> apply;
  };
  // The first case changes nothing and shows that the listing can be used as it is. In the others
  // the listing is out of date by the time the follow-up runs, and using it unchecked would miss
  // the change.
  const std::vector<Between> cases = {
      {"nothing", [](const fs::path&) {}},
      {"a chapter file added", [](const fs::path& book) {
         write_text(book / "chapters" / chapter_file_name(5, "Five"), "Five [FACT:tools/c.py:1-2].");
       }},
      {"a chapter file deleted", [](const fs::path& book) {
         fs::remove(book / "chapters" / chapter_file_name(2, "Two"));
       }},
      {"the outline retitles a chapter and names a key file", [](const fs::path& book) {
         Json outline = Json::parse(read_text(book / "outline.json"));
         outline["chapters"][0]["title"] = "One, retitled";
         // Adds a key file as well as the title, so both the facts and the file list depend on
         // reading the new outline.
         outline["chapters"][0]["keyFiles"].push_back("tools/c.py");
         write_text(book / "outline.json", outline.dump(2));
       }},
  };
  for (const Between& between : cases) {
    SCOPED_TRACE(between.name);
    IsolatedHome home;
    CommandHarness commands;
    TempDir source;
    write_text(source / "src/a.rs", kRustFile);
    write_text(source / "tools/c.py", "def delta():\n    return 1\n");
    for (const char* name : {"src/a.rs", "tools/c.py"}) age(source / name, 120);
    fs::path book = make_book(commands, source.path().string(), {"src/a.rs"});
    ASSERT_TRUE(save_chapter(book, {"c1", 1, "One", "Alpha [FACT:src/a.rs:1-3]."}));
    ASSERT_TRUE(save_chapter(book, {"c2", 2, "Two", "Beta [FACT:src/a.rs:5-7]."}));
    settle_chapters(book);

    SavedBookView seen;
    // Does the first half of a save: the chapter's records are written and what was seen of the
    // book is put into the view, but the index is not updated yet.
    ASSERT_TRUE(save_chapter_records(book, {"c3", 3, "Three", "Delta [FACT:tools/c.py:1-2]."}, &seen));
    // Chapters c1 and c2 from before and the c3 just saved.
    EXPECT_EQ(seen.chapters.size(), 3u);
    between.apply(book);
    // The second half of the save. The view is moved from and must not be used afterwards.
    update_index_after_save(book, std::move(seen));
    std::map<std::string, std::string> after_save = index_files(book);

    fs::remove(book / "knowledge/index-stamps.json");
    ASSERT_TRUE(build_knowledge_index(moved_book(book), std::nullopt));
    EXPECT_EQ(after_save, index_files(book.string() + "-moved"));
  }
}

TEST(KnowledgeIndexTest, AChapterWithAnUnchangedStampIsTakenFromTheStoredIndex) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  write_text(source / "a.rs", "fn first() {}\n\nfn second() {}\n");
  age(source / "a.rs", 120);
  fs::path book = make_book(commands, source.path().string(), {"a.rs"});
  ASSERT_TRUE(save_chapter(book, {"c1", 1, "One", "First [FACT:a.rs:1-1]."}));
  // Records the chapter's stamp in its aged form, the one the edit below has to imitate.
  settle_chapters(book);

  // The chapter edited in place with its stamp put back: the stored facts stand for it ...
  fs::path chapter = book / "chapters" / chapter_file_name(1, "One");
  struct stat before {};
  ASSERT_EQ(::lstat(chapter.c_str(), &before), 0);
  {
    // Opening with r+ writes into the existing file, which keeps its inode and is not cut off. The
    // new text is as long as the old, so the size stays as well.
    std::FILE* file = std::fopen(chapter.c_str(), "r+");
    ASSERT_TRUE(file);
    std::fputs("Other [FACT:a.rs:3-3].", file);
    std::fclose(file);
  }
  // Puts the modification time back to the nanosecond, after which no part of the recorded stamp
  // differs.
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, chapter.c_str(), times, 0), 0);
  update_index_after_save(book);
  EXPECT_NE(knowledge(book, "fact-map.json").find("\"startLine\": 1"), std::string::npos);

  // ... until its stamp changes, or the stored fact map no longer agrees with the records.
  age(chapter, 10);
  update_index_after_save(book);
  EXPECT_NE(knowledge(book, "fact-map.json").find("\"startLine\": 3"), std::string::npos);
  // Another change of time and an update, so that the stored records are those of the edited
  // chapter before the book is moved.
  age(chapter, 10);
  update_index_after_save(book);
  book = moved_book(book);
  // The stamp still matches and the recorded count is one fact, but the map now has none. The move
  // matters here, as results kept in this process under the old path could otherwise fill the gap.
  write_text(book / "knowledge/fact-map.json", R"({"facts": []})");
  update_index_after_save(book);
  // The fact is back, so the chapter itself was read instead of the emptied map being believed.
  EXPECT_NE(knowledge(book, "fact-map.json").find("\"startLine\": 3"), std::string::npos);
}

TEST(KnowledgeIndexTest, AFileWithAnUnchangedStampIsNotReadAgain) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  // The name is replaced below by one of the same length, so the size cannot give the edit away.
  write_text(source / "a.rs", "fn first() {}\n");
  age(source / "a.rs", 120);
  fs::path book = make_book(commands, source.path().string(), {"a.rs"});
  ASSERT_TRUE(build_knowledge_index(book, std::nullopt));
  EXPECT_NE(knowledge(book, "symbol-index.json").find("first"), std::string::npos);

  // Same size, same inode, the old time put back: the way an unchanged file looks, so the next
  // build keeps what it recorded (as git's index does) ...
  struct stat before {};
  ASSERT_EQ(::lstat((source / "a.rs").c_str(), &before), 0);
  {
    // Overwrites in place, as in the chapter test above: a new file would have another inode and
    // be read for that reason alone.
    std::FILE* file = std::fopen((source / "a.rs").c_str(), "r+");
    ASSERT_TRUE(file);
    std::fputs("fn other() {}\n", file);
    std::fclose(file);
  }
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (source / "a.rs").c_str(), times, 0), 0);
  ASSERT_TRUE(build_knowledge_index(book, std::nullopt));
  // The old name is still found, which shows that the build went by the stamp and did not open the
  // file.
  EXPECT_NE(knowledge(book, "symbol-index.json").find("first"), std::string::npos);

  // ... while any change of the stamp makes it read the file.
  age(source / "a.rs", 10);
  ASSERT_TRUE(build_knowledge_index(book, std::nullopt));
  EXPECT_NE(knowledge(book, "symbol-index.json").find("other"), std::string::npos);
  // The old symbol is replaced and not kept beside the new one.
  EXPECT_EQ(knowledge(book, "symbol-index.json").find("first"), std::string::npos);
}

}  // namespace
}  // namespace lf
