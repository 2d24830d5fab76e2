#pragma once

// Opening a project by cloning a git repository with the system's `git`: where clones go, which
// folder a clone of an address would get, and the clone itself.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/git/git_clone.records.h"

namespace lf {

// The repository name an address gives: trailing "/" and then one ".git" removed, the text after
// the last "/", ":" or "\", trimmed. An empty name, "." and ".." give "cloned-repo" (a clone must
// never land in the parent folder itself or above it).
std::string repository_name(std::string_view address);

// `cloned_repos` in the data directory, created on every call.
Result<std::filesystem::path> default_clone_root();

// The probe and the clone root.
Result<GitCloneSettings> git_clone_settings();

// The folder a clone of `address` would get below `parent_dir` (the clone root when absent or
// blank): the repository name, or the name with "_1", "_2", … when something other than an empty
// folder is there. Fails with "Git 仓库 URL 不能为空。" for a blank address.
Result<CloneDestination> resolve_clone_destination(std::string_view address, const std::optional<std::string>& parent_dir);

// How long a clone may take. A transfer that moves less than 1000 bytes a second for a minute
// has stalled (git's low-speed limit, over http and https); the whole clone ends after 30 minutes,
// which a large repository over a slow link needs, and nothing short of a hung connection exceeds.
struct CloneLimits {
  std::chrono::milliseconds time_limit{std::chrono::minutes(30)};
  std::uint32_t low_speed_bytes_per_second = 1000;
  std::chrono::seconds low_speed_time{60};
};

// Clones with `git clone --progress [--depth n] [--branch b --single-branch] -- address destination`,
// without terminal prompts for credentials, over the https, http, ssh and git transports or from a
// local path only, with no inherited GIT_* variable, and ended with the app. Clones that run at the
// same time never share a destination. A server that cannot serve a shallow clone gets the whole
// history instead. A failed clone removes the destination when it was absent or an empty folder
// just before git started. Blocks while git runs.
Result<CloneResult> run_git_clone(std::string_view address, const std::optional<std::string>& target_dir,
                                  const std::optional<std::string>& branch, std::optional<std::uint32_t> depth,
                                  const CloneLimits& limits = {});

}  // namespace lf
