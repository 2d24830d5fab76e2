#pragma once

// Running git inside a source tree the user opened, which may come from anywhere: its repository
// configuration must not be able to start programs or wait for a password.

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
  explicit GitInTree(std::filesystem::path folder);

  // Runs `git -c core.fsmonitor=false -c core.quotePath=false <arguments>` in the folder with the
  // filter drivers' programs emptied, no terminal prompts (GIT_TERMINAL_PROMPT=0, a session of its
  // own) and no optional index locks, so a read leaves the repository as it was. A git that cannot
  // be started is an `Io` error; the exit status is the caller's to judge.
  Result<ProcessOutput> run(const std::vector<std::string>& arguments) const;

 private:
  std::filesystem::path folder_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

// The options every diff of an untrusted tree takes: no external diff programs, no text
// conversion filters, plain output with the standard "a/" and "b/" prefixes whatever the
// configuration says, paths relative to the folder and only the files below it.
std::vector<std::string> untrusted_diff_options();

}  // namespace lf
