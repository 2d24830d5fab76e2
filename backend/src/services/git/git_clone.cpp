#include "services/git/git_clone.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "core/fs.h"
#include "core/process.h"
#include "core/text.h"
#include "services/git/git_probe.h"
#include "services/storage/data_dir.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBlankAddress = "Git 仓库 URL 不能为空。";
constexpr const char* kGitMissing = "系统未检测到 git 命令，请先安装 Git 并配置到系统环境变量 PATH 中。";

std::string path_text(const fs::path& path) {
  std::string text = path_to_text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Nothing there, or a folder without entries: a clone may go there.
bool is_free_destination(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  if (!S_ISDIR(info.st_mode)) return false;
  std::error_code error;
  fs::directory_iterator entries(path, error);
  return !error && entries == fs::directory_iterator();
}

// Absent, or a real (unlinked) folder without entries: what a failed clone may remove.
bool is_absent_or_empty_folder(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return false;
  std::error_code error;
  fs::directory_iterator entries(path, error);
  return !error && entries == fs::directory_iterator();
}

// Destinations of clones that are running now; a new clone treats them as taken.
std::mutex reserved_mutex;
std::set<std::string> reserved_destinations;

class DestinationReservation {
 public:
  explicit DestinationReservation(std::string path) : path_(std::move(path)) {}
  ~DestinationReservation() {
    std::lock_guard<std::mutex> lock(reserved_mutex);
    reserved_destinations.erase(path_);
  }
  DestinationReservation(const DestinationReservation&) = delete;
  DestinationReservation& operator=(const DestinationReservation&) = delete;

 private:
  std::string path_;
};

Result<CloneDestination> find_destination(std::string_view address, const std::optional<std::string>& parent_dir,
                                          const std::function<bool(const fs::path&)>& is_free) {
  if (is_blank(address)) return AppError::invalid_argument(kBlankAddress);
  std::string name = repository_name(address);
  fs::path parent;
  if (parent_dir && !is_blank(*parent_dir)) {
    parent = std::string(trim(*parent_dir));
    // Relative to the app's working folder, a clone would land wherever the app was started.
    if (!parent.is_absolute()) return AppError::invalid_argument("克隆目标目录必须是绝对路径: " + parent.string());
  } else {
    TRY_ASSIGN(parent, default_clone_root());
  }
  // The answer is the path as text with "/" for "\"; test that very path, the one git will get.
  fs::path candidate = path_text(parent / name);
  for (std::uint64_t suffix = 1; !is_free(candidate); ++suffix) {
    candidate = path_text(parent / (name + "_" + std::to_string(suffix)));
  }
  return CloneDestination{name, candidate.string()};
}

ProcessSpec clone_spec(const std::string& address, const std::string& destination, const std::string& branch,
                       std::optional<std::uint32_t> depth, const CloneLimits& limits, std::chrono::milliseconds left) {
  std::vector<std::string> argv{"git", "clone", "--progress"};
  if (depth) {
    argv.push_back("--depth");
    argv.push_back(std::to_string(*depth));
  }
  if (!branch.empty()) {
    argv.push_back("--branch");
    argv.push_back(branch);
    argv.push_back("--single-branch");
  }
  // After "--" neither an address nor a folder beginning with "-" can be read as an option.
  argv.push_back("--");
  argv.push_back(address);
  argv.push_back(destination);
  // No prompt may wait for an answer nobody sees: git's own prompts are switched off, and without a
  // controlling terminal ssh cannot ask on one either. Only the network transports and local paths
  // ("file") are allowed: "ext::" and "fd::" addresses would run programs or read this process's
  // descriptors. Git honours GIT_ALLOW_PROTOCOL over any configuration.
  ProcessSpec spec{argv, std::nullopt,
                   {{"GIT_TERMINAL_PROMPT", "0"},
                    {"GIT_ALLOW_PROTOCOL", "https:http:ssh:git:file"},
                    {"GIT_HTTP_LOW_SPEED_LIMIT", std::to_string(limits.low_speed_bytes_per_second)},
                    {"GIT_HTTP_LOW_SPEED_TIME", std::to_string(limits.low_speed_time.count())}}};
  spec.dropped_prefixes = {"GIT_"};
  spec.new_session = true;
  spec.time_limit = left;
  return spec;
}

}  // namespace

std::string repository_name(std::string_view address) {
  std::string_view text = trim(address);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.size() > 3 && text.ends_with(".git")) text.remove_suffix(4);
  // "\" separates too: the answered path turns it into "/", and a name must stay one folder.
  std::size_t separator = text.find_last_of("/:\\");
  std::string name(trim(separator == std::string_view::npos ? text : text.substr(separator + 1)));
  if (name.empty() || name == "." || name == "..") return "cloned-repo";
  return name;
}

Result<fs::path> default_clone_root() {
  TRY_ASSIGN(fs::path data_dir, resolve_data_dir());
  fs::path root = data_dir / "cloned_repos";
  TRY(create_dir_all(root));
  return root;
}

Result<GitCloneSettings> git_clone_settings() {
  GitProbe probe = git_version();
  TRY_ASSIGN(fs::path root, default_clone_root());
  return GitCloneSettings{path_text(root), probe.available, probe.version};
}

Result<CloneDestination> resolve_clone_destination(std::string_view address, const std::optional<std::string>& parent_dir) {
  return find_destination(address, parent_dir, is_free_destination);
}

Result<CloneResult> run_git_clone(std::string_view address, const std::optional<std::string>& target_dir,
                                  const std::optional<std::string>& branch, std::optional<std::uint32_t> depth,
                                  const CloneLimits& limits) {
  std::string trimmed_address(trim(address));
  if (trimmed_address.empty()) return AppError::invalid_argument(kBlankAddress);
  std::string trimmed_branch(branch ? trim(*branch) : std::string_view());
  // Git refuses branch names that begin with "-"; refusing here keeps one from ever reaching git
  // where it could be read as an option.
  if (trimmed_branch.starts_with("-")) return AppError::invalid_argument("无效的 Git 分支名称: " + trimmed_branch);
  if (!git_version().available) return AppError::message(kGitMissing);

  CloneDestination destination;
  {
    std::lock_guard<std::mutex> lock(reserved_mutex);
    TRY_ASSIGN(destination, find_destination(trimmed_address, target_dir, [](const fs::path& path) {
                 return !reserved_destinations.contains(path_text(path)) && is_free_destination(path);
               }));
    reserved_destinations.insert(destination.destination_path);
  }
  DestinationReservation reservation(destination.destination_path);

  fs::path destination_path(destination.destination_path);
  TRY(create_dir_all(destination_path.parent_path()));
  bool removable_on_failure = is_absent_or_empty_folder(destination_path);
  auto remove_destination = [&] {
    if (!removable_on_failure) return;
    std::error_code ignored;
    fs::remove_all(destination_path, ignored);
  };

  const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
  const std::string timed_out = "Git 克隆超时：" + std::to_string(limits.time_limit.count() / 1000) +
                                " 秒内未完成，已停止克隆并删除未完成的目录。";
  std::optional<std::uint32_t> shallow;
  if (depth && *depth != 0) shallow = *depth;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return AppError::message(timed_out);
    Result<ProcessOutput> output =
        run_process(clone_spec(trimmed_address, destination.destination_path, trimmed_branch, shallow, limits, left));
    if (!output) return AppError::message("执行 git clone 失败: " + output.error().detail);
    if (output->success()) break;
    remove_destination();
    if (output->timed_out) return AppError::message(timed_out);
    std::string error(trim(utf8_lossy(output->stderr_text)));
    // A dumb http server cannot serve a shallow clone; the whole history can still be had.
    if (shallow && error.find("does not support shallow") != std::string::npos) {
      shallow.reset();
      continue;
    }
    int code = output->signaled ? -1 : output->exit_code;
    return AppError::message("Git 克隆失败 (退出码: " + std::to_string(code) + "): " + error);
  }
  return CloneResult{destination.destination_path, destination.repo_name};
}

}  // namespace lf
