#include "core/fs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

using testing::TempDir;
using testing::write_text;

// Only regular files are read; anything else put where a file is expected is refused at once
// (a named pipe would otherwise wait for a writer that never comes).
TEST(ReadFileBytesTest, ReadsRegularFilesAndRefusesEverythingElseWithoutWaiting) {
  TempDir dir;
  write_text(dir / "file.txt", "bytes\n");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file.txt", dir / "link");

  Result<std::string> file = read_file_bytes(dir / "file.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file, "bytes\n");
  Result<std::string> linked = read_file_bytes(dir / "link");
  ASSERT_TRUE(linked.ok());
  EXPECT_EQ(*linked, "bytes\n");

  struct Case {
    std::filesystem::path path;
    std::string display;
  } refused[] = {
      {dir / "pipe", "IO error: Not a regular file"},
      {"/dev/null", "IO error: Not a regular file"},
      {dir / "folder", "IO error: Is a directory (os error 21)"},
      {dir / "missing", "IO error: No such file or directory (os error 2)"},
  };
  for (const Case& c : refused) {
    Result<std::string> read = read_file_bytes(c.path);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(app_error_display(read.error()), c.display) << c.path;
  }
}

}  // namespace
}  // namespace lf
