#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace lf {

namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

std::vector<std::string> child_environment(const ProcessSpec& spec) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : spec.environment) replaced = replaced || key == name;
    if (!replaced) entries.push_back(std::move(text));
  }
  for (const auto& [key, value] : spec.environment) entries.push_back(key + "=" + value);
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

Result<pid_t> spawn(const ProcessSpec& spec, SpawnActions& actions) {
  if (spec.argv.empty()) return AppError::io_errno(EINVAL);
  if (spec.working_directory) {
    int rc = posix_spawn_file_actions_addchdir_np(actions.get(), spec.working_directory->c_str());
    if (rc != 0) return AppError::io_errno(rc);
  }
  std::vector<std::string> argv = spec.argv;
  std::vector<std::string> envp = child_environment(spec);
  std::vector<char*> argv_pointers = pointers(argv);
  std::vector<char*> envp_pointers = pointers(envp);
  SpawnAttributes attributes;
  if (spec.new_session) {
    int flags_rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID);
    if (flags_rc != 0) return AppError::io_errno(flags_rc);
  }
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(), argv_pointers.data(),
                        envp_pointers.data());
  if (rc != 0) return AppError::io_errno(rc);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessSpec& spec) {
  Pipe out, err;
  int out_fds[2], err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0) return AppError::io_errno(errno);
  out.read_end = out_fds[0];
  out.write_end = out_fds[1];
  if (::pipe2(err_fds, O_CLOEXEC) != 0) return AppError::io_errno(errno);
  err.read_end = err_fds[0];
  err.write_end = err_fds[1];

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end, 1);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end, 2);
  TRY_ASSIGN(pid_t pid, spawn(spec, actions));
  ::close(std::exchange(out.write_end, -1));
  ::close(std::exchange(err.write_end, -1));

  ProcessOutput result;
  // A time limit needs a process group to end; the group's id is the child's.
  const bool own_group = spec.new_session;
  const bool limited = own_group && spec.time_limit.has_value();
  const auto deadline = std::chrono::steady_clock::now() + spec.time_limit.value_or(std::chrono::milliseconds(0));
  pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
  std::string* sinks[2] = {&result.stdout_text, &result.stderr_text};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0) {
    int wait_ms = -1;
    if (limited && !result.timed_out) {
      // Rounded up, so the limit never ends a call short of its full time.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // Killing the group closes every copy of the pipes it holds, so the reads below end.
        ::kill(-pid, SIGKILL);
        result.timed_out = true;
      } else {
        wait_ms = static_cast<int>(std::min<long long>(left.count(), 1000 * 60 * 60));
      }
    }
    int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  if (own_group) {
    // Wait for the child without reaping it, so its id cannot be reused, then end whatever it left
    // running in its group (a helper that never exits must not outlive the call).
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::kill(-pid, SIGKILL);
  }
  int status = wait_for(pid);
  if (status >= 0 && WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else if (status >= 0 && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  return result;
}

Status spawn_detached(const ProcessSpec& spec, std::function<void(int status)> on_exit) {
  SpawnActions actions;
  TRY_ASSIGN(pid_t pid, spawn(spec, actions));
  std::thread([pid, on_exit = std::move(on_exit)] {
    int status = wait_for(pid);
    if (on_exit) on_exit(status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }).detach();
  return {};
}

}  // namespace lf
