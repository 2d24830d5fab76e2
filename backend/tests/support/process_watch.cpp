#include "support/process_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace lf::testing {

namespace fs = std::filesystem;

std::string read_process_file(const fs::path& path) {
  // Plain reads: a process may end between listing and reading, and the stream library throws on
  // the read error that gives.
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::vector<pid_t> processes_about(const std::string& text) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::error_code unreadable;
    fs::path cwd = fs::read_symlink(entry.path() / "cwd", unreadable);
    const std::string command = read_process_file(entry.path() / "cmdline");
    if ((!unreadable && cwd.string().starts_with(text)) || command.find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

bool thread_sleeps(pid_t tid) {
  // The state follows the command name, which is in parentheses and may hold any character.
  const std::string stat = read_process_file(fs::path("/proc/self/task") / std::to_string(tid) / "stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace lf::testing
