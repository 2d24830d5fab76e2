/*
 * Runs real child programs through run_process and spawn_detached and checks what comes back.
 * run_process blocks and returns the captured streams and exit code, whereas spawn_detached
 * returns at once and hands the exit code to a callback later. The tests depend on common Unix
 * tools, and the session check also needs Linux's /proc.
 */
#include "core/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <sstream>

#include "support/test_support.h"

namespace lf {
namespace {

TEST(RunProcessTest, CapturesBothStreamsAndExitStatusWithoutAShell) {
  Result<ProcessOutput> output = run_process({{"sh", "-c", "printf out; printf err >&2; exit 3"}, std::nullopt, {}});
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output->stdout_text, "out");
  EXPECT_EQ(output->stderr_text, "err");
  EXPECT_EQ(output->exit_code, 3);
  // A nonzero exit code is still an ok Result, because the program did run; success() is what
  // tells the two apart.
  EXPECT_FALSE(output->success());

  // Arguments reach the program as they are: no word splitting, globbing or substitution.
  Result<ProcessOutput> echo = run_process({{"printf", "%s|", "a b", "*", "$(id)", ";ls"}, std::nullopt, {}});
  // printf repeats its format for each remaining argument, so the bars show where every argument
  // ended.
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo->stdout_text, "a b|*|$(id)|;ls|");
}

TEST(RunProcessTest, HonoursWorkingDirectoryAndEnvironment) {
  testing::TempDir dir;
  Result<ProcessOutput> output =
      run_process({{"sh", "-c", "pwd; printf %s \"$LF_TEST_VALUE\""}, dir.path(), {{"LF_TEST_VALUE", "v1"}}});
  ASSERT_TRUE(output.ok());
  // canonical resolves symbolic links, so the comparison uses the folder's real path. The newline
  // comes from pwd.
  EXPECT_EQ(output->stdout_text, std::filesystem::canonical(dir.path()).string() + "\nv1");
}

TEST(RunProcessTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Each stream gets more than a Linux pipe holds by default (64 KiB). A parent that read one
  // stream to its end before touching the other would hang, with the child blocked on the full
  // pipe.
  Result<ProcessOutput> output = run_process(
      {{"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}, std::nullopt, {}});
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output->stdout_text.size(), 300000u);
  EXPECT_EQ(output->stderr_text.size(), 300000u);
}

TEST(RunProcessTest, MissingProgramIsAnIoError) {
  // A program that cannot be started gives a failed Result, not an exit code such as the 127 a
  // shell would report.
  Result<ProcessOutput> output = run_process({{"lanternfly-no-such-program"}, std::nullopt, {}});
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error().kind, AppError::Kind::Io);
}

// Whether the child ran in a session other than this process's (so without its controlling
// terminal), as the leader of its own process group: /proc/self/stat gives its pid first and,
// after the command name in parentheses, state, parent, process group and session.
bool runs_apart(bool new_session) {
  ProcessSpec spec{{"cat", "/proc/self/stat"}, std::nullopt, {}};
  spec.new_session = new_session;
  Result<ProcessOutput> output = run_process(spec);
  if (!output || !output->success()) return false;
  std::istringstream head(output->stdout_text);
  long pid = 0;
  head >> pid;
  // The command name may itself hold spaces or parentheses, so the split is after the last closing
  // one. From "12 (cat) R 7 12 12" this leaves state R, parent 7, group 12 and session 12.
  std::istringstream rest(output->stdout_text.substr(output->stdout_text.rfind(')') + 1));
  std::string state;
  long parent = 0, group = 0, session = 0;
  rest >> state >> parent >> group >> session;
  return pid > 0 && group == pid && session != ::getsid(0);
}

TEST(RunProcessTest, ANewSessionLeavesTheControllingTerminalBehind) {
  EXPECT_TRUE(runs_apart(true));
  EXPECT_FALSE(runs_apart(false));
}

TEST(SpawnDetachedTest, ReportsExitStatusInTheBackground) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<int> status;
  ASSERT_TRUE(spawn_detached({{"sh", "-c", "exit 4"}, std::nullopt, {}}, [&](int code) {
                std::lock_guard lock(mutex);
                status = code;
                // Notifying under the lock keeps the waiting test from returning, and destroying
                // the condition variable, before this call is finished.
                done.notify_one();
              }).ok());
  std::unique_lock lock(mutex);
  // The predicate also covers a callback that ran before the wait began, when the notification
  // would otherwise be missed.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return status.has_value(); }));
  EXPECT_EQ(*status, 4);
}

}  // namespace
}  // namespace lf
