/*
 * Checks where the application keeps its data and how that folder is moved. The default folder
 * follows from the environment; an override file inside it can name another one, and resolving the
 * data folder reads that file. set_data_directory_command validates the new path, copies books and
 * projects if asked, and then records the path in the override file; the reset command removes
 * that file again. Tests that run commands set up IsolatedHome before CommandHarness, and many
 * call get_data_directory_info first because it creates the folders they fill.
 */
#include "services/storage/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A book is a folder two levels below the books folder that holds a meta.json. An empty object is
// enough for it to be counted and listed.
void make_book(const fs::path& books, const std::string& project, const std::string& book) {
  write_text(books / project / book / "meta.json", "{}");
}

TEST(DataDirectoryTest, InfoListsEightKeysInOrderAndCreatesFolders) {
  IsolatedHome home;
  CommandHarness commands;
  Json info = commands.ok("get_data_directory_info");
  std::vector<std::string> keys;
  // The expected keys are not in alphabetical order, so this also requires the answer to keep the
  // order in which its keys were inserted.
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"currentDataDir", "isCustom", "defaultDataDir", "booksDir", "exportsDir",
                                            "projectsDir", "existingBooksCountInDefault", "currentBooksCount"}));
  fs::path data = home.default_data_dir();
  EXPECT_EQ(info["currentDataDir"], data.string());
  EXPECT_EQ(info["isCustom"], false);
  // Asking for the information has the side effect of creating these folders; other tests rely on
  // it.
  for (const char* folder : {"books", "exports", "projects"}) EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
  EXPECT_EQ(commands.ok("get_app_paths"), (Json{{"appDataDir", data.string()}}));
}

TEST(DataDirectoryTest, DefaultFollowsHomeWhenXdgDataHomeIsUnsetOrRelative) {
  IsolatedHome home;
  // A relative XDG_DATA_HOME is treated like an unset one. Using "relative/x" would tie the data
  // folder to the working directory.
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("relative/x")}) {
    testing::ScopedEnv env({{"XDG_DATA_HOME", value}});
    Result<fs::path> dir = default_data_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(*dir, home.home() / ".local/share/Lanternfly");
  }
  testing::ScopedEnv no_home({{"HOME", std::string()}, {"XDG_DATA_HOME", std::nullopt}});
  // An empty HOME falls back to the user database, which always names root's home here.
  EXPECT_TRUE(default_data_dir().ok());
}

TEST(DataDirectoryTest, OverrideFileIsTrimmedAndOnlyAbsolutePathsCount) {
  IsolatedHome home;
  TempDir custom;
  // The override file stays in the default folder even when the data lives elsewhere, since that
  // is the one place that can be found without knowing the override.
  fs::path override_file = home.default_data_dir() / kDataDirOverrideFile;
  // The first text is absolute once its blanks are trimmed. "~/data" is not expanded and so counts
  // as relative, and a text of blanks counts as no override. These texts lead to the default
  // folder, not to an error.
  struct Case {
    std::string content;
    bool custom;
  } cases[] = {
      {"  " + (custom / "new").string() + "\n", true},
      {"relative/path", false},
      {"~/data", false},
      {"   \n", false},
  };
  for (const auto& c : cases) {
    write_text(override_file, c.content);
    // The file is rewritten for each case and resolved anew, so an answer remembered from the
    // first case would fail the second.
    Result<fs::path> resolved = resolve_data_dir();
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(*resolved, c.custom ? custom / "new" : home.default_data_dir()) << c.content;
    Result<DataDirectoryInfo> info = data_directory_info();
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->is_custom, c.custom) << c.content;
  }
  EXPECT_TRUE(fs::is_directory(custom / "new"));  // created by the resolution
}

TEST(DataDirectoryTest, CountsBooksTwoLevelsDown) {
  TempDir dir;
  fs::path books = dir / "books";
  make_book(books, "p1", "a");
  make_book(books, "p1", "b");
  make_book(books, "p2", "c");
  fs::create_directories(books / "p2" / "no-meta");
  fs::create_directories(books / "p2" / "dir-meta" / "meta.json");  // a folder named meta.json still counts
  fs::create_directory_symlink(books / "p1", books / "link");       // not followed at the first level
  // The four are a, b, c and dir-meta; no-meta is left out. Following the link to p1 would count a
  // and b twice and give 6.
  EXPECT_EQ(count_books(books), 4u);
  EXPECT_EQ(count_books(dir / "missing"), 0u);
}

TEST(DataDirectoryTest, MovingWithMigrationCopiesBooksAndProjectsButNotExports) {
  IsolatedHome home;
  CommandHarness commands;
  commands.ok("get_data_directory_info");
  fs::path old_dir = home.default_data_dir();
  make_book(old_dir / "books", "p", "b1");
  write_text(old_dir / "projects" / "p" / "project-map.json", "{}");
  write_text(old_dir / "exports" / "x.epub", "x");
  TempDir target;
  // The target already has a book at the same path with other content, so the copy has to merge
  // into existing folders and replace this file.
  write_text(target / "books" / "p" / "b1" / "meta.json", "old");

  Json info = commands.ok("set_data_directory_command",
                          {{"directory", "  " + target.path().string() + " "}, {"migrateExisting", true}});
  EXPECT_EQ(info["currentDataDir"], target.path().string());
  EXPECT_EQ(info["isCustom"], true);
  // Still 1, because the copied b1 takes the place of the target's b1. The default folder also
  // reports 1, as its own book stays there.
  EXPECT_EQ(info["currentBooksCount"], 1);
  EXPECT_EQ(info["existingBooksCountInDefault"], 1);
  EXPECT_EQ(read_text(target / "books" / "p" / "b1" / "meta.json"), "{}");  // migrated content wins
  EXPECT_TRUE(fs::exists(target / "projects" / "p" / "project-map.json"));
  EXPECT_FALSE(fs::exists(target / "exports" / "x.epub"));
  EXPECT_TRUE(fs::exists(old_dir / "books" / "p" / "b1" / "meta.json"));  // nothing is removed
  // The path was sent with blanks around it; the stored text is the trimmed one.
  EXPECT_EQ(read_text(old_dir / kDataDirOverrideFile), target.path().string());

  // Resetting only removes the override file. Nothing is copied back, so books added to the custom
  // folder in the meantime would stay there.
  Json reset = commands.ok("reset_data_directory_command");
  EXPECT_EQ(reset["currentDataDir"], old_dir.string());
  EXPECT_EQ(reset["isCustom"], false);
  EXPECT_FALSE(fs::exists(old_dir / kDataDirOverrideFile));
  EXPECT_TRUE(fs::exists(target / "books"));  // the custom folder is left alone
}

TEST(DataDirectoryTest, LinksAndSpecialFilesInsideBooksAreSkippedAndNoBookIsLost) {
  IsolatedHome home;
  CommandHarness commands;
  commands.ok("get_data_directory_info");
  fs::path old_books = home.default_data_dir() / "books";
  // Three of the six books get an entry that is not copied. Skipping it must neither end the
  // migration nor drop the book around it.
  for (int i = 1; i <= 6; ++i) make_book(old_books, "p", "b" + std::to_string(i));
  TempDir outside;
  write_text(outside / "big" / "file.txt", "not the app's data");
  // Following this link would bring a folder from outside the data directory into the new one.
  fs::create_directory_symlink(outside / "big", old_books / "p" / "b2" / "linked-folder");
  fs::create_symlink(outside / "big" / "file.txt", old_books / "p" / "b3" / "linked-file.txt");
  // Opening a named pipe for reading waits until something writes to it, so a copy that treated it
  // as a plain file would hang here.
  ASSERT_EQ(::mkfifo((old_books / "p" / "b4" / "pipe").c_str(), 0600), 0);
  TempDir target;

  ::testing::internal::CaptureStderr();
  Json info = commands.ok("set_data_directory_command", {{"directory", target.path().string()}, {"migrateExisting", true}});
  // The capture has to end before the checks below, which search its text for one line per skipped
  // entry, each with the source path.
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(info["currentDataDir"], target.path().string());
  EXPECT_EQ(info["currentBooksCount"], 6);
  // The count and the book list are separate commands; both have to see all six books.
  EXPECT_EQ(commands.ok("list_books_command").size(), 6u);
  EXPECT_FALSE(fs::exists(target / "books" / "p" / "b2" / "linked-folder"));
  EXPECT_FALSE(fs::exists(target / "books" / "p" / "b3" / "linked-file.txt"));
  EXPECT_FALSE(fs::exists(target / "books" / "p" / "b4" / "pipe"));
  for (const std::string& line : {"Skipping symbolic link while copying: " + (old_books / "p" / "b2" / "linked-folder").string(),
                                  "Skipping symbolic link while copying: " + (old_books / "p" / "b3" / "linked-file.txt").string(),
                                  "Skipping special file while copying: " + (old_books / "p" / "b4" / "pipe").string()}) {
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
  }
}

TEST(DataDirectoryTest, AFailedCopyKeepsTheOldFolder) {
  IsolatedHome home;
  CommandHarness commands;
  commands.ok("get_data_directory_info");
  fs::path old_dir = home.default_data_dir();
  make_book(old_dir / "books", "p", "b1");
  make_book(old_dir / "books", "q", "b2");
  TempDir target;
  // A file where the copy needs a project folder makes that copy fail.
  write_text(target / "books" / "q", "in the way");

  std::string error = commands.error("set_data_directory_command",
                                     {{"directory", target.path().string()}, {"migrateExisting", true}});
  // rfind with position 0 tests for a prefix. The text says that the migration failed and the
  // original data folder is still in use; the cause follows it.
  EXPECT_EQ(error.rfind("数据迁移失败，仍使用原数据目录：", 0), 0u) << error;
  // The override is recorded only after the copy has succeeded. Writing it earlier would leave the
  // application pointing at a half-filled folder after a failure.
  EXPECT_FALSE(fs::exists(old_dir / kDataDirOverrideFile));
  Json info = commands.ok("get_data_directory_info");
  EXPECT_EQ(info["currentDataDir"], old_dir.string());
  // Both books are still listed, including the one whose copy could not be made.
  EXPECT_EQ(commands.ok("list_books_command").size(), 2u);
}

TEST(DataDirectoryTest, SettingTheCurrentFolderUnderAnotherSpelling) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path current = home.default_data_dir();
  commands.ok("get_data_directory_info");
  make_book(current / "books", "p", "b");

  // A trailing slash is the same folder: nothing is copied and the text is kept as written.
  Json info = commands.ok("set_data_directory_command", {{"directory", current.string() + "/"}, {"migrateExisting", true}});
  // The stored text decides here: the path leads to the default folder, yet an override is in
  // force and reported as custom.
  EXPECT_EQ(info["isCustom"], true);
  EXPECT_EQ(read_text(current / kDataDirOverrideFile), current.string() + "/");
  // A books folder inside books would show that the folder had been copied into itself.
  EXPECT_FALSE(fs::exists(current / "books" / "books"));

  // The same folder reached through a symbolic link must not be copied onto itself.
  fs::path link = home.home() / "link-to-data";
  fs::create_directory_symlink(current, link);
  std::string refused =
      commands.error("set_data_directory_command", {{"directory", link.string()}, {"migrateExisting", true}});
  // The searched words mean "the same folder". Comparing the path texts is not enough for this
  // refusal, as the link has a quite different path.
  EXPECT_NE(refused.find("同一个文件夹"), std::string::npos) << refused;
}

TEST(DataDirectoryTest, RefusesATargetInsideItsOwnBooksOrProjectsFolder) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path current = home.default_data_dir();
  commands.ok("get_data_directory_info");
  make_book(current / "books", "p", "b");
  // Neither target exists yet, and the second lies two levels below projects, so the check has to
  // work on paths that are not on disk and at more than one depth.
  for (const char* inside : {"books/nested", "projects/deeper/still"}) {
    std::string text = commands.error("set_data_directory_command",
                                      {{"directory", (current / inside).string()}, {"migrateExisting", true}});
    // The searched words say that the migration would otherwise copy itself without end: each
    // copied folder would become new content of the source.
    EXPECT_NE(text.find("否则迁移会无休止地复制自身"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(current / kDataDirOverrideFile));
  }
  // Without migration nothing is copied, so the move itself is allowed.
  commands.ok("set_data_directory_command", {{"directory", (current / "books/nested").string()}, {"migrateExisting", false}});
}

TEST(DataDirectoryTest, RefusesBadDirectoryTexts) {
  IsolatedHome home;
  CommandHarness commands;
  // The wide space U+3000 is trimmed like an ordinary blank, which leaves an empty path.
  EXPECT_EQ(commands.error("set_data_directory_command", {{"directory", " \u3000 "}, {"migrateExisting", false}}),
            "数据目录路径不能为空。");
  EXPECT_EQ(commands.error("set_data_directory_command", {{"directory", "data/here"}, {"migrateExisting", false}}),
            "数据目录必须是有效的绝对路径。");
  // The directory alone would be acceptable; the missing key is reported before the path has any
  // effect.
  EXPECT_EQ(commands.error("set_data_directory_command", {{"directory", "/tmp/x"}}),
            "invalid args `migrateExisting` for command `set_data_directory_command`: "
            "command set_data_directory_command missing required key migrateExisting");
  // Holds for the three refusals together: none of them may leave an override behind.
  EXPECT_FALSE(fs::exists(home.default_data_dir() / kDataDirOverrideFile));
}

TEST(DataDirectoryTest, ResetWithoutOverrideAnswersTheDefault) {
  IsolatedHome home;
  CommandHarness commands;
  // No command ran before this one and there is no override file to remove; the reset has to
  // succeed all the same.
  Json info = commands.ok("reset_data_directory_command");
  EXPECT_EQ(info["currentDataDir"], home.default_data_dir().string());
}

TEST(DataDirectoryTest, CopyKeepsPermissionBitsAndNestedFolders) {
  TempDir dir;
  write_text(dir / "from" / "a" / "b" / "run.sh", "#!/bin/sh\n");
  // 0750 includes execute bits, which a copy that only wrote the content into a new file would
  // normally lose.
  fs::permissions(dir / "from" / "a" / "b" / "run.sh", fs::perms(0750));
  ASSERT_TRUE(copy_dir_recursive(dir / "from", dir / "to").ok());
  EXPECT_EQ(read_text(dir / "to" / "a" / "b" / "run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(dir / "to" / "a" / "b" / "run.sh").permissions(), fs::perms(0750));
  // A missing source is an error, not an empty copy, so a caller can tell that nothing was copied.
  EXPECT_FALSE(copy_dir_recursive(dir / "missing", dir / "to2").ok());
}

}  // namespace
}  // namespace lf
