// Git over a tree the user opened: nothing the repository (or a submodule, or a promisor remote)
// configures may run, and no git call may hang or outlive its caller.

#include "services/git/git_in_tree.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "core/process.h"
#include "support/git_fixture.h"
#include "support/process_watch.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::commit_all;
using testing::git;
using testing::git_ok;
using testing::IsolatedHome;
using testing::make_repo;
using testing::TempDir;
using testing::write_text;


// Whether a process ends (a zombie waiting for its new parent to reap it counts as ended).
bool process_gone(pid_t pid) {
  return testing::eventually(
      [pid] {
        if (::kill(pid, 0) != 0) return true;
        std::string stat = testing::read_process_file("/proc/" + std::to_string(pid) + "/stat");
        std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
      },
      std::chrono::seconds(30));
}

struct Vector {
  std::string name;
  // Builds the hostile repository at the given path; the hook script writes the marker file.
  std::function<void(const fs::path& root, const fs::path& repo, const fs::path& hook)> build;
  // A plain git call that does run the hook, showing the repository is really hostile (empty when
  // it needs a terminal or a signed commit to show).
  std::vector<std::string> plain_trigger;
};

std::vector<Vector> hostile_vectors() {
  return {
      {"submodule clean filter",
       [](const fs::path& root, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         fs::path sub = root / "sub-origin";
         make_repo(sub);
         git_ok(repo, {"submodule", "add", "-q", sub.string(), "sub"});
         commit_all(repo, "with submodule");
         write_text(repo / "sub" / ".gitattributes", "* filter=evil\n");
         git_ok(repo / "sub", {"config", "filter.evil.clean", hook.string()});
         // As long as what was committed, so only reading it through the filter tells the change.
         write_text(repo / "sub" / "a.rs", "six\n");
       },
       {"-c", "core.fsmonitor=false", "status", "--porcelain"}},
      {"partial clone lazy fetch",
       [](const fs::path& root, const fs::path& repo, const fs::path& hook) {
         fs::path origin = root / "origin";
         make_repo(origin);
         git_ok(origin, {"config", "uploadpack.allowFilter", "true"});
         git_ok(root, {"clone", "-q", "--filter=blob:none", "--no-checkout", "file://" + origin.string(), repo.string()});
         git_ok(repo, {"config", "remote.origin.uploadpack", hook.string()});
       },
       {"diff", "HEAD~1", "HEAD"}},
      {"ssh command of a promisor remote",
       [](const fs::path& root, const fs::path& repo, const fs::path& hook) {
         fs::path origin = root / "origin";
         make_repo(origin);
         git_ok(origin, {"config", "uploadpack.allowFilter", "true"});
         git_ok(root, {"clone", "-q", "--filter=blob:none", "--no-checkout", "file://" + origin.string(), repo.string()});
         git_ok(repo, {"config", "remote.origin.url", "ssh://git.example.invalid/repo.git"});
         git_ok(repo, {"config", "core.sshCommand", hook.string()});
       },
       {"diff", "HEAD~1", "HEAD"}},
      {"index hook",
       [](const fs::path&, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         fs::copy_file(hook, repo / ".git" / "hooks" / "post-index-change");
         // Written again with the text it already has: the file's times change and its content
         // does not, so a status refreshes the entry and writes the index whatever the clock
         // says (a changed text alone writes it only when the file's time equals the index's).
         write_text(repo / "a.rs", "two\n");
       },
       {"-c", "core.fsmonitor=false", "status", "--porcelain"}},
      {"fsmonitor",
       [](const fs::path&, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         git_ok(repo, {"config", "core.fsmonitor", hook.string()});
       },
       {"status", "--porcelain"}},
      {"pager",
       [](const fs::path&, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         git_ok(repo, {"config", "core.pager", hook.string()});
         git_ok(repo, {"config", "pager.diff", hook.string()});
         git_ok(repo, {"config", "pager.status", hook.string()});
       },
       {}},
      {"external diff",
       [](const fs::path&, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         git_ok(repo, {"config", "diff.external", hook.string()});
         write_text(repo / "a.rs", "three\n");
       },
       {"diff"}},
      {"text conversion",
       [](const fs::path&, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         write_text(repo / ".gitattributes", "*.rs diff=evil\n");
         commit_all(repo, "attributes");
         git_ok(repo, {"config", "diff.evil.textconv", hook.string()});
         write_text(repo / "a.rs", "three\n");
       },
       {"diff"}},
      {"signature program",
       [](const fs::path&, const fs::path& repo, const fs::path& hook) {
         make_repo(repo);
         git_ok(repo, {"config", "gpg.program", hook.string()});
         git_ok(repo, {"config", "log.showSignature", "true"});
       },
       {}},
  };
}

TEST(GitInTreeTest, HostileRepositoriesRunNothing) {
  for (const Vector& vector : hostile_vectors()) {
    SCOPED_TRACE(vector.name);
    IsolatedHome home;
    TempDir root;
    fs::path marker = root / "ran";
    fs::path hook = root / "hook.sh";
    write_text(hook, "#!/bin/sh\necho \"$0 $*\" >> '" + marker.string() + "'\nexit 1\n");
    fs::permissions(hook, fs::perms::owner_all);
    fs::path repo = root / "repo";
    vector.build(root.path(), repo, hook);
    ASSERT_FALSE(fs::exists(marker)) << "building the repository ran the hook";

    if (!vector.plain_trigger.empty()) {
      (void)git(repo, vector.plain_trigger);
      ASSERT_TRUE(fs::exists(marker)) << "a plain git does not run the hook, so the case proves nothing";
      fs::remove(marker);
    }

    CommandHarness commands;
    Json report = commands.ok("query_git_diff_impact_command",
                              {{"sourcePath", repo.string()}, {"topic", "t"}, {"keyFiles", Json::array()}});
    EXPECT_EQ(report["hasGit"], true) << report.dump(2);
    EXPECT_FALSE(fs::exists(marker)) << testing::read_text(marker);
    // Every git call the helper makes, the direct ones included.
    GitInTree in_tree(repo);
    std::vector<std::string> diff{"diff"};
    for (const std::string& option : untrusted_diff_options()) diff.push_back(option);
    diff.insert(diff.end(), {"HEAD~1", "HEAD"});
    for (const std::vector<std::string>& arguments :
         {untrusted_status_arguments(), diff, std::vector<std::string>{"log", "-1"},
          std::vector<std::string>{"show", "HEAD"}, std::vector<std::string>{"fetch", "origin"}}) {
      (void)in_tree.run(arguments);
    }
    EXPECT_FALSE(fs::exists(marker)) << testing::read_text(marker);
  }
}

// A git that never exits and leaves a helper behind: the call returns at the time limit, and
// nothing it started is left running.
TEST(GitInTreeTest, AGitThatHangsIsEndedWithItsWholeProcessGroup) {
  TempDir root;
  fs::path bin = root / "bin";
  fs::path helper_pid = root / "helper.pid";
  // Finding the repository and its filters succeeds; the status hangs.
  fs::create_directories(root / ".git");
  write_text(bin / "git", "#!/bin/sh\ncase \"$*\" in *status*) ;; *) exit 0;; esac\nsleep 300 &\necho $! > '" +
                              helper_pid.string() + "'\nexec sleep 300\n");
  fs::permissions(bin / "git", fs::perms::owner_all);
  testing::ScopedEnv path({{"PATH", bin.string() + ":" + std::string(std::getenv("PATH"))}});

  auto started = std::chrono::steady_clock::now();
  GitInTree in_tree(root.path(), std::chrono::milliseconds(1500));
  Result<ProcessOutput> output = in_tree.run({"status"});
  auto took = std::chrono::steady_clock::now() - started;

  ASSERT_TRUE(output);
  EXPECT_TRUE(output->timed_out);
  EXPECT_FALSE(output->success());
  // Ended at the limit all calls share.
  EXPECT_LT(took, std::chrono::seconds(20));
  pid_t helper = static_cast<pid_t>(std::stol(testing::read_text(helper_pid)));
  EXPECT_TRUE(process_gone(helper)) << "helper " << helper << " outlived the git call";
}

TEST(ProcessTest, ChildrenLeftInTheGroupAreEndedWhenTheChildExits) {
  TempDir root;
  fs::path helper_pid = root / "helper.pid";
  ProcessSpec spec{{"sh", "-c", "sleep 300 > /dev/null 2>&1 & echo $! > '" + helper_pid.string() + "'; echo done"},
                   std::nullopt, {}};
  spec.new_session = true;
  spec.time_limit = std::chrono::seconds(60);
  Result<ProcessOutput> output = run_process(spec);
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->success());
  EXPECT_FALSE(output->timed_out);
  EXPECT_EQ(output->stdout_text, "done\n");
  pid_t helper = static_cast<pid_t>(std::stol(testing::read_text(helper_pid)));
  EXPECT_TRUE(process_gone(helper)) << "helper " << helper << " outlived its parent's call";
}

}  // namespace
}  // namespace lf
