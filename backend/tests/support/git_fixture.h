// A small repository the git tests share: two commits of a.rs ("one", then "two").
#pragma once

#include <filesystem>

#include "support/test_support.h"

namespace lf::testing {

inline void make_repo(const std::filesystem::path& repo) {
  std::filesystem::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_text(repo / "a.rs", "one\n");
  commit_all(repo, "first");
  write_text(repo / "a.rs", "two\n");
  commit_all(repo, "second");
}

}  // namespace lf::testing
