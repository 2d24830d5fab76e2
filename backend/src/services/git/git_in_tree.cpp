#include "services/git/git_in_tree.h"

#include <stdlib.h>

#include <set>
#include <string_view>

namespace lf {

namespace {

// A folder that stays empty for the life of the process, for `core.hooksPath`: made with a name
// nobody can guess ahead of time, so no other user can place hooks in it.
const std::string& empty_hooks_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanternfly-no-hooks-XXXXXX").string();
    // Without it, /dev/null is no folder and holds no hooks either.
    return ::mkdtemp(pattern.data()) ? pattern : std::string("/dev/null");
  }();
  return folder;
}

ProcessSpec git_spec(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                     std::vector<std::pair<std::string, std::string>> environment, std::chrono::milliseconds limit) {
  std::vector<std::string> argv{"git",
                                "--no-pager",
                                "-c", "core.fsmonitor=false",
                                "-c", "core.quotePath=false",
                                "-c", "core.hooksPath=" + empty_hooks_folder(),
                                "-c", "core.pager=cat",
                                "-c", "protocol.allow=never",
                                "-c", "credential.helper=",
                                "-c", "submodule.recurse=false",
                                "-c", "log.showSignature=false",
                                "-c", "gpg.program=" + empty_hooks_folder(),
                                "-c", "core.sshCommand=" + empty_hooks_folder()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  for (auto [name, value] : {std::pair{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_PAGER", "cat"},
                             {"PAGER", "cat"}, {"GIT_NO_LAZY_FETCH", "1"}, {"GIT_ASKPASS", ""}, {"SSH_ASKPASS", ""}}) {
    environment.emplace_back(name, value);
  }
  ProcessSpec spec{std::move(argv), folder, std::move(environment)};
  spec.new_session = true;
  spec.time_limit = limit;
  return spec;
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
    : folder_(std::move(folder)), time_limit_(time_limit) {
  Result<ProcessOutput> listing =
      run_process(git_spec(folder_, {"config", "--null", "--get-regexp", "^filter\\."}, {}, time_limit_));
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

Result<ProcessOutput> GitInTree::run(const std::vector<std::string>& arguments) const {
  return run_process(git_spec(folder_, arguments, environment_, time_limit_));
}

std::vector<std::string> untrusted_diff_options() {
  return {"--no-ext-diff", "--no-textconv", "--no-color", "--ignore-submodules=all", "--src-prefix=a/",
          "--dst-prefix=b/", "--relative"};
}

std::vector<std::string> untrusted_status_arguments() { return {"status", "--porcelain", "--ignore-submodules=all"}; }

}  // namespace lf
