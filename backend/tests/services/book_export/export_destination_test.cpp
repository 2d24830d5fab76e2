// Export file names and the choice of the export folder.

#include "services/book_export/export_destination.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/test_support.h"

namespace lf {
namespace {

using testing::TempDir;
using testing::write_text;

// Characters are replaced one for one and not per byte: é, the wide colon and Ü give exactly three
// underscores, and two spaces give two. Outer underscores are trimmed before the cut to 48, which
// is why 47 letters plus " b" still end in an underscore. A title with nothing left becomes
// "book".
TEST(ExportFileName, StemsAreAsciiAndStayInTheFolder) {
  struct Case {
    std::string title;
    std::string stem;
  };
  const Case cases[] = {
      {"源码导读 Tokio Runtime", "Tokio_Runtime"},
      {"源码导读", "book"},
      {"", "book"},
      {"_", "book"},
      {std::string(47, 'a') + " b", std::string(47, 'a') + "_"},
      {"--word--", "--word--"},
      {"two  spaces", "two__spaces"},
      {"Café：Über", "Caf___ber"},
      {"../../etc/passwd", "etc_passwd"},
      {"a/b\\c.d", "a_b_c_d"},
      {std::string(60, 'x'), std::string(48, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify_file_stem(c.title), c.stem) << c.title;

  // The stamp is formatted in UTC, so the expected names hold in whatever time zone the test runs.
  auto time = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(export_file_name("源码", "epub", time), "book-20231114-221320.epub");
  // 4 for "book", 1 + 8 for the date, 1 + 6 for the time and 5 for ".epub" make 25.
  EXPECT_EQ(export_file_name("源码", "epub", time).size(), 25u);
  EXPECT_EQ(export_file_name("A b", "pdf", time), "A_b-20231114-221320.pdf");
}

TEST(ExportFolder, CustomFolderIsCreatedOrRefusedWhenNotAFolder) {
  TempDir folder;
  // Two levels are missing, so the parent must be created as well.
  const std::string missing = (folder / "new" / "deeper").string();
  Result<std::filesystem::path> path = resolve_export_path(folder / "book", "f.epub", missing);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::path(missing) / "f.epub");
  EXPECT_TRUE(directory_exists(missing));

  write_text(folder / "file", "x");
  const std::string file = (folder / "file").string();
  Result<std::filesystem::path> refused = resolve_export_path(folder / "book", "f.epub", file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::message("导出目录无效：" + file));
}

// Without a custom folder the path falls under the data directory, here inside the isolated home,
// and the exports folder is created on the way.
TEST(ExportFolder, DefaultsToTheDataDirectoryExports) {
  testing::IsolatedHome home;
  Result<std::filesystem::path> path = resolve_export_path(home.home() / "book", "f.epub", std::nullopt);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, home.default_data_dir() / "exports" / "f.epub");
  EXPECT_TRUE(directory_exists(home.default_data_dir() / "exports"));
}

TEST(ExportFolder, BlankCustomFolderFallsBackToTheConfiguredOne) {
  // Blankness is judged on the trimmed text, but a usable value comes back with its spaces
  // untouched. With nullptr as the first argument nothing else supplies a folder, so blank and
  // absent both give nullopt.
  EXPECT_EQ(chosen_export_directory(nullptr, std::string(" /tmp/x ")), std::optional<std::string>(" /tmp/x "));
  EXPECT_EQ(chosen_export_directory(nullptr, std::string("   ")), std::nullopt);
  EXPECT_EQ(chosen_export_directory(nullptr, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace lf
