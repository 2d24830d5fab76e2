// Each way a command fails reaches the page with a code it can act on, beside the unchanged text:
// refused arguments and paths, a missing book, folder or file, an unreadable file.

#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

// Holds references, so the harness and the folder must outlive it; both tests declare them before
// it.
struct Fixture {
  CommandHarness& commands;
  const TempDir& folder;

  // Creates a real book with one chapter, c1, by saving an outline. The id doubles as the title,
  // so each case should pass its own id to get its own book.
  fs::path book(const std::string& id, const fs::path& source) const {
    Json created = commands.ok("save_book_outline_command",
                               {{"sourcePath", source.string()},
                                {"meta", {{"id", id}, {"title", id}}},
                                {"outline", {{"chapters", Json::array({{{"id", "c1"}, {"order", 1}, {"title", "One"}}})}}},
                                {"glossary", Json::object()}});
    // The command decides where the book lives, so the path is taken from its answer instead of
    // being built here.
    return created["bookPath"].get<std::string>();
  }
};

// Each case spoils exactly one thing and names the command that should notice it. The table is
// built first; the loop at the end then arranges, invokes and checks one case at a time.
TEST(ErrorCodesTest, EachProducerAnswersItsCode) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir folder;
  Fixture fixture{commands, folder};
  const fs::path source = folder / "source";
  // Gives the source folder a real file, so a case fails for its own reason and not because the
  // source is absent.
  write_text(source / "src/main.rs", "fn main() {}\n");

  struct Case {
    std::string name;
    // Runs in the loop just before its command, not while the table is built, so books are created
    // and spoiled case by case. The lambdas capture locals by reference, which works because these
    // outlive the table.
    std::function<std::pair<std::string, Json>()> arrange;
    AppError::Code code;
    // Only the start of the text is compared, since what follows can be a path or a message from
    // the system.
    std::string text_start;
  };
  const std::vector<Case> cases = {
      {"a book path of the wrong type",
       [] { return std::pair<std::string, Json>{"load_book_command", {{"bookPath", 7}}}; },
       AppError::Code::InvalidArgument, "invalid args `bookPath` for command `load_book_command`: "},
      {"a missing required argument",
       [] { return std::pair<std::string, Json>{"search_book_command", {{"bookPath", "/b"}}}; },
       AppError::Code::InvalidArgument, "invalid args `query` for command `search_book_command`: "},
      {"loading a book that is not there",
       [&] { return std::pair<std::string, Json>{"load_book_command", {{"bookPath", (folder / "gone").string()}}}; },
       AppError::Code::NotFound, "Book path not found: "},
      {"deleting a book that is not there",
       [&] { return std::pair<std::string, Json>{"delete_book_command", {{"bookPath", (folder / "gone").string()}}}; },
       AppError::Code::NotFound, "Not a book directory (missing meta.json): "},
      {"writing the state of a deleted book",
       [&] {
         // The book is created first and then removed, so the path is a proper one inside the
         // books directory and only its absence can be the cause.
         fs::path book = fixture.book("deleted", source);
         fs::remove_all(book);
         return std::pair<std::string, Json>{"update_generation_state_command",
                                             {{"bookPath", book.string()}, {"state", {{"phase", "done"}}}}};
       },
       AppError::Code::NotFound, "Book path not found: "},
      {"a source file that is not there",
       [&] {
         return std::pair<std::string, Json>{"read_source_file_command",
                                             {{"sourcePath", source.string()}, {"filePath", "src/missing.rs"}}};
       },
       AppError::Code::NotFound, ""},
      {"changes of a book whose source folder is gone",
       [&] {
         // The book itself is intact here, so the failure has to come from the source folder named
         // in the arguments, which was never created.
         fs::path book = fixture.book("moved", source);
         return std::pair<std::string, Json>{"detect_incremental_changes_command",
                                             {{"bookPath", book.string()}, {"sourcePath", (folder / "moved").string()}}};
       },
       AppError::Code::NotFound, "源码目录不存在: "},
      {"writing a book whose meta.json is gone",
       [&] {
         fs::path book = fixture.book("emptied", source);
         // Only meta.json goes and the folder stays. That separates this case from the deleted
         // book above: the code is the same, the text is another.
         fs::remove(book / "meta.json");
         return std::pair<std::string, Json>{"update_generation_state_command",
                                             {{"bookPath", book.string()}, {"state", {{"phase", "done"}}}}};
       },
       AppError::Code::NotFound, "Not a book folder of the application books directory: "},
      {"writing a folder outside the books directory",
       [&] {
         // The source folder exists, so this is not a missing path but a forbidden place, hence
         // InvalidArgument and not NotFound.
         return std::pair<std::string, Json>{"update_generation_state_command",
                                             {{"bookPath", source.string()}, {"state", {{"phase", "done"}}}}};
       },
       AppError::Code::InvalidArgument, "Book path is outside the application books directory"},
      {"saving a chapter without text",
       [&] {
         fs::path book = fixture.book("blank", source);
         // The content is not empty but holds only whitespace, which counts as no text.
         return std::pair<std::string, Json>{
             "save_chapter_command",
             {{"bookPath", book.string()}, {"chapterId", "c1"}, {"order", 1}, {"title", "One"}, {"content", "  \n"}}};
       },
       AppError::Code::InvalidArgument, "章节正文内容不能为空"},
      {"scanning a source folder that is not there",
       [&] { return std::pair<std::string, Json>{"scan_project_command", {{"sourcePath", (folder / "nowhere").string()}}}; },
       AppError::Code::NotFound, "Not a directory: "},
      {"a relative data directory",
       [] {
         // Refused because of its form alone: a relative path would depend on the working
         // directory of the process.
         return std::pair<std::string, Json>{"set_data_directory_command",
                                             {{"directory", "relative/data"}, {"migrateExisting", false}}};
       },
       AppError::Code::InvalidArgument, "数据目录必须是有效的绝对路径。"},
      {"cloning a blank address",
       [] { return std::pair<std::string, Json>{"clone_git_repository_command", {{"url", "  "}}}; },
       AppError::Code::InvalidArgument, "Git 仓库 URL 不能为空。"},
      {"a chapter file that is not UTF-8",
       [&] {
         fs::path book = fixture.book("garbled", source);
         // Saving a valid chapter first puts the file in its place and into the book, so that
         // loading the book reads it.
         commands.ok("save_chapter_command",
                     {{"bookPath", book.string()}, {"chapterId", "c1"}, {"order", 1}, {"title", "One"}, {"content", "x"}});
         // Overwrites the chapter just saved, whose file name is made of order 1 and title "One".
         // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so reading the file as text
         // fails.
         write_text(book / "chapters/01-one.md", std::string("\xff\xfe", 2));
         return std::pair<std::string, Json>{"load_book_command", {{"bookPath", book.string()}}};
       },
       AppError::Code::Io, "IO error: "},
  };
  for (const Case& c : cases) {
    auto [name, args] = c.arrange();
    std::optional<CommandAnswer> answer = commands.invoke(name, args);
    // ASSERT, because the lines below dereference the answer.
    ASSERT_TRUE(answer) << c.name;
    ASSERT_FALSE(answer->ok) << c.name << ": " << answer->value;
    // Compares the names of the codes, so a mismatch prints words instead of enum numbers.
    EXPECT_EQ(app_error_code_name(answer->error_code), app_error_code_name(c.code)) << c.name << ": " << answer->value;
    // The text must be a plain JSON string; get<std::string>() below would throw on another type.
    ASSERT_TRUE(answer->value.is_string()) << c.name;
    EXPECT_TRUE(answer->value.get<std::string>().starts_with(c.text_start)) << c.name << ": " << answer->value;
  }
}

// A source folder that is gone is named beside the text, so the page can say so in its language;
// each command keeps its own text, with the reason that says which text it is.
TEST(ErrorCodesTest, AMissingSourceFolderNamesItsPath) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir folder;
  Fixture fixture{commands, folder};
  const fs::path source = folder / "source";
  write_text(source / "src/main.rs", "fn main() {}\n");
  // The book is made while its source folder still exists; the cases then name a different folder
  // that was never created.
  const fs::path book = fixture.book("moved", source);
  const std::string gone = (folder / "gone").string();

  struct Case {
    std::string command;
    Json args;
    std::string text;
    std::string reason;
  };
  // The first two commands share text and reason, while the scan has its own of each. The code is
  // not_found for all three, so only the reason tells the page which wording applies.
  const std::vector<Case> cases = {
      {"detect_incremental_changes_command", {{"bookPath", book.string()}, {"sourcePath", gone}}, "源码目录不存在: " + gone,
       "changeRadarSourceMissing"},
      {"query_git_diff_impact_command", {{"sourcePath", gone}, {"topic", "t"}, {"keyFiles", Json::array()}}, "源码目录不存在: " + gone,
       "changeRadarSourceMissing"},
      {"scan_project_command", {{"sourcePath", gone}}, "Not a directory: " + gone, "sourceFolderMissing"},
  };
  for (const Case& c : cases) {
    std::optional<CommandAnswer> answer = commands.invoke(c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    ASSERT_FALSE(answer->ok) << c.command << ": " << answer->value;
    // Here the whole text is compared, path included, not just its start.
    EXPECT_EQ(answer->value, Json(c.text)) << c.command;
    EXPECT_EQ(app_error_code_name(answer->error_code), "not_found") << c.command;
    // Compares the complete record, so a further member beside reason and path would fail as well.
    EXPECT_EQ(answer->facts, (Json{{"reason", c.reason}, {"path", gone}})) << c.command << ": " << answer->facts;
  }
}

}  // namespace
}  // namespace lf
