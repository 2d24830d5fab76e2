#pragma once

// Running git inside a source tree the user opened, which may come from anywhere: its repository
// configuration must not be able to start programs or wait for a password.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/process.h"
#include "core/result.h"

namespace lf {

class GitInTree {
 public:
  // Finds the repository that holds the folder (the nearest ".git" at or above it, links in the
  // folder's path resolved) and looks up the content filter drivers its configuration names (`git
  // config` starts none), so that every later call can switch them off. `time_limit` bounds all
  // calls of this object together, this lookup included.
  explicit GitInTree(std::filesystem::path folder, std::chrono::milliseconds time_limit = kDefaultTimeLimit);

  // The time all git calls of one command may take together. Status and diff of a large tree
  // take well under two seconds with a warm cache and a few seconds with a cold one; a git that
  // is still running after this is waiting on something (a pipe named by the configuration, a
  // network mount) and will not finish.
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{15000};

  // Runs git with `<arguments>` in the folder so that nothing the repository or the environment
  // says can start a program, reach the network or read outside the repository: the git dir and
  // work tree pinned to the repository found (a configured `core.worktree` has no say), every
  // inherited GIT_* variable dropped, the filter drivers' programs emptied, no fsmonitor, no
  // pager, no hooks, no transport at all (GIT_ALLOW_PROTOCOL empty, which git honours over any
  // configuration, so a partial clone's lazy fetch and any ssh command cannot start), no
  // credential helper, no external diff, no signature program, no submodule recursion; no terminal
  // prompts (GIT_TERMINAL_PROMPT=0, a session of its own) and no optional index locks, so a read
  // leaves the repository as it was. When the time left runs out the call's process group is
  // killed (`timed_out`); once none is left, calls return `timed_out` without starting git. A
  // folder in no repository, or a git that cannot be started, is an error; the exit status is the
  // caller's to judge.
  Result<ProcessOutput> run(const std::vector<std::string>& arguments) const;

 private:
  Result<ProcessOutput> call(const std::vector<std::string>& arguments, bool pinned) const;

  std::filesystem::path folder_;
  std::optional<std::filesystem::path> top_;  // the folder holding ".git"
  std::chrono::steady_clock::time_point deadline_;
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
