/*
 * Sends paths through the open_in_file_manager command and checks both the reply and the calls
 * noted by the harness's file manager. Each command test builds its own harness, and calls gather
 * there in order, so a check on the first entry depends on which request ran first. A last test
 * checks file_uri on its own.
 */
#include "services/desktop/file_manager.h"

#include <gtest/gtest.h>

#include "platform/os/desktop_file_manager.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::TempDir;

TEST(OpenInFileManagerTest, RevealsFilesAndOpensFolders) {
  TempDir dir;
  testing::write_text(dir / "src" / "main.cpp", "int main() {}");
  CommandHarness commands;
  // The padding must be trimmed before the path is used: the recorded call below holds the bare
  // path.
  EXPECT_TRUE(commands.ok("open_in_file_manager", {{"path", " " + (dir / "src/main.cpp").string() + "\n"}}).is_null());
  EXPECT_TRUE(commands.ok("open_in_file_manager", {{"path", (dir / "src").string()}}).is_null());
  EXPECT_EQ(commands.file_manager.calls,
            (std::vector<std::string>{"reveal " + (dir / "src/main.cpp").string(), "open " + (dir / "src").string()}));
}

TEST(OpenInFileManagerTest, MissingPathsAreCreatedAsFolders) {
  TempDir dir;
  CommandHarness commands;
  struct Case {
    std::string path;
    fs::path created;
  } cases[] = {
      {"out/report.md", "out"},        // a file name: its parent is created, the file is not
      {"plain/folder", "plain/folder"},
      {"hidden/.config", "hidden/.config"},  // a leading dot is not an extension
  };
  for (const auto& c : cases) {
    commands.ok("open_in_file_manager", {{"path", (dir / c.path).string()}});
    EXPECT_TRUE(fs::is_directory(dir / c.created)) << c.path;
  }
  EXPECT_FALSE(fs::exists(dir / "out/report.md"));
  EXPECT_EQ(commands.file_manager.calls.front(), "open " + (dir / "out/report.md").string());
}

TEST(OpenInFileManagerTest, EmptyPathAndStartFailures) {
  CommandHarness commands;
  EXPECT_EQ(commands.error("open_in_file_manager", {{"path", " \t "}}), "路径不能为空");
  // The root folder exists and is absolute, so the request passes the path checks and the error
  // comes from the file manager itself.
  commands.file_manager.fail_with = AppError::io("No such file or directory (os error 2)");
  EXPECT_EQ(commands.error("open_in_file_manager", {{"path", "/"}}),
            "打开访达失败: No such file or directory (os error 2)");
}

TEST(OpenInFileManagerTest, RelativePathsAreRefusedAndNothingIsCreated) {
  CommandHarness commands;
  TempDir working;
  fs::path previous = fs::current_path();
  // The working directory belongs to the whole process. It is restored before the temporary folder
  // goes away, and the checks in between are EXPECTs, so a mismatch does not skip that step.
  fs::current_path(working.path());
  for (const char* path : {"out", "./out/report.md", "../elsewhere", "~/x"}) {
    EXPECT_EQ(commands.error("open_in_file_manager", {{"path", path}}), std::string("路径必须是绝对路径: ") + path);
  }
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(working.path()));
  EXPECT_TRUE(commands.file_manager.calls.empty());
}

TEST(DesktopFileManagerTest, FileUrisArePercentEncoded) {
  EXPECT_EQ(file_uri("/tmp/a b/it's 中.txt"), "file:///tmp/a%20b/it%27s%20%E4%B8%AD.txt");
}

}  // namespace
}  // namespace lf
