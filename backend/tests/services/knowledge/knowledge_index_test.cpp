#include "services/knowledge/knowledge_index.h"

#include <gtest/gtest.h>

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

constexpr const char* kRustFile = "pub fn alpha() {\n    one();\n}\n\npub struct Beta {\n    x: u32,\n}\n";

fs::path make_book(CommandHarness& commands, const std::optional<std::string>& source, const Json& key_files,
                   const std::string& id = "b") {
  Json meta = {{"id", id}};
  if (source) meta["sourcePath"] = *source;
  Json outline = {{"chapters", Json::array({{{"id", "c1"}, {"order", 1}, {"keyFiles", key_files}}, "odd entry"})}};
  return commands
      .ok("save_book_outline_command",
          {{"sourcePath", source.value_or("/nowhere")}, {"meta", meta}, {"outline", outline}, {"glossary", {}}})
          ["bookPath"]
      .get<std::string>();
}

std::string knowledge(const fs::path& book, const char* file) { return read_text(book / "knowledge" / file); }

TEST(KnowledgeIndexTest, KeyFilesAreIndexedOnceWithLinesLanguageAndSymbols) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source, outside;
  write_text(source / "src" / "lib.rs", kRustFile);
  write_text(source / "two.py", "a = 1\nb = 2\n");
  write_text(source / "two_open.py", "a = 1\nb = 2");
  write_text(source / "empty.go", "");
  write_text(source / "latin1.rs", "pub fn caf\xE9() {}\n");
  fs::create_directory(source / "folder.rs");
  write_text(outside / "secret.rs", "pub fn secret() {}\n");
  fs::create_symlink(outside / "secret.rs", source / "linked.rs");
  std::string escaping = "../" + outside.path().filename().string() + "/secret.rs";
  fs::path book = make_book(commands, source.path().string(),
                            {"./src/lib.rs", " src\\lib.rs ", "two.py", "two_open.py", "empty.go", "latin1.rs",
                             "folder.rs", "missing.ts", escaping, "linked.rs", 7});

  Json answer = commands.ok("rebuild_knowledge_index_command", {{"bookPath", book.string()}});
  EXPECT_EQ(answer.dump(), R"({"factCount":0,"symbolCount":2,"fileCount":9,"rebuilt":true})");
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
  EXPECT_EQ(knowledge(book, "fact-map.json"), "{\n  \"facts\": []\n}");
  EXPECT_EQ(knowledge(book, "book-links.json"), "{\n  \"links\": []\n}");
  Json meta = Json::parse(knowledge(book, "meta.json"));
  EXPECT_EQ(meta["sourceHash"], nullptr);
  EXPECT_TRUE(parse_rfc3339(meta["lastBuiltAt"].get<std::string>()));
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
  write_text(book / "meta.json", R"({"id": "b", "sourceHash": "abc"})");
  EXPECT_EQ(commands.ok("rebuild_knowledge_index_command", {{"bookPath", book.string()}, {"sourcePath", nullptr}}).dump(),
            R"({"factCount":0,"symbolCount":0,"fileCount":1,"rebuilt":true})");
  EXPECT_EQ(Json::parse(knowledge(book, "file-index.json"))["files"][0].dump(),
            R"({"path":"lib.rs","lineCount":0,"language":"text"})");
  EXPECT_EQ(Json::parse(knowledge(book, "meta.json"))["sourceHash"], "abc");

  // The source folder given to the command wins over the book's own (here: none).
  EXPECT_EQ(commands.ok("rebuild_knowledge_index_command", {{"bookPath", book.string()}, {"sourcePath", source.path().string()}})
                ["symbolCount"],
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
  fs::remove(source / "lib.rs");
  EXPECT_EQ(commands.ok("ensure_knowledge_index_command", args).dump(),
            R"({"factCount":0,"symbolCount":2,"fileCount":1,"rebuilt":false})");

  fs::path symbols = book / "knowledge" / "symbol-index.json";
  fs::remove(symbols);
  EXPECT_EQ(commands.error("ensure_knowledge_index_command", args), "IO error: No such file or directory (os error 2)");
  write_text(symbols, R"({"symbols": [{"filePath": "a"}]})");
  EXPECT_EQ(commands.error("ensure_knowledge_index_command", args),
            "Failed to parse JSON file " + symbols.string() + ": missing field `name` (line 1 col 14)");
  EXPECT_EQ(commands.ok("rebuild_knowledge_index_command", args)["symbolCount"], 0);
  EXPECT_EQ(commands.ok("ensure_knowledge_index_command", args)["rebuilt"], false);
}

TEST(KnowledgeIndexTest, MissingBooksAndUnreadableChaptersFailTheBuild) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir other;
  for (const char* command : {"rebuild_knowledge_index_command", "ensure_knowledge_index_command"}) {
    EXPECT_EQ(commands.error(command, {{"bookPath", (other / "none").string()}}),
              "Book path not found: " + (other / "none").string());
  }
  fs::path book = make_book(commands, other.path().string(), Json::array());
  write_text(book / "chapters" / "01-a.md", "\xC3");
  EXPECT_EQ(commands.error("rebuild_knowledge_index_command", {{"bookPath", book.string()}}),
            "IO error: stream did not contain valid UTF-8");
  EXPECT_FALSE(fs::exists(book / "knowledge"));
}

}  // namespace
}  // namespace lf
