// Commands that write into a book accept only a book folder of the data directory, and refuse
// anything else before writing a byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <tuple>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Every file below a folder with its content, to show nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? read_text(entry.path()) : "<folder>";
  }
  return files;
}

// The writers with arguments that succeed on a real book.
std::vector<std::pair<std::string, Json>> writers(const std::string& source, const Json& map) {
  return {
      {"update_generation_state_command", {{"state", {{"phase", "writing"}}}}},
      {"save_chapter_command", {{"chapterId", "c1"}, {"order", 1}, {"title", "Setup"}, {"content", "Body"}}},
      {"merge_full_book_command",
       {{"prefaceMd", ""}, {"prerequisitesAppendixMd", ""}, {"glossaryAppendixMd", ""}, {"aboutProjectMd", ""},
        {"readingPath", Json::array()}}},
      {"rebuild_knowledge_index_command", {{"sourcePath", source}}},
      {"ensure_knowledge_index_command", {{"sourcePath", source}}},
      {"save_four_layer_explain_command",
       {{"record",
         {{"id", "i"}, {"projectId", "p"}, {"symbolName", "s"}, {"filePath", "a.rs"}, {"architectureContext", "a"},
          {"responsibility", "r"}, {"codeDeepDive", "d"}, {"designRationale", "w"}, {"updatedAt", "t"}}}}},
      {"save_reading_state_command",
       {{"state", {{"currentSectionId", "c1"}, {"scrollOffset", 0}, {"readSectionIds", Json::array()}}}}},
      {"save_book_note_command",
       {{"note",
         {{"id", "n"}, {"chapterId", "c1"}, {"chapterTitle", "C"}, {"quote", "q"}, {"comment", "c"}, {"color", "yellow"},
          {"createdAt", ""}, {"updatedAt", ""}}}}},
      {"delete_book_note_command", {{"noteId", "n"}}},
      {"rebuild_project_map_command", Json::object()},
      {"load_project_map_command", Json::object()},
      {"save_project_map_command", {{"sourcePath", source}, {"map", map}}},
  };
}

TEST(BookWriterConfinementTest, WritersRefuseEveryFolderThatIsNotABookOfTheDataDirectory) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir outside;
  fs::path source = outside / "source";
  write_text(source / "a.rs", "fn main() {}\n");
  Json created = commands.ok("save_book_outline_command",
                             {{"sourcePath", source.string()}, {"meta", {{"id", "real"}}},
                              {"outline", {{"chapters", Json::array()}}}, {"glossary", Json::object()}});
  fs::path real = created["bookPath"].get<std::string>();
  fs::path books = home.default_data_dir() / "books";
  Json map = commands.ok("rebuild_project_map_command", {{"bookPath", real.string()}});

  // A look-alike book outside the data directory, and ways of pointing into it or around it.
  fs::path lookalike = outside / "lookalike";
  write_text(lookalike / "meta.json", R"({"id": "lookalike"})");
  write_text(lookalike / "outline.json", R"({"chapters": []})");
  write_text(lookalike / "glossary.json", "{}");
  fs::create_directory_symlink(lookalike, real.parent_path() / "linked");
  fs::create_directories(real.parent_path() / "no-meta");
  // The current folder stands for "": a relative path must not reach it.
  fs::path working = outside / "working";
  fs::create_directories(working);
  fs::path previous = fs::current_path();
  fs::current_path(working);

  const std::vector<std::pair<fs::path, std::string>> refused = {
      {lookalike, "Book path is outside the application books directory"},
      {real.parent_path() / "linked", "Book path is outside the application books directory"},
      {real / ".." / ".." / "..", "Book path is outside the application books directory"},
      {"", "Book path not found: "},
      {books, "Book path is outside the application books directory"},
      {real.parent_path(), "Not a book folder of the application books directory: " + real.parent_path().string()},
      {real.parent_path() / "no-meta",
       "Not a book folder of the application books directory: " + (real.parent_path() / "no-meta").string()},
  };
  auto before_outside = snapshot(outside.path());
  auto before_books = snapshot(books);
  for (const auto& [name, base] : writers(source.string(), map)) {
    for (const auto& [path, error] : refused) {
      // Saving a map for a book that is gone keeps only the project's own copy, as before.
      if (name == "save_project_map_command" && !fs::exists(path)) continue;
      Json args = base;
      args["bookPath"] = path.string();
      std::optional<CommandAnswer> answer = commands.invoke(name, args);
      ASSERT_TRUE(answer) << name;
      EXPECT_FALSE(answer->ok) << name << " on " << path << ": " << answer->value.dump();
      if (!answer->ok) {
        EXPECT_EQ(answer->value.get<std::string>().rfind(error, 0), 0u) << name << ": " << answer->value;
      }
    }
  }
  fs::current_path(previous);
  EXPECT_EQ(snapshot(outside.path()), before_outside);
  EXPECT_EQ(snapshot(books), before_books);

  // The same writers on the real book all succeed.
  for (const auto& [name, base] : writers(source.string(), map)) {
    Json args = base;
    args["bookPath"] = real.string();
    std::optional<CommandAnswer> answer = commands.invoke(name, args);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << name << ": " << answer->value.dump();
  }
}

TEST(BookWriterConfinementTest, UnreadableFilesAreNeverSilentlyReplaced) {
  IsolatedHome home;
  CommandHarness commands;
  Json created = commands.ok("save_book_outline_command",
                             {{"sourcePath", "/src/a"}, {"meta", {{"id", "b"}}},
                              {"outline", {{"chapters", Json::array()}}}, {"glossary", Json::object()}});
  fs::path book = created["bookPath"].get<std::string>();

  // A state the back end cannot parse stops the chapter save before anything is written.
  write_text(book / "state.json", "{\"phase\": \"writing\", \"completedChapterIds\": [\"c0\"");
  std::string error = commands.error(
      "save_chapter_command",
      {{"bookPath", book.string()}, {"chapterId", "c1"}, {"order", 1}, {"title", "Setup"}, {"content", "Body"}});
  EXPECT_EQ(error.rfind("Failed to parse JSON file " + (book / "state.json").string(), 0), 0u) << error;
  EXPECT_EQ(read_text(book / "state.json"), "{\"phase\": \"writing\", \"completedChapterIds\": [\"c0\"");
  EXPECT_TRUE(!fs::exists(book / "chapters") || fs::is_empty(book / "chapters"));

  // An unreadable project map is kept under a name that says so before a new one is built.
  write_text(book / "project-map.json", "{\"modules\": [");
  Json map = commands.ok("load_project_map_command", {{"bookPath", book.string()}});
  EXPECT_TRUE(map.is_object());
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(book)) {
    if (entry.path().filename().string().starts_with("project-map.unreadable-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_text(aside[0]), "{\"modules\": [");
  EXPECT_TRUE(aside[0].string().ends_with(".json"));
}

// A folder inside the book replaced by a link to another folder: the writers refuse it and write
// nothing there, whether the link names an existing folder or nothing at all.
TEST(BookWriterConfinementTest, WritersNeverFollowALinkInsideTheBook) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir outside;
  const Json note{{"id", "n"}, {"chapterId", "c1"}, {"chapterTitle", "C"}, {"quote", "q"}, {"comment", "c"},
                  {"color", "yellow"}, {"createdAt", ""}, {"updatedAt", ""}};
  const Json chapter{{"chapterId", "c1"}, {"order", 1}, {"title", "Setup"}, {"content", "Body"}};
  const std::vector<std::tuple<std::string, std::string, Json>> cases = {
      {"save_book_note_command", "notes", Json{{"note", note}}},
      {"save_chapter_command", "chapters", chapter},
  };
  for (const auto& [name, folder, base] : cases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(name + (dangling ? " (dangling link)" : ""));
      fs::path book = testing::make_data_book(commands, name + (dangling ? "-d" : ""), (outside / "src").string());
      fs::path target = outside / (name + (dangling ? "-gone" : "-target"));
      if (!dangling) fs::create_directories(target);
      fs::remove_all(book / folder);
      fs::create_directory_symlink(target, book / folder);
      auto before = snapshot(outside.path());

      Json args = base;
      args["bookPath"] = book.string();
      std::string error = commands.error(name, args);
      EXPECT_EQ(error, "Refusing to write through a symbolic link: " + (book / folder).string());
      EXPECT_EQ(snapshot(outside.path()), before);
      EXPECT_TRUE(fs::is_symlink(book / folder));
    }
  }
}

}  // namespace
}  // namespace lf
