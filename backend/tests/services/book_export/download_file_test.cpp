// Files the page offers for download: cleaned base names, no overwriting, atomic writes, and the
// command that puts them into the export folder.

#include "services/book_export/download_file.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Only the part after the last slash or backslash survives, and then leading dots and outer spaces
// go. A name with nothing left, such as ".." or "dir/", becomes "download". Each forbidden or
// control character turns into one underscore, while spaces inside the name stay.
TEST(DownloadFile, NamesAreCleanedToOneBaseName) {
  struct Case {
    std::string given;
    std::string cleaned;
  };
  const Case cases[] = {
      {"源码导读_读书笔记.md", "源码导读_读书笔记.md"},
      {"讲解剧本_第 1 章 · 启动.md", "讲解剧本_第 1 章 · 启动.md"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\win.ini", "win.ini"},
      {"/abs/path/notes.md", "notes.md"},
      {"..", "download"},
      {"...hidden.md", "hidden.md"},
      {"", "download"},
      {"   ", "download"},
      {"dir/", "download"},
      {"a<b>c:d\"e|f?g*h.md", "a_b_c_d_e_f_g_h.md"},
      {std::string("tab\tnew\nline\x7f.md"), "tab_new_line_.md"},
      {"  spaced  .md", "spaced  .md"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_download_name(c.given), c.cleaned) << c.given;

  // Long names are cut on a character boundary and keep their extension.
  std::string long_name;
  // Each of these characters takes three bytes in UTF-8, so the name is 100 * 3 + 3 = 303 bytes,
  // well over the limit of 180. What remains before ".md" must divide by three, or a character was
  // split.
  for (int i = 0; i < 100; ++i) long_name += "书";
  long_name += ".md";
  const std::string cut = clean_download_name(long_name);
  EXPECT_LE(cut.size(), 180u);
  EXPECT_EQ(cut.substr(cut.size() - 3), ".md");
  EXPECT_EQ((cut.size() - 3) % 3, 0u);
}

TEST(DownloadFile, WritesIntoTheFolderWithoutOverwriting) {
  TempDir folder;
  const fs::path target = folder / "out";
  // The folder does not exist yet, so the first save has to create it.
  auto first = save_download_file(target, "../笔记.md", "one");
  ASSERT_TRUE(first) << app_error_display(first.error());
  EXPECT_EQ(*first, target / "笔记.md");
  // The first name lost its "../" in cleaning, so this one collides with it. The number goes
  // before the extension and starts at 2.
  auto second = save_download_file(target, "笔记.md", "two");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, target / "笔记 (2).md");
  auto third = save_download_file(target, "笔记.md", "three");
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, target / "笔记 (3).md");
  EXPECT_EQ(read_text(*first), "one");
  EXPECT_EQ(read_text(*second), "two");
  // A dangling link of the same name is not followed or replaced.
  fs::create_symlink(folder / "elsewhere", target / "link.md");
  // fs::exists follows links and reports false for a dangling one, so a check by it alone would
  // take link.md as free.
  auto linked = save_download_file(target, "link.md", "x");
  ASSERT_TRUE(linked);
  EXPECT_EQ(*linked, target / "link (2).md");
  // The five entries counted below are the three notes, the link itself and "link (2).md".
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
  // Only the written files are there: the temporary files were renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 5);
}

// A regular file where the folder should be gives a failed result instead of an exception.
TEST(DownloadFile, RefusesAFolderThatIsAFile) {
  TempDir folder;
  write_text(folder / "plain", "x");
  EXPECT_FALSE(save_download_file(folder / "plain", "a.md", "x"));
}

TEST(DownloadCommand, WritesIntoTheExportFolderAndAnswersThePath) {
  IsolatedHome home;
  CommandHarness commands;
  Json answer = commands.ok("save_download_command", {{"fileName", "../书_读书笔记.md"}, {"content", "# 笔记\n"}});
  const fs::path written = answer["path"].get<std::string>();
  EXPECT_EQ(written, home.default_data_dir() / "exports" / "书_读书笔记.md");
  EXPECT_EQ(read_text(written), "# 笔记\n");

  TempDir chosen;
  // The setting takes effect on the next save through the same harness, with no restart in
  // between.
  commands.ok("set_export_directory", {{"directory", chosen.path().string()}});
  answer = commands.ok("save_download_command", {{"fileName", "script.md"}, {"content", "s"}});
  EXPECT_EQ(fs::path(answer["path"].get<std::string>()), chosen / "script.md");
  // The request lacks "content", which is an error and not an empty file.
  EXPECT_NE(commands.error("save_download_command", {{"fileName", "a.md"}}), "");
}

}  // namespace
}  // namespace lf
