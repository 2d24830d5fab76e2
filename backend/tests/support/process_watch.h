#pragma once

// Watching for processes a test started indirectly (a git under the app) and for events without a
// callback, with a bound on the wait.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lf::testing {

// The text of a file under /proc, or what was read of it before its process ended (empty if it
// had already gone).
std::string read_process_file(const std::filesystem::path& path);

// Processes that work in a folder below `text` or name `text` on their command line (this process
// aside): a git started for a folder, or a copy of the app that names it in its arguments.
std::vector<pid_t> processes_about(const std::string& text);

// Whether thread `tid` of this process is asleep (state S in /proc): blocked on a lock, a condition
// or a join rather than running or ready to run.
bool thread_sleeps(pid_t tid);

// Waits until `done` holds, looking every 50 ms; false when `limit` passes first.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit);

}  // namespace lf::testing
