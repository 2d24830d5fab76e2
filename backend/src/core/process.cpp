#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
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
    for (const std::string& prefix : spec.dropped_prefixes) replaced = replaced || name.starts_with(prefix);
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

Status open_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return AppError::io_errno(errno);
  pipe.read_end = fds[0];
  pipe.write_end = fds[1];
  return {};
}

void set_exit_status(ProcessOutput& result, int status) {
  if (status >= 0 && WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else if (status >= 0 && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
}

struct Stream {
  int fd;
  std::string* sink;
};

// Reads every stream until each has ended. When `deadline` passes, `on_deadline` runs once; it
// must make the streams end.
void drain(std::span<Stream> streams, const std::optional<std::chrono::steady_clock::time_point>& deadline,
           const std::function<void()>& on_deadline) {
  std::vector<pollfd> fds;
  for (const Stream& stream : streams) fds.push_back({stream.fd, POLLIN, 0});
  std::size_t open_streams = streams.size();
  bool deadline_passed = false;
  char buffer[65536];
  while (open_streams > 0) {
    int wait_ms = -1;
    if (deadline && !deadline_passed) {
      // Rounded up, so the limit never ends a call short of its full time.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        deadline_passed = true;
        on_deadline();
      } else {
        wait_ms = static_cast<int>(std::min<long long>(left.count(), 1000 * 60 * 60));
      }
    }
    int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        streams[i].sink->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
}

void collect_output(int out, int err, ProcessOutput& result) {
  std::array<Stream, 2> streams{Stream{out, &result.stdout_text}, Stream{err, &result.stderr_text}};
  drain(streams, std::nullopt, [] {});
}

// A program name without "/" looked up on this process's PATH, as a spawn with a search would.
Result<std::string> find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* variable = std::getenv("PATH");
  std::string_view folders = variable && *variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  int failure = ENOENT;
  for (;;) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      failure = EACCES;
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return AppError::io_errno(failure);
}

// What the guard tells the caller, one fixed-size message each, so every write is whole.
struct GuardMessage {
  std::int32_t kind;
  std::int32_t value;
};
constexpr std::int32_t kStartFailed = 1;  // value: the errno of the failed start
constexpr std::int32_t kEnded = 2;        // value: the child's wait status

// Everything the forked processes need, prepared before the fork: after it only calls that are
// safe in the child of a multithreaded process run (no allocation, no locks).
struct GuardPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* directory;  // nullptr: stay where we are
  int out;                // the write ends of the output pipes
  int err;
  int lifeline;  // the read end of a pipe only the caller writes to: it ends when the caller does
  int report;    // the write end of the message pipe
};

void send_message(int fd, std::int32_t kind, std::int32_t value) {
  GuardMessage message{kind, value};
  while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
  }
}

// Closes every descriptor but the given ones, so that no copy of another call's pipes (a lifeline
// above all) stays open in this process.
void close_all_but(std::array<int, 4> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned int from = 3;
  for (int fd : keep) {
    if (fd < 0 || static_cast<unsigned int>(fd) < from) continue;
    if (static_cast<unsigned int>(fd) > from) ::close_range(from, static_cast<unsigned int>(fd) - 1, 0);
    from = static_cast<unsigned int>(fd) + 1;
  }
  ::close_range(from, ~0U, 0);
}

[[noreturn]] void start_child(const GuardPlan& plan, pid_t guard) {
  ::setpgid(0, 0);
  // The guard ends the group; should the guard itself be killed, the child goes with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != guard) ::_exit(127);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &standard, nullptr);
  int input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(plan.out, 1) < 0 || ::dup2(plan.err, 2) < 0 ||
      (plan.directory && ::chdir(plan.directory) != 0)) {
    send_message(plan.report, kStartFailed, errno);
    ::_exit(127);
  }
  ::execve(plan.program, plan.argv, plan.envp);
  send_message(plan.report, kStartFailed, errno);
  ::_exit(127);
}

// The guard: leads a session of its own, starts the child as a process group inside it and waits
// for whichever comes first, the child's end or the lifeline's. Either way it kills the whole
// group (helpers the child left behind, or the child itself) before it reports and exits.
[[noreturn]] void run_guard(const GuardPlan& plan) {
  ::setsid();
  close_all_but({plan.out, plan.err, plan.lifeline, plan.report});
  const pid_t guard = ::getpid();
  // _Fork: this process is a copy of a multithreaded one, whose fork handlers must not run here.
  pid_t child = ::_Fork();
  if (child < 0) {
    send_message(plan.report, kStartFailed, errno);
    ::_exit(0);
  }
  if (child == 0) start_child(plan, guard);
  ::setpgid(child, child);
  ::close(plan.out);
  ::close(plan.err);
  const int child_handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    pollfd fds[2] = {{plan.lifeline, POLLIN, 0}, {child_handle, POLLIN, 0}};
    // Without a process handle (an old kernel) the child's end is looked for every 50 ms.
    int ready = ::poll(fds, child_handle >= 0 ? 2 : 1, child_handle >= 0 ? -1 : 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && fds[0].revents != 0) {
      ::kill(-child, SIGKILL);
      break;
    }
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
      break;
    }
  }
  // Not yet reaped, so the group's id cannot have been reused.
  ::kill(-child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  send_message(plan.report, kEnded, status);
  ::_exit(0);
}

Result<ProcessOutput> run_guarded(const ProcessSpec& spec) {
  if (spec.argv.empty()) return AppError::io_errno(EINVAL);
  TRY_ASSIGN(std::string program, find_program(spec.argv[0]));
  std::vector<std::string> argv = spec.argv;
  std::vector<std::string> envp = child_environment(spec);
  std::vector<char*> argv_pointers = pointers(argv);
  std::vector<char*> envp_pointers = pointers(envp);
  std::string directory = spec.working_directory ? spec.working_directory->string() : std::string();
  Pipe out, err, lifeline, report;
  TRY(open_pipe(out));
  TRY(open_pipe(err));
  TRY(open_pipe(lifeline));
  TRY(open_pipe(report));
  GuardPlan plan{program.c_str(),     argv_pointers.data(), envp_pointers.data(),
                 spec.working_directory ? directory.c_str() : nullptr,
                 out.write_end,       err.write_end,        lifeline.read_end, report.write_end};
  pid_t guard = ::fork();
  if (guard < 0) return AppError::io_errno(errno);
  if (guard == 0) run_guard(plan);
  for (int* end : {&out.write_end, &err.write_end, &lifeline.read_end, &report.write_end}) ::close(std::exchange(*end, -1));

  ProcessOutput result;
  std::string messages;
  std::array<Stream, 3> streams{Stream{out.read_end, &result.stdout_text}, Stream{err.read_end, &result.stderr_text},
                                Stream{report.read_end, &messages}};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (spec.time_limit) deadline = std::chrono::steady_clock::now() + *spec.time_limit;
  // Closing the lifeline is the guard's signal to kill the group, which ends every stream.
  drain(streams, deadline, [&] {
    ::close(std::exchange(lifeline.write_end, -1));
    result.timed_out = true;
  });
  wait_for(guard);

  bool ended = false;
  for (std::size_t at = 0; at + sizeof(GuardMessage) <= messages.size(); at += sizeof(GuardMessage)) {
    GuardMessage message{};
    std::memcpy(&message, messages.data() + at, sizeof message);
    if (message.kind == kStartFailed) return AppError::io_errno(message.value);
    if (message.kind == kEnded) {
      set_exit_status(result, message.value);
      ended = true;
    }
  }
  if (!ended) return AppError::io("the process guard ended without a report");
  return result;
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessSpec& spec) {
  if (spec.new_session) return run_guarded(spec);
  Pipe out, err;
  TRY(open_pipe(out));
  TRY(open_pipe(err));

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end, 1);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end, 2);
  TRY_ASSIGN(pid_t pid, spawn(spec, actions));
  ::close(std::exchange(out.write_end, -1));
  ::close(std::exchange(err.write_end, -1));

  ProcessOutput result;
  collect_output(out.read_end, err.read_end, result);
  set_exit_status(result, wait_for(pid));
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
