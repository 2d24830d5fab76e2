/*
 * Covers the shelf of books on disk: listing them, naming the folders whose metadata cannot be
 * read, and deleting a book. Books are made through the outline command, then damaged folders,
 * links and stray files are placed beside them by hand to show what the commands skip, report or
 * refuse. Both listing commands look at the same tree, so their messages are checked against each
 * other. The deletion tests check what survives as much as what goes.
 */
#include "services/books/book_shelf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "core/hash.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Creates a book through the outline command and answers its folder.
fs::path create_book(CommandHarness& commands, const std::string& source, Json meta) {
  Json args = {{"sourcePath", source}, {"meta", std::move(meta)}, {"outline", Json::object()}, {"glossary", Json::object()}};
  return commands.ok("save_book_outline_command", args)["bookPath"].get<std::string>();
}

TEST(BookShelfTest, ListsNewestFirstWithDefaultsAndReportsSkippedFolders) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path march1 = create_book(commands, "/src/a", {{"id", "march1"}, {"title", "One"}, {"updatedAt", "2025-03-01T00:00:00Z"}});
  // Odd values that must still list: version is 2^32 + 2 and reads back as 2, a count of -1
  // becomes 0, a numeric bookType becomes null, and the absent title becomes "Untitled".
  fs::path march2 = create_book(commands, "/src/b",
                                {{"id", "march2"}, {"updatedAt", "2025-03-02T00:00:00+00:00"}, {"version", 4294967298ull},
                                 {"chapterCount", 12}, {"completedChapterCount", -1}, {"topic", "loops"}, {"bookType", 7},
                                 {"status", "completed"}, {"projectName", "p"}, {"sourceHash", "h"}});
  fs::path books = home.default_data_dir() / "books";
  fs::path undated = books / "p" / "undated";
  // A byte order mark before a JSON array: it parses but is no object, so the book is listed with
  // every field at its default.
  write_text(undated / "meta.json", "\xEF\xBB\xBF[]\n");
  // Blank, cut short and not UTF-8: three different failures, each of which must yield its own
  // message without stopping the listing.
  write_text(books / "p" / "blank" / "meta.json", " \n\t");
  write_text(books / "p" / "broken" / "meta.json", "{\"id\": ");
  write_text(books / "p" / "binary" / "meta.json", "\xFF\xFE");
  // A folder without meta.json and a plain file among the project folders are passed over
  // silently; neither is listed or reported.
  fs::create_directories(books / "p" / "no-meta");
  write_text(books / "stray-file", "x");
  TempDir elsewhere;
  write_text(elsewhere / "linked" / "meta.json", R"({"id": "linked"})");
  // One link stands where a book folder belongs and one where a project folder belongs. Following
  // either would add the "linked" book and break the count of three below.
  fs::create_directory_symlink(elsewhere / "linked", books / "p" / "linked");
  fs::create_directory_symlink(elsewhere.path(), books / "linked-project");

  ::testing::internal::CaptureStderr();
  Json list = commands.ok("list_books_command");
  std::string errors = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(list.size(), 3u) << list.dump(2);
  EXPECT_EQ(list[0].dump(), Json::parse(R"({"id": "march2", "title": "Untitled", "projectName": "p", "sourcePath": "",
    "sourceHash": "h", "version": 2, "status": "completed", "chapterCount": 12, "completedChapterCount": 0,
    "updatedAt": "2025-03-02T00:00:00+00:00", "bookPath": ")" + march2.string() + R"(", "topic": "loops",
    "bookType": null, "damagedRecord": null})").dump());
  EXPECT_EQ(list[1]["bookPath"], march1.string());
  EXPECT_EQ(list[1]["title"], "One");
  // An empty updatedAt sorts after the dated books. The folder has no outline.json, and
  // damagedRecord names that file.
  EXPECT_EQ(list[2].dump(), Json::parse(R"({"id": "", "title": "Untitled", "projectName": "", "sourcePath": "",
    "sourceHash": "", "version": 1, "status": "draft", "chapterCount": 0, "completedChapterCount": 0,
    "updatedAt": "", "bookPath": ")" + undated.string() + R"(", "topic": null, "bookType": null,
    "damagedRecord": "outline.json"})").dump());

  // Each line is searched for on its own because the order in which a directory is read is not
  // fixed.
  for (const std::string& line : {
           "Skipping empty meta.json at " + (books / "p" / "blank" / "meta.json").string() + "\n",
           "Failed to parse meta.json at " + (books / "p" / "broken" / "meta.json").string() +
               ": syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
               "line 1 column 7\n",
           "Failed to read " + (books / "p" / "binary" / "meta.json").string() + ": stream did not contain valid UTF-8\n",
       }) {
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
  }
  // Exactly three lines means that the folder without metadata, the stray file and both links
  // produced no output.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;

  // The same three folders, with the same lines, for the shelf to name; nothing written anywhere.
  ::testing::internal::CaptureStderr();
  Json unreadable = commands.ok("list_unreadable_books_command");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> paths;
  for (const Json& entry : unreadable) {
    std::string message = entry["message"].get<std::string>();
    paths.push_back(entry["bookPath"].get<std::string>());
    // The returned message is the printed line without its newline, so the shelf and the error
    // stream cannot drift apart.
    EXPECT_NE(errors.find(message + "\n"), std::string::npos) << message;
    EXPECT_NE(message.find(paths.back() + "/meta.json"), std::string::npos) << message;
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{(books / "p" / "binary").string(), (books / "p" / "blank").string(),
                                              (books / "p" / "broken").string()}));
  EXPECT_EQ(read_text(books / "p" / "broken" / "meta.json"), "{\"id\": ");
}

TEST(BookShelfTest, ANamedPipeWhereTheMetadataBelongsIsReportedNotWaitedOn) {
  IsolatedHome home;
  CommandHarness commands;
  create_book(commands, "/src/a", {{"id", "good"}, {"title", "Good"}});
  fs::path pipe_book = home.default_data_dir() / "books" / "p" / "pipe";
  fs::create_directories(pipe_book);
  // Opening a pipe for reading blocks until a writer opens it, and none ever does here. The file
  // type has to be checked before the open, or both commands below would hang.
  ASSERT_EQ(::mkfifo((pipe_book / "meta.json").c_str(), 0600), 0);

  ::testing::internal::CaptureStderr();
  Json list = commands.ok("list_books_command");
  Json unreadable = commands.ok("list_unreadable_books_command");
  ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(list.size(), 1u) << list.dump(2);
  EXPECT_EQ(list[0]["title"], "Good");
  ASSERT_EQ(unreadable.size(), 1u) << unreadable.dump(2);
  EXPECT_EQ(unreadable[0]["bookPath"], pipe_book.string());
  EXPECT_EQ(unreadable[0]["message"], "Failed to read " + (pipe_book / "meta.json").string() + ": Not a regular file");
}

TEST(BookShelfTest, DeletingTheLastBookOfAProjectRemovesItsProjectFolder) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path first = create_book(commands, "/src/a", {{"id", "b1"}});
  fs::path second = create_book(commands, "/src/a", {{"id", "b2"}});
  write_text(first / "chapters" / "01-a.md", "text");
  // Links inside a book are removed, never followed.
  TempDir outside;
  write_text(outside / "keep.txt", "keep");
  // The link call throws if its parent is missing, so this also relies on the outline command
  // having created the assets folder.
  fs::create_directory_symlink(outside.path(), first / "assets" / "linked");

  EXPECT_TRUE(commands.ok("delete_book_command", {{"bookPath", first.string()}}).is_null());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(read_text(outside / "keep.txt"), "keep");
  // The project folder has to stay while it still holds another book.
  EXPECT_TRUE(fs::is_directory(second));
  // A trailing slash still names the same book. Removing this last one takes the project folder
  // with it, but not the books folder above.
  EXPECT_TRUE(commands.ok("delete_book_command", {{"bookPath", second.string() + "/"}}).is_null());
  EXPECT_FALSE(fs::exists(second.parent_path()));
  EXPECT_TRUE(fs::is_directory(home.default_data_dir() / "books"));
  EXPECT_EQ(commands.ok("list_books_command"), Json::array());
}

TEST(BookShelfTest, DeletionRemovesOnlyABookFolderInsideTheBooksFolder) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = create_book(commands, "/src/a", {{"id", "b1"}});
  fs::path books = home.default_data_dir() / "books";
  TempDir outside;
  // The victim has a meta.json and so looks like a book; only its location can get it refused.
  write_text(outside / "victim" / "meta.json", "{}");
  write_text(outside / "victim" / "keep.txt", "keep");
  fs::create_directory_symlink(outside / "victim", book.parent_path() / "link-out");
  // "books-other" begins with the text "books", so a plain string prefix test on the path would
  // wrongly accept it.
  write_text(home.default_data_dir() / "books-other" / "p" / "b" / "meta.json", "{}");
  // A stray meta.json higher up never makes the books folder or a project folder deletable.
  write_text(books / "meta.json", "{}");
  write_text(book.parent_path() / "meta.json", "{}");

  const std::string outside_text = "Book path is outside the application books directory";
  // The missing meta.json is noticed before the location: outside / "none" gets the metadata
  // message although it is also outside. Three steps up from the book lead through the project and
  // books folders to the data folder, so that path ends in books-other. A single step up is the
  // project folder, inside the books folder but one level too high, and its error repeats the path
  // as given.
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {outside / "victim", outside_text},
      {book.parent_path() / "link-out", outside_text},
      {book / ".." / ".." / ".." / "books-other" / "p" / "b", outside_text},
      {home.default_data_dir() / "books-other" / "p" / "b", outside_text},
      {books, outside_text},
      {book / "..", "Not a book folder of the application books directory: " + (book / "..").string()},
      {outside / "none", "Not a book directory (missing meta.json): " + (outside / "none").string()},
      {book / "chapters", "Not a book directory (missing meta.json): " + (book / "chapters").string()},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(commands.error("delete_book_command", {{"bookPath", test.path.string()}}), test.error) << test.path;
  }
  // A refusal must leave everything in place, including what the link points at.
  EXPECT_EQ(read_text(outside / "victim" / "keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(home.default_data_dir() / "books-other" / "p" / "b" / "meta.json"));
  EXPECT_TRUE(fs::exists(book / "meta.json"));

  // A book reached through ".." inside the books folder is still that book.
  EXPECT_TRUE(commands.ok("delete_book_command", {{"bookPath", (book / ".." / "b1").string()}}).is_null());
  EXPECT_FALSE(fs::exists(book));
  // The project folder is not empty after the deletion, as it still holds the stray meta.json and
  // the link, so it is kept.
  EXPECT_TRUE(fs::exists(book.parent_path() / "meta.json"));
}

}  // namespace
}  // namespace lf
