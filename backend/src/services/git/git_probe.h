#pragma once

// Whether the system's `git` program can be run, and which version it reports.

#include <optional>
#include <string>

namespace lf {

struct GitProbe {
  bool available = false;
  std::optional<std::string> version;  // `git --version` trimmed, as git wrote it
};

// Runs "git --version" (found on PATH). Never fails: a git that cannot be started or that fails
// counts as unavailable.
GitProbe git_version();

}  // namespace lf
