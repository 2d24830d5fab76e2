#include "services/git/git_in_tree.h"

namespace lf {

Result<ProcessOutput> run_git_in_tree(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"git", "-c", "core.fsmonitor=false", "-c", "core.quotePath=false"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessSpec spec{std::move(argv), folder, {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}}};
  spec.new_session = true;
  return run_process(spec);
}

std::vector<std::string> untrusted_diff_options() {
  return {"--no-ext-diff", "--no-textconv", "--no-color", "--src-prefix=a/", "--dst-prefix=b/", "--relative"};
}

}  // namespace lf
