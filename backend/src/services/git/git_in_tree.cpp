#include "services/git/git_in_tree.h"

#include <stdlib.h>

#include <set>
#include <string_view>

namespace lf {

namespace {

// A path that is no folder: hooks looked for below it are never found, and as a program it cannot
// be run. Nothing is created for it, so nothing is left behind when the process ends.
constexpr const char* kNothing = "/dev/null";

ProcessSpec git_spec(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& top,
                     const std::vector<std::string>& arguments,
                     std::vector<std::pair<std::string, std::string>> environment, std::chrono::milliseconds limit) {
  std::vector<std::string> argv{"git", "--no-pager"};
  if (top) {
    argv.push_back("--git-dir=" + (*top / ".git").string());
    argv.push_back("--work-tree=" + top->string());
  }
  const std::vector<std::string> settings{"core.fsmonitor=false", "core.quotePath=false",
                                     std::string("core.hooksPath=") + kNothing, "core.pager=cat",
                                     "protocol.allow=never", "credential.helper=", "submodule.recurse=false",
                                     "log.showSignature=false", std::string("gpg.program=") + kNothing,
                                     std::string("core.sshCommand=") + kNothing};
  for (const std::string& setting : settings) {
    argv.push_back("-c");
    argv.push_back(setting);
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  for (auto [name, value] : {std::pair{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_PAGER", "cat"},
                             {"PAGER", "cat"}, {"GIT_NO_LAZY_FETCH", "1"}, {"GIT_ALLOW_PROTOCOL", ""},
                             {"GIT_ASKPASS", ""}, {"SSH_ASKPASS", ""}}) {
    environment.emplace_back(name, value);
  }
  ProcessSpec spec{std::move(argv), folder, std::move(environment)};
  // GIT_DIR, GIT_WORK_TREE, GIT_CONFIG_*, GIT_EXTERNAL_DIFF, GIT_SSH_COMMAND…: whatever started
  // this process has no say over git in a tree the user opened.
  spec.dropped_prefixes = {"GIT_"};
  spec.new_session = true;
  spec.time_limit = limit;
  return spec;
}

// The nearest folder at or above `folder` that holds a ".git" folder or file.
std::optional<std::filesystem::path> repository_top(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path at = std::filesystem::canonical(folder, error);
  if (error) return std::nullopt;
  for (;;) {
    std::filesystem::file_status status = std::filesystem::status(at / ".git", error);
    if (!error && (std::filesystem::is_directory(status) || std::filesystem::is_regular_file(status))) return at;
    if (!at.has_parent_path() || at.parent_path() == at) return std::nullopt;
    at = at.parent_path();
  }
}

// The driver names of "filter.<name>.<variable>" keys in `git config --null --get-regexp` output,
// where each entry is the key, a line break, the value and a NUL.
std::set<std::string> filter_driver_names(std::string_view listing) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\0', start);
    std::string_view entry = listing.substr(start, end == std::string_view::npos ? end : end - start);
    std::string_view key = entry.substr(0, entry.find('\n'));
    std::size_t first = key.find('.');
    std::size_t last = key.rfind('.');
    if (first != std::string_view::npos && last > first + 1) names.emplace(key.substr(first + 1, last - first - 1));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return names;
}

}  // namespace

GitInTree::GitInTree(std::filesystem::path folder, std::chrono::milliseconds time_limit)
    : folder_(std::move(folder)), top_(repository_top(folder_)), deadline_(std::chrono::steady_clock::now() + time_limit) {
  if (!top_) return;
  // Git's own search first, unpinned: a pinned git dir would skip its check that the repository
  // belongs to the user (`safe.directory`).
  Result<ProcessOutput> found = call({"rev-parse", "--git-dir"}, false);
  if (!found || !found->success()) {
    top_.reset();
    return;
  }
  Result<ProcessOutput> listing = run({"config", "--null", "--get-regexp", "^filter\\."});
  if (!listing || !listing->success()) return;
  // Passed through the environment rather than "-c", which cannot carry a name holding "=".
  std::size_t count = 0;
  for (const std::string& name : filter_driver_names(listing->stdout_text)) {
    // An emptied driver that is also required would make git fail instead of reading the file as is.
    for (auto [variable, value] : {std::pair{"clean", ""}, {"smudge", ""}, {"process", ""}, {"required", "false"}}) {
      std::string index = std::to_string(count++);
      environment_.emplace_back("GIT_CONFIG_KEY_" + index, "filter." + name + "." + variable);
      environment_.emplace_back("GIT_CONFIG_VALUE_" + index, value);
    }
  }
  if (count > 0) environment_.emplace_back("GIT_CONFIG_COUNT", std::to_string(count));
}

Result<ProcessOutput> GitInTree::run(const std::vector<std::string>& arguments) const { return call(arguments, true); }

Result<ProcessOutput> GitInTree::call(const std::vector<std::string>& arguments, bool pinned) const {
  // A folder that is itself a git dir (no ".git" at or above it) would let its configuration pick
  // the work tree; it counts as no repository.
  if (!top_) return AppError::message("not a git repository: " + folder_.string());
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    ProcessOutput output;
    output.timed_out = true;
    return output;
  }
  return run_process(git_spec(folder_, pinned ? top_ : std::nullopt, arguments, environment_, left));
}

std::vector<std::string> untrusted_diff_options() {
  return {"--no-ext-diff", "--no-textconv", "--no-color", "--ignore-submodules=all", "--src-prefix=a/",
          "--dst-prefix=b/", "--relative"};
}

std::vector<std::string> untrusted_status_arguments() { return {"status", "--porcelain", "--ignore-submodules=all"}; }

}  // namespace lf
