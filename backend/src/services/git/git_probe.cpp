/*
 * Starts a new git process on each call and caches nothing; output of only blanks still means
 * available, with no version.
 */
#include "services/git/git_probe.h"

#include "core/process.h"
#include "core/text.h"

namespace lf {

GitProbe git_version() {
  Result<ProcessOutput> output = run_process({{"git", "--version"}, std::nullopt, {}});
  if (!output || !output->success()) return {};
  GitProbe probe;
  probe.available = true;
  std::string version(trim(utf8_lossy(output->stdout_text)));
  if (!version.empty()) probe.version = std::move(version);
  return probe;
}

}  // namespace lf
