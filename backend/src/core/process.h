#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace lf {

// A program and its argument vector. Programs are never started through a shell.
struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it holds no "/"
  std::optional<std::filesystem::path> working_directory;
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced for the child
  // Inherited variables whose names begin with one of these are not passed on (`environment` is
  // applied after, so it may set such names again).
  std::vector<std::string> dropped_prefixes{};
  // Start the child in a session of its own, without a controlling terminal, so that nothing it
  // runs (ssh asking for a password or a host key) can wait for an answer on the terminal. Such a
  // child runs under a small guard process that ends the child's whole process group when the
  // child exits, when the time limit passes, or when this process ends in any way (killed
  // included), so nothing it started outlives the call or the application.
  bool new_session = false;
  // With a session of its own: the longest the child may run. When it passes, the child's whole
  // process group is killed and the output so far is returned with `timed_out` set.
  std::optional<std::chrono::milliseconds> time_limit{};
};

struct ProcessOutput {
  int exit_code = -1;   // valid when !signaled
  int signal = 0;       // the terminating signal when signaled
  bool signaled = false;
  bool timed_out = false;  // killed at the time limit
  std::string stdout_text;
  std::string stderr_text;
  bool success() const { return !signaled && exit_code == 0; }
};

// Run to completion with standard output and error captured and standard input on /dev/null.
// A program that cannot be started is an `Io` error with the platform's description.
Result<ProcessOutput> run_process(const ProcessSpec& spec);

// Start with inherited standard streams and do not wait. The child is reaped by a background
// thread; `on_exit` (optional) receives its exit status there (0 on success).
Status spawn_detached(const ProcessSpec& spec, std::function<void(int status)> on_exit = {});

}  // namespace lf
