#pragma once

// Running git inside a source tree the user opened, which may come from anywhere: its repository
// configuration must not be able to start programs or wait for a password.

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/process.h"
#include "core/result.h"

namespace lf {

class GitInTree {
 public:
  // Looks up the content filter drivers the configuration names (`git config` starts none), so
  // that every later call can switch them off.
  explicit GitInTree(std::filesystem::path folder, std::chrono::milliseconds time_limit = kDefaultTimeLimit);

  // How long one git call may run before its whole process group is killed.
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{120000};

  // Runs git with `<arguments>` in the folder so that nothing the repository says can start a
  // program or reach the network: the filter drivers' programs emptied, no fsmonitor, no pager, no
  // hooks (an empty hooks folder), no transport at all (which also stops a partial clone's lazy
  // fetch and any ssh command), no credential helper, no external diff, no signature program, no
  // submodule recursion; no terminal prompts (GIT_TERMINAL_PROMPT=0, a session of its own) and no
  // optional index locks, so a read leaves the repository as it was. After the time limit the
  // call's process group is killed (`timed_out`). A git that cannot be started is an `Io` error;
  // the exit status is the caller's to judge.
  Result<ProcessOutput> run(const std::vector<std::string>& arguments) const;

 private:
  std::filesystem::path folder_;
  std::chrono::milliseconds time_limit_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

// The options every diff of an untrusted tree takes: no external diff programs, no text
// conversion filters, submodules not entered, plain output with the standard "a/" and "b/" prefixes whatever the
// configuration says, paths relative to the folder and only the files below it.
std::vector<std::string> untrusted_diff_options();

// `git status` options for an untrusted tree: machine-readable, and submodules not entered (their
// own configuration is not filtered and could run programs).
std::vector<std::string> untrusted_status_arguments();

}  // namespace lf
