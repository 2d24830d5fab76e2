// Git availability and cloning through the dispatcher, with the real git and repositories that
// the test builds (file:// addresses, no network).

#include <gtest/gtest.h>

#include <thread>

#include "core/process.h"
#include "services/git/git_clone.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::git_ok;

std::string git_output(const fs::path& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "git");
  Result<ProcessOutput> output = run_process({arguments, folder, {}});
  return output && output->success() ? output->stdout_text : "";
}

class GitCloneTest : public ::testing::Test {
 protected:
  // A bare repository `repo.git` on branch main with two commits, in the test's folder.
  void SetUp() override {
    fs::path work = root_ / "work";
    fs::create_directories(work);
    git_ok(work, {"init", "-q", "-b", "main"});
    testing::write_text(work / "README.md", "first\n");
    git_ok(work, {"add", "README.md"});
    git_ok(work, {"commit", "-q", "-m", "first"});
    testing::write_text(work / "src/main.rs", "fn main() {}\n");
    git_ok(work, {"add", "src/main.rs"});
    git_ok(work, {"commit", "-q", "-m", "second"});
    git_ok(root_.path(), {"clone", "-q", "--bare", "work", "repo.git"});
  }

  std::string url() const { return "file://" + (root_ / "repo.git").string(); }

  Json clone_args(const std::string& address, Json extra = Json::object()) const {
    Json args{{"url", address}, {"targetDir", root_.path().string()}};
    for (auto& [key, value] : extra.items()) args[key] = value;
    return args;
  }

  testing::IsolatedHome home_;
  testing::TempDir root_;
  testing::CommandHarness harness_;
};

TEST_F(GitCloneTest, ARelativeTargetFolderIsRefused) {
  fs::path previous = fs::current_path();
  fs::current_path(root_.path());
  for (const char* target : {"clones", "./clones", "../clones"}) {
    EXPECT_EQ(harness_.error("clone_git_repository_command", clone_args(url(), {{"targetDir", target}})),
              std::string("克隆目标目录必须是绝对路径: ") + target);
  }
  fs::current_path(previous);
  EXPECT_FALSE(fs::exists(root_ / "clones"));
  EXPECT_FALSE(fs::exists(root_ / "clones" / "repo"));
}

TEST_F(GitCloneTest, ClonesAShallowBranch) {
  Json answer = harness_.ok("clone_git_repository_command", clone_args(url(), {{"depth", 1}, {"branch", " main "}}));
  fs::path clone = root_ / "repo";
  EXPECT_EQ(dump_compact(answer), R"({"sourcePath":")" + clone.string() + R"(","projectName":"repo"})");
  EXPECT_EQ(testing::read_text(clone / "src/main.rs"), "fn main() {}\n");
  EXPECT_EQ(git_output(clone, {"rev-list", "--count", "HEAD"}), "1\n");
  EXPECT_EQ(git_output(clone, {"branch", "--show-current"}), "main\n");

  // A second clone of the same address gets "_1" and keeps the name; depth 0 means the whole history.
  Json again = harness_.ok("clone_git_repository_command", clone_args(url(), {{"depth", 0}, {"branch", "  "}}));
  EXPECT_EQ(again["sourcePath"], (root_ / "repo_1").string());
  EXPECT_EQ(again["projectName"], "repo");
  EXPECT_EQ(git_output(root_ / "repo_1", {"rev-list", "--count", "HEAD"}), "2\n");
}

TEST_F(GitCloneTest, AFailedCloneLeavesNoFolder) {
  std::string error = harness_.error("clone_git_repository_command", clone_args(url(), {{"branch", "nope"}}));
  EXPECT_TRUE(error.starts_with("Git 克隆失败 (退出码: 128): ")) << error;
  EXPECT_NE(error.find("nope"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(root_ / "repo"));

  // An empty folder that the clone was to fill is removed as well; the parent made for it stays.
  fs::create_directories(root_ / "deep/repo");
  Json args = clone_args(url(), {{"branch", "nope"}});
  args["targetDir"] = (root_ / "deep").string();
  harness_.error("clone_git_repository_command", args);
  EXPECT_FALSE(fs::exists(root_ / "deep/repo"));
  args["targetDir"] = (root_ / "new/parent").string();
  harness_.error("clone_git_repository_command", args);
  EXPECT_TRUE(fs::is_directory(root_ / "new/parent"));
  EXPECT_FALSE(fs::exists(root_ / "new/parent/repo"));
}

TEST_F(GitCloneTest, AddressesAndBranchesAreNeverReadAsOptions) {
  fs::path marker = root_ / "ran";
  std::string error = harness_.error("clone_git_repository_command",
                                     clone_args("--upload-pack=touch " + marker.string() + " " + url()));
  EXPECT_TRUE(error.starts_with("Git 克隆失败 (退出码: 128): ")) << error;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(harness_.error("clone_git_repository_command", clone_args(url(), {{"branch", "--upload-pack=x"}})),
            "无效的 Git 分支名称: --upload-pack=x");
  // A parent folder beginning with "-" is refused as a relative path before git could see it; given
  // in full it is still the destination, not an option.
  Json args = clone_args(url());
  args["targetDir"] = "-odd";
  EXPECT_EQ(harness_.error("clone_git_repository_command", args), "克隆目标目录必须是绝对路径: -odd");
  args["targetDir"] = (root_ / "-odd").string();
  Json answer = harness_.ok("clone_git_repository_command", args);
  EXPECT_EQ(answer["sourcePath"], (root_ / "-odd" / "repo").string());
  EXPECT_TRUE(fs::exists(root_ / "-odd/repo/README.md"));
}

TEST_F(GitCloneTest, ConcurrentClonesNeverShareADestination) {
  std::optional<Result<CloneResult>> results[4];
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] { result = run_git_clone(url(), root_.path().string(), std::nullopt, std::nullopt); });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> folders;
  for (auto& result : results) {
    ASSERT_TRUE(*result) << app_error_display(result->error());
    folders.insert((*result)->source_path);
    EXPECT_TRUE(fs::exists(fs::path((*result)->source_path) / "README.md"));
  }
  EXPECT_EQ(folders, (std::set<std::string>{(root_ / "repo").string(), (root_ / "repo_1").string(),
                                            (root_ / "repo_2").string(), (root_ / "repo_3").string()}));
}

TEST_F(GitCloneTest, SettingsNameTheCloneRootAndTheGitVersion) {
  Json settings = harness_.ok("get_git_clone_settings_command");
  fs::path clone_root = home_.default_data_dir() / "cloned_repos";
  EXPECT_EQ(settings["defaultParentDir"], clone_root.string());
  EXPECT_TRUE(fs::is_directory(clone_root));
  EXPECT_EQ(settings["gitAvailable"], true);
  EXPECT_TRUE(settings["gitVersion"].get<std::string>().starts_with("git version ")) << settings;

  // Without a target folder the clone goes into the clone root.
  Json args{{"url", url()}, {"targetDir", "  "}};
  EXPECT_EQ(harness_.ok("clone_git_repository_command", args)["sourcePath"], (clone_root / "repo").string());
}

TEST_F(GitCloneTest, WithoutGitNothingIsCreated) {
  testing::TempDir empty_bin;
  testing::ScopedEnv no_git({{"PATH", empty_bin.path().string()}});
  EXPECT_EQ(harness_.error("clone_git_repository_command", Json{{"url", url()}}),
            "系统未检测到 git 命令，请先安装 Git 并配置到系统环境变量 PATH 中。");
  EXPECT_FALSE(fs::exists(home_.default_data_dir()));
  Json settings = harness_.ok("get_git_clone_settings_command");
  EXPECT_EQ(settings["gitAvailable"], false);
  EXPECT_TRUE(settings["gitVersion"].is_null());
  EXPECT_EQ(harness_.error("clone_git_repository_command", Json{{"url", " \t"}}), "Git 仓库 URL 不能为空。");
}

struct NameCase {
  std::string address;
  std::string name;
};

TEST_F(GitCloneTest, DestinationsFollowTheRepositoryName) {
  const NameCase cases[] = {
      {"https://example.com/owner/tool.git/", "tool"},
      {"https://example.com/owner/tool.GIT", "tool.GIT"},
      {"  git@example.com:owner/tool.git  ", "tool"},
      {"host:tool", "tool"},
      {"tool", "tool"},
      {"https://example.com/owner/.git", "cloned-repo"},
      {"///", "cloned-repo"},
      {"https://example.com/owner/..", "cloned-repo"},
      {"https://example.com/owner/.", "cloned-repo"},
      {"https://example.com/owner/ spaced name ", "spaced name"},
      {".git", "cloned-repo"},  // the suffix goes even when nothing is left
      {"x.git", "x"},
      {"https://example.com/x\\..\\..\\up", "up"},  // a backslash never lets the folder climb out
      {"C:\\repos\\tool.git", "tool"},
  };
  for (const NameCase& item : cases) {
    Json answer = harness_.ok("resolve_clone_destination_command",
                              Json{{"url", item.address}, {"parentDir", root_.path().string()}});
    EXPECT_EQ(answer["repoName"], item.name) << item.address;
    EXPECT_EQ(answer["destinationPath"], (root_ / item.name).string()) << item.address;
  }
  EXPECT_EQ(harness_.error("resolve_clone_destination_command", Json{{"url", "   "}}), "Git 仓库 URL 不能为空。");

  // Taken by a file or a folder with entries: "_1", "_2"; an empty folder is free.
  auto destination = [&](const std::string& address) {
    return harness_.ok("resolve_clone_destination_command", Json{{"url", address}, {"parentDir", root_.path().string()}})
        ["destinationPath"];
  };
  testing::write_text(root_ / "alpha", "file");
  testing::write_text(root_ / "alpha_1/x", "");
  EXPECT_EQ(destination("https://h/alpha"), (root_ / "alpha_2").string());
  fs::create_directories(root_ / "beta");
  EXPECT_EQ(destination("https://h/beta"), (root_ / "beta").string());
  EXPECT_FALSE(fs::exists(home_.default_data_dir()));  // a given parent creates nothing

  Json in_root = harness_.ok("resolve_clone_destination_command", Json{{"url", "https://h/gamma.git"}, {"parentDir", nullptr}});
  EXPECT_EQ(in_root["destinationPath"], (home_.default_data_dir() / "cloned_repos/gamma").string());
  EXPECT_TRUE(fs::is_directory(home_.default_data_dir() / "cloned_repos"));
}

}  // namespace
}  // namespace lf
