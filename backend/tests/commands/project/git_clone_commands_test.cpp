// Git availability and cloning through the dispatcher, with the real git and repositories that
// the test builds (file:// addresses, no network).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/file_descriptor.h"
#include "core/process.h"
#include "services/git/git_clone.h"
#include "support/process_watch.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::git_ok;

// Runs git in the folder and returns its standard output untouched, so expected values keep the
// final newline, as in "1\n". A git that cannot start or that exits with an error gives an empty
// string, which fails the caller's comparison instead of stopping the test.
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
    // Naming the branch here keeps the tests independent of the machine's own default branch
    // setting.
    git_ok(work, {"init", "-q", "-b", "main"});
    testing::write_text(work / "README.md", "first\n");
    git_ok(work, {"add", "README.md"});
    git_ok(work, {"commit", "-q", "-m", "first"});
    // The second commit is what tells a shallow clone (1 commit) from a full one (2 commits).
    testing::write_text(work / "src/main.rs", "fn main() {}\n");
    git_ok(work, {"add", "src/main.rs"});
    git_ok(work, {"commit", "-q", "-m", "second"});
    // Runs in the test's folder, so the relative "work" and "repo.git" both resolve there. The
    // folder name also decides what later clones are called: "repo.git" becomes "repo".
    git_ok(root_.path(), {"clone", "-q", "--bare", "work", "repo.git"});
  }

  std::string url() const { return "file://" + (root_ / "repo.git").string(); }

  // Entries of extra are applied last and replace the defaults, so passing {"targetDir", ...}
  // overrides the test's folder rather than adding a second key.
  Json clone_args(const std::string& address, Json extra = Json::object()) const {
    Json args{{"url", address}, {"targetDir", root_.path().string()}};
    for (auto& [key, value] : extra.items()) args[key] = value;
    return args;
  }

  // The isolated home is built before the harness and destroyed after it, so the harness runs
  // inside it for its whole life.
  testing::IsolatedHome home_;
  testing::TempDir root_;
  testing::CommandHarness harness_;
};

TEST_F(GitCloneTest, ARelativeTargetFolderIsRefused) {
  fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it has to be put back below. The loop uses
  // EXPECT, which carries on after a failure, so the restoring line is still reached.
  fs::current_path(root_.path());
  for (const char* target : {"clones", "./clones", "../clones"}) {
    EXPECT_EQ(harness_.error("clone_git_repository_command", clone_args(url(), {{"targetDir", target}})),
              std::string("克隆目标目录必须是绝对路径: ") + target);
  }
  fs::current_path(previous);
  // "clones" and "./clones" would both have landed here, because the test's folder was the current
  // one during the calls.
  EXPECT_FALSE(fs::exists(root_ / "clones"));
  EXPECT_FALSE(fs::exists(root_ / "clones" / "repo"));
}

TEST_F(GitCloneTest, ClonesAShallowBranch) {
  // The spaces around the branch are trimmed: git has no branch " main ", yet the clone succeeds
  // and ends on main.
  Json answer = harness_.ok("clone_git_repository_command", clone_args(url(), {{"depth", 1}, {"branch", " main "}}));
  fs::path clone = root_ / "repo";
  // Comparing the compact text fixes the key order and rules out extra fields. The path is pasted
  // in without JSON escaping, so it must contain no quotes or backslashes.
  EXPECT_EQ(dump_compact(answer), R"({"sourcePath":")" + clone.string() + R"(","projectName":"repo"})");
  EXPECT_EQ(testing::read_text(clone / "src/main.rs"), "fn main() {}\n");
  EXPECT_EQ(git_output(clone, {"rev-list", "--count", "HEAD"}), "1\n");
  EXPECT_EQ(git_output(clone, {"branch", "--show-current"}), "main\n");

  // A second clone of the same address gets "_1" and keeps the name; depth 0 means the whole history.
  Json again = harness_.ok("clone_git_repository_command", clone_args(url(), {{"depth", 0}, {"branch", "  "}}));
  // The first clone left entries in "repo", so the next free name is taken. The blank branch
  // counts as no branch given.
  EXPECT_EQ(again["sourcePath"], (root_ / "repo_1").string());
  EXPECT_EQ(again["projectName"], "repo");
  EXPECT_EQ(git_output(root_ / "repo_1", {"rev-list", "--count", "HEAD"}), "2\n");
}

TEST_F(GitCloneTest, AFailedCloneLeavesNoFolder) {
  // Git itself reports the missing branch, so the error carries git's exit code and its text,
  // which repeats the branch name.
  std::string error = harness_.error("clone_git_repository_command", clone_args(url(), {{"branch", "nope"}}));
  EXPECT_TRUE(error.starts_with("Git 克隆失败 (退出码: 128): ")) << error;
  EXPECT_NE(error.find("nope"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(root_ / "repo"));

  // An empty folder that the clone was to fill is removed as well; the parent made for it stays.
  fs::create_directories(root_ / "deep/repo");
  // "deep/repo" exists but is empty, so it counts as free and becomes the destination instead of
  // "deep/repo_1".
  Json args = clone_args(url(), {{"branch", "nope"}});
  args["targetDir"] = (root_ / "deep").string();
  harness_.error("clone_git_repository_command", args);
  EXPECT_FALSE(fs::exists(root_ / "deep/repo"));
  // Neither "new" nor "new/parent" exists yet; the command makes both before git fails.
  args["targetDir"] = (root_ / "new/parent").string();
  harness_.error("clone_git_repository_command", args);
  EXPECT_TRUE(fs::is_directory(root_ / "new/parent"));
  EXPECT_FALSE(fs::exists(root_ / "new/parent/repo"));
}

TEST_F(GitCloneTest, AddressesAndBranchesAreNeverReadAsOptions) {
  // This file would appear only if git took the address for an option and ran the touch command in
  // it.
  fs::path marker = root_ / "ran";
  std::string error = harness_.error("clone_git_repository_command",
                                     clone_args("--upload-pack=touch " + marker.string() + " " + url()));
  // The exit code shows that the address did reach git and failed there as a repository. The
  // branch below is refused earlier, with a message of its own and no exit code.
  EXPECT_TRUE(error.starts_with("Git 克隆失败 (退出码: 128): ")) << error;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(harness_.error("clone_git_repository_command", clone_args(url(), {{"branch", "--upload-pack=x"}})),
            "无效的 Git 分支名称: --upload-pack=x");
  // A parent folder beginning with "-" is refused as a relative path before git could see it; given
  // in full it is still the destination, not an option.
  Json args = clone_args(url());
  args["targetDir"] = "-odd";
  EXPECT_EQ(harness_.error("clone_git_repository_command", args), "克隆目标目录必须是绝对路径: -odd");
  // Only the last part of this absolute path begins with "-"; the argument as a whole begins with
  // "/".
  args["targetDir"] = (root_ / "-odd").string();
  Json answer = harness_.ok("clone_git_repository_command", args);
  EXPECT_EQ(answer["sourcePath"], (root_ / "-odd" / "repo").string());
  EXPECT_TRUE(fs::exists(root_ / "-odd/repo/README.md"));
}

TEST_F(GitCloneTest, ConcurrentClonesNeverShareADestination) {
  // Each thread fills its own slot, so the results need no lock. They are read only after the
  // joins.
  std::optional<Result<CloneResult>> results[4];
  std::vector<std::thread> threads;
  for (auto& result : results) {
    // result is a reference to an array element, so the captured reference stays valid after the
    // loop has moved on to the next slot.
    threads.emplace_back([&] { result = run_git_clone(url(), root_.path().string(), std::nullopt, std::nullopt); });
  }
  // All threads are joined before the first ASSERT: a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable would end the process.
  for (std::thread& thread : threads) thread.join();
  // Two clones sharing a folder would collapse into one entry and leave fewer than four. The set
  // also ignores which thread got which name, as that varies from run to run.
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
  // Asking for the settings is enough to create the clone root; no clone has run yet.
  EXPECT_TRUE(fs::is_directory(clone_root));
  EXPECT_EQ(settings["gitAvailable"], true);
  EXPECT_TRUE(settings["gitVersion"].get<std::string>().starts_with("git version ")) << settings;

  // Without a target folder the clone goes into the clone root.
  Json args{{"url", url()}, {"targetDir", "  "}};
  // A blank targetDir is treated as absent, not refused as a relative path.
  EXPECT_EQ(harness_.ok("clone_git_repository_command", args)["sourcePath"], (clone_root / "repo").string());
}

TEST_F(GitCloneTest, WithoutGitNothingIsCreated) {
  testing::TempDir empty_bin;
  // PATH now holds one empty folder, so no lookup can find git. SetUp has already run with the
  // real PATH. Being declared after empty_bin, this object is destroyed before the folder is.
  testing::ScopedEnv no_git({{"PATH", empty_bin.path().string()}});
  EXPECT_EQ(harness_.error("clone_git_repository_command", Json{{"url", url()}}),
            "系统未检测到 git 命令，请先安装 Git 并配置到系统环境变量 PATH 中。");
  // Checked before the settings are asked for, because that command creates the clone root when
  // git is present.
  EXPECT_FALSE(fs::exists(home_.default_data_dir()));
  Json settings = harness_.ok("get_git_clone_settings_command");
  EXPECT_EQ(settings["gitAvailable"], false);
  EXPECT_TRUE(settings["gitVersion"].is_null());
  // The blank address is reported although git is missing too, so the address is checked first.
  EXPECT_EQ(harness_.error("clone_git_repository_command", Json{{"url", " \t"}}), "Git 仓库 URL 不能为空。");
}

// An address as the user might type it and the folder name expected from it.
struct NameCase {
  std::string address;
  std::string name;
};

TEST_F(GitCloneTest, DestinationsFollowTheRepositoryName) {
  // The name is the last part of the trimmed address, with trailing slashes dropped before the
  // suffix: "tool.git/" becomes "tool.git", then "tool". Only a lower-case ".git" is removed. What
  // is left empty, "." or ".." falls back to "cloned-repo".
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
    // Several cases expect "tool" and get the same path without a number, because resolving
    // creates and reserves nothing.
    EXPECT_EQ(answer["destinationPath"], (root_ / item.name).string()) << item.address;
  }
  EXPECT_EQ(harness_.error("resolve_clone_destination_command", Json{{"url", "   "}}), "Git 仓库 URL 不能为空。");

  // Taken by a file or a folder with entries: "_1", "_2"; an empty folder is free.
  auto destination = [&](const std::string& address) {
    return harness_.ok("resolve_clone_destination_command", Json{{"url", address}, {"parentDir", root_.path().string()}})
        ["destinationPath"];
  };
  testing::write_text(root_ / "alpha", "file");
  // The file x is empty, but its presence alone makes alpha_1 a folder with entries, so the count
  // goes on to "_2".
  testing::write_text(root_ / "alpha_1/x", "");
  EXPECT_EQ(destination("https://h/alpha"), (root_ / "alpha_2").string());
  fs::create_directories(root_ / "beta");
  EXPECT_EQ(destination("https://h/beta"), (root_ / "beta").string());
  EXPECT_FALSE(fs::exists(home_.default_data_dir()));  // a given parent creates nothing

  // A null parentDir means the clone root, which this call does create, unlike the calls above
  // with a given parent.
  Json in_root = harness_.ok("resolve_clone_destination_command", Json{{"url", "https://h/gamma.git"}, {"parentDir", nullptr}});
  EXPECT_EQ(in_root["destinationPath"], (home_.default_data_dir() / "cloned_repos/gamma").string());
  EXPECT_TRUE(fs::is_directory(home_.default_data_dir() / "cloned_repos"));
}

// A server on 127.0.0.1 that takes connections and never answers (the kernel completes them).
class SilentServer {
 public:
  // The port is left at zero, so the kernel picks a free one at bind and getsockname reads it
  // back. Close-on-exec keeps the listening socket out of the programs that the tests start.
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    // accept is never called, so connections just wait in this queue and the client hears nothing.
    EXPECT_EQ(::listen(socket_.get(), 16), 0);
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }

 private:
  FileDescriptor socket_;
  int port_ = 0;
};

// Uses the steady clock, so a change of the system time cannot distort the limits. The cast rounds
// down, so 3999.9 ms counts as 3999 and does not pass a check for at least 4 seconds.
std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Addresses that run a program or read the app's own descriptors are refused by git itself.
TEST_F(GitCloneTest, OnlyNetworkTransportsAndLocalPathsAreAllowed) {
  fs::path marker = root_ / "ran";
  // In an ext:: address "% " stands for a space inside one argument, so sh would get "touch
  // <marker>" as a single command.
  for (const std::string& address : {std::string("fd::0"), std::string("fd::3,4"), std::string("fd::0/repo"),
                                     "ext::sh -c touch% " + marker.string()}) {
    SCOPED_TRACE(address);
    auto start = std::chrono::steady_clock::now();
    std::string error = harness_.error("clone_git_repository_command", clone_args(address));
    EXPECT_TRUE(error.starts_with("Git 克隆失败 (退出码: 128): ")) << error;
    EXPECT_NE(error.find("not allowed"), std::string::npos) << error;
    // A git that really read from one of these descriptors could wait for input; the time limit
    // tells a refusal from such a wait.
    EXPECT_LT(since(start), std::chrono::seconds(30));
  }
  EXPECT_FALSE(fs::exists(marker));
  // A plain local path still clones.
  EXPECT_EQ(harness_.ok("clone_git_repository_command", clone_args((root_ / "repo.git").string()))["projectName"], "repo");
}

// A server that never answers: over http the stalled transfer ends at the low-speed limit; over
// the git transport, which has none, the clone's own deadline ends it. Neither leaves a folder.
TEST_F(GitCloneTest, AStalledCloneEndsWithItsLimits) {
  SilentServer server;
  const std::string port = std::to_string(server.port());
  // The first value is the deadline for the whole clone, the 4 seconds named in the message below.
  // The other two form the low-speed limit.
  CloneLimits limits{std::chrono::seconds(4), 1000, std::chrono::seconds(2)};

  auto start = std::chrono::steady_clock::now();
  // The deadline here is 60 seconds, so an end within 45 can come only from the low-speed limit
  // and not from the deadline.
  Result<CloneResult> http = run_git_clone("http://127.0.0.1:" + port + "/stalled.git", root_.path().string(),
                                           std::nullopt, std::nullopt, CloneLimits{std::chrono::seconds(60), 1000, std::chrono::seconds(2)});
  ASSERT_FALSE(http);
  EXPECT_TRUE(http.error().detail.starts_with("Git 克隆失败")) << http.error().detail;
  EXPECT_LT(since(start), std::chrono::seconds(45)) << "the low-speed limit did not end the transfer";
  EXPECT_FALSE(fs::exists(root_ / "stalled"));

  start = std::chrono::steady_clock::now();
  Result<CloneResult> daemon =
      run_git_clone("git://127.0.0.1:" + port + "/quiet.git", root_.path().string(), std::nullopt, std::nullopt, limits);
  ASSERT_FALSE(daemon);
  EXPECT_EQ(daemon.error().detail, "Git 克隆超时：4 秒内未完成，已停止克隆并删除未完成的目录。");
  // The lower bound shows that the clone really waited for its deadline and did not fail at once,
  // for instance on a refused connection. The upper bound leaves time for stopping git.
  EXPECT_GE(since(start), std::chrono::seconds(4));
  EXPECT_LT(since(start), std::chrono::seconds(40));
  EXPECT_FALSE(fs::exists(root_ / "quiet"));
}

// The app killed while a clone waits on a silent server: no git is left.
TEST_F(GitCloneTest, NoGitOutlivesTheKilledApp) {
  SilentServer server;
  // An unusual folder name, because processes are searched for by this text.
  const fs::path target = root_ / "killed-clone-parent";
  // Built before the fork, so the child has nothing to do but exec. If that fails, _exit ends it
  // without running the test's cleanup, which belongs to the parent.
  const std::string args =
      dump_compact(clone_args("http://127.0.0.1:" + std::to_string(server.port()) + "/held.git",
                              {{"targetDir", target.string()}}));
  pid_t app = ::fork();
  if (app == 0) {
    ::execl(LANTERNFLY_INVOKE_PATH, LANTERNFLY_INVOKE_PATH, "clone_git_repository_command", args.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(app, 0);
  // git clone names the destination on its command line.
  auto git_running = [&] {
    // The app's own command line also contains the target folder, inside its JSON argument, so the
    // process name has to be checked as well.
    for (pid_t process : testing::processes_about(target.string())) {
      if (testing::read_process_file("/proc/" + std::to_string(process) + "/comm").starts_with("git")) return true;
    }
    return false;
  };
  // Killing the app before git runs would prove nothing, so the test stops here if git does not
  // appear.
  ASSERT_TRUE(testing::eventually(git_running, std::chrono::seconds(30))) << "git never started";
  // Taken while app and git are running. The check at the end that it was not empty proves the
  // search can find them, so the empty results after the kill mean something.
  const std::vector<pid_t> left_behind = testing::processes_about(target.string());
  ::kill(app, SIGKILL);
  int status = 0;
  ::waitpid(app, &status, 0);
  // The app is this process's child and was reaped by waitpid. Git is not, so its end can only be
  // seen by polling.
  EXPECT_TRUE(testing::eventually([&] { return testing::processes_about(target.string()).empty(); },
                                  std::chrono::seconds(20)));
  // The remote helper git started names the address, not the folder.
  EXPECT_TRUE(testing::eventually(
      [&] { return testing::processes_about("127.0.0.1:" + std::to_string(server.port())).empty(); },
      std::chrono::seconds(20)));
  EXPECT_FALSE(left_behind.empty());
}

// A dumb http server cannot serve a shallow clone: the whole history is cloned instead.
TEST_F(GitCloneTest, AShallowCloneOverDumbHttpGetsTheWholeHistory) {
  // Writes the index files that a client needs to fetch from a server that only hands out files.
  git_ok(root_ / "repo.git", {"update-server-info"});
  int port = 0;
  {
    SilentServer probe;  // a free port, released for the file server
    port = probe.port();
  }
  // The probe's socket is closed by now; while it was open, the file server could not have bound
  // the port.
  pid_t server = ::fork();
  if (server == 0) {
    ::execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind", "127.0.0.1",
             "--directory", root_.path().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(server, 0);
  auto answering = [&] {
    // Each try opens a new socket, since a socket whose connect failed should not be used again.
    FileDescriptor probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  };
  // A server that never answers is turned into an error result rather than an ASSERT here, so the
  // kill and the waitpid below run in either case.
  bool up = testing::eventually(answering, std::chrono::seconds(30));
  Result<CloneResult> clone = up ? run_git_clone("http://127.0.0.1:" + std::to_string(port) + "/repo.git",
                                                 (root_ / "dumb").string(), std::nullopt, 1u)
                                 : Result<CloneResult>(AppError::message("the file server did not start"));
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  ASSERT_TRUE(clone) << clone.error().detail;
  // Both commits arrive although a depth of 1 was asked for.
  EXPECT_EQ(git_output(root_ / "dumb" / "repo", {"rev-list", "--count", "HEAD"}), "2\n");
}

}  // namespace
}  // namespace lf
