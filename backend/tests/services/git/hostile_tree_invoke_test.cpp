// The change radar over hostile repositories, run the way the app runs it (lanternfly-invoke, the
// real dispatcher, the real git): nothing the repository or the environment says runs a program,
// shows a byte from outside the opened folder, holds the command past its deadline, or leaves a git
// behind when the app is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "core/json.h"
#include "core/process.h"
#include "core/text.h"
#include "services/git/git_in_tree.h"
#include "support/process_watch.h"
#include "support/git_fixture.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::commit_all;
using testing::eventually;
using testing::processes_about;
using testing::git;
using testing::git_ok;
using testing::IsolatedHome;
using testing::make_repo;
using testing::TempDir;
using testing::write_text;

using Env = std::vector<std::pair<std::string, std::string>>;

struct Timed {
  ProcessOutput output;
  std::chrono::milliseconds took;
};

// The radar through the invoke tool, ended (and the test failed) should it outlive `limit`.
Timed radar(const fs::path& folder, const Env& environment, std::chrono::seconds limit = std::chrono::seconds(90)) {
  Json args{{"sourcePath", folder.string()}, {"topic", "t"}, {"keyFiles", Json::array()}};
  ProcessSpec spec{{LANTERNFLY_INVOKE_PATH, "query_git_diff_impact_command", dump_compact(args)}, std::nullopt, environment};
  spec.new_session = true;
  spec.time_limit = limit;
  auto started = std::chrono::steady_clock::now();
  Result<ProcessOutput> output = run_process(spec);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  EXPECT_TRUE(output);
  EXPECT_FALSE(output && output->timed_out) << "the command did not answer within " << limit.count() << " s";
  return {output ? *output : ProcessOutput{}, took};
}

Json answer_of(const Timed& run) {
  Json value;
  EXPECT_EQ(run.output.exit_code, 0) << run.output.stdout_text << run.output.stderr_text;
  EXPECT_TRUE(parse_json(run.output.stdout_text, value)) << run.output.stdout_text;
  return value;
}

std::string real_git() {
  Result<ProcessOutput> found = run_process({{"sh", "-c", "command -v git"}, std::nullopt, {}});
  return found && found->success() ? std::string(trim(found->stdout_text)) : "/usr/bin/git";
}

class HostileTreeTest : public ::testing::Test {
 protected:
  IsolatedHome home_;
  TempDir root_;
  fs::path marker_ = root_ / "ran";
  fs::path repo_ = root_ / "repo";
};

// A partial clone whose own configuration allows the "ext" transport, with a promisor remote that
// is a program, read by a git that does not know GIT_NO_LAZY_FETCH (a wrapper drops it).
TEST_F(HostileTreeTest, ALazyFetchRunsNoProgramWhateverTheRepositoryAllows) {
  fs::path origin = root_ / "origin";
  make_repo(origin);
  git_ok(origin, {"config", "uploadpack.allowFilter", "true"});
  git_ok(root_.path(), {"clone", "-q", "--filter=blob:none", "--no-checkout", "file://" + origin.string(), repo_.string()});
  git_ok(repo_, {"config", "protocol.ext.allow", "always"});
  git_ok(repo_, {"config", "remote.origin.url", "ext::sh -c touch% " + marker_.string()});
  fs::path bin = root_ / "bin";
  write_text(bin / "git", "#!/bin/sh\nunset GIT_NO_LAZY_FETCH\nexec '" + real_git() + "' \"$@\"\n");
  fs::permissions(bin / "git", fs::perms::owner_all);
  const Env path{{"PATH", bin.string() + ":" + std::getenv("PATH")}};

  // The vector is real: the same git with the options passed before runs the program.
  Result<ProcessOutput> plain = run_process(
      {{(bin / "git").string(), "-c", "protocol.allow=never", "diff", "HEAD~1", "HEAD"}, repo_, {{"GIT_NO_LAZY_FETCH", "1"}}});
  ASSERT_TRUE(plain);
  ASSERT_TRUE(fs::exists(marker_)) << "the wrapped git did not fetch lazily, so the case proves nothing";
  fs::remove(marker_);

  Json report = answer_of(radar(repo_, path));
  EXPECT_EQ(report["hasGit"], true) << report.dump(2);
  EXPECT_FALSE(fs::exists(marker_));
}

// A configured work tree elsewhere, and GIT_* variables inherited from whatever started the app:
// the diff shows the opened folder's changes and nothing else.
TEST_F(HostileTreeTest, TheDiffShowsOnlyTheOpenedFolder) {
  fs::path elsewhere = root_ / "elsewhere";
  write_text(elsewhere / "a.rs", "secret-outside\n");
  fs::path other = root_ / "other";
  make_repo(other);
  write_text(other / "a.rs", "other-repository\n");
  fs::path hook = root_ / "hook.sh";
  write_text(hook, "#!/bin/sh\ntouch '" + marker_.string() + "'\n");
  fs::permissions(hook, fs::perms::owner_all);

  make_repo(repo_);
  write_text(repo_ / "a.rs", "mine\n");
  git_ok(repo_, {"config", "core.worktree", elsewhere.string()});
  // The vector is real: a plain git diffs the other folder.
  ASSERT_NE(git(repo_, {"diff"}).stdout_text.find("secret-outside"), std::string::npos);

  const Env inherited{{"GIT_DIR", (other / ".git").string()},
                      {"GIT_WORK_TREE", other.string()},
                      {"GIT_EXTERNAL_DIFF", hook.string()},
                      {"GIT_CONFIG_COUNT", "1"},
                      {"GIT_CONFIG_KEY_0", "core.fsmonitor"},
                      {"GIT_CONFIG_VALUE_0", hook.string()}};
  for (const Env& environment : {Env{}, inherited}) {
    Json report = answer_of(radar(repo_, environment));
    const std::string diff = report["diffSnippet"].get<std::string>();
    EXPECT_NE(diff.find("+mine"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("secret-outside"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("other-repository"), std::string::npos) << diff;
    EXPECT_FALSE(fs::exists(marker_));
  }

  // A folder that is itself a git dir has no ".git" to pin: it is no repository.
  fs::copy(repo_ / ".git", root_ / "git-dir", fs::copy_options::recursive);
  ASSERT_NE(git(root_ / "git-dir", {"diff"}).stdout_text.find("secret-outside"), std::string::npos);
  Json bare = answer_of(radar(root_ / "git-dir", {}));
  EXPECT_EQ(bare["hasGit"], false) << bare.dump(2);
}

// Pipes named by the configuration hold git forever; the command answers at its deadline.
TEST_F(HostileTreeTest, PipesInTheConfigurationHoldTheCommandOnlyUntilItsDeadline) {
  fs::path included = root_ / "included";
  fs::path excludes = root_ / "excludes";
  ASSERT_EQ(::mkfifo(included.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(excludes.c_str(), 0600), 0);
  fs::path by_include = root_ / "by-include";
  fs::path by_excludes = root_ / "by-excludes";
  make_repo(by_include);
  make_repo(by_excludes);
  git_ok(by_include, {"config", "include.path", included.string()});
  git_ok(by_excludes, {"config", "core.excludesFile", excludes.string()});

  auto include_run = std::async(std::launch::async, [&] { return radar(by_include, {}); });
  Timed excludes_run = radar(by_excludes, {});
  Timed include_done = include_run.get();
  for (const Timed* run : {&include_done, &excludes_run}) {
    answer_of(*run);
    // The deadline with room for a loaded machine; without one each git call waited 120 s.
    EXPECT_LT(run->took, GitInTree::kDefaultTimeLimit + std::chrono::seconds(20));
  }
}

// The app killed while git waits on a pipe: the git goes too.
TEST_F(HostileTreeTest, NoGitOutlivesTheKilledApp) {
  fs::path included = root_ / "included";
  ASSERT_EQ(::mkfifo(included.c_str(), 0600), 0);
  make_repo(repo_);
  git_ok(repo_, {"config", "include.path", included.string()});
  const fs::path folder = fs::canonical(repo_);

  Json args{{"sourcePath", folder.string()}, {"topic", "t"}, {"keyFiles", Json::array()}};
  const std::string text = dump_compact(args);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(LANTERNFLY_INVOKE_PATH, LANTERNFLY_INVOKE_PATH, "query_git_diff_impact_command", text.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  auto git_waiting = [&] {
    for (pid_t process : processes_about(folder.string())) {
      if (testing::read_process_file("/proc/" + std::to_string(process) + "/comm").starts_with("git")) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually(git_waiting, std::chrono::seconds(30))) << "git never started";
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(eventually([&] { return processes_about(folder.string()).empty(); }, std::chrono::seconds(20)))
      << processes_about(folder.string()).size() << " processes left";
}

// No folder in the temporary folder is left behind by a run (one was made per process before).
TEST_F(HostileTreeTest, ARunLeavesNothingInTheTemporaryFolder) {
  make_repo(repo_);
  fs::path temporary = root_ / "tmp";
  fs::create_directories(temporary);
  answer_of(radar(repo_, {{"TMPDIR", temporary.string()}}));
  EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
}  // namespace lf
